#pragma once
// Reading through a descriptor that safe_file opened, the same way on every
// system: one implementation per system (host_file_posix.cpp,
// host_file_win32.cpp).
#include <cstddef>
#include <cstdint>

// Reads up to n bytes: the count read, 0 at the end of the file, or -1 with
// errno (EINTR included: the caller retries).
int64_t host_read(int fd, void *buf, size_t n);
// The size of the open file, whole however large; false with errno.
bool host_file_size(int fd, uint64_t &size);
void host_close(int fd);
