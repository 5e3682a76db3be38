#include "core/host_file.h"

#include <io.h>
#include <sys/stat.h>

#include <algorithm>

// The C runtime's read takes and returns an int: a larger request is cut
// (the caller reads on).
int64_t host_read(int fd, void *buf, size_t n) { return _read(fd, buf, unsigned(std::min<size_t>(n, 1u << 30))); }

// _fstati64: the plain fstat holds the size in 32 bits.
bool host_file_size(int fd, uint64_t &size) {
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0)
        return false;
    size = uint64_t(st.st_size);
    return true;
}

void host_close(int fd) { _close(fd); }
