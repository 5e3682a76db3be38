#include "tests/support/test_host.h"

#include <cstdint>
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

void test_setenv(const char *name, const char *value) {
    std::wstring wide_name, wide_value;
    win32_wide(name, wide_name);
    if (value) win32_wide(value, wide_value);
    SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
    // The C runtime keeps a copy of its own, which getenv reads.
    _putenv_s(name, value ? value : "");
}

char test_separator() { return '\\'; }

std::string test_file_identity(const std::string &path) {
    std::wstring wide;
    if (!win32_wide(path, wide)) return "";
    // Folders open only with backup semantics; a reparse point as itself.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!known) return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

const char *test_home_variable() { return "USERPROFILE"; }

bool test_hide(const std::string &path) {
    std::wstring wide;
    if (!win32_wide(path, wide)) return false;
    const DWORD a = GetFileAttributesW(wide.c_str());
    return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(wide.c_str(), a | FILE_ATTRIBUTE_HIDDEN);
}
