/*
 * Does the file operations through Win32 and C runtime calls, with failures put into errno. Paths
 * first pass through wide_path, which sets errno itself when it refuses one. Both ways of asking
 * for an identity end in id_of, with a handle taken from a descriptor or opened from a path.
 */
#include "frontend/platform/fe_file_ops.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <string>

#include "core/win32_path.h"

namespace {

bool fail(DWORD error)
{
    errno = win32_errno(error);
    return false;
}

// A failed call on `path`, in POSIX's words.
bool fail(const std::wstring &path, DWORD error)
{
    errno = win32_path_errno(path, error);
    return false;
}

bool wide_path(const char *path, std::wstring &wide)
{
    if (win32_wide(path, wide))
        return true;
    // Too long for any call, or not UTF-8.
    errno = std::string(path).size() > win32_path_bytes_max ? ENAMETOOLONG : EINVAL;
    return false;
}

bool id_of(HANDLE h, fe_file_id &id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return fail(GetLastError());
    id.volume = info.dwVolumeSerialNumber;
    // Joins two 32-bit halves: high 1 and low 2 give 0x100000002. The cast comes before the shift,
    // which a 32-bit value could not hold.
    id.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    id.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return true;
}

} // namespace

bool fe_file_id_of(int fd, fe_file_id &id)
{
    // The handle still belongs to the descriptor, so it is not closed here, unlike the one
    // fe_file_id_at opens.
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return id_of(h, id);
}

bool fe_file_id_at(const char *path, fe_file_id &id)
{
    std::wstring wide;
    if (!wide_path(path, wide))
        return false;
    // Attributes only, sharing everything: the writer of the file keeps it
    // open meanwhile.  A folder opens only with backup semantics.
    const HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(wide, GetLastError());
    const bool ok = id_of(h, id);
    CloseHandle(h);
    return ok;
}

bool fe_file_cut(int fd, uint64_t length)
{
    // _chsize_s takes a signed length, and a larger value would turn negative in the cast.
    if (length > uint64_t(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    const errno_t e = _chsize_s(fd, static_cast<__int64>(length));
    if (e != 0)
        errno = e;
    return e == 0;
}

bool fe_remove_file(const char *path)
{
    std::wstring wide;
    if (!wide_path(path, wide))
        return false;
    // fail runs only when the deletion did not succeed, and its false becomes the result.
    return DeleteFileW(wide.c_str()) || fail(wide, GetLastError());
}

bool fe_something_at(const char *path)
{
    std::wstring wide;
    return wide_path(path, wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool fe_link_to_nothing(const char *path)
{
    std::wstring wide;
    if (!wide_path(path, wide))
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    fe_file_id id;
    // The attributes above are the link's own, while fe_file_id_at follows it. Only ENOENT counts,
    // so a target that exists but cannot be opened is not reported as nothing.
    return !fe_file_id_at(path, id) && (errno == ENOENT);
}
