// The safe-file layer's POSIX calls: stat, O_NOFOLLOW, open file
// description locks, renameat2.
#include "core/safe_file.h"

#include "core/safe_file_os.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether `path` may be replaced; when it is an existing regular file (or a
// link to one) its permission bits go to *mode, so a replacement keeps them.
bool target_replaceable(const std::string &path, std::string &reason, mode_t *mode = nullptr) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        reason = "cannot check " + path + ": " + std::strerror(errno);
        return false;
    }
    // A link to a regular file is replaced by the new file, not written
    // through: rename acts on the link itself.  A dangling link likewise.
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (stat(path.c_str(), &target) != 0) return true;
        if (!S_ISREG(target.st_mode)) {
            reason = path + " is not a regular file";
            return false;
        }
        if (mode) *mode = target.st_mode & 07777;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = path + " is not a regular file";
        return false;
    }
    if (mode) *mode = st.st_mode & 07777;
    return true;
}

constexpr char tmp_mark[] = ".tmp";
constexpr int tmp_attempts = 100;

// The temporary name for `path` at one attempt: ".NAME.tmp<pid>-<attempt>",
// NAME cut to 200 bytes so it fits where the target's name does.
std::string temporary_name(const std::string &path, long pid, int attempt) {
    std::string base = sf_base_of(path);
    if (base.size() > 200) base.resize(200);
    return sf_folder_of(path) + "/." + base + tmp_mark + std::to_string(pid) + "-" + std::to_string(attempt);
}

// Digits without a leading zero, as std::to_string writes them; the value,
// or -1 when the text is not such a number or exceeds `limit`.
long plain_number(const char *begin, const char *end, long limit) {
    if (begin == end || end - begin > 10 || (*begin == '0' && end - begin > 1)) return -1;
    long v = 0;
    for (const char *p = begin; p < end; p++) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
    }
    return v <= limit ? v : -1;
}

// The pid in a name temporary_name makes, or 0 when `name` is not one.
pid_t temporary_owner(const char *name) {
    size_t n = std::strlen(name);
    if (n < 2 || name[0] != '.') return 0;
    const char *end = name + n;
    const char *dash = std::strrchr(name, '-');
    if (!dash || plain_number(dash + 1, end, tmp_attempts - 1) < 0) return 0;
    const char *digits = dash;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') digits--;
    long pid = plain_number(digits, dash, INT32_MAX);
    size_t mark = sizeof tmp_mark - 1;
    // At least one byte of NAME between the dot and the mark.
    if (pid <= 0 || size_t(digits - name) < 2 + mark || std::memcmp(digits - mark, tmp_mark, mark) != 0) return 0;
    return pid_t(pid);
}

// A whole-file lock on an open file description (F_OFD_SETLK): the system
// drops it when the last descriptor of that opening closes, so also when its
// process ends, whatever pid namespace it runs in.  0, or errno.
int lock_whole(int fd, short type) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// Someone else holds the lock, as against "locks do not work here".
bool lock_taken(int err) { return err == EAGAIN || err == EACCES; }

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool sf_os_separator(char c) { return c == '/'; }

size_t sf_os_root_length(const std::string &path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

const char *sf_os_error_text(int err) { return std::strerror(err); }

bool sf_os_size(int fd, uint64_t &size) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

long long sf_os_read(int fd, void *buf, size_t n) { return read(fd, buf, n); }

long long sf_os_write(int fd, const void *buf, size_t n) { return write(fd, buf, n); }

long long sf_os_write_at(int fd, const void *buf, size_t n, uint64_t offset) {
    return pwrite(fd, buf, n, off_t(offset));
}

int sf_os_close(int fd) { return close(fd); }

void sf_remove_stale_temporaries(const std::string &folder) {
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR *dir = fdopendir(dfd);
    if (!dir) {
        close(dfd);
        return;
    }
    while (dirent *e = readdir(dir)) {
        struct stat held, named;
        // Regular files only: opening a device can act on it.
        if (temporary_owner(e->d_name) <= 0 || fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        // Its writer holds a lock on it while it lives; a file that can be
        // locked has none.  Opening for reading may fail on a file whose
        // bits deny it: then writing, with the lock to match.
        int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        short type = F_RDLCK;
        if (fd < 0 && errno == EACCES) {
            fd = openat(dfd, e->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            type = F_WRLCK;
        }
        if (fd < 0) continue;
        // Removed only while locked, and only if the name still is the file
        // that was locked.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lock_whole(fd, type) == 0 &&
            fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
            unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

file_kind sf_file_kind(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? file_kind::missing : file_kind::unreadable;
    if (S_ISREG(st.st_mode)) return file_kind::regular;
    if (S_ISDIR(st.st_mode)) return file_kind::directory;
    return file_kind::other;
}

int sf_open_regular_as(const std::string &path, int flags, std::string &reason) {
    bool reading = (flags & O_ACCMODE) == O_RDONLY;
    if (!reading) flags |= O_NOFOLLOW;
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        int err = errno;
        struct stat st;
        // A FIFO without a reader fails with ENXIO: name what it is instead.
        if (!reading && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            reason = "not a regular file";
        } else {
            reason = std::string(reading ? "cannot read: " : "cannot write: ") + std::strerror(err);
        }
        errno = err;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        reason = "not a regular file";
        errno = EINVAL;
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

int sf_hold_lock(const std::string &path, bool &held_elsewhere, std::string &reason) {
    held_elsewhere = false;
    int fd = sf_open_regular_as(path, O_RDWR | O_CREAT, reason);
    if (fd < 0) return -1;
    int err = lock_whole(fd, F_WRLCK);
    if (err != 0) {
        close(fd);
        held_elsewhere = lock_taken(err);
        reason = held_elsewhere ? "held by another process" : std::string("cannot lock: ") + std::strerror(err);
        return -1;
    }
    return fd;
}

namespace {

// A fresh temporary file beside `path`, locked for as long as it is open.
int create_temporary(const std::string &path, std::string &tmp_path, std::string &reason) {
    std::string folder = sf_folder_of(path);
    sf_sweep_once(folder);
    for (int attempt = 0; attempt < tmp_attempts; attempt++) {
        tmp_path = temporary_name(path, long(getpid()), attempt);
        int fd = open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            // Locked while it is written, so a sweep leaves it alone.  A sweep
            // that came between the creation and the lock holds it or has
            // removed it: take the next name.  Where locks do not work no
            // sweep can lock it either.
            int err = lock_whole(fd, F_WRLCK);
            struct stat mine, named;
            if (lock_taken(err) || (err == 0 && (fstat(fd, &mine) != 0 || lstat(tmp_path.c_str(), &named) != 0 ||
                                                 !same_file(mine, named)))) {
                close(fd);
                continue;
            }
            return fd;
        }
        if (errno != EEXIST) {
            reason = "cannot create a file in " + folder + ": " + std::strerror(errno);
            tmp_path.clear();
            return -1;
        }
    }
    reason = "cannot create a temporary file in " + folder;
    tmp_path.clear();
    return -1;
}

} // namespace

int sf_begin_atomic(const std::string &path, std::string &tmp_path, std::string &reason) {
    if (!sf_name_ok(path, reason)) return -1;
    mode_t mode = 0xFFFF;
    if (!target_replaceable(path, reason, &mode)) return -1;
    int fd = create_temporary(path, tmp_path, reason);
    if (fd >= 0 && mode != 0xFFFF) fchmod(fd, mode);
    return fd;
}

namespace {

// A rename reaches the disk with its folder.
void sync_folder_of(const std::string &path) {
    int dir = open(sf_folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

} // namespace

bool sf_commit_atomic(int fd, const std::string &tmp_path, const std::string &path, std::string &reason) {
    // A second descriptor keeps the lock until the rename is done: closing
    // the only one would let a sweep take the file first.
    int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    int err = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) reason = "cannot write " + path + ": " + std::strerror(err);
    if (ok && !target_replaceable(path, reason)) ok = false;
    if (ok && rename(tmp_path.c_str(), path.c_str()) != 0) {
        reason = "cannot replace " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) unlink(tmp_path.c_str());
    if (held >= 0) close(held);
    if (!ok) return false;
    sync_folder_of(path);
    return true;
}

void sf_abort_atomic(int fd, const std::string &tmp_path) {
    // Removed while still locked, so the name is surely this file.
    if (!tmp_path.empty()) unlink(tmp_path.c_str());
    if (fd >= 0) close(fd);
}

bool sf_check_writable(const std::string &path, std::string &reason) {
    if (!sf_name_ok(path, reason)) return false;
    if (!target_replaceable(path, reason)) return false;
    std::string folder = sf_folder_of(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        reason = "folder " + folder + (errno == ENOENT || errno == ENOTDIR ? " does not exist"
                                                                           : std::string(": ") + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = folder + " is not a folder";
        return false;
    }
    // Only creating a file tells for sure (permissions, ACLs, read-only
    // mounts): make the temporary file a replacement would make, and drop it.
    std::string tmp;
    int fd = sf_begin_atomic(path, tmp, reason);
    if (fd < 0) return false;
    sf_abort_atomic(fd, tmp);
    return true;
}

int sf_os_rename_no_replace(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: a checked rename, which only
    // another writer racing for the same name could defeat.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

const char *thing_text(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a link";
    return "a file";
}

// Whether what lstat found at `path` fits the place.
bool fits(const std::string &path, const struct stat &st, sf_place place) {
    if (place == sf_place::lock) return S_ISREG(st.st_mode);
    struct stat target = st;
    bool reached = !S_ISLNK(st.st_mode) || stat(path.c_str(), &target) == 0;
    if (place == sf_place::folder) return reached && S_ISDIR(target.st_mode);
    return !reached || S_ISREG(target.st_mode);
}

} // namespace

bool sf_clear_place(const std::string &path_in, sf_place place, std::string &was, std::string &moved_to,
                    std::string &reason) {
    was.clear();
    moved_to.clear();
    // "states/" names the folder itself, which lstat would not see as a FIFO.
    std::string path = path_in;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!sf_name_ok(path, reason)) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        reason = "cannot check " + path + ": " + std::strerror(errno);
        return false;
    }
    if (fits(path, st, place)) return true;
    std::string to;
    if (!sf_move_aside(path, "", to, reason)) {
        // Moved by another copy meanwhile: the place is free.
        if (errno == ENOENT) return true;
        return false;
    }
    // Another writer may have put its own file there between the look and
    // the move: that one goes back, and the place holds it.
    struct stat moved;
    if (lstat(to.c_str(), &moved) == 0 && !same_file(moved, st) && sf_os_rename_no_replace(to, path) == 0) return true;
    was = thing_text(st.st_mode);
    moved_to = to;
    return true;
}

int sf_os_create_new(const std::string &path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
}

bool sf_write_new(const std::string &path, const void *data, size_t size, std::string &created,
                  std::string &reason) {
    created.clear();
    if (!sf_name_ok(path, reason)) return false;
    std::string tmp;
    int fd = create_temporary(path, tmp, reason);
    if (fd < 0) return false;
    if (!sf_write_all(fd, data, size) || (fsync(fd) != 0 && errno != EINVAL)) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        sf_abort_atomic(fd, tmp);
        return false;
    }
    // Kept open, and so locked, until it has its name: a sweep would take it.
    const size_t place = sf_number_place(path);
    reason = "no free name beside " + path;
    for (int n = 1; n <= sf_free_names; n++) {
        std::string name = sf_numbered_name(path, place, n);
        int err = sf_os_rename_no_replace(tmp, name);
        if (err == EEXIST) continue;
        if (err != 0) {
            reason = "cannot write " + name + ": " + std::strerror(err);
            break;
        }
        close(fd);
        sync_folder_of(name);
        created = name;
        reason.clear();
        return true;
    }
    sf_abort_atomic(fd, tmp);
    return false;
}

bool sf_os_identity(const std::string &path, sf_os_id &id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id.volume = uint64_t(st.st_dev);
    id.index = uint64_t(st.st_ino);
    return true;
}

bool sf_os_same_name(const std::string &a, const std::string &b) { return a == b; }

bool sf_os_folder_holds(const std::string &folder, const sf_os_id &target) {
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    DIR *dir = fdopendir(dfd);
    if (!dir) {
        close(dfd);
        return false;
    }
    bool found = false;
    while (dirent *e = readdir(dir)) {
        struct stat st;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            fstatat(dfd, e->d_name, &st, 0) == 0 && uint64_t(st.st_dev) == target.volume &&
            uint64_t(st.st_ino) == target.index) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}
