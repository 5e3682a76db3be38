#pragma once
// The one body of every draw and copy routine: the draw frame (source-span
// rejection, clipping, rows top to bottom, columns left to right, both flips)
// around a pixel step fixed at compile time, and a kernel that runs the spans
// where source and destination do not meet. Private to the routine files.
#include <cstddef>
#include <cstring>

#include "video/ep1c12/ep1c12_draw_paths.h"

#define EP1C12_INLINE inline __attribute__((always_inline))

namespace ep1c12_frame {
// Each routine file gets a copy of its own: the files built for AVX2 must not
// lend their instances of these templates to the baseline ones.
namespace {

enum class kind { raw, tint_copy, plain, tinted };

// Per-call constants of the pixel step.
struct step_ctx {
    const uint8_t *s_row;  // mul or inv row of s_alpha
    const uint8_t *d_row;  // mul or inv row of d_alpha
    const uint8_t *tint_r; // column tint_r of mul: tinted red of c is tint_r[c * 64]
    const uint8_t *tint_g;
    const uint8_t *tint_b;
    // The fast kernels' factors (ep1c12_fast_factor) of the alpha rows and of
    // the tints.
    uint16_t s_factor;
    uint16_t d_factor;
    uint16_t tint_factor[3];  // blue, green, red
};

constexpr int mode_of(int m) { return m == 7 ? 3 : m; }

// The term of mode M for channel x of source channel s over destination
// channel d; `alpha_row` is the alpha's row of the table the term weighs by.
template <int M>
EP1C12_INLINE uint32_t term(uint32_t x, uint32_t s, uint32_t d, const uint8_t *alpha_row) {
    constexpr ep1c12_blend::term t = ep1c12_blend::term_of(M);
    if constexpr (t.by == ep1c12_blend::weight::one)
        return x;
    else if constexpr (t.by == ep1c12_blend::weight::alpha)
        return alpha_row[x];
    else
        return (t.inverted ? ep1c12_inv_table : ep1c12_mul_table)[t.by == ep1c12_blend::weight::source ? s : d][x];
}

// The row of `alpha` in the table mode M weighs by, and its fast factor.
template <int M>
EP1C12_INLINE const uint8_t *alpha_row(uint32_t alpha) {
    return (ep1c12_blend::term_of(M).inverted ? ep1c12_inv_table : ep1c12_mul_table)[alpha & 31];
}
template <int M>
EP1C12_INLINE uint16_t alpha_factor(uint32_t alpha) {
    return uint16_t(ep1c12_fast_factor(ep1c12_blend::term_of(M).inverted ? 31 - (alpha & 31) : alpha & 31));
}

// The three channels side by side, red in bits 16-20, green 8-12, blue 0-4:
// the pixel's fields shifted down, every other bit dropped.
EP1C12_INLINE uint32_t packed(uint32_t p) { return (p >> 3) & 0x1F1F1Fu; }

// Per channel min(a + b, 31) (the add table's value) on packed channels: a sum
// of two 5-bit values fits its byte, and a set bit 5 saturates the channel.
EP1C12_INLINE uint32_t saturating_add(uint32_t a, uint32_t b) {
    const uint32_t sum = a + b;
    const uint32_t over = sum & 0x202020u;
    return (sum | (over - (over >> 5))) & 0x1F1F1Fu;
}

// The terms of all three packed channels: x is s for the source term, d for
// the destination term.
template <int M>
EP1C12_INLINE uint32_t terms(uint32_t x, uint32_t s, uint32_t d, const uint8_t *row) {
    if constexpr (ep1c12_blend::term_of(M).by == ep1c12_blend::weight::one) {
        (void)s;
        (void)d;
        (void)row;
        return x;
    } else {
        return term<M>(x >> 16, s >> 16, d >> 16, row) << 16 |
               term<M>((x >> 8) & 31, (s >> 8) & 31, (d >> 8) & 31, row) << 8 | term<M>(x & 31, s & 31, d & 31, row);
    }
}

// The written value for source p over destination q (p already passed the
// transparency test).
template <kind K, bool Trans, int S, int D>
EP1C12_INLINE uint32_t step(uint32_t p, uint32_t q, const step_ctx &c) {
    if constexpr (K == kind::raw) {
        (void)q;
        (void)c;
        return p;
    } else {
        uint32_t s = packed(p);
        if constexpr (K == kind::tint_copy || K == kind::tinted)
            s = uint32_t(c.tint_r[(s >> 16) << 6]) << 16 | uint32_t(c.tint_g[((s >> 8) & 31) << 6]) << 8 |
                c.tint_b[(s & 31) << 6];
        const uint32_t flag = Trans ? EP1C12_OPAQUE : (p & EP1C12_OPAQUE);
        if constexpr (K == kind::tint_copy) {
            (void)q;
            return s << 3 | flag;
        } else {
            const uint32_t d = packed(q);
            return saturating_add(terms<S>(s, s, d, c.s_row), terms<D>(d, s, d, c.d_row)) << 3 | flag;
        }
    }
}

// One destination span of n pixels, left to right; the source is read from s
// forwards, or backwards (s[-i]) when mirrored. Pixel i is read after pixel
// i - 1 is written, so overlapping spans give the one-pixel-at-a-time result.
template <bool FlipX, kind K, bool Trans, int S, int D>
EP1C12_INLINE void span(const uint32_t *s, uint32_t *d, int32_t n, const step_ctx &c) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = FlipX ? s[-i] : s[i];
        if constexpr (Trans) {
            if (!(p & EP1C12_OPAQUE))
                continue;
        }
        if constexpr (K == kind::raw || K == kind::tint_copy)
            d[i] = step<K, Trans, S, D>(p, 0, c);
        else
            d[i] = step<K, Trans, S, D>(p, d[i], c);
    }
}

// The same span when source and destination do not share a pixel: the order
// of work is then free, so the compiler may batch the loop.
template <bool FlipX, kind K, bool Trans, int S, int D>
__attribute__((noinline)) void span_apart(const uint32_t *__restrict s, uint32_t *__restrict d, int32_t n,
                                          const step_ctx &c) {
    if constexpr (K == kind::raw && !Trans && !FlipX) {
        std::memcpy(d, s, size_t(n) * sizeof(uint32_t));
    } else if constexpr (K == kind::raw && Trans) {
        // Writing an unchanged pixel back gives the same VRAM, and lets the
        // loop run as selects.
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t p = FlipX ? s[-i] : s[i];
            d[i] = (p & EP1C12_OPAQUE) ? p : d[i];
        }
    } else {
        span<FlipX, K, Trans, S, D>(s, d, n, c);
    }
}

template <bool FlipX, kind K, bool Trans, int S, int D>
__attribute__((noinline)) void span_overlapping(const uint32_t *s, uint32_t *d, int32_t n, const step_ctx &c) {
    if constexpr (K == kind::raw && !Trans && !FlipX) {
        // Destination at or before the source: each source pixel is read
        // before the copy reaches it, as memmove does.
        if (d <= s) {
            std::memmove(d, s, size_t(n) * sizeof(uint32_t));
            return;
        }
    }
    span<FlipX, K, Trans, S, D>(s, d, n, c);
}

// The table kernel: the look-ups of the pixel step, one pixel at a
// time where the compiler does not batch them.
struct table_kernel {
    template <bool FlipX, kind K, bool Trans, int S, int D>
    static void apart(const uint32_t *__restrict s, uint32_t *__restrict d, int32_t n, const step_ctx &c) {
        span_apart<FlipX, K, Trans, S, D>(s, d, n, c);
    }
};

template <class Kernel, bool FlipX, kind K, bool Trans, int S, int D>
void draw(EP1C12_DRAW_PARAMS) {
    if (!vram.pixels || !src_pixels)
        return;
    // Sources that pass column 8191 are dropped whole, never wrapped.
    if (uint64_t(src_x) + sprite_w > EP1C12_SRC_STRIDE || sprite_w == 0 || sprite_h == 0)
        return;

    // The clip may come from the CPU with any values: cut a copy of it to the
    // destination bitmap, so no pixel outside VRAM is ever touched.
    int64_t cx0 = clip.min_x > 0 ? clip.min_x : 0;
    int64_t cx1 = clip.max_x < vram.width - 1 ? clip.max_x : vram.width - 1;
    int64_t cy0 = clip.min_y > 0 ? clip.min_y : 0;
    int64_t cy1 = clip.max_y < vram.height - 1 ? clip.max_y : vram.height - 1;

    const int64_t x_end = int64_t(dst_x) + sprite_w - 1;
    const int64_t y_end = int64_t(dst_y) + sprite_h - 1;
    const int64_t x0 = dst_x > cx0 ? dst_x : cx0;
    const int64_t x1 = x_end < cx1 ? x_end : cx1;
    const int64_t y0 = dst_y > cy0 ? dst_y : cy0;
    const int64_t y1 = y_end < cy1 ? y_end : cy1;
    if (x1 < x0 || y1 < y0)
        return;

    const uint32_t j0 = uint32_t(x0 - dst_x);
    const uint32_t k0 = uint32_t(y0 - dst_y);
    const int32_t n = int32_t(x1 - x0 + 1);
    const uint32_t rows = uint32_t(y1 - y0 + 1);

    step_ctx c{};
    if constexpr (K == kind::plain || K == kind::tinted) {
        c.s_row = alpha_row<S>(s_alpha);
        c.d_row = alpha_row<D>(d_alpha);
        c.s_factor = alpha_factor<S>(s_alpha);
        c.d_factor = alpha_factor<D>(d_alpha);
    } else {
        (void)s_alpha;
        (void)d_alpha;
    }
    if constexpr (K == kind::tint_copy || K == kind::tinted) {
        c.tint_r = &ep1c12_mul_table[0][tint[2] & 63];
        c.tint_g = &ep1c12_mul_table[0][tint[1] & 63];
        c.tint_b = &ep1c12_mul_table[0][tint[0] & 63];
        for (int i = 0; i < 3; ++i)
            c.tint_factor[i] = uint16_t(ep1c12_fast_factor(tint[i] & 63));
    } else {
        (void)tint;
    }

    // First source column of each row: the mirrored frame reads leftwards
    // from the right end of the span.
    const uint32_t sx = FlipX ? src_x + sprite_w - 1 - j0 : src_x + j0;
    uint32_t sy = flip_y ? src_y + sprite_h - 1 - k0 : src_y + k0;
    const uint32_t sy_step = flip_y ? uint32_t(-1) : 1u;
    uint32_t *drow = vram.pixels + ptrdiff_t(y0) * vram.stride + x0;
    // Addresses as integers: the destination may be a bitmap of its own.
    const uintptr_t bytes = uintptr_t(n) * sizeof(uint32_t);
    const uint32_t sx_lo = FlipX ? sx - uint32_t(n - 1) : sx;

    // When the whole block of source rows misses the whole block of
    // destination rows, no row meets its source: test once, not per row.
    // Source rows that wrap count as the whole source.
    const uint32_t r_first = sy & (EP1C12_SRC_ROWS - 1);
    const bool wraps = flip_y ? r_first < rows - 1 : r_first + (rows - 1) > EP1C12_SRC_ROWS - 1;
    const uint32_t r_lo = wraps ? 0 : flip_y ? r_first - (rows - 1) : r_first;
    const uint32_t r_hi = wraps ? EP1C12_SRC_ROWS - 1 : flip_y ? r_first : r_first + (rows - 1);
    const uintptr_t src_lo = reinterpret_cast<uintptr_t>(src_pixels + size_t(r_lo) * EP1C12_SRC_STRIDE + sx_lo);
    const uintptr_t src_hi = reinterpret_cast<uintptr_t>(src_pixels + size_t(r_hi) * EP1C12_SRC_STRIDE + sx_lo) + bytes;
    const uintptr_t dst_lo = reinterpret_cast<uintptr_t>(drow);
    const uintptr_t dst_hi = reinterpret_cast<uintptr_t>(drow + ptrdiff_t(rows - 1) * vram.stride) + bytes;
    const bool blocks_apart = src_hi <= dst_lo || dst_hi <= src_lo;

    if (blocks_apart) {
        // No call in this loop but the kernel's own: its constants stay in
        // registers from row to row.
        for (uint32_t k = 0; k < rows; ++k, sy += sy_step, drow += vram.stride)
            Kernel::template apart<FlipX, K, Trans, S, D>(
                src_pixels + size_t(sy & (EP1C12_SRC_ROWS - 1)) * EP1C12_SRC_STRIDE + sx, drow, n, c);
        return;
    }
    for (uint32_t k = 0; k < rows; ++k, sy += sy_step, drow += vram.stride) {
        const uint32_t *s = src_pixels + size_t(sy & (EP1C12_SRC_ROWS - 1)) * EP1C12_SRC_STRIDE + sx;
        const uintptr_t lo = reinterpret_cast<uintptr_t>(FlipX ? s - (n - 1) : s);
        const uintptr_t d = reinterpret_cast<uintptr_t>(drow);
        if (lo + bytes <= d || d + bytes <= lo)
            Kernel::template apart<FlipX, K, Trans, S, D>(s, drow, n, c);
        else
            span_overlapping<FlipX, K, Trans, S, D>(s, drow, n, c);
    }
}

}  // namespace
}  // namespace ep1c12_frame

constexpr ep1c12_frame::kind ep1c12_kind_plain = ep1c12_frame::kind::plain,
                             ep1c12_kind_tinted = ep1c12_frame::kind::tinted;

// Defines one blend routine of the kernel EP1C12_KERNEL; names with a mode 7
// run the mode-3 body.
#define EP1C12_DEFINE_DRAW(dir, tr, tn, s, d)                                                                \
    void ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d(EP1C12_DRAW_PARAMS) {                                 \
        ep1c12_frame::draw<EP1C12_KERNEL, ep1c12_flip_##dir, ep1c12_kind_##tn, ep1c12_trans_##tr,            \
                           ep1c12_frame::mode_of(s), ep1c12_frame::mode_of(d)>(EP1C12_DRAW_ARGS);            \
    }
// Defines one copy routine; `how` is raw or tinted.
#define EP1C12_DEFINE_COPY(dir, tr, how)                                                                     \
    void ep1c12_copy_##dir##_##tr##_##how(EP1C12_DRAW_PARAMS) {                                              \
        ep1c12_frame::draw<EP1C12_KERNEL, ep1c12_flip_##dir, ep1c12_copy_kind_##how, ep1c12_trans_##tr, 0, 0>( \
            EP1C12_DRAW_ARGS);                                                                               \
    }
constexpr ep1c12_frame::kind ep1c12_copy_kind_raw = ep1c12_frame::kind::raw,
                             ep1c12_copy_kind_tinted = ep1c12_frame::kind::tint_copy;

// The routines of one file of a path, in namespace EP1C12_PATH_NS: the two
// blocks of direction `dir` and tint `tn` (plain or tinted), and the two
// copies of that direction and kind `how` (raw or tinted).
#define EP1C12_DEFINE_ROUTINES_OF(dir, tn, how)                  \
    namespace EP1C12_PATH_NS {                                   \
    EP1C12_FOR_BLOCK(EP1C12_DEFINE_DRAW, dir, opaque, tn)        \
    EP1C12_FOR_BLOCK(EP1C12_DEFINE_DRAW, dir, trans, tn)         \
    EP1C12_FOR_COPY_PAIR(EP1C12_DEFINE_COPY, dir, how)           \
    }
