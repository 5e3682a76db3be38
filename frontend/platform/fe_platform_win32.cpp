// The frontend's platform layer on Windows: every call takes the UTF-16 form
// of the UTF-8 path; the frontend writes '\\' and takes '/' as well; entries
// with the hidden or system attribute are left out of listings, and the
// drives are the browser's roots.
#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

#include "core/win32_path.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/platform/fe_platform_system.h"

namespace {

// The UTF-16 form of a path the frontend may hand on; false for an empty or
// overlong one, or one that is not UTF-8.
bool wide_path(const char *path, std::wstring &wide) {
    return path && path[0] && strlen(path) < FE_PATH_MAX && win32_wide(path, wide);
}

bool drive_letter(const char *path) {
    const char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

// What the system says of a path: its attributes, or INVALID_FILE_ATTRIBUTES.
DWORD attributes(const char *path) {
    std::wstring wide;
    return wide_path(path, wide) ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

} // namespace

char fe_path_separator() { return '\\'; }

bool fe_path_is_separator(char c) { return c == '/' || c == '\\'; }

size_t fe_path_root_length(const char *path) {
    if (!path) return 0;
    if (drive_letter(path)) return fe_path_is_separator(path[2]) ? 3 : 2;
    return fe_path_is_separator(path[0]) ? 1 : 0;
}

bool fe_sys_make_dir(const char *path) {
    std::wstring wide;
    if (!wide_path(path, wide)) {
        errno = EINVAL;
        return false;
    }
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
    errno = win32_path_errno(wide, error);
    return false;
}

bool fe_sys_replace(const char *from, const char *to) {
    std::wstring wide_from, wide_to;
    if (!wide_path(from, wide_from) || !wide_path(to, wide_to)) {
        errno = EINVAL;
        return false;
    }
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = win32_path_errno(wide_from, wide_to, GetLastError());
    return false;
}

FILE *fe_sys_stream(int fd, const char *mode) {
    // Text mode would turn "\n" into CR LF and stop reading at a 0x1A byte.
    std::string binary = mode;
    if (binary.find('b') == std::string::npos) binary += 'b';
    if (_setmode(fd, _O_BINARY) < 0) return nullptr;
    return _fdopen(fd, binary.c_str());
}

void fe_sys_close(int fd) { _close(fd); }

// No fork on Windows, and the lock's handle is not inherited by the
// processes the program starts.
void fe_sys_keep_from_children(int *) {}

bool fe_is_file(const char *path) {
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool fe_is_dir(const char *path) {
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool fe_full_path(const char *path, char *out, size_t capacity) {
    if (!path || !out || capacity == 0) return false;
    std::wstring wide;
    wchar_t full[FE_PATH_MAX];
    const DWORD n = wide_path(path, wide) ? GetFullPathNameW(wide.c_str(), FE_PATH_MAX, full, nullptr) : 0;
    if (n == 0) return fe_path_copy(out, capacity, path);
    if (n >= FE_PATH_MAX) {
        out[0] = 0;
        return false;
    }
    const std::string utf8 = win32_utf8(full);
    return fe_path_copy(out, capacity, utf8.empty() ? path : utf8.c_str());
}

bool fe_home_dir(char *out, size_t capacity) {
    wchar_t home[FE_PATH_MAX];
    // An empty USERPROFILE names no folder, like an empty HOME.
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", home, FE_PATH_MAX);
    if (n == 0 || n >= FE_PATH_MAX) return false;
    const std::string utf8 = win32_utf8(home);
    if (utf8.empty() || !out || utf8.size() >= capacity) return false;
    memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}

bool fe_user_data_folder(const char *org, const char *app, char *out, size_t capacity, char *why, size_t why_capacity) {
    if (out && capacity) out[0] = 0;
    char *pref = SDL_GetPrefPath(org, app);
    if (!pref) {
        snprintf(why, why_capacity, "%s", SDL_GetError());
        return false;
    }
    const bool fits = fe_path_copy(out, capacity, pref);
    if (!fits) snprintf(why, why_capacity, "%.*s: " FE_PATH_TOO_LONG, FE_PATH_MAX - 1, pref);
    SDL_free(pref);
    return fits;
}

int fe_list_dir(const char *folder, fe_dir_entry **out) {
    if (!out) return -1;
    *out = nullptr;
    if (!folder || !folder[0] || strlen(folder) >= FE_PATH_MAX) return -1;
    std::string pattern = folder;
    if (!fe_path_is_separator(pattern.back())) pattern += '\\';
    pattern += '*';
    std::wstring wide;
    if (!win32_wide(pattern, wide)) return -1;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root holds no "." or "..": empty, it gives no first entry.
        return GetLastError() == ERROR_FILE_NOT_FOUND && fe_is_dir(folder) ? 0 : -1;
    }
    fe_listing list;
    if (!list.started()) {
        FindClose(search);
        return -1;
    }
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        // A name with no UTF-8 form (an unpaired surrogate) could not be
        // opened again by the name shown.
        const std::string name = win32_utf8(found.cFileName);
        if (name.empty() || !fe_listing::fits(name.c_str())) continue;
        fe_dir_entry *e = list.add(name.c_str());
        if (!e) break;
        e->is_dir = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? 1 : 0;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return list.finish(out);
}

int fe_list_drives(fe_dir_entry **out) {
    if (!out) return -1;
    *out = static_cast<fe_dir_entry *>(calloc(32, sizeof(fe_dir_entry)));
    if (!*out) return -1;
    const DWORD drives = GetLogicalDrives();
    int n = 0;
    for (int letter = 0; letter < 26; letter++) {
        if (!(drives & (DWORD(1) << letter))) continue;
        snprintf((*out)[n].name, sizeof (*out)[n].name, "%c:\\", 'A' + letter);
        (*out)[n++].is_dir = 1;
    }
    return n;
}
