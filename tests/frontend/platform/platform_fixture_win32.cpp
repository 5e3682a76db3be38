#include <cstdio>
#include <cstdlib>
#include <random>
#include <windows.h>

#include "tests/frontend/platform/platform_fixture.h"

namespace platform_test {

namespace {

// The "\\?\" form of an absolute path, which every W call takes past
// MAX_PATH.
std::wstring long_form(const std::string &utf8) {
    fs::path path(std::u8string(utf8.begin(), utf8.end()));
    return L"\\\\?\\" + path.make_preferred().wstring();
}

void remove_wide(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") remove_wide(path + L"\\" + name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(path.c_str());
    } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

} // namespace

fs::path native(const std::string &utf8) {
    fs::path path(std::u8string(utf8.begin(), utf8.end()));
    if (path.is_absolute() && path.native().size() >= MAX_PATH) return long_form(utf8);
    return path;
}

std::string make_temp_dir() {
    std::random_device random;
    for (;;) {
        const fs::path p = fs::temp_directory_path() / ("fe_platform_" + std::to_string(random()));
        if (CreateDirectoryW(p.c_str(), nullptr)) return utf8(p);
        // Without it every name below it would be one in the root.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            std::fprintf(stderr, "no scratch folder: error %lu\n", GetLastError());
            std::abort();
        }
    }
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((long_form(dir) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") out.push_back(utf8(fs::path(name)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return out;
}

void remove_tree(const std::string &path) {
    if (!path.empty()) remove_wide(long_form(path));
}

} // namespace platform_test
