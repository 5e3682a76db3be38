#pragma once
// File access that cannot be steered by what already lies on disk: reads
// open only regular files (never a FIFO or a device, which would block or
// never end), and replacements go through a temporary file in the target's
// folder that the writer alone holds, so a planted link is never followed
// and a cut temporary name can never equal the target.  Paths are UTF-8 on
// every system; on Windows both '/' and '\\' separate their components,
// and a link is any reparse point (a symbolic link, a junction).
// Descriptors are the C runtime's (made from Win32 handles on Windows, in
// binary mode): read(2), write(2) and close(2) take them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class file_kind { missing, regular, directory, other, unreadable };

// What `path` is, following links; `unreadable` when the look itself fails
// for another reason than absence (permissions on a parent folder, say).
// A device ("NUL", "COM1", a pipe) is `other`, and is never opened.
file_kind sf_file_kind(const std::string &path);
// What a kind is, for messages: "no such file", "a folder", "not a regular
// file", "cannot be read" ("a file" for a regular one).
const char *sf_kind_text(file_kind kind);

// Opens a regular file for reading (a FIFO cannot block the opening, and
// a device is refused before it is opened).  Returns a file descriptor or
// -1 with a reason ("not a regular file", "cannot read: <strerror>");
// errno is the opening's, or EINVAL for a file that is not regular.
int sf_open_regular(const std::string &path, std::string &reason);
// The same with open(2) flags of the caller's: O_RDONLY, O_WRONLY, O_RDWR,
// O_CREAT (mode 0644 on POSIX), O_EXCL, O_TRUNC, O_APPEND.  Opening for
// writing never follows a link (ELOOP), and the reason of a failed open is
// "cannot write: <strerror>".  Others may read, write, rename and remove a
// file open so (on Windows too).
int sf_open_regular_as(const std::string &path, int flags, std::string &reason);

// Opens (creating it when missing) the regular file `path` and locks it
// whole for this opening (an open file description lock; LockFileEx on
// Windows, which also keeps other openings from its bytes); the system
// drops the lock when the descriptor is closed or the process ends.  The
// file is never removed.  -1 with a reason; held_elsewhere is true when
// another opening holds the lock ("held by another process").
int sf_hold_lock(const std::string &path, bool &held_elsewhere, std::string &reason);

// Reads a whole regular file to its end; refuses files above max_size
// ("too large", told from the size before anything is read).  `out` is
// replaced only on success.
bool sf_read_file(const std::string &path, std::vector<uint8_t> &out, uint64_t max_size, std::string &reason);
// The same over a descriptor from sf_open_regular (left open).
bool sf_read_fd(int fd, std::vector<uint8_t> &out, uint64_t max_size, std::string &reason);

// Writes `data` to a new temporary file beside `path` and renames it over
// `path`.  The target must be missing or a regular file (a link to one is
// replaced, never written through); a replaced file keeps its permission
// bits (its hidden and system attributes on Windows).  A target the
// program itself holds open is replaced too.  The target is untouched on
// any failure.  Folders are not created.
bool sf_write_atomic(const std::string &path, const void *data, size_t size, std::string &reason);

// For writers that stream: open a fresh temporary file beside `path`
// (returned in tmp_path), write to the descriptor, then commit (flush to
// the disk, rename over `path`) or abort (remove).  Both close the
// descriptor; commit reports every failure of the flush, the close and the
// rename.
int sf_begin_atomic(const std::string &path, std::string &tmp_path, std::string &reason);
bool sf_commit_atomic(int fd, const std::string &tmp_path, const std::string &path, std::string &reason);
void sf_abort_atomic(int fd, const std::string &tmp_path);

// Removes the temporary files sf_begin_atomic makes (".NAME.tmp<pid>-<n>"
// on POSIX, "NAME.tmp" and "NAME.<n>.tmp" on Windows; regular files only)
// that no writer holds in `folder`, as a kill in the middle of a write
// leaves them; nothing else.  A writer holds its temporary file (a lock on
// POSIX, an opening that shares no writing on Windows) until it is renamed
// or removed.
void sf_remove_stale_temporaries(const std::string &folder);
// Names the program's own folder (the data folder): sf_begin_atomic sweeps
// it and each folder below it once, at its first write there.  Folders
// outside are never swept.  An empty root sweeps nothing (the default).
void sf_sweep_within(const std::string &root);

// Checks before long work that `path` could be replaced later: its folder
// exists and a file can be created in it (tried, then removed), and the
// target is missing or a regular file.
bool sf_check_writable(const std::string &path, std::string &reason);

// Renames `path` (a file or anything else in its place) to the first free
// name of path + suffix, path + suffix + "-2", ... path + suffix + "-1000"
// without ever replacing an existing name, so a file the program could not
// use survives the one written after it.  The search starts at number
// `first` (1: path + suffix itself); an empty suffix starts at path + "-2".
// The new name goes to `moved_to`.  On failure errno says why: ENOENT when
// nothing is at `path` (another process moved it first), EEXIST when no
// name is free, EINVAL for a path that names no file, else the rename's own
// (EXDEV, EACCES, ...).
bool sf_move_aside(const std::string &path, const std::string &suffix, std::string &moved_to, std::string &reason,
                   int first = 1);

// What a place the program keeps for itself (in its data folder) holds.
enum class sf_place {
    file,   // a file it replaces: a regular file, or a link that the
            // replacement takes (to a regular file, or to nothing)
    folder, // a folder, or a link to one
    lock,   // a file it opens in place (the lock, the log) or that holds
            // only its own (the previous log): a regular file, no link
};
// Makes such a place fit before the program writes there: anything else in
// it (a folder at a file's place, a file at a folder's, a FIFO, a socket, a
// device, a link where none fits) is moved aside once with sf_move_aside
// (path + "-2", "-3", ...), so the write lands and the thing is kept.
// Nothing there is ever opened.  True when the place fits now: `moved_to`
// then names where the thing went and `was` what it was ("a folder", "a
// FIFO", ...), both empty when nothing moved.  False with a reason when it
// cannot be moved.
bool sf_clear_place(const std::string &path, sf_place place, std::string &was, std::string &moved_to,
                    std::string &reason);

// For files that grow as they are written (movies): creates `path` as a new
// file (O_CREAT|O_EXCL|O_NOFOLLOW; CREATE_NEW), so a link is never written
// through, a FIFO or a device never opened and an existing file never
// truncated.  When the name is
// taken, the next free one of "STEM_2.EXT", "STEM_3.EXT", ... (the number
// before the last '.' of the name, so such names sort after the first).
// Returns a descriptor open for writing, its name in `created`, or -1 with
// a reason.
int sf_create_new(const std::string &path, std::string &created, std::string &reason);
// The last (and longest) name sf_create_new and sf_write_new may take for
// `path`.
std::string sf_last_free_name(const std::string &path);

// A whole file written under a name nothing holds yet (the first free one
// of sf_create_new's), never replacing anything and never seen half
// written: a temporary file beside it, renamed with no replace once
// complete.  The name taken goes to `created`; on failure nothing is left.
bool sf_write_new(const std::string &path, const void *data, size_t size, std::string &created,
                  std::string &reason);

// write(2) of the whole buffer, retried on EINTR and short writes.
bool sf_write_all(int fd, const void *data, size_t size);
// The same at `offset` (pwrite(2); a write at an offset on Windows), the
// descriptor's own offset left where it was.
bool sf_write_all_at(int fd, const void *data, size_t size, uint64_t offset);

// Whether two names reach the same file, by device and inode (volume serial
// and file index on Windows) with links followed: "./x", "d/../x" and hard
// and symbolic links all count, and on Windows "C:/d/X" and "c:\\d\\x".  A
// name that does not exist yet is its folder's identity and its last
// components (a missing folder likewise, through the nearest one that
// exists), compared as the system compares names.
bool sf_same_file(const std::string &a, const std::string &b);

// Whether `path` is a file of the folder set `folder`: the same file as one
// of the folder's entries, or a name in that folder that `member` takes
// (every name when `member` is null).
bool sf_in_folder_set(const std::string &path, const std::string &folder, bool (*member)(const std::string &name));

// A file a command names, for sf_output_clash.
struct sf_named_file {
    std::string role;        // as the command calls it: "--frame-out", "the ROM set"
    std::string path;        // empty: not given
    bool folder_set = false; // a set that is, or may be, a folder of files
};
// The usage check a command makes before any work: an output that is one of
// the inputs, a file of a folder-set input (by `member`, as above), a folder
// set holding an input, or another output.  The first such pair as a
// message naming both; empty when there is none.
std::string sf_output_clash(const std::vector<sf_named_file> &inputs, const std::vector<sf_named_file> &outputs,
                            bool (*member)(const std::string &name));
