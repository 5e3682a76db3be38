#include "board/image_bytes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define IMAGE_BYTES_MMAP 1
#endif

namespace {

std::atomic<uint64_t> next_id{1};

// Zeroed pages straight from the system: untouched pages cost nothing.
uint8_t *map_zeroed(size_t n) {
#ifdef IMAGE_BYTES_MMAP
    void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<uint8_t *>(p);
#else
    void *p = std::calloc(n, 1);
    if (!p)
        throw std::bad_alloc();
    return static_cast<uint8_t *>(p);
#endif
}

void unmap(uint8_t *p, size_t n) {
#ifdef IMAGE_BYTES_MMAP
    munmap(p, n);
#else
    (void)n;
    std::free(p);
#endif
}

}  // namespace

void image_bytes::take(image_bytes &o) noexcept {
    ptr = o.ptr;
    len = o.len;
    map_len = o.map_len;
    fd = o.fd;
    id = o.id;
    kind = o.kind;
    o.ptr = nullptr;
    o.len = o.map_len = 0;
    o.fd = -1;
    o.id = 0;
    o.kind = NONE;
}

void image_bytes::release() {
    if (ptr)
        unmap(ptr, map_len);
#ifdef IMAGE_BYTES_MMAP
    if (fd >= 0)
        close(fd);
#endif
    ptr = nullptr;
    len = map_len = 0;
    fd = -1;
    id = 0;
    kind = NONE;
}

void image_bytes::allocate(size_t n) {
    release();
    map_len = n ? n : 1;
    ptr = map_zeroed(map_len);
    len = n;
    kind = PLAIN;
}

void image_bytes::create(size_t n) {
    release();
#if defined(__linux__)
    if (n) {
        int f = memfd_create("tb77-image", MFD_CLOEXEC);
        if (f >= 0 && ftruncate(f, off_t(n)) == 0) {
            void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
            if (p != MAP_FAILED) {
                ptr = static_cast<uint8_t *>(p);
                len = map_len = n;
                fd = f;
                id = next_id.fetch_add(1);
                kind = SHARED;
                return;
            }
        }
        if (f >= 0)
            close(f);
    }
#endif
    allocate(n);
}

bool image_bytes::map_view(const image_bytes &src) {
#ifdef IMAGE_BYTES_MMAP
    if (src.kind != SHARED || src.len == 0)
        return false;
    if (is_view_of(src) && len == src.len) {
        // Dropping the written pages brings back the image's own.
        if (madvise(ptr, map_len, MADV_DONTNEED) == 0)
            return true;
    }
    void *p = mmap(nullptr, src.len, PROT_READ | PROT_WRITE, MAP_PRIVATE, src.fd, 0);
    if (p == MAP_FAILED)
        return false;
    release();
    ptr = static_cast<uint8_t *>(p);
    len = map_len = src.len;
    id = src.id;
    kind = VIEW;
    return true;
#else
    (void)src;
    return false;
#endif
}

void image_bytes::copy_of(const image_bytes &src) {
    if (&src == this)
        return;
    if (map_view(src))
        return;
    plain_copy(src);
}

void image_bytes::plain_copy(const image_bytes &src) {
    if (kind != PLAIN || len != src.len)
        allocate(src.len);
    if (src.len)
        std::memcpy(ptr, src.ptr, src.len);
}

bool operator==(const image_bytes &a, const image_bytes &b) {
    return a.len == b.len && (a.len == 0 || std::memcmp(a.ptr, b.ptr, a.len) == 0);
}
