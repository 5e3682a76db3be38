#pragma once
// What the frontend asks of files beyond core/safe_file.h: a file's identity
// and size (an open one, and the one a name reaches), cutting an open file,
// removing one, and what lies at a name that reaches nothing.  Paths are
// UTF-8.  One implementation per system (fe_file_ops_posix.cpp,
// fe_file_ops_win32.cpp).  Failures leave errno saying why.
#include <cstdint>

// A file as the system knows it, under any of its names: device and inode,
// on Windows the volume's serial number and the file's index.
struct fe_file_id {
    uint64_t volume;
    uint64_t index;
    uint64_t size;
};
inline bool fe_same_file_id(const fe_file_id &a, const fe_file_id &b)
{
    return a.volume == b.volume && a.index == b.index;
}

// Of an open descriptor (safe_file's).
bool fe_file_id_of(int fd, fe_file_id &id);
// Of the file `path` reaches, links followed.
bool fe_file_id_at(const char *path, fe_file_id &id);
// The open file cut (or grown) to `length` bytes.
bool fe_file_cut(int fd, uint64_t length);
// Removes the file `path` names (a link, not what it leads to).
bool fe_remove_file(const char *path);
// Whether anything lies at `path` itself, a link that leads nowhere too.
bool fe_something_at(const char *path);
// Whether `path` is a link that leads to nothing.
bool fe_link_to_nothing(const char *path);
