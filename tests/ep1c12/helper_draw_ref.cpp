/*
 * Draws sprites one pixel at a time as the yardstick for the faster draw paths. An index is
 * decoded into a ref_routine, ref_draw clips and walks the sprite, and ref_pixel computes each
 * written colour from 5-bit channels. The rest supplies a zeroed VRAM and lists the paths that can
 * run on this host.
 */
#include "tests/ep1c12/helper_draw_ref.h"

ref_routine ref_table_entry(int index) {
    ref_routine r;
    // Each block holds 8 source modes by 8 destination modes. Index 337 is block 5, remainder 17:
    // tinted, flipped, transparent, s_mode 1, d_mode 2.
    const int block = index / 64;
    r.op = ref_op::blend;
    r.tinted = block >= 4;
    // A clear bit means flipped here, the opposite of ref_copy_entry.
    r.flip_x = (block & 2) == 0;
    r.transparent = (block & 1) != 0;
    r.s_mode = index & 7;
    r.d_mode = (index >> 3) & 7;
    return r;
}

ref_routine ref_copy_entry(int index) {
    ref_routine r;
    r.transparent = (index & 1) != 0;
    r.flip_x = (index & 2) != 0;
    r.op = (index & 4) ? ref_op::tint_copy : ref_op::raw_copy;
    return r;
}

uint32_t ref_scale(uint32_t a, uint32_t b) {
    // A factor of 32 changes nothing: 16 * 32 / 31 is 16, and 31 gives 32, which is capped at 31.
    uint32_t v = a * b / 31;
    return v > 31 ? 31 : v;
}

// The term of `mode` for channel x, of source channel s over destination
// channel d.
static uint32_t term(int mode, uint32_t x, uint32_t s, uint32_t d, uint32_t alpha) {
    const ep1c12_blend::term t = ep1c12_blend::term_of(mode);
    uint32_t w = 31;
    switch (t.by) {
    case ep1c12_blend::weight::alpha: w = alpha; break;
    case ep1c12_blend::weight::source: w = s; break;
    case ep1c12_blend::weight::dest: w = d; break;
    case ep1c12_blend::weight::one: return x;
    }
    // The weight must not exceed 31, or the unsigned subtraction wraps.
    return ref_scale(x, t.inverted ? 31 - w : w);
}

uint32_t ref_pixel(const ref_routine &r, uint32_t p, uint32_t q, uint32_t s_alpha, uint32_t d_alpha,
                   const uint8_t tint[3]) {
    if (r.op == ref_op::raw_copy)
        return p;
    const int shifts[3] = {3, 11, 19};  // blue, green, red: the tint record's order
    uint32_t out = r.transparent ? 0x20000000u : (p & 0x20000000u);
    for (int c = 0; c < 3; ++c) {
        uint32_t s = (p >> shifts[c]) & 31;
        uint32_t d = (q >> shifts[c]) & 31;
        // Tinting comes before blending, so terms weighted by the source use the tinted value.
        if (r.op == ref_op::tint_copy || r.tinted)
            s = ref_scale(s, tint[c]);
        uint32_t o = s;
        if (r.op == ref_op::blend) {
            o = term(r.s_mode, s, s, d, s_alpha) + term(r.d_mode, d, s, d, d_alpha);
            if (o > 31)
                o = 31;
        }
        out |= o << shifts[c];
    }
    return out;
}

void ref_draw(const ref_routine &r, bitmap32 &vram, const clip_rect &clip, const uint32_t *src_pixels, uint32_t src_x, uint32_t src_y,
              int32_t dst_x, int32_t dst_y, uint32_t sprite_w, uint32_t sprite_h, bool flip_y, uint32_t s_alpha,
              uint32_t d_alpha, const uint8_t tint[3]) {
    // A source row may end at 8192 but not cross it, or nothing is drawn; the 64-bit sum cannot
    // wrap.
    if (uint64_t(src_x) + sprite_w > 8192)
        return;
    for (int64_t k = 0; k < int64_t(sprite_h); ++k) {
        const int64_t y = int64_t(dst_y) + k;
        if (y < clip.min_y || y > clip.max_y || y < 0 || y >= vram.height)
            continue;
        // Source rows wrap, unlike columns: flipped, with src_y 4095 and height 2, row 0 is read
        // first and then row 4095.
        const int64_t sy = (flip_y ? int64_t(src_y) + sprite_h - 1 - k : int64_t(src_y) + k) & 4095;
        for (int64_t j = 0; j < int64_t(sprite_w); ++j) {
            const int64_t x = int64_t(dst_x) + j;
            if (x < clip.min_x || x > clip.max_x || x < 0 || x >= vram.width)
                continue;
            const int64_t sx = r.flip_x ? int64_t(src_x) + sprite_w - 1 - j : int64_t(src_x) + j;
            const uint32_t p = src_pixels[sy * 8192 + sx];
            if (r.transparent && !(p & 0x20000000u))
                continue;
            uint32_t &q = vram.pixels[y * vram.stride + x];
            q = ref_pixel(r, p, q, s_alpha, d_alpha, tint);
        }
    }
}

#include <cstdlib>
#include <new>

ref_vram::ref_vram() {
    bm.pixels = static_cast<uint32_t *>(std::calloc(size_t(8192) * 4096, sizeof(uint32_t)));
    if (!bm.pixels)
        throw std::bad_alloc();
    bm.width = 8192;
    bm.height = 4096;
    bm.stride = 8192;
}

ref_vram::~ref_vram() { std::free(bm.pixels); }

std::vector<const ep1c12_draw_path *> ref_fast_paths() {
    std::vector<const ep1c12_draw_path *> paths{&ep1c12_path_baseline};
    if (ep1c12_path_avx2() && host_has_avx2())
        paths.push_back(ep1c12_path_avx2());
    return paths;
}

std::vector<const ep1c12_draw_path *> ref_runnable_paths() {
    std::vector<const ep1c12_draw_path *> paths{&ep1c12_path_tables};
    for (const ep1c12_draw_path *p : ref_fast_paths())
        paths.push_back(p);
    return paths;
}
