#pragma once
// Host memory that the CPU reads (and, for RAM, writes) in place, with no
// call through the accessor block: the board hands its ROM and main RAM
// images over alongside `program`.
#include <bit>
#include <cstdint>
#include <cstring>

// `words` holds big-endian data in 64-bit host words, as the board's images
// do (byte a at host byte a ^ 7).  An access whose aligned address lies in
// [base, base + size) is served here, except what the board must see
// itself: reads of the 8-byte group `watch` (the idle-loop word, whose read
// may end the slice) and writes over halfwords that the code map marks
// (translated code to invalidate).  Those, and everything outside the
// regions, go through the accessors, which map the same addresses to the
// same words.  size 0: no region.
struct sh3_direct_region {
    uint64_t *words = nullptr;
    uint32_t base = 0;
    uint32_t size = 0;  // bytes, a multiple of 8
    uint32_t watch = 1;  // never an 8-byte group's address: nothing watched
    // The board's code-map pointer (one mark byte per halfword from base,
    // null while nothing is translated); null: no code map.
    const uint8_t *const *code_map = nullptr;
};

static_assert(std::endian::native == std::endian::little, "direct regions address host bytes as a ^ 7");

// `bytes` (1, 2 or 4) at a byte offset into a region's words, aligned.
template <unsigned bytes> uint32_t sh3_direct_load(const uint64_t *words, uint32_t offset) {
    const unsigned char *at = reinterpret_cast<const unsigned char *>(words) + (offset ^ (8 - bytes));
    if constexpr (bytes == 1) {
        return *at;
    } else if constexpr (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    } else {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
}

template <unsigned bytes> void sh3_direct_store(uint64_t *words, uint32_t offset, uint32_t v) {
    unsigned char *at = reinterpret_cast<unsigned char *>(words) + (offset ^ (8 - bytes));
    if constexpr (bytes == 1) {
        *at = uint8_t(v);
    } else if constexpr (bytes == 2) {
        uint16_t h = uint16_t(v);
        std::memcpy(at, &h, 2);
    } else {
        std::memcpy(at, &v, 4);
    }
}
