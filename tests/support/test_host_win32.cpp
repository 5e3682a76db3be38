/*
 * Answers the tests' questions about the system through the wide Windows calls, converting names
 * from and to UTF-8 at the edges. Removing and listing walk folders by hand, with the long "\\?\"
 * form for absolute paths so that depth does not matter. Both treat a reparse point as an entry of
 * its own and do not go into it.
 */
#include "tests/support/test_host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <windows.h>

#include "core/win32_path.h"

std::string test_temp_dir(const char *prefix) {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring wide_prefix;
    // When the buffer is too small the call returns the size it needs, so a result above MAX_PATH
    // means that base was not filled.
    if (n == 0 || n > MAX_PATH || !win32_wide(prefix, wide_prefix)) {
        std::fprintf(stderr, "no temporary folder\n");
        std::exit(1);
    }
    std::wstring folder(base, n);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    // Process, tick count and attempt make the name. Only a name already taken is worth another
    // try; any other error would come back each time.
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

std::string test_top_path(const std::string &name) {
    // The drive the temporary folder's name begins with: "C:\".
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    const std::string temp = n > 0 && n <= MAX_PATH ? win32_utf8(base) : "C:\\";
    // Keeps everything up to the first backslash: in "C:\Temp\" it stands at 2, so three
    // characters, "C:\", remain.
    return temp.substr(0, temp.find('\\') + 1) + name;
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
    // The volume's serial number and the 64-bit file index together tell files apart; the index
    // alone is unique only within one volume.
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
    // The other attributes are kept by adding the hidden bit to those just read.
    return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(wide.c_str(), a | FILE_ATTRIBUTE_HIDDEN);
}

std::filesystem::path test_fs_path(const std::string &utf8) {
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    if (!path.is_absolute() || path.native().size() < MAX_PATH) return path;
    // The "\\?\" form turns off the usual tidying of paths, so each '/' has to become a backslash
    // first.
    return L"\\\\?\\" + path.make_preferred().wstring();
}

namespace {

void remove_wide(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // A read-only file cannot be deleted, so its attributes are reset first. The type was read
    // before this and is still known.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    // A junction or folder link goes as itself.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // RemoveDirectoryW takes only an empty folder, so the contents go first, depth first.
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") remove_wide(path + L"\\" + name);
            } while (FindNextFileW(search, &found));
            // An open search holds on to the folder and could keep it from being removed.
            FindClose(search);
        }
    }
    RemoveDirectoryW(path.c_str());
}

} // namespace

void test_remove_tree(const std::string &path) {
    if (path.empty()) return;
    std::filesystem::path p(std::u8string(path.begin(), path.end()));
    // Names below it may pass MAX_PATH however short it is.
    remove_wide(p.is_absolute() ? L"\\\\?\\" + p.make_preferred().wstring() : p.make_preferred().wstring());
}

namespace {

// `utf8` is the name of `wide` (its long form) as the caller spelt it.
void list_wide(const std::wstring &wide, const std::string &utf8, std::vector<test_tree_entry> &out) {
    // Two names run side by side: wide is what the system is asked for, utf8 is what the caller
    // gets back, without the long prefix.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::string path = utf8 + "\\" + win32_utf8(name.c_str());
        const DWORD a = found.dwFileAttributes;
        if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
            out.push_back({path, 'o'});
        } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back({path, 'd'});
            // The folder's own entry is already in the list, so a parent comes before what it
            // holds.
            list_wide(wide + L"\\" + name, path, out);
        } else {
            out.push_back({path, 'f'});
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

std::vector<test_tree_entry> test_list_tree(const std::string &folder) {
    std::vector<test_tree_entry> out;
    // Trailing separators go, since list_wide adds its own: "a\" would otherwise give "a\\b".
    std::string utf8 = folder;
    while (!utf8.empty() && (utf8.back() == '\\' || utf8.back() == '/')) utf8.pop_back();
    std::filesystem::path p(std::u8string(utf8.begin(), utf8.end()));
    list_wide(p.is_absolute() ? L"\\\\?\\" + p.make_preferred().wstring() : p.make_preferred().wstring(), utf8, out);
    return out;
}
