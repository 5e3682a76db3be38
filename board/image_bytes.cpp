/*
 * Manages a byte buffer that is private pages, a shared memory file, or a copy-on-write view of
 * such a file. The recorded kind decides how the pages are given back, and an id ties a view to
 * its source. When sharing is not possible, the fallback is a plain copy.
 */
#include "board/image_bytes.h"

#include <atomic>
#include <cstring>

#include "core/host_memory.h"

namespace {

// Counting from 1 keeps 0 free for buffers that are neither shared nor views.
std::atomic<uint64_t> next_id{1};

}  // namespace

// Overwrites the fields without freeing anything, so this buffer must be new or released first.
void image_bytes::take(image_bytes &o) noexcept {
    ptr = o.ptr;
    len = o.len;
    map_len = o.map_len;
    file = o.file;
    id = o.id;
    kind = o.kind;
    o.ptr = nullptr;
    o.len = o.map_len = 0;
    o.file = HOST_NO_MEMORY_FILE;
    o.id = 0;
    o.kind = NONE;
}

void image_bytes::release() {
    if (ptr && kind == PLAIN)
        host_pages_free(ptr, map_len);
    else if (ptr)
        host_memory_unmap(ptr, map_len);
    host_memory_file_close(file);
    ptr = nullptr;
    len = map_len = 0;
    file = HOST_NO_MEMORY_FILE;
    id = 0;
    kind = NONE;
}

void image_bytes::allocate(size_t n) {
    release();
    map_len = n ? n : 1;
    ptr = static_cast<uint8_t *>(host_pages_zeroed(map_len));
    len = n;
    kind = PLAIN;
}

void image_bytes::create(size_t n) {
    release();
    if (n) {
        if (void *p = host_memory_file_create(n, file)) {
            ptr = static_cast<uint8_t *>(p);
            len = map_len = n;
            id = next_id.fetch_add(1);
            kind = SHARED;
            return;
        }
    }
    allocate(n);
}

bool image_bytes::map_view(const image_bytes &src) {
    if (src.kind != SHARED || src.len == 0)
        return false;
    // Dropping the written pages brings back the image's own.
    if (is_view_of(src) && len == src.len && host_memory_view_drop(ptr, map_len))
        return true;
    // The new view is mapped before the old pages go, so a failure leaves this buffer intact for
    // plain_copy to reuse.
    void *p = host_memory_file_view(src.file, src.len);
    if (!p)
        return false;
    release();
    ptr = static_cast<uint8_t *>(p);
    len = map_len = src.len;
    id = src.id;
    kind = VIEW;
    return true;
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

// Zero length is settled first because an empty buffer may hold a null pointer.
bool operator==(const image_bytes &a, const image_bytes &b) {
    return a.len == b.len && (a.len == 0 || std::memcmp(a.ptr, b.ptr, a.len) == 0);
}
