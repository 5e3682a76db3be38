#pragma once
// The draw and copy routines come in paths that give the same pixels: the
// reference (the table look-ups, one pixel at a time), the baseline (the same
// arithmetic batched with the x86-64 baseline's vectors, or the reference
// where there are none) and AVX2. The named routines of ep1c12_draw.h run the
// path chosen once at start-up.
#include <cstdint>

#include "video/ep1c12/ep1c12_draw.h"

struct ep1c12_draw_path {
    const char *name;                // "reference", "baseline" or "avx2"
    ep1c12_draw_routine draw[512];   // in the order of ep1c12_draw_table
    ep1c12_draw_routine copy[8];     // bit 0 transparent, bit 1 flip_x, bit 2 tinted
};

extern const ep1c12_draw_path ep1c12_path_reference;
extern const ep1c12_draw_path ep1c12_path_baseline;
// The AVX2 path, or null in a build without one. It runs only on a processor
// with AVX2.
const ep1c12_draw_path *ep1c12_path_avx2();
// The path the named routines run: AVX2 where the processor has it and
// TB77_BASELINE does not ask for the baseline, else the baseline.
const ep1c12_draw_path &ep1c12_active_path();

// The fast paths' arithmetic, one lane at a time. A channel c (0-31) scaled
// by a fixed k (0-63) is floor(c * k / 31) = (c * 8 * factor(k)) >> 16 (the
// tint then saturates it at 31); a channel times a channel, both 0-31, is
// floor(a * b / 31) = (a * b * 2115) >> 16. Both equal the colour tables for
// every value in range; the tests check it entry by entry.
constexpr uint32_t ep1c12_fast_factor(uint32_t k) { return (k * 8192 + 30) / 31; }
constexpr uint32_t ep1c12_fast_scale(uint32_t c, uint32_t factor) { return (c * 8 * factor) >> 16; }
constexpr uint32_t ep1c12_fast_product(uint32_t a, uint32_t b) { return (a * b * 2115) >> 16; }

// Flags of the routine-name words.
constexpr bool ep1c12_flip_fwd = false, ep1c12_flip_flipx = true;
constexpr bool ep1c12_trans_opaque = false, ep1c12_trans_trans = true;
constexpr bool ep1c12_tint_plain = false, ep1c12_tint_tinted = true;
constexpr int ep1c12_table_index(bool flip_x, bool trans, bool tinted, int s_mode, int d_mode) {
    return (int(tinted) * 4 + (flip_x ? 0 : 2) + int(trans)) * 64 + d_mode * 8 + s_mode;
}
constexpr int ep1c12_copy_index(bool flip_x, bool trans, bool tinted) {
    return int(tinted) * 4 + int(flip_x) * 2 + int(trans);
}

#define EP1C12_DRAW_ARGS \
    vram, clip, src_pixels, src_x, src_y, dst_x, dst_y, sprite_w, sprite_h, flip_y, s_alpha, d_alpha, tint

// The routines of one path, in namespace `ns`, named as the public ones.
#define EP1C12_DECLARE_PATH_DRAW(dir, tr, tn, s, d) \
    void ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d(EP1C12_DRAW_PARAMS);
#define EP1C12_DECLARE_PATH(ns)                                                                            \
    namespace ns {                                                                                         \
    EP1C12_FOR_TABLE(EP1C12_DECLARE_PATH_DRAW)                                                             \
    void ep1c12_copy_fwd_trans_raw(EP1C12_DRAW_PARAMS);                                                    \
    void ep1c12_copy_flipx_trans_raw(EP1C12_DRAW_PARAMS);                                                  \
    void ep1c12_copy_fwd_opaque_raw(EP1C12_DRAW_PARAMS);                                                   \
    void ep1c12_copy_flipx_opaque_raw(EP1C12_DRAW_PARAMS);                                                 \
    void ep1c12_copy_fwd_trans_tinted(EP1C12_DRAW_PARAMS);                                                 \
    void ep1c12_copy_flipx_trans_tinted(EP1C12_DRAW_PARAMS);                                               \
    void ep1c12_copy_fwd_opaque_tinted(EP1C12_DRAW_PARAMS);                                                \
    void ep1c12_copy_flipx_opaque_tinted(EP1C12_DRAW_PARAMS);                                              \
    }
EP1C12_DECLARE_PATH(ep1c12_reference)
EP1C12_DECLARE_PATH(ep1c12_baseline)
EP1C12_DECLARE_PATH(ep1c12_avx2)
