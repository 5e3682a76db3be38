#pragma once
// The seam inside the safe-file layer: what core/safe_file.cpp (the part
// every system shares) and the system's own file (safe_file_posix.cpp or
// safe_file_win32.cpp) give each other.  Nothing outside core/safe_file*
// includes it.
#include <cstddef>
#include <cstdint>
#include <string>

// From the shared part.

// The folder a path names its file in ("." for a bare name, the root for a
// name right under it) and the file's own name.
std::string sf_folder_of(const std::string &path);
std::string sf_base_of(const std::string &path);
// A path whose last component can name a file; else a reason.
bool sf_name_ok(const std::string &path, std::string &reason);
// Sweeps `folder` at the first write there, when it lies within the root
// sf_sweep_within named; sf_own_folder says whether it does.
void sf_sweep_once(const std::string &folder);
bool sf_own_folder(const std::string &folder);
// How many names a search for a free one tries: path, then its numbers up
// to this one.
constexpr int sf_free_names = 1000;
// Where sf_create_new's number goes in `path`, and its n-th name.
size_t sf_number_place(const std::string &path);
std::string sf_numbered_name(const std::string &path, size_t place, int n);

// From the system's part.

// Whether `c` separates the components of a path, and how long the part of
// `path` is that names a root ("/", "C:\", "\\server\share\"; 0 for a
// relative path).
bool sf_os_separator(char c);
size_t sf_os_root_length(const std::string &path);
// strerror's text for an errno value, the same words on every system.
const char *sf_os_error_text(int err);
// A descriptor's size, read(2), write(2), pwrite(2) and close(2): the
// result as those calls give it, errno set on failure.
bool sf_os_size(int fd, uint64_t &size);
long long sf_os_read(int fd, void *buf, size_t n);
long long sf_os_write(int fd, const void *buf, size_t n);
long long sf_os_write_at(int fd, const void *buf, size_t n, uint64_t offset);
int sf_os_close(int fd);
// A rename that never replaces `to`: 0, or errno (EEXIST when taken).
int sf_os_rename_no_replace(const std::string &from, const std::string &to);
// A new regular file at `path` (never through a link, never an existing
// one), open for writing; -1 with errno (EEXIST when the name is taken).
int sf_os_create_new(const std::string &path);
// What a name reaches, links followed: the file system's own numbers for
// the file, equal for every name of it.
struct sf_os_id {
    uint64_t volume = 0;
    uint64_t index = 0;
};
bool sf_os_identity(const std::string &path, sf_os_id &id);
// Whether two spellings of names not made yet name the same (letter case
// aside where the system's names ignore it).
bool sf_os_same_name(const std::string &a, const std::string &b);
// Whether one of `folder`'s entries is the file `target`.
bool sf_os_folder_holds(const std::string &folder, const sf_os_id &target);
