#pragma once
// The blitter's pixel pipeline: the VRAM pixel format, the three colour tables,
// the blend modes, and the names and order of the 512 blend routines and the
// eight copy routines (ep1c12_draw_paths.h holds the routines themselves).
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

// The blend modes of `s_mode` and `d_mode`: each term is its channel (the
// source's channel for the source term, the destination's for the
// destination term) times a weight, floor(channel * weight / 31). Mode 7
// weighs as mode 3.
namespace ep1c12_blend {

enum class weight { alpha, source, dest, one };

struct term {
    weight by;
    bool inverted;  // by 31 minus the weight
};

constexpr term term_of(int mode) {
    constexpr term modes[8] = {
        {weight::alpha, false}, {weight::source, false}, {weight::dest, false}, {weight::one, false},
        {weight::alpha, true},  {weight::source, true},  {weight::dest, true},  {weight::one, false},
    };
    return modes[mode & 7];
}

// The term reads its alpha (`s_alpha` or `d_alpha`).
constexpr bool mode_uses_alpha(int mode) { return term_of(mode).by == weight::alpha; }

}  // namespace ep1c12_blend

// The routine names, ep1c12_draw_<fwd|flipx>_<trans|opaque>_<plain|tinted>_s<S>_d<D>
// for the 512 blend routines and ep1c12_copy_<fwd|flipx>_<trans|opaque>_<raw|tinted>
// for the eight copies, as X-macro lists in table order.
#define EP1C12_FOR_S(X, dir, tr, tn, d) \
    X(dir, tr, tn, 0, d) X(dir, tr, tn, 1, d) X(dir, tr, tn, 2, d) X(dir, tr, tn, 3, d) \
    X(dir, tr, tn, 4, d) X(dir, tr, tn, 5, d) X(dir, tr, tn, 6, d) X(dir, tr, tn, 7, d)
#define EP1C12_FOR_BLOCK(X, dir, tr, tn) \
    EP1C12_FOR_S(X, dir, tr, tn, 0) EP1C12_FOR_S(X, dir, tr, tn, 1) EP1C12_FOR_S(X, dir, tr, tn, 2) \
    EP1C12_FOR_S(X, dir, tr, tn, 3) EP1C12_FOR_S(X, dir, tr, tn, 4) EP1C12_FOR_S(X, dir, tr, tn, 5) \
    EP1C12_FOR_S(X, dir, tr, tn, 6) EP1C12_FOR_S(X, dir, tr, tn, 7)
// The eight blocks in table order (ep1c12_table_index).
#define EP1C12_FOR_TABLE(X)                                                        \
    EP1C12_FOR_BLOCK(X, flipx, opaque, plain) EP1C12_FOR_BLOCK(X, flipx, trans, plain) \
    EP1C12_FOR_BLOCK(X, fwd, opaque, plain) EP1C12_FOR_BLOCK(X, fwd, trans, plain)     \
    EP1C12_FOR_BLOCK(X, flipx, opaque, tinted) EP1C12_FOR_BLOCK(X, flipx, trans, tinted) \
    EP1C12_FOR_BLOCK(X, fwd, opaque, tinted) EP1C12_FOR_BLOCK(X, fwd, trans, tinted)
// The copies of one direction and kind (raw or tinted); all eight in the order
// of ep1c12_copy_index.
#define EP1C12_FOR_COPY_PAIR(X, dir, how) X(dir, opaque, how) X(dir, trans, how)
#define EP1C12_FOR_COPIES(X)                                                                    \
    EP1C12_FOR_COPY_PAIR(X, fwd, raw) EP1C12_FOR_COPY_PAIR(X, flipx, raw) EP1C12_FOR_COPY_PAIR(X, fwd, tinted) \
    EP1C12_FOR_COPY_PAIR(X, flipx, tinted)

// The name words as flags.
constexpr bool ep1c12_flip_fwd = false, ep1c12_flip_flipx = true;
constexpr bool ep1c12_trans_opaque = false, ep1c12_trans_trans = true;
constexpr bool ep1c12_tint_plain = false, ep1c12_tint_tinted = true;
constexpr bool ep1c12_copy_tint_raw = false, ep1c12_copy_tint_tinted = true;

// Blend routine: entry block * 64 + d_mode * 8 + s_mode, block = tinted * 4 +
// (flip_x ? 0 : 2) + transparent. Entries with a mode 7 forward to mode 3.
constexpr int ep1c12_table_index(bool flip_x, bool trans, bool tinted, int s_mode, int d_mode) {
    return (int(tinted) * 4 + (flip_x ? 0 : 2) + int(trans)) * 64 + d_mode * 8 + s_mode;
}
constexpr int ep1c12_copy_index(bool flip_x, bool trans, bool tinted) {
    return int(tinted) * 4 + int(flip_x) * 2 + int(trans);
}

// The name of each entry, e.g. "ep1c12_draw_flipx_trans_plain_s1_d0", and of
// each copy, e.g. "ep1c12_copy_fwd_trans_raw".
extern const char *const ep1c12_draw_table_names[512];
extern const char *const ep1c12_copy_names[8];
