#pragma once
// A large byte buffer for the NAND image and the NAND contents.  A buffer made
// by `create` lives, where the system offers one, in an anonymous memory file;
// `copy_of` such a buffer maps the same pages copy-on-write, so the copy costs
// nothing until it is written, only the pages written are duplicated, and a
// later `copy_of` the same image drops every change at once.  Without that
// (or when mapping fails) both are plain copies.  Allocation failure throws
// std::bad_alloc, ending the program.
#include <cstddef>
#include <cstdint>

#include "core/host_memory.h"

class image_bytes {
public:
    image_bytes() = default;
    ~image_bytes() { release(); }
    image_bytes(image_bytes &&o) noexcept { take(o); }
    image_bytes &operator=(image_bytes &&o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    // A copy is a plain private copy of the bytes, whatever later happens to
    // the original.
    image_bytes(const image_bytes &o) { plain_copy(o); }
    image_bytes &operator=(const image_bytes &o) {
        if (this != &o)
            plain_copy(o);
        return *this;
    }

    // n bytes, all zero, that copies can share.
    void create(size_t n);
    // n bytes of a private buffer, all zero.
    void allocate(size_t n);
    // Makes this buffer hold exactly the bytes of `src`: a copy-on-write
    // view of a shared `src`, else a plain copy.  A view of the same `src`
    // only drops its changes.
    void copy_of(const image_bytes &src);
    void release();

    uint8_t *data() { return ptr; }
    const uint8_t *data() const { return ptr; }
    size_t size() const { return len; }
    bool empty() const { return len == 0; }
    uint8_t &operator[](size_t i) { return ptr[i]; }
    const uint8_t &operator[](size_t i) const { return ptr[i]; }
    uint8_t *begin() { return ptr; }
    uint8_t *end() { return ptr + len; }
    const uint8_t *begin() const { return ptr; }
    const uint8_t *end() const { return ptr + len; }

    bool plain() const { return kind == PLAIN; }
    // Whether this buffer shares its unwritten pages with `src`.
    bool is_view_of(const image_bytes &src) const { return src.kind == SHARED && kind == VIEW && id == src.id; }

    friend bool operator==(const image_bytes &a, const image_bytes &b);
    friend bool operator!=(const image_bytes &a, const image_bytes &b) { return !(a == b); }

private:
    enum kind_t : uint8_t { NONE, PLAIN, SHARED, VIEW };

    uint8_t *ptr = nullptr;
    size_t len = 0;
    size_t map_len = 0;  // bytes mapped at ptr (at least 1)
    host_memory_file file = HOST_NO_MEMORY_FILE;  // of a SHARED buffer
    uint64_t id = 0;     // SHARED: its own number; VIEW: its source's
    kind_t kind = NONE;

    void take(image_bytes &o) noexcept;
    void plain_copy(const image_bytes &src);
    bool map_view(const image_bytes &src);
};
