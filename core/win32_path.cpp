/*
 * Paths are converted strictly in both directions, bad text giving a failure or an empty string
 * and not replacement characters, and Win32 error codes are folded into errno values. The path
 * forms start from the plain code mapping and look at the disk only when it says ENOENT.
 */
#include "core/win32_path.h"

#include <cerrno>
#include <windows.h>

bool win32_wide(const std::string &utf8, std::wstring &wide) {
    wide.clear();
    // A NUL inside would end the path early in a call that takes a NUL-terminated string.
    if (utf8.size() > win32_path_bytes_max || utf8.find('\0') != std::string::npos) return false;
    // MultiByteToWideChar reports a length of zero as an error, so the empty path is answered
    // here.
    if (utf8.empty()) return true;
    // UTF-16 never needs more units than UTF-8 has bytes, so a path within the limit fits.
    wchar_t buf[win32_path_bytes_max + 1];
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), buf,
                                int(win32_path_bytes_max));
    if (n <= 0) return false;
    wide.assign(buf, size_t(n));
    return true;
}

std::string win32_utf8(const wchar_t *wide) {
    if (!wide || !wide[0]) return {};
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the NUL, because -1 was passed as the length; 0 is a failure.
    if (n <= 1) return {};
    std::string out(size_t(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out.data(), n, nullptr, nullptr) != n) return {};
    out.resize(size_t(n - 1));
    return out;
}

int win32_errno(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    default: return EIO;
    }
}

int win32_path_errno(const std::wstring &path, unsigned long error) {
    const int err = win32_errno(error);
    if (err != ENOENT) return err;
    // The longest part before a separator that exists tells: a folder, and
    // the next component is what is missing; anything else is in the way.
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // With "C:\a\b.txt\c" the first round drops "c" and its separator. If "C:\a\b.txt" is a file,
    // the answer is ENOTDIR; if it does not exist, the next round asks about "C:\a".
    size_t end = path.size();
    while (end > 0) {
        while (end > 0 && !separator(path[end - 1])) end--;
        while (end > 0 && separator(path[end - 1])) end--;
        if (end == 0) break;
        const DWORD a = GetFileAttributesW(path.substr(0, end).c_str());
        if (a != INVALID_FILE_ATTRIBUTES) return a & FILE_ATTRIBUTE_DIRECTORY ? ENOENT : ENOTDIR;
    }
    return ENOENT;
}

int win32_path_errno(const std::wstring &from, const std::wstring &to, unsigned long error) {
    // The second path is examined only when the first gives ENOENT, so an obstacle in `from` is
    // the one reported.
    const int err = win32_path_errno(from, error);
    return err == ENOENT ? win32_path_errno(to, error) : err;
}
