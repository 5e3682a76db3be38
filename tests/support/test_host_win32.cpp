#include "tests/support/test_host.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

#include "core/win32_path.h"

std::string test_temp_dir(const char *prefix) {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring wide_prefix;
    if (n == 0 || n > MAX_PATH || !win32_wide(prefix, wide_prefix)) {
        std::fprintf(stderr, "no temporary folder\n");
        std::exit(1);
    }
    std::wstring folder(base, n);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    for (unsigned attempt = 0; attempt < 1000; attempt++) {
        wchar_t name[64];
        swprintf(name, 64, L"%lu-%lu-%u", GetCurrentProcessId(), GetTickCount(), attempt);
        std::wstring path = folder + L"\\" + wide_prefix + name;
        if (CreateDirectoryW(path.c_str(), nullptr)) return win32_utf8(path.c_str());
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    std::fprintf(stderr, "cannot make a temporary folder\n");
    std::exit(1);
}

char test_separator() { return '\\'; }
