#pragma once
// The blitter's pixel pipeline: the VRAM pixel format, the three colour tables,
// the 512-entry table of blend routines and the eight copy routines.
//
// VRAM pixel: opaque flag in bit 29, red in bits 23-19, green in bits 15-11,
// blue in bits 7-3; every other bit is 0 in every pixel a routine composes.
#include <cstdint>

// A 32-bit bitmap; pixel (x, y) is pixels[y * stride + x].
struct bitmap32 {
    uint32_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // in pixels
};

// Inclusive signed bounds.
struct clip_rect {
    int32_t min_x = 0;
    int32_t max_x = 0;
    int32_t min_y = 0;
    int32_t max_y = 0;
};

constexpr uint32_t EP1C12_OPAQUE = 0x20000000;
constexpr uint32_t EP1C12_SRC_STRIDE = 8192;  // source rows are always 8192 pixels
constexpr uint32_t EP1C12_SRC_ROWS = 4096;    // source rows wrap modulo 4096

inline uint32_t ep1c12_red(uint32_t p) { return (p >> 19) & 0x1f; }
inline uint32_t ep1c12_green(uint32_t p) { return (p >> 11) & 0x1f; }
inline uint32_t ep1c12_blue(uint32_t p) { return (p >> 3) & 0x1f; }
inline uint32_t ep1c12_pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t flag) {
    return (r << 19) | (g << 11) | (b << 3) | flag;
}

// Every draw and copy routine. `clip` is the list's clip; the routines write
// only inside it and inside `vram`, whatever it holds. `src_pixels` is VRAM as
// rows of 8192 pixels (src_x 0-8191, src_y 0-4095). `tint` points at
// {tint_b, tint_g, tint_r}, each 0-63.
using ep1c12_draw_routine = void (*)(bitmap32 &vram, const clip_rect &clip, const uint32_t *src_pixels,
                                     uint32_t src_x, uint32_t src_y, int32_t dst_x, int32_t dst_y,
                                     uint32_t sprite_w, uint32_t sprite_h, bool flip_y, uint32_t s_alpha,
                                     uint32_t d_alpha, const uint8_t *tint);

#define EP1C12_DRAW_PARAMS                                                                                \
    bitmap32 &vram, const clip_rect &clip, const uint32_t *src_pixels, uint32_t src_x, uint32_t src_y,     \
        int32_t dst_x, int32_t dst_y, uint32_t sprite_w, uint32_t sprite_h, bool flip_y, uint32_t s_alpha, \
        uint32_t d_alpha, const uint8_t *tint

// Colour tables, process-wide, built by ep1c12_build_tables():
// mul[a][b] = min(31, floor(a * b / 31)); inv[a][b] = mul[31 - a][b];
// add[a][b] = min(a + b, 31).
extern uint8_t ep1c12_mul_table[32][64];
extern uint8_t ep1c12_inv_table[32][64];
extern uint8_t ep1c12_add_table[32][32];

// Fills the three tables (once per process; safe to call from several
// devices and threads at once; every call returns with the tables built).
void ep1c12_build_tables();

// Copies without blending.
void ep1c12_copy_fwd_trans_raw(EP1C12_DRAW_PARAMS);
void ep1c12_copy_flipx_trans_raw(EP1C12_DRAW_PARAMS);
void ep1c12_copy_fwd_opaque_raw(EP1C12_DRAW_PARAMS);
void ep1c12_copy_flipx_opaque_raw(EP1C12_DRAW_PARAMS);
void ep1c12_copy_fwd_trans_tinted(EP1C12_DRAW_PARAMS);
void ep1c12_copy_flipx_trans_tinted(EP1C12_DRAW_PARAMS);
void ep1c12_copy_fwd_opaque_tinted(EP1C12_DRAW_PARAMS);
void ep1c12_copy_flipx_opaque_tinted(EP1C12_DRAW_PARAMS);

// Blend routines: entry block * 64 + d_mode * 8 + s_mode, block = tinted * 4 +
// (flip_x ? 0 : 2) + transparent. Entries with a mode 7 forward to mode 3.
extern const ep1c12_draw_routine ep1c12_draw_table[512];
// The name of each entry, e.g. "ep1c12_draw_flipx_trans_plain_s1_d0".
extern const char *const ep1c12_draw_table_names[512];

// The named blend routines, ep1c12_draw_<fwd|flipx>_<trans|opaque>_<plain|tinted>_s<S>_d<D>.
#define EP1C12_FOR_S(X, dir, tr, tn, d) \
    X(dir, tr, tn, 0, d) X(dir, tr, tn, 1, d) X(dir, tr, tn, 2, d) X(dir, tr, tn, 3, d) \
    X(dir, tr, tn, 4, d) X(dir, tr, tn, 5, d) X(dir, tr, tn, 6, d) X(dir, tr, tn, 7, d)
#define EP1C12_FOR_BLOCK(X, dir, tr, tn) \
    EP1C12_FOR_S(X, dir, tr, tn, 0) EP1C12_FOR_S(X, dir, tr, tn, 1) EP1C12_FOR_S(X, dir, tr, tn, 2) \
    EP1C12_FOR_S(X, dir, tr, tn, 3) EP1C12_FOR_S(X, dir, tr, tn, 4) EP1C12_FOR_S(X, dir, tr, tn, 5) \
    EP1C12_FOR_S(X, dir, tr, tn, 6) EP1C12_FOR_S(X, dir, tr, tn, 7)
// The eight blocks in table order.
#define EP1C12_FOR_TABLE(X)                                                        \
    EP1C12_FOR_BLOCK(X, flipx, opaque, plain) EP1C12_FOR_BLOCK(X, flipx, trans, plain) \
    EP1C12_FOR_BLOCK(X, fwd, opaque, plain) EP1C12_FOR_BLOCK(X, fwd, trans, plain)     \
    EP1C12_FOR_BLOCK(X, flipx, opaque, tinted) EP1C12_FOR_BLOCK(X, flipx, trans, tinted) \
    EP1C12_FOR_BLOCK(X, fwd, opaque, tinted) EP1C12_FOR_BLOCK(X, fwd, trans, tinted)

#define EP1C12_DECLARE_DRAW(dir, tr, tn, s, d) void ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d(EP1C12_DRAW_PARAMS);
EP1C12_FOR_TABLE(EP1C12_DECLARE_DRAW)
#undef EP1C12_DECLARE_DRAW
