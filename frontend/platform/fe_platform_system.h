#pragma once
// What fe_platform.cpp takes from the system's file (fe_platform_posix.cpp
// or fe_platform_win32.cpp): the calls that differ, and nothing else.  For
// frontend/platform/ only.
#include <cstddef>
#include <cstdio>

#include "frontend/platform/fe_platform.h"

// Bytes of the root a path starts with: 1 for "/" (on Windows "\\" too), on
// Windows 3 for "C:\\" and 2 for "C:"; 0 for a relative path.  A separator
// inside the root is kept by fe_path_dirname and never cut at by
// fe_make_dirs.
size_t fe_path_root_length(const char *path);
// Makes one folder.  True when made or when something already has the name
// (fe_make_dirs tells which); else false with errno saying why.
bool fe_sys_make_dir(const char *path);
// Renames `from` over `to`, which may exist; false with errno saying why.
bool fe_sys_replace(const char *from, const char *to);
// A C stream over a descriptor from core/safe_file.h ("r", "rb", "a"),
// binary on every system; null, the descriptor still open, when none can be
// made.
FILE *fe_sys_stream(int fd, const char *mode);
void fe_sys_close(int fd);
// The data folder's lock, kept out of every process the program forks
// (where the system forks at all): the child closes it and sees -1.
void fe_sys_keep_from_children(int *lock);

// A listing as it is gathered: room for 64 entries at first, doubled when
// full; freed unless handed out by finish.
class fe_listing {
public:
    fe_listing();
    ~fe_listing();
    fe_listing(const fe_listing &) = delete;
    fe_listing &operator=(const fe_listing &) = delete;
    // False when memory ran out before the first entry.
    bool started() const { return list_ != nullptr; }
    // Whether a name fits an entry whole: a cut one would stand for a file
    // that does not exist, so it is left out.
    static bool fits(const char *name);
    // The entry for `name` (is_dir 0), or null when there is no more room:
    // the listing ends with what it has.
    fe_dir_entry *add(const char *name);
    // The entries sorted by fe_dir_entry_compare into *out (null for none),
    // and their count.
    int finish(fe_dir_entry **out);

private:
    size_t count_ = 0, room_ = 64;
    fe_dir_entry *list_;
};
