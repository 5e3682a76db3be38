#pragma once
// The frontend's way to the file system and its log.  Paths are UTF-8 and
// NUL-terminated, at most FE_PATH_MAX - 1 bytes, joined with the system's
// separator (fe_path_separator).  Reads of whole files and atomic
// replacement go through core/safe_file.h.  Every function that forms a
// path fails (result false, output emptied) rather than hand back a cut
// one.  Main thread only.  What differs between systems lives in
// fe_platform_posix.cpp and fe_platform_win32.cpp, one of which is built.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/printf_check.h"

enum { FE_PATH_MAX = 2048 };
// The limit as every text spells it, and what a path that does not fit is
// refused with.
#define FE_PATH_LIMIT_TEXT "longer than 2047 bytes"
#define FE_PATH_TOO_LONG "the path is " FE_PATH_LIMIT_TEXT
static_assert(FE_PATH_MAX == 2048, "FE_PATH_LIMIT_TEXT names the limit");

struct fe_dir_entry {
    char name[512];
    int32_t is_dir; // 1 for a folder or a drive root
};

// A C stream for reading, or null.  Only regular files open, so a FIFO or
// device cannot block the caller; a mode that writes ("w", "a", "r+") gives
// null, since files are written through core/safe_file.h.  Bytes come as
// they are on disk (binary mode on Windows too).
FILE *fe_fopen_utf8(const char *path, const char *mode);
// The whole file plus one NUL byte, allocated with malloc (caller frees);
// size without the NUL.  Null when it cannot be read, is not a regular file,
// holds more than INT32_MAX bytes or memory runs out.
void *fe_read_file(const char *path, size_t *out_size);
// 1 when the target now holds exactly the data, else 0 with the old target
// untouched.  The target's folder is not created.
int fe_write_file_atomic(const char *path, const void *data, size_t length);
// Creates the folder and every missing parent; 1 when it exists afterwards,
// else 0 with errno saying why (ENOTDIR for a file in a folder's place).
int fe_make_dirs(const char *path);
// Moves a file the program could not use (unreadable, refused) out of the
// way of the one about to be written: to "PATH.refused", or "-2", "-3"...
// after it, never over an earlier one.  Logs where it went and why.  True
// when the path is free afterwards (also when nothing was there).
bool fe_move_aside(const char *path, const char *why);
// Before the program writes one of its own files (slots and their backups,
// NVRAM, settings, screenshots): anything else at the path (a folder, a
// FIFO, a socket) is moved aside once, to the first free name of "PATH-2",
// "PATH-3"..., and the log says where.  False, logged, when it cannot be
// moved; the write must not happen then.
bool fe_clear_file_place(const char *path);
// One of the program's own folders: anything else at the path (a file, a
// FIFO, a link to nothing) moved aside the same way, then the folder made
// with its parents; 1 when it exists afterwards, else 0 as fe_make_dirs.
int fe_make_own_dir(const char *path);
// A file the program could not use, left in place while nothing would
// replace it: the first write to its path moves it aside first.
struct fe_pending_move_aside {
    bool pending;
    char path[FE_PATH_MAX];
    char why[512];
};
void fe_pending_move_aside_set(fe_pending_move_aside *p, const char *path, const char *why);
// Before writing `path`: moves the pending file aside when it lies there.
// False when it could not be moved, and the write must not happen.
bool fe_pending_move_aside_run(fe_pending_move_aside *p, const char *path);
bool fe_is_file(const char *path);
bool fe_is_dir(const char *path);
// The one way a path goes into a fixed buffer: whole, or not at all (false,
// output empty), since a cut path names another file.
bool fe_path_copy(char *out, size_t capacity, const char *path);
// Absolute: the working folder put before a relative path, the rest left to
// the system (".." after a link leads where the link leads, so nothing is
// folded by its spelling); on Windows the system's own full name
// (GetFullPathNameW).  A copy of the path when none can be made.  False
// (output empty) when the result does not fit.
bool fe_full_path(const char *path, char *out, size_t capacity);
// The separator the frontend writes: '/', on Windows '\\'.
char fe_path_separator();
// Whether `c` parts a path when it is taken apart: '/', on Windows '\\' as
// well (a backslash is a plain character of a POSIX name).
bool fe_path_is_separator(char c);
// folder + separator + name (none added when folder ends in a separator;
// an empty folder gives a leading one).  False, output empty, when the
// result would be cut.
bool fe_path_join(char *out, size_t capacity, const char *folder, const char *name);
// The same at any length, for messages about a path too long to form.
std::string fe_path_joined(const std::string &folder, const std::string &name);
// printf into a path buffer; false, output empty, when the result would be
// cut.  For names such as "%s.tmp", "%s.bak" or "%s-%08X.nv".
bool fe_path_format(char *out, size_t capacity, const char *format, ...) TB77_PRINTF_FORMAT(3, 4);
// The text after the last separator (the whole path when there is none).
const char *fe_path_basename(const char *path);
// The path without its last component: "" when it has no separator; the
// root ("/", "\\", "C:\\") for a name in it; otherwise everything before the
// last separator (so a trailing one goes: "a/b/" gives "a/b").
void fe_path_dirname(const char *path, char *out, size_t capacity);
// Whether `name` names an entry of a folder: not empty, no separator, not
// "." or "..".
bool fe_path_is_plain_name(const char *name);
// The user's home folder: HOME, else the one the password database names;
// on Windows USERPROFILE.  False (buffer untouched) when none is named or
// the name does not fit.
bool fe_home_dir(char *out, size_t capacity);
// The per-user data folder "<org>/<app>/" (ending in a separator), made with
// its parents: SDL's preference folder (under XDG_DATA_HOME; on Windows
// under the roaming application data folder the shell names, usually
// %APPDATA%), or "<home>/.local/share/<org>/<app>/" under fe_home_dir's
// where SDL's rules would misplace it (XDG_DATA_HOME empty or relative, HOME
// unset or empty).  False with the reason in `why` when there is none to be
// had.
bool fe_user_data_folder(const char *org, const char *app, char *out, size_t capacity, char *why, size_t why_capacity);
// Holds the data folder for this process, one copy of the program at a time:
// a lock on "frontend.lock" in it (created when missing, never removed) that
// the system drops when the process ends; a forked child does not hold it.
// Stale temporary files of ended writes are swept only inside a held data
// folder.  Anything but a regular file at the lock's place (a folder, a
// FIFO, a link) is moved aside first, as fe_clear_file_place does, so only a
// folder that cannot carry the lock (a read-only one) goes unheld.  0 when
// held (`why` then says what was moved aside, or is empty), 1 when another
// copy holds it, -1 when it cannot be locked; `why` says which file and why.
int fe_hold_data_folder(const char *folder, std::string &why);
// Lets the data folder go, at the end of a run (also a run in a process that
// starts another).
void fe_release_data_folder();
// Entries of a folder without ".", ".." and hidden ones (dot names; on
// Windows those with the hidden or system attribute), folders first, names
// compared without ASCII case; malloc'd array in *out (caller frees; null
// for 0 entries).  -1 when the folder cannot be opened or memory runs out at
// the start.
int fe_list_dir(const char *folder, fe_dir_entry **out);
// The roots offered by the browser: "/" and the home folder; on Windows the
// drives ("C:\\"...) in letter order.  The first is where the browser goes
// when there is nowhere else.
int fe_list_drives(fe_dir_entry **out);
// qsort order of listings.
int fe_dir_entry_compare(const void *a, const void *b);
// Removes leading blanks and tabs and trailing blanks, tabs, CR and LF.
void fe_str_trim(char *s);

// The log: every line goes to standard error and, once opened, to the log
// file ("[HH:MM:SS] message"), whole however long.  log_open keeps the
// previous log as "<path>.1" and starts an empty one (when it cannot be moved
// there it is appended to, and the log says why).  Anything but a regular
// file at either place (a folder, a FIFO, a socket, a link) is first moved
// aside once, as fe_clear_file_place does, and the log says where.
void log_open(const char *path);
void log_close();
// A local time whose time stamps in file names are the widest (the last
// second of the year 9999).
const struct tm &fe_widest_time();
// Where log_open keeps the previous log of `path`.
std::string fe_log_previous_path(const char *path);
void log_printf(const char *format, ...) TB77_PRINTF_FORMAT(1, 2);
