/*
 * Hands each call to its POSIX counterpart; taking the size from fstat leaves the read position
 * alone.
 */
#include "core/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

int64_t host_read(int fd, void *buf, size_t n) { return ::read(fd, buf, n); }

bool host_file_size(int fd, uint64_t &size) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    size = uint64_t(st.st_size);
    return true;
}

void host_close(int fd) { ::close(fd); }
