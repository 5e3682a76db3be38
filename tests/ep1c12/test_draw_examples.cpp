// Worked examples of the pixel step, the tint step and the tinted routines,
// one source pixel over one destination pixel per row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/ep1c12/helper_draw_ref.h"

namespace {

struct rgbf {
    uint32_t r, g, b;
    bool flag;
    uint32_t pixel() const { return ref_make_pixel(r, g, b, flag); }
};

// Cannot be mistaken for a real result: a written pixel holds only the flag in bit 29 and the top
// five bits of each of the three colour bytes, so it never has all bits set.
constexpr uint32_t UNCHANGED = 0xFFFFFFFF;

// One row of the table. Tints are given here as red, green, blue, the reverse of the order the
// routines take. A tint is listed for untinted routines too, which must ignore it.
struct pixel_example {
    const char *routine;
    uint32_t s_alpha, d_alpha;
    uint8_t tint_r, tint_g, tint_b;
    uint32_t src;   // whole source pixel
    uint32_t dst;   // whole destination pixel
    uint32_t want;  // the written pixel, or UNCHANGED
    const char *about;
};

uint32_t px(uint32_t r, uint32_t g, uint32_t b, bool flag) { return ref_make_pixel(r, g, b, flag); }

// Draws a single pixel from 10, 10 to 20, 10 of the same VRAM and reads back the result. With a
// size of 1x1 a mirrored routine reads the same source pixel as a forward one, so both kinds can
// share the same expected values.
struct one_pixel_rig {
    ref_vram v;
    uint32_t draw(ep1c12_draw_routine fn, uint32_t src, uint32_t dst, uint32_t sa, uint32_t da,
                  const uint8_t tint[3]) {
        // Both pixels are set before every draw, so one rig can serve all rows without a result
        // leaking into the next.
        v.at(10, 10) = src;
        v.at(20, 10) = dst;
        // The bounds are inclusive and cover the full 8192 x 4096 bitmap, so clipping plays no
        // part in these examples.
        const clip_rect whole{0, 8191, 0, 4095};
        fn(v.bm, whole, v.bm.pixels, 10, 10, 20, 10, 1, 1, false, sa, da, tint);
        return v.at(20, 10);
    }
};

// Each product is divided by 31 and rounded down before the two terms are added, and the sum stops
// at 31. For s0_d4 with alphas 16 and 16, source 10 over destination 20 gives 10 * 16 / 31 = 5
// plus 20 * 15 / 31 = 9, so 14. A tint is applied to the source first, by the same division: 25
// with tint 30 becomes 24, and 16 with tint 63 would be 32 and stops at 31.
TEST(Ep1c12PixelExamples, Table) {
    ep1c12_build_tables();
    const std::vector<pixel_example> rows = {
        {"ep1c12_draw_fwd_opaque_plain_s0_d4", 31, 31, 32, 32, 32, px(7, 19, 31, false), px(31, 0, 12, true),
         px(7, 19, 31, false), "pass-through blend yields the source, flag included"},
        {"ep1c12_draw_fwd_trans_plain_s0_d4", 16, 16, 32, 32, 32, px(31, 31, 31, true), px(0, 0, 0, false),
         px(16, 16, 16, true), "half white over black"},
        {"ep1c12_draw_fwd_trans_plain_s0_d4", 16, 16, 32, 32, 32, px(0, 0, 0, true), px(31, 31, 31, false),
         px(15, 15, 15, true), "black at 16 over white"},
        {"ep1c12_draw_fwd_trans_plain_s0_d4", 16, 16, 32, 32, 32, px(31, 0, 10, true), px(0, 31, 20, false),
         px(16, 15, 14, true), "each product rounded down on its own"},
        {"ep1c12_draw_fwd_opaque_plain_s3_d3", 0, 0, 32, 32, 32, px(20, 10, 31, true), px(15, 5, 1, false),
         px(31, 15, 31, true), "additive, saturating red and blue"},
        {"ep1c12_draw_fwd_opaque_plain_s7_d7", 0, 0, 32, 32, 32, px(20, 10, 31, true), px(15, 5, 1, false),
         px(31, 15, 31, true), "mode 7 as mode 3"},
        {"ep1c12_draw_fwd_opaque_plain_s3_d7", 0, 0, 32, 32, 32, px(20, 10, 31, true), px(15, 5, 1, false),
         px(31, 15, 31, true), "d_mode 7 as 3"},
        {"ep1c12_draw_flipx_trans_plain_s7_d3", 0, 0, 32, 32, 32, px(20, 10, 31, true), px(15, 5, 1, false),
         px(31, 15, 31, true), "s_mode 7 as 3"},
        {"ep1c12_draw_fwd_opaque_plain_s0_d3", 0, 0, 32, 32, 32, px(9, 9, 9, false), px(15, 5, 1, true),
         px(15, 5, 1, false), "zero source alpha keeps the colour, the opaque routine takes the flag from the source"},
        {"ep1c12_draw_fwd_trans_plain_s0_d3", 0, 0, 32, 32, 32, px(9, 9, 9, true), px(15, 5, 1, false),
         px(15, 5, 1, true), "the transparent routine writes the flag"},
        {"ep1c12_draw_fwd_opaque_plain_s4_d3", 31, 0, 32, 32, 32, px(20, 10, 5, true), px(1, 2, 3, true),
         px(1, 2, 3, true), "inverse source alpha 31: source term 0"},
        {"ep1c12_draw_fwd_opaque_plain_s4_d0", 0, 0, 32, 32, 32, px(20, 10, 5, true), px(1, 2, 3, true),
         px(20, 10, 5, true), "inverse source alpha 0 keeps the source; d_alpha 0 drops the destination"},
        {"ep1c12_draw_fwd_opaque_plain_s3_d0", 0, 0, 32, 32, 32, px(20, 10, 5, true), px(1, 2, 3, true),
         px(20, 10, 5, true), "s3 d0 with d_alpha 0 writes the source channels"},
        {"ep1c12_draw_fwd_opaque_plain_s1_d0", 0, 0, 32, 32, 32, px(16, 31, 1, true), px(9, 9, 9, true),
         px(8, 31, 0, true), "source squared"},
        {"ep1c12_draw_fwd_opaque_plain_s5_d0", 0, 0, 32, 32, 32, px(16, 15, 31, true), px(9, 9, 9, true),
         px(7, 7, 0, true), "source times its complement"},
        {"ep1c12_draw_fwd_opaque_plain_s0_d6", 0, 0, 32, 32, 32, px(9, 9, 9, true), px(15, 16, 31, true),
         px(7, 7, 0, true), "destination times its complement"},
        {"ep1c12_draw_fwd_opaque_plain_s2_d1", 0, 0, 32, 32, 32, px(31, 10, 0, true), px(31, 20, 31, true),
         px(31, 12, 0, true), "source times destination, both ways"},
        {"ep1c12_draw_fwd_opaque_plain_s6_d5", 0, 0, 32, 32, 32, px(10, 31, 0, true), px(20, 0, 31, true),
         px(16, 31, 31, true), "the complements of each other"},
        {"ep1c12_draw_fwd_opaque_plain_s3_d2", 0, 0, 32, 32, 32, px(31, 0, 0, true), px(0, 16, 31, true),
         px(31, 8, 31, true), "each channel's terms from that channel only"},
        {"ep1c12_draw_fwd_trans_plain_s3_d3", 0, 0, 32, 32, 32, px(31, 31, 31, false), px(1, 2, 3, true),
         UNCHANGED, "transparent routine skips a source without the flag"},
        {"ep1c12_draw_fwd_opaque_plain_s3_d3", 0, 0, 32, 32, 32, px(3, 2, 1, false), px(1, 2, 3, true),
         px(4, 4, 4, false), "the opaque twin draws it, with flag 0"},
        {"ep1c12_draw_fwd_opaque_plain_s3_d0", 0, 0, 32, 32, 32, 0xDFFFFFFF, 0xFFFFFFFF, 0x00F8F8F8,
         "stray bits of either pixel never reach the written pixel"},
        // The tint step.
        {"ep1c12_copy_fwd_opaque_tinted", 0, 0, 0, 32, 32, px(25, 6, 7, false), px(1, 1, 1, true),
         px(0, 6, 7, false), "red tint 0; flag from the source"},
        {"ep1c12_copy_fwd_trans_tinted", 0, 0, 0, 0, 0, px(25, 6, 7, true), px(1, 1, 1, false), 0x20000000,
         "tints 0 give opaque black"},
        {"ep1c12_copy_fwd_trans_tinted", 0, 0, 0, 0, 0, px(25, 6, 7, false), px(1, 1, 1, false), UNCHANGED,
         "transparent source left out"},
        {"ep1c12_copy_fwd_trans_tinted", 0, 0, 30, 20, 10, px(25, 12, 7, true), 0, px(24, 7, 2, true),
         "each channel by its own tint"},
        {"ep1c12_copy_flipx_opaque_tinted", 0, 0, 30, 20, 10, px(25, 12, 7, true), 0, px(24, 7, 2, true),
         "the same mirrored"},
        {"ep1c12_draw_fwd_trans_tinted_s0_d4", 31, 31, 30, 20, 10, px(25, 12, 7, true), px(3, 3, 3, true),
         px(24, 7, 2, true), "s0_d4 at full alphas equals the tinted copy"},
        {"ep1c12_draw_flipx_opaque_tinted_s0_d4", 31, 31, 30, 20, 10, px(25, 12, 7, true), px(3, 3, 3, true),
         px(24, 7, 2, true), "the same mirrored"},
        {"ep1c12_copy_fwd_opaque_tinted", 0, 0, 63, 63, 63, px(14, 15, 16, true), 0, px(28, 30, 31, true),
         "tint 63 doubles and saturates"},
        {"ep1c12_copy_fwd_opaque_tinted", 0, 0, 1, 33, 33, px(31, 15, 16, true), 0, px(1, 15, 17, true),
         "tint 1 on 31; tint 33 on 15 and 16"},
        {"ep1c12_draw_fwd_trans_tinted_s3_d1", 0, 0, 16, 32, 0, px(20, 20, 20, true), px(31, 31, 31, true),
         px(20, 31, 0, true), "d_mode 1 reads the tinted source"},
        {"ep1c12_draw_fwd_trans_plain_s3_d1", 0, 0, 16, 32, 0, px(20, 20, 20, true), px(31, 31, 31, true),
         px(31, 31, 31, true), "the untinted twin ignores the tint"},
        {"ep1c12_draw_fwd_trans_tinted_s3_d2", 0, 0, 16, 32, 32, px(20, 31, 4, true), px(6, 8, 10, true),
         px(11, 31, 7, true), "destination never tinted"},
        // Mirrored tinted blends.
        {"ep1c12_draw_flipx_trans_tinted_s3_d3", 0, 0, 40, 32, 20, px(20, 25, 31, true), px(20, 5, 1, true),
         px(31, 30, 21, true), "s3_d3: min(s + d, 31) of the tinted source"},
        {"ep1c12_draw_flipx_trans_tinted_s0_d3", 0, 0, 40, 40, 40, px(20, 25, 31, false), px(20, 5, 1, true),
         UNCHANGED, "block 5 skips flag-0 sources, keeping the destination's flag"},
        {"ep1c12_draw_flipx_opaque_tinted_s0_d3", 0, 0, 40, 40, 40, px(20, 25, 31, false), px(20, 5, 1, true),
         px(20, 5, 1, false), "block 4 blends them, flag from the source"},
        {"ep1c12_draw_flipx_trans_tinted_s0_d3", 0, 0, 40, 40, 40, px(20, 25, 31, true), px(20, 5, 1, false),
         px(20, 5, 1, true), "zero source alpha: destination colour, flag set"},
        {"ep1c12_draw_flipx_trans_tinted_s4_d0", 15, 16, 32, 32, 31, px(31, 31, 31, true), px(31, 31, 31, true),
         px(31, 31, 31, true), "inv[15][31] + mul[16][31] = 16 + 16, saturated"},
        {"ep1c12_draw_flipx_opaque_tinted_s3_d2", 0, 0, 31, 31, 31, px(0, 31, 0, true), px(0, 0, 0, true),
         px(0, 31, 0, true), "pure green over black stays green alone"},
    };
    one_pixel_rig rig;
    for (const pixel_example &r : rows) {
        // The routine is found by its name, so a row stays tied to one combination of direction,
        // transparency, tint and modes.
        ep1c12_draw_routine fn = routine_in_use(r.routine);
        // Stops the test at a name that finds no routine, since the next step would call through a
        // null pointer.
        ASSERT_NE(fn, nullptr) << r.routine;
        // The routines take the tint as blue, green, red, so the row's values are turned round
        // here. A mistake in this order shows up in the rows with tints 30, 20, 10.
        const uint8_t tint[3] = {r.tint_b, r.tint_g, r.tint_r};
        const uint32_t got = rig.draw(fn, r.src, r.dst, r.s_alpha, r.d_alpha, tint);
        // For a skipped pixel the whole old destination is expected, flag included, so a routine
        // that rewrites only the flag fails as well.
        const uint32_t want = r.want == UNCHANGED ? r.dst : r.want;
        char msg[64];
        std::snprintf(msg, sizeof msg, " wrote 0x%08X, want 0x%08X", got, want);
        EXPECT_EQ(got, want) << r.routine << ": " << r.about << msg;
    }
}

// A tinted routine given 32/32/32 or 31/31/31 draws what its untinted twin
// draws.
TEST(Ep1c12PixelExamples, NeutralTintsMatchTheUntintedTwin) {
    ep1c12_build_tables();
    // A fixed seed: every run draws the same pixels and alphas, so a failure comes back on the
    // next run.
    std::mt19937_64 rng(77);
    one_pixel_rig rig;
    const ep1c12_draw_path &path = ep1c12_active_path();
    // Both values leave a channel as it is. Tint 31 gives c * 31 / 31 = c. Tint 32 gives c for
    // every channel below 31, for example 15 * 32 / 31 = 15, and for 31 it gives 32, which is cut
    // back to 31.
    const uint8_t neutral[2][3] = {{32, 32, 32}, {31, 31, 31}};
    // Entries 256 to 511 are the tinted routines. The untinted twin with the same modes, direction
    // and transparency lies exactly 256 entries earlier, so the order of the table matters here.
    for (int e = 256; e < 512; ++e)
        for (const auto &tint : neutral)
            for (int i = 0; i < 20; ++i) {
                // The mask keeps the flag bit and the five used bits of each channel, so each
                // value is a well-formed pixel with a random flag. Sources without the flag
                // therefore occur too, and there both twins of a transparent routine must leave
                // the destination alone.
                const uint32_t src = uint32_t(rng()) & 0x20F8F8F8, dst = uint32_t(rng()) & 0x20F8F8F8;
                // Alphas run from 0 to 31, the range of rows in the colour tables.
                const uint32_t sa = uint32_t(rng() % 32), da = uint32_t(rng() % 32);
                const uint32_t a = rig.draw(path.draw[e], src, dst, sa, da, tint);
                // The twin gets the same pixels, alphas and tint; draw puts the destination back
                // first, so the result of the call before does not matter.
                const uint32_t b = rig.draw(path.draw[e - 256], src, dst, sa, da, tint);
                ASSERT_EQ(a, b) << ep1c12_draw_table_names[e] << " tint " << int(tint[0]);
            }
    // The eight copy routines follow the same plan on a smaller scale: 4 to 7 are tinted, and the
    // untinted twin lies four entries earlier.
    for (int e = 4; e < 8; ++e)
        for (int i = 0; i < 50; ++i) {
            const uint32_t src = uint32_t(rng()) & 0x20F8F8F8, dst = uint32_t(rng()) & 0x20F8F8F8;
            // A copy does not blend, so both alphas are passed as 0. The lowest bit of i switches
            // between the two neutral tints, giving 25 pixels for each.
            EXPECT_EQ(rig.draw(path.copy[e], src, dst, 0, 0, neutral[i & 1]),
                      rig.draw(path.copy[e - 4], src, dst, 0, 0, neutral[i & 1]))
                << ep1c12_copy_names[e];
        }
}

}  // namespace
