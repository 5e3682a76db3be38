#pragma once
// A plain reference for the blitter's pixel pipeline, written from the pixel
// format and the blend modes' table (ep1c12_blend): no colour tables, flags
// at run time, one pixel at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/host_cpu.h"
#include "video/ep1c12/ep1c12_draw_paths.h"

enum class ref_op { raw_copy, tint_copy, blend };

struct ref_routine {
    ref_op op = ref_op::blend;
    bool flip_x = false;
    bool transparent = false;
    bool tinted = false;  // blend only: tint the source first
    int s_mode = 0;
    int d_mode = 0;
};

// What table entry `index` does.
ref_routine ref_table_entry(int index);
// What copy routine `index` (ep1c12_copy_index) does.
ref_routine ref_copy_entry(int index);

// floor(a * b / 31) saturated at 31.
uint32_t ref_scale(uint32_t a, uint32_t b);
// The pixel written for source p over destination q (p already taken).
uint32_t ref_pixel(const ref_routine &r, uint32_t p, uint32_t q, uint32_t s_alpha, uint32_t d_alpha,
                   const uint8_t tint[3]);
// The whole draw into `vram`, the source read as rows of 8192 pixels.
void ref_draw(const ref_routine &r, bitmap32 &vram, const clip_rect &clip, const uint32_t *src_pixels, uint32_t src_x, uint32_t src_y,
              int32_t dst_x, int32_t dst_y, uint32_t sprite_w, uint32_t sprite_h, bool flip_y, uint32_t s_alpha,
              uint32_t d_alpha, const uint8_t tint[3]);

// A zeroed 8192 x 4096 VRAM (pages are taken from the system as they are
// touched, so a few of them per test cost little).
struct ref_vram {
    ref_vram();
    ~ref_vram();
    ref_vram(const ref_vram &) = delete;
    ref_vram &operator=(const ref_vram &) = delete;
    uint32_t &at(int32_t x, int32_t y) { return bm.pixels[size_t(y) * 8192 + size_t(x)]; }
    bitmap32 bm;
};

// A pixel that keeps the VRAM invariant.
inline uint32_t ref_make_pixel(uint32_t r, uint32_t g, uint32_t b, bool opaque) {
    return (r & 31) << 19 | (g & 31) << 11 | (b & 31) << 3 | (opaque ? 0x20000000u : 0u);
}

// The draw paths this processor can run: the tables, the baseline, and AVX2
// where built and present; and the same without the tables.
std::vector<const ep1c12_draw_path *> ref_runnable_paths();
std::vector<const ep1c12_draw_path *> ref_fast_paths();

// The blend or copy routine of the path in use named `name`, or null.
inline ep1c12_draw_routine routine_in_use(const char *name) { return ep1c12_routine_named(ep1c12_active_path(), name); }

// For a test that names the paths outright: CTest runs the draw suite again
// with TB77_BASELINE set, and that run would only repeat it.
#define SKIP_WHERE_BASELINE_FORCED()                                                     \
    do {                                                                                 \
        if (host_baseline_forced())                                                      \
            GTEST_SKIP() << "the paths are named outright; the run without TB77_BASELINE tests them"; \
    } while (0)
