#include "core/safe_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folder_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool target_replaceable(const std::string &path, std::string &reason) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        reason = "cannot check " + path + ": " + std::strerror(errno);
        return false;
    }
    // A link to a regular file is replaced by the new file, not written
    // through: rename acts on the link itself.
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
            reason = path + " is not a regular file";
            return false;
        }
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = path + " is not a regular file";
        return false;
    }
    return true;
}

} // namespace

file_kind sf_file_kind(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? file_kind::missing : file_kind::unreadable;
    if (S_ISREG(st.st_mode)) return file_kind::regular;
    if (S_ISDIR(st.st_mode)) return file_kind::directory;
    return file_kind::other;
}

int sf_open_regular(const std::string &path, std::string &reason) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        reason = "not a regular file";
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool sf_read_file(const std::string &path, std::vector<uint8_t> &out, uint64_t max_size, std::string &reason) {
    out.clear();
    int fd = sf_open_regular(path, reason);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > max_size) {
        reason = "too large";
        close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // A file that grew while read is read to its stat size; one that shrank
    // is what it is now.
    close(fd);
    if (got != out.size()) out.resize(got);
    return true;
}

bool sf_write_all(int fd, const void *data, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int sf_begin_atomic(const std::string &path, std::string &tmp_path, std::string &reason) {
    if (path.empty()) {
        reason = "empty file name";
        return -1;
    }
    if (!target_replaceable(path, reason)) return -1;
    std::string folder = folder_of(path);
    std::string stem = folder + "/." + base_of(path) + ".tmp";
    for (int attempt = 0; attempt < 100; attempt++) {
        tmp_path = stem + std::to_string(getpid()) + "-" + std::to_string(attempt);
        int fd = open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            reason = "cannot create " + tmp_path + ": " + std::strerror(errno);
            return -1;
        }
    }
    reason = "cannot create a temporary file in " + folder;
    return -1;
}

bool sf_commit_atomic(int fd, const std::string &tmp_path, const std::string &path, std::string &reason) {
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    if (close(fd) != 0) ok = false;
    if (!ok) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        unlink(tmp_path.c_str());
        return false;
    }
    if (!target_replaceable(path, reason)) {
        unlink(tmp_path.c_str());
        return false;
    }
    if (rename(tmp_path.c_str(), path.c_str()) != 0) {
        reason = "cannot replace " + path + ": " + std::strerror(errno);
        unlink(tmp_path.c_str());
        return false;
    }
    return true;
}

void sf_abort_atomic(int fd, const std::string &tmp_path) {
    if (fd >= 0) close(fd);
    unlink(tmp_path.c_str());
}

bool sf_write_atomic(const std::string &path, const void *data, size_t size, std::string &reason) {
    std::string tmp;
    int fd = sf_begin_atomic(path, tmp, reason);
    if (fd < 0) return false;
    if (!sf_write_all(fd, data, size)) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        sf_abort_atomic(fd, tmp);
        return false;
    }
    return sf_commit_atomic(fd, tmp, path, reason);
}

bool sf_check_writable(const std::string &path, std::string &reason) {
    if (path.empty()) {
        reason = "empty file name";
        return false;
    }
    if (!target_replaceable(path, reason)) return false;
    std::string folder = folder_of(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        reason = "folder " + folder + " does not exist";
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        reason = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
