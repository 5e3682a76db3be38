#pragma once
// The draw and copy routines come in paths that give the same pixels: the
// tables (the colour-table look-ups, one pixel at a time), the baseline (the
// same arithmetic batched with the x86-64 baseline's vectors, or the tables
// where there are none) and AVX2. Everything draws through the path chosen
// once, ep1c12_active_path().
#include <cstdint>

#include "video/ep1c12/ep1c12_draw.h"

struct ep1c12_draw_path {
    const char *name;                // "tables", "baseline" or "avx2"
    ep1c12_draw_routine draw[512];   // the path's ep1c12_draw_table, by ep1c12_table_index
    ep1c12_draw_routine copy[8];     // by ep1c12_copy_index
};

extern const ep1c12_draw_path ep1c12_path_tables;
extern const ep1c12_draw_path ep1c12_path_baseline;
// The AVX2 path, or null in a build without one. It runs only on a processor
// with AVX2.
const ep1c12_draw_path *ep1c12_path_avx2();
// The path the blitter draws with: AVX2 where the processor has it and
// TB77_BASELINE does not ask for the baseline, else the baseline. Chosen on
// the first call, so a draw from another file's start-up code finds it too.
const ep1c12_draw_path &ep1c12_active_path();
// The blend or copy routine of `path` named `name` (ep1c12_draw_table_names,
// ep1c12_copy_names), or null.
ep1c12_draw_routine ep1c12_routine_named(const ep1c12_draw_path &path, const char *name);

// The fast paths' arithmetic, one lane at a time. A channel c (0-31) scaled
// by a fixed k (0-63) is floor(c * k / 31) = (c * 8 * factor(k)) >> 16 (the
// tint then saturates it at 31); a channel times a channel, both 0-31, is
// floor(a * b / 31) = (a * b * ep1c12_fast_product_factor) >> 16. Both equal
// the colour tables for every value in range; the tests check it entry by
// entry. The vector kernels take these same constants.
constexpr uint32_t ep1c12_fast_product_factor = 2115;
constexpr uint32_t ep1c12_fast_factor(uint32_t k) { return (k * 8192 + 30) / 31; }
constexpr uint32_t ep1c12_fast_scale(uint32_t c, uint32_t factor) { return (c * 8 * factor) >> 16; }
constexpr uint32_t ep1c12_fast_product(uint32_t a, uint32_t b) { return (a * b * ep1c12_fast_product_factor) >> 16; }

#define EP1C12_DRAW_ARGS \
    vram, clip, src_pixels, src_x, src_y, dst_x, dst_y, sprite_w, sprite_h, flip_y, s_alpha, d_alpha, tint

// The routines of one path, in namespace `ns`, by their names.
#define EP1C12_DECLARE_PATH_DRAW(dir, tr, tn, s, d) \
    void ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d(EP1C12_DRAW_PARAMS);
#define EP1C12_DECLARE_PATH_COPY(dir, tr, how) void ep1c12_copy_##dir##_##tr##_##how(EP1C12_DRAW_PARAMS);
#define EP1C12_DECLARE_PATH(ns)                   \
    namespace ns {                                \
    EP1C12_FOR_TABLE(EP1C12_DECLARE_PATH_DRAW)    \
    EP1C12_FOR_COPIES(EP1C12_DECLARE_PATH_COPY)   \
    }
EP1C12_DECLARE_PATH(ep1c12_tables)
EP1C12_DECLARE_PATH(ep1c12_baseline)
EP1C12_DECLARE_PATH(ep1c12_avx2)
