// The safe-file layer's Win32 calls.  Every path is UTF-8 in and UTF-16 at
// the call; every file is opened in binary mode, with its handle made a
// C-runtime descriptor so that callers read, write and close it as they do
// elsewhere.
//
// A temporary file is PATH.tmp beside its target, else the first free one
// of PATH.2.tmp ... PATH.100.tmp (the name cut where the whole would be
// too long).  Its writer opens it sharing reading only and renames it
// through its own handle, so no other opening can write, move or remove it
// while it is written.  Whether a writer holds one is asked by opening it
// sharing nothing: that fails while any other opening lives.  A sweep
// removes what opens so; a writer takes over a PATH.tmp that opens so, in
// the program's own folders, where every such name is the program's;
// elsewhere it may be the user's and is passed by.  A held one is passed
// by everywhere: the second writer takes the next name.
#include "core/safe_file.h"

#include "core/safe_file_os.h"
#include "core/win32_path.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <vector>
#include <windows.h>

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int tmp_attempts = 100;

// FileRenameInfoEx and FileDispositionInfoEx (Windows 10), which headers
// for older systems leave out, with their flags.
constexpr auto rename_info_ex = FILE_INFO_BY_HANDLE_CLASS(22);
constexpr auto disposition_info_ex = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr DWORD rename_replace = 0x1, rename_posix = 0x2;
constexpr DWORD dispose_delete = 0x1, dispose_posix = 0x2;

bool wide_of(const std::string &path, std::wstring &wide) {
    if (win32_wide(path, wide) && !wide.empty()) return true;
    errno = path.empty() ? ENOENT : path.size() > win32_path_bytes_max ? ENAMETOOLONG : EINVAL;
    return false;
}

int last_errno() { return win32_errno(GetLastError()); }
// The same for a call on a path, in POSIX's words (ENOTDIR).
int path_errno(const std::wstring &path) { return win32_path_errno(path, GetLastError()); }

std::wstring full_path(const std::wstring &path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    DWORD m = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (m == 0 || m >= n) return path;
    full.resize(m);
    return full;
}

// A device rather than a file on a disk: "CON", "NUL", "COM1" (with any
// folder and extension before Windows 11), "\\.\pipe\x".  Told from the
// name, so that it is never opened.
bool is_device(const std::wstring &path) {
    std::wstring full = full_path(path);
    if (full.compare(0, 4, L"\\\\.\\") == 0) return true;
    if (full.compare(0, 4, L"\\\\?\\") != 0) return false;
    bool drive = full.size() >= 6 && full[5] == L':';
    return !drive && full.compare(4, 4, L"UNC\\") != 0;
}

HANDLE open_w(const std::wstring &path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// A file with data on a disk: no folder, no reparse point, no device.
bool plain_file(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool id_of_handle(HANDLE h, sf_os_id &id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

// The identity of what `path` names: followed through links, or the link
// itself (`follow` false).  Opening for attributes only acts on no file and
// passes every share mode.
bool id_of(const std::wstring &path, sf_os_id &id, bool follow) {
    if (is_device(path)) return false;
    HANDLE h = open_w(path, FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT));
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = id_of_handle(h, id);
    CloseHandle(h);
    return ok;
}

// What a link reaches: its attributes and whether it lies on a disk, or
// false with errno when nothing is reached.
bool reach(const std::wstring &path, DWORD &attributes, bool &disk) {
    HANDLE h = open_w(path, FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) {
        errno = path_errno(path);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info);
    if (!ok) errno = last_errno();
    disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    attributes = ok ? info.dwFileAttributes : 0;
    return ok;
}

// Renames the file `h` is open on (with DELETE access) to the full path
// `to`: flags 0 never replaces, rename_replace does, and with rename_posix
// the name is taken even from a file others hold open (FileRenameInfoEx).
bool rename_handle(HANDLE h, const std::wstring &to, DWORD flags, bool ex) {
    struct request {
        DWORD flags; // ReplaceIfExists for FileRenameInfo
        HANDLE root;
        DWORD length;
        WCHAR name[1];
    };
    const size_t bytes = to.size() * sizeof(WCHAR);
    std::vector<uint8_t> buf(offsetof(request, name) + bytes + sizeof(WCHAR) + sizeof(request));
    request *r = reinterpret_cast<request *>(buf.data());
    r->flags = flags;
    r->root = nullptr;
    r->length = DWORD(bytes);
    std::memcpy(r->name, to.c_str(), bytes + sizeof(WCHAR));
    return SetFileInformationByHandle(h, ex ? rename_info_ex : FileRenameInfo, r, DWORD(buf.size()));
}

// Marks the file `h` is open on (with DELETE access) for removal: its name
// goes at once where the system allows, else when its last opening closes.
bool dispose_handle(HANDLE h) {
    FILE_DISPOSITION_INFO classic{TRUE};
    struct {
        DWORD flags;
    } posix{dispose_delete | dispose_posix};
    return SetFileInformationByHandle(h, disposition_info_ex, &posix, sizeof posix) ||
           SetFileInformationByHandle(h, FileDispositionInfo, &classic, sizeof classic);
}

int descriptor(HANDLE h, int flags) {
    return _open_osfhandle(intptr_t(h), _O_BINARY | _O_NOINHERIT | (flags & (_O_ACCMODE | _O_APPEND)));
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether a failed creation or rename met a name that is taken: also one
// that only waits for its last opening to close before it goes.
bool name_taken(DWORD error, const std::wstring &path) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED && exists(path));
}

enum class seen { entry, nothing, refused };

// Looks at `path`: its wide form, and its attributes when an entry is
// there.  A device is refused with `device_said` after its name.
seen look_at(const std::string &path, const char *device_said, std::wstring &w, DWORD &a, std::string &reason) {
    if (!wide_of(path, w)) {
        reason = "cannot check " + path + ": " + sf_os_error_text(errno);
        return seen::refused;
    }
    if (is_device(w)) {
        reason = path + device_said;
        return seen::refused;
    }
    a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return seen::entry;
    const int err = path_errno(w);
    if (err == ENOENT || err == ENOTDIR) return seen::nothing;
    reason = "cannot check " + path + ": " + sf_os_error_text(err);
    return seen::refused;
}

// Whether `path` may be replaced; an existing file's hidden and system
// attributes go to *keep, so that a replacement keeps them.
bool target_replaceable(const std::string &path, std::string &reason, DWORD *keep = nullptr) {
    std::wstring w;
    DWORD a = 0;
    if (const seen s = look_at(path, " is not a regular file", w, a, reason); s != seen::entry)
        return s == seen::nothing;
    // A link (a reparse point) to a regular file is replaced by the new
    // file, not written through: the rename acts on the link itself.  A
    // dangling link likewise.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        bool disk = false;
        if (!reach(w, a, disk)) return true;
        if (!disk) a |= FILE_ATTRIBUTE_DEVICE;
    }
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        reason = path + " is not a regular file";
        return false;
    }
    if (keep) *keep = a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return true;
}

// The temporary name for `path` at one attempt (1, 2, ...): NAME cut to 200
// bytes when longer than 240, so that every attempt's name fits where
// NAME's does, and cut further where the whole path would pass what a call
// is given, so that every path that is given one has its temporary.  At
// least one character of NAME stays before the mark, as the sweep asks;
// empty when not even that fits.
std::string temporary_name(const std::string &path, int attempt) {
    const std::string base = sf_base_of(path);
    const std::string folder = path.substr(0, path.size() - base.size());
    // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) of the
    // same text written as one sum of strings.
    std::string mark;
    if (attempt > 1)
        (mark += '.') += std::to_string(attempt);
    mark += ".tmp";
    if (folder.size() + mark.size() >= win32_path_bytes_max) return {};
    size_t cut = std::min(base.size() > 240 ? size_t(200) : base.size(),
                          win32_path_bytes_max - folder.size() - mark.size());
    while (cut > 0 && cut < base.size() && (uint8_t(base[cut]) & 0xC0) == 0x80) cut--;
    if (cut == 0) return {};
    return folder + base.substr(0, cut) + mark;
}

// Whether a temporary name would be the target's own: a cut NAME with the
// mark can spell it, and Windows drops a name's trailing dots and spaces
// and its letters' case.
bool names_target(const std::string &tmp, std::string path) {
    while (!path.empty() && (path.back() == '.' || path.back() == ' ')) path.pop_back();
    return sf_os_same_name(tmp, path);
}

bool temporary_like(const std::wstring &name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, L".tmp") == 0;
}

// A stale temporary file, emptied for this writer, or INVALID_HANDLE_VALUE
// when someone holds it or it is no plain file.
HANDLE take_over(const std::wstring &path) {
    HANDLE h = open_w(path, GENERIC_WRITE | DELETE, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return h;
    if (!plain_file(h) || !SetEndOfFile(h)) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// A fresh temporary file beside `path`, open for writing by this writer
// alone until it is renamed or removed.
int create_temporary(const std::string &path, std::string &tmp_path, std::string &reason) {
    std::string folder = sf_folder_of(path);
    sf_sweep_once(folder);
    const bool own = sf_own_folder(folder);
    for (int attempt = 1; attempt <= tmp_attempts; attempt++) {
        tmp_path = temporary_name(path, attempt);
        if (tmp_path.empty() && attempt > 1) break;
        std::wstring w;
        if (!wide_of(tmp_path, w)) {
            const int err = tmp_path.empty() ? ENAMETOOLONG : errno;
            reason = "cannot create a file in " + folder + ": " + sf_os_error_text(err);
            tmp_path.clear();
            return -1;
        }
        if (is_device(w) || names_target(tmp_path, path)) continue;
        HANDLE h = open_w(w, GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW, 0);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (!name_taken(error, w)) {
                reason = "cannot create a file in " + folder + ": " + sf_os_error_text(win32_path_errno(w, error));
                tmp_path.clear();
                return -1;
            }
            if (!own || (h = take_over(w)) == INVALID_HANDLE_VALUE) continue;
        }
        int fd = descriptor(h, O_WRONLY);
        if (fd < 0) {
            dispose_handle(h);
            CloseHandle(h);
            reason = "cannot create a file in " + folder + ": " + sf_os_error_text(EMFILE);
            tmp_path.clear();
            return -1;
        }
        return fd;
    }
    reason = "cannot create a temporary file in " + folder;
    tmp_path.clear();
    return -1;
}

// Where a target is held open by an opening that shares removal (the
// program's own reading, its log) and the system gives no rename that
// takes the name from it: the old file moves aside to the first free one
// of PATH.old, PATH.old-2, ..., the new one takes the name, and the old one
// is removed, gone when its holder closes it.  A stop between the two
// renames leaves both files.  0, or errno.
int replace_held(HANDLE fresh, const std::wstring &target) {
    HANDLE old = open_w(target, DELETE | FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (old == INVALID_HANDLE_VALUE) return path_errno(target);
    BY_HANDLE_FILE_INFORMATION info;
    if (!plain_file(old) || !GetFileInformationByHandle(old, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        CloseHandle(old);
        return EACCES;
    }
    int err = EEXIST;
    for (int n = 1; n <= sf_free_names && err == EEXIST; n++) {
        std::wstring aside = target + L".old";
        if (n > 1) aside += L"-" + std::to_wstring(n);
        if (rename_handle(old, aside, 0, false)) {
            err = 0;
        } else {
            DWORD error = GetLastError();
            err = name_taken(error, aside) ? EEXIST : win32_path_errno(aside, error);
        }
    }
    if (err == 0 && !rename_handle(fresh, target, 0, false)) {
        err = path_errno(target);
        rename_handle(old, target, 0, false);
    } else if (err == 0) {
        dispose_handle(old);
    }
    CloseHandle(old);
    return err;
}

// Puts the file `h` is open on in the place of `path`.  0, or errno.
int replace_by_handle(HANDLE h, const std::string &path) {
    std::wstring w;
    if (!wide_of(path, w)) return errno;
    const std::wstring target = full_path(w);
    if (rename_handle(h, target, rename_replace | rename_posix, true)) return 0;
    if (rename_handle(h, target, rename_replace, false)) return 0;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED || !exists(target)) return win32_path_errno(target, error);
    return replace_held(h, target);
}

} // namespace

bool sf_os_separator(char c) { return c == '/' || c == '\\'; }

size_t sf_os_root_length(const std::string &path) {
    const size_t n = path.size();
    auto sep = [](char c) { return c == '/' || c == '\\'; };
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The end of the component starting at p, with its separator.
    auto past = [&](size_t p) {
        while (p < n && !sep(path[p])) p++;
        return p < n ? p + 1 : n;
    };
    if (n >= 2 && sep(path[0]) && sep(path[1])) {
        if (n >= 4 && (path[2] == '?' || path[2] == '.') && sep(path[3])) {
            if (n >= 6 && letter(path[4]) && path[5] == ':') return n > 6 && sep(path[6]) ? 7 : 6;
            if (path.compare(4, 4, "UNC\\") == 0) return past(past(8));
            return past(4);
        }
        return past(past(2)); // \\server\share\  .
    }
    if (n >= 2 && letter(path[0]) && path[1] == ':') return n > 2 && sep(path[2]) ? 3 : 2;
    return n >= 1 && sep(path[0]) ? 1 : 0;
}

// The C runtime's texts differ from glibc's for some codes and it has none
// for ELOOP: the words are given here, so messages read alike.
const char *sf_os_error_text(int err) {
    switch (err) {
    case ENOENT: return "No such file or directory";
    case EEXIST: return "File exists";
    case EACCES: return "Permission denied";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case ENOTEMPTY: return "Directory not empty";
    case ENOSPC: return "No space left on device";
    case ENOMEM: return "Cannot allocate memory";
    case EINVAL: return "Invalid argument";
    case ENAMETOOLONG: return "File name too long";
    case EMFILE: return "Too many open files";
    case EXDEV: return "Invalid cross-device link";
    case ELOOP: return "Too many levels of symbolic links";
    case EIO: return "Input/output error";
    case EBADF: return "Bad file descriptor";
    default: return std::strerror(err);
    }
}

bool sf_os_size(int fd, uint64_t &size) {
    LARGE_INTEGER n;
    HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (!GetFileSizeEx(h, &n)) {
        errno = last_errno();
        return false;
    }
    size = uint64_t(n.QuadPart);
    return true;
}

// The C runtime counts in int: a read or write of up to 1 GB at a time.
constexpr size_t chunk_max = size_t(1) << 30;

long long sf_os_read(int fd, void *buf, size_t n) { return _read(fd, buf, unsigned(n < chunk_max ? n : chunk_max)); }

long long sf_os_write(int fd, const void *buf, size_t n) {
    return _write(fd, buf, unsigned(n < chunk_max ? n : chunk_max));
}

// A write at an offset moves a handle's file pointer: it is put back (so
// no other thread may write through the descriptor meanwhile).
long long sf_os_write_at(int fd, const void *buf, size_t n, uint64_t offset) {
    HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER zero{}, here{};
    if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)) {
        errno = last_errno();
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD done = 0;
    bool ok = WriteFile(h, buf, DWORD(n < chunk_max ? n : chunk_max), &done, &at);
    DWORD error = GetLastError();
    SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    if (!ok) {
        errno = win32_errno(error);
        return -1;
    }
    return done;
}

int sf_os_close(int fd) { return _close(fd); }

void sf_remove_stale_temporaries(const std::string &folder) {
    std::wstring w;
    if (!wide_of(folder, w)) return;
    if (!sf_os_separator(folder.back())) w += L'\\';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW((w + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // Regular files only: opening a device can act on it.
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ||
            !temporary_like(entry.cFileName))
            continue;
        std::wstring path = w + entry.cFileName;
        if (is_device(path)) continue;
        // Its writer holds it open while it lives, and an opening that
        // shares nothing fails while any other lives.  Removed through that
        // opening, so the name checked is the file removed.
        HANDLE h = open_w(path, DELETE | FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h == INVALID_HANDLE_VALUE) continue;
        if (plain_file(h)) dispose_handle(h);
        CloseHandle(h);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

file_kind sf_file_kind(const std::string &path) {
    std::wstring w;
    if (!wide_of(path, w)) return errno == ENOENT ? file_kind::missing : file_kind::unreadable;
    if (is_device(w)) return file_kind::other;
    DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        int err = path_errno(w);
        return err == ENOENT || err == ENOTDIR ? file_kind::missing : file_kind::unreadable;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        bool disk = false;
        if (!reach(w, a, disk)) return errno == ENOENT || errno == ENOTDIR ? file_kind::missing : file_kind::unreadable;
        if (!disk) return file_kind::other;
    }
    return a & FILE_ATTRIBUTE_DIRECTORY ? file_kind::directory : file_kind::regular;
}

int sf_open_regular_as(const std::string &path, int flags, std::string &reason) {
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    const char *cannot = reading ? "cannot read: " : "cannot write: ";
    auto fail = [&](const std::string &why, int err) {
        reason = why;
        errno = err;
        return -1;
    };
    std::wstring w;
    if (!wide_of(path, w)) {
        int err = errno;
        return fail(cannot + std::string(sf_os_error_text(err)), err);
    }
    if (is_device(w)) return fail("not a regular file", EINVAL);
    DWORD access = GENERIC_READ;
    if (!reading) {
        // Appending as the system does it, every write at the end.
        DWORD writing = flags & O_APPEND && !(flags & O_TRUNC) ? FILE_GENERIC_WRITE & ~FILE_WRITE_DATA : GENERIC_WRITE;
        access = (flags & O_ACCMODE) == O_RDWR ? GENERIC_READ | writing : writing;
    }
    DWORD disposition = !(flags & O_CREAT) ? OPEN_EXISTING : flags & O_EXCL ? CREATE_NEW : OPEN_ALWAYS;
    // Writing never goes through a link: the link itself is opened, and
    // refused below.
    HANDLE h = open_w(w, access, share_all, disposition, reading ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        DWORD a = GetFileAttributesW(w.c_str());
        if (error == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES) {
            if (!reading && (a & FILE_ATTRIBUTE_REPARSE_POINT))
                return fail(cannot + std::string(sf_os_error_text(ELOOP)), ELOOP);
            if (a & FILE_ATTRIBUTE_DIRECTORY) return fail("not a regular file", reading ? EINVAL : EISDIR);
        }
        int err = win32_path_errno(w, error);
        return fail(cannot + std::string(sf_os_error_text(err)), err);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!reading && GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        return fail(cannot + std::string(sf_os_error_text(ELOOP)), ELOOP);
    }
    if (!plain_file(h)) {
        CloseHandle(h);
        return fail("not a regular file", EINVAL);
    }
    if (!reading && (flags & O_TRUNC) && !SetEndOfFile(h)) {
        int err = last_errno();
        CloseHandle(h);
        return fail(cannot + std::string(sf_os_error_text(err)), err);
    }
    int fd = descriptor(h, flags);
    if (fd < 0) {
        CloseHandle(h);
        return fail(cannot + std::string(sf_os_error_text(EMFILE)), EMFILE);
    }
    return fd;
}

int sf_hold_lock(const std::string &path, bool &held_elsewhere, std::string &reason) {
    held_elsewhere = false;
    int fd = sf_open_regular_as(path, O_RDWR | O_CREAT, reason);
    if (fd < 0) return -1;
    // Whole and exclusive, tried once; the system drops it with the handle,
    // so also when the process ends.
    OVERLAPPED whole{};
    if (!LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole)) {
        DWORD error = GetLastError();
        _close(fd);
        held_elsewhere = error == ERROR_LOCK_VIOLATION;
        reason = held_elsewhere ? "held by another process"
                                : std::string("cannot lock: ") + sf_os_error_text(win32_errno(error));
        return -1;
    }
    return fd;
}

int sf_begin_atomic(const std::string &path, std::string &tmp_path, std::string &reason) {
    if (!sf_name_ok(path, reason)) return -1;
    DWORD keep = 0;
    if (!target_replaceable(path, reason, &keep)) return -1;
    int fd = create_temporary(path, tmp_path, reason);
    if (fd >= 0 && keep) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = keep;
        SetFileInformationByHandle(handle_of(fd), FileBasicInfo, &basic, sizeof basic);
    }
    return fd;
}

bool sf_commit_atomic(int fd, const std::string &tmp_path, const std::string &path, std::string &reason) {
    (void)tmp_path; // renamed through its handle, so surely this file
    HANDLE h = handle_of(fd);
    bool ok = FlushFileBuffers(h);
    if (!ok) reason = "cannot write " + path + ": " + sf_os_error_text(last_errno());
    if (ok && !target_replaceable(path, reason)) ok = false;
    if (ok) {
        int err = replace_by_handle(h, path);
        if (err != 0) {
            reason = "cannot replace " + path + ": " + sf_os_error_text(err);
            ok = false;
        }
    }
    if (!ok) dispose_handle(h);
    if (_close(fd) != 0 && ok) {
        reason = "cannot write " + path + ": " + sf_os_error_text(errno);
        ok = false;
    }
    return ok;
}

void sf_abort_atomic(int fd, const std::string &tmp_path) {
    if (fd >= 0) {
        dispose_handle(handle_of(fd));
        _close(fd);
        return;
    }
    std::wstring w;
    if (!tmp_path.empty() && wide_of(tmp_path, w)) DeleteFileW(w.c_str());
}

bool sf_check_writable(const std::string &path, std::string &reason) {
    if (!sf_name_ok(path, reason)) return false;
    if (!target_replaceable(path, reason)) return false;
    std::string folder = sf_folder_of(path);
    std::wstring w;
    DWORD a = wide_of(folder, w) ? GetFileAttributesW(w.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (a == INVALID_FILE_ATTRIBUTES) {
        int err = w.empty() ? errno : path_errno(w);
        reason = "folder " + folder +
                 (err == ENOENT || err == ENOTDIR ? " does not exist" : std::string(": ") + sf_os_error_text(err));
        return false;
    }
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = folder + " is not a folder";
        return false;
    }
    // Only creating a file tells for sure (ACLs, read-only media): make the
    // temporary file a replacement would make, and drop it.
    std::string tmp;
    int fd = sf_begin_atomic(path, tmp, reason);
    if (fd < 0) return false;
    sf_abort_atomic(fd, tmp);
    return true;
}

int sf_os_rename_no_replace(const std::string &from, const std::string &to) {
    std::wstring f, t;
    if (!wide_of(from, f) || !wide_of(to, t)) return errno;
    if (is_device(t)) return EEXIST;
    if (MoveFileExW(f.c_str(), t.c_str(), 0)) return 0;
    DWORD error = GetLastError();
    return name_taken(error, t) ? EEXIST : win32_path_errno(f, t, error);
}

namespace {

// What the name itself holds (a link is not followed), for messages.
const char *thing_text(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
    if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
    return "a file";
}

bool fits(const std::wstring &path, DWORD attributes, sf_place place) {
    if (place == sf_place::lock) return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                                        FILE_ATTRIBUTE_DEVICE));
    DWORD target = attributes;
    bool disk = true;
    bool reached = !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || reach(path, target, disk);
    if (place == sf_place::folder) return reached && (target & FILE_ATTRIBUTE_DIRECTORY);
    return !reached || (disk && !(target & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)));
}

} // namespace

bool sf_clear_place(const std::string &path_in, sf_place place, std::string &was, std::string &moved_to,
                    std::string &reason) {
    was.clear();
    moved_to.clear();
    // "states\" names the folder itself.
    std::string path = path_in;
    while (path.size() > 1 && path.size() > sf_os_root_length(path) && sf_os_separator(path.back())) path.pop_back();
    if (!sf_name_ok(path, reason)) return false;
    std::wstring w;
    DWORD a = 0;
    // A device has no entry to move.
    if (const seen s = look_at(path, " is a device, which cannot be moved", w, a, reason); s != seen::entry)
        return s == seen::nothing;
    if (fits(w, a, place)) return true;
    sf_os_id before;
    bool known = id_of(w, before, false);
    std::string to;
    if (!sf_move_aside(path, "", to, reason)) {
        // Moved by another copy meanwhile: the place is free.
        if (errno == ENOENT) return true;
        return false;
    }
    // Another writer may have put its own file there between the look and
    // the move: that one goes back, and the place holds it.
    std::wstring t;
    sf_os_id moved;
    if (known && wide_of(to, t) && id_of(t, moved, false) &&
        (moved.volume != before.volume || moved.index != before.index) && sf_os_rename_no_replace(to, path) == 0)
        return true;
    was = thing_text(a);
    moved_to = to;
    return true;
}

int sf_os_create_new(const std::string &path) {
    std::wstring w;
    if (!wide_of(path, w)) return -1;
    if (is_device(w)) {
        errno = EEXIST;
        return -1;
    }
    HANDLE h = open_w(w, GENERIC_WRITE | DELETE, share_all, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = name_taken(error, w) ? EEXIST : win32_path_errno(w, error);
        return -1;
    }
    int fd = descriptor(h, O_WRONLY);
    if (fd < 0) {
        dispose_handle(h);
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

bool sf_write_new(const std::string &path, const void *data, size_t size, std::string &created,
                  std::string &reason) {
    created.clear();
    if (!sf_name_ok(path, reason)) return false;
    std::string tmp;
    int fd = create_temporary(path, tmp, reason);
    if (fd < 0) return false;
    HANDLE h = handle_of(fd);
    bool written = sf_write_all(fd, data, size);
    if (written && !FlushFileBuffers(h)) {
        errno = last_errno();
        written = false;
    }
    if (!written) {
        reason = "cannot write " + path + ": " + sf_os_error_text(errno);
        sf_abort_atomic(fd, tmp);
        return false;
    }
    // Renamed through its handle, never replacing: held until it has its name.
    const size_t place = sf_number_place(path);
    reason = "no free name beside " + path;
    for (int n = 1; n <= sf_free_names; n++) {
        std::string name = sf_numbered_name(path, place, n);
        std::wstring w;
        if (!wide_of(name, w)) {
            reason = "cannot write " + name + ": " + sf_os_error_text(errno);
            break;
        }
        if (is_device(w)) continue;
        const std::wstring full = full_path(w);
        if (rename_handle(h, full, 0, false)) {
            _close(fd);
            created = name;
            reason.clear();
            return true;
        }
        DWORD error = GetLastError();
        if (name_taken(error, full)) continue;
        reason = "cannot write " + name + ": " + sf_os_error_text(win32_path_errno(full, error));
        break;
    }
    sf_abort_atomic(fd, tmp);
    return false;
}

bool sf_os_identity(const std::string &path, sf_os_id &id) {
    std::wstring w;
    return wide_of(path, w) && id_of(w, id, true);
}

bool sf_os_same_name(const std::string &a, const std::string &b) {
    std::wstring x, y;
    if (a == b) return true;
    if (!win32_wide(a, x) || !win32_wide(b, y)) return false;
    return CompareStringOrdinal(x.c_str(), int(x.size()), y.c_str(), int(y.size()), TRUE) == CSTR_EQUAL;
}

bool sf_os_folder_holds(const std::string &folder, const sf_os_id &target) {
    std::wstring w;
    if (!wide_of(folder, w)) return false;
    if (!sf_os_separator(folder.back())) w += L'\\';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW((w + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        sf_os_id id;
        if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0 &&
            id_of(w + entry.cFileName, id, true) && id.volume == target.volume && id.index == target.index)
            found = true;
    } while (!found && FindNextFileW(find, &entry));
    FindClose(find);
    return found;
}
