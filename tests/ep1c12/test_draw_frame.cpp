// The draw frame: which source pixel feeds which destination pixel, clipping,
// both flips, the source limits, overlap, and clips that reach past VRAM.
// Raw copies move whole pixels, so a source pixel can carry its own address.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "tests/ep1c12/helper_draw_ref.h"

namespace {

// These tests write known pixels into one shared VRAM, run a draw or copy routine on it and read
// single pixels back to see which source pixel landed where. VRAM is mostly both source and
// destination, so a result depends on the order in which a routine reads and writes. The fixture
// allocates the VRAM and builds the tables once for the suite, and nothing resets the pixels
// between tests. A test therefore has to mark its source and clear the places it expects to stay
// untouched before it draws.
constexpr clip_rect WHOLE{0, 8191, 0, 4095};
// The overlap test expects a tinted copy with these values to give back its source pixels bit for
// bit, so 32 in each channel has to mean no change.
const uint8_t NEUTRAL[3] = {32, 32, 32};

// A pixel naming its own place: (x, y) -> x | y << 13 | bit 30.
uint32_t id(uint32_t x, uint32_t y) { return x | y << 13 | 0x40000000u; }

// The VRAM is static, so pixels drawn by one test are still there in the next. The tables are
// built in the suite set-up because the routines are called straight from the tests.
struct frame_rig : ::testing::Test {
    static ref_vram *v;
    static void SetUpTestSuite() {
        v = new ref_vram;
        ep1c12_build_tables();
    }
    static void TearDownTestSuite() {
        delete v;
        v = nullptr;
    }
    // Both ends are included: mark_row(500, 1000, 1009) marks ten pixels.
    void mark_row(uint32_t y, uint32_t x0, uint32_t x1) {
        for (uint32_t x = x0; x <= x1; ++x)
            v->at(int32_t(x), int32_t(y)) = id(x, y);
    }
    // All four bounds are included. Zero works as the untouched value because bit 30 is set in a
    // marked pixel, even the one for (0, 0).
    void clear(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                v->at(x, y) = 0;
    }
};
ref_vram *frame_rig::v = nullptr;

using Ep1c12Frame = frame_rig;

// A span draws only when src_x + width is at most 8192: 8185 + 7 is 8192 and draws, 8185 + 8 is
// 8193 and does not.
struct span_case {
    uint32_t src_x, width;
    bool draws;
};

TEST_F(Ep1c12Frame, SourceSpanPastColumn8191IsDroppedWhole) {
    const std::vector<span_case> rows = {
        {8185, 7, true}, {8185, 8, false}, {8000, 200, false}, {7992, 200, true}, {0, 8192, true}, {1, 8192, false},
    };
    // Source and destination rows are renewed for each case, since pixels left by a case that
    // draws would look like a stray write in the next one that must not.
    for (const span_case &c : rows) {
        mark_row(100, 0, 8191);
        clear(0, 8191, 101, 101);
        routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, WHOLE, v->bm.pixels, c.src_x, 100, 0, 101, c.width, 1, false, 0, 0,
                                   NEUTRAL);
        if (c.draws) {
            EXPECT_EQ(v->at(0, 101), id(c.src_x, 100)) << c.src_x << "+" << c.width;
            // The last column shows that the span was not cut short: for 7992 and 200, column 199
            // has to hold the pixel from column 8191.
            EXPECT_EQ(v->at(int32_t(c.width) - 1, 101), id(c.src_x + c.width - 1, 100)) << c.src_x << "+" << c.width;
        } else {
            // The whole row is scanned because a span that is too long must not be drawn even in
            // part. The assertion stops at the first stray column instead of reporting thousands.
            for (int32_t x = 0; x < 8192; ++x)
                ASSERT_EQ(v->at(x, 101), 0u) << c.src_x << "+" << c.width << " wrote column " << x;
        }
    }
}

TEST_F(Ep1c12Frame, SourceRowsWrapAtRow4096BothWays) {
    for (uint32_t y : {4094u, 4095u, 0u, 1u, 2u})
        mark_row(y, 50, 50);
    // Row k reads (4094 + k) & 4095 going forward. With flip_y it reads (4094 + 4 - k) & 4095, so
    // row 0 takes source row 2 and row 4 takes 4094.
    const uint32_t forward[5] = {4094, 4095, 0, 1, 2}, backward[5] = {2, 1, 0, 4095, 4094};
    for (bool flip : {false, true}) {
        // Both passes draw to the same five pixels, so the flipped pass has to overwrite the
        // forward result for its checks to hold.
        routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, WHOLE, v->bm.pixels, 50, 4094, 300, 300, 1, 5, flip, 0, 0, NEUTRAL);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(v->at(300, 300 + k), id(50, flip ? backward[k] : forward[k])) << "flip_y " << flip << " row " << k;
    }
}

// The sprite covers columns 197 to 206 and the clip removes the first three. Forward, column x
// reads 1000 + (x - 197), so 200 reads 1003. Mirrored, it reads 1009 - (x - 197), so 200 reads
// 1006. Clipping on the left must therefore move the mirrored start down, not up.
TEST_F(Ep1c12Frame, LeftClipCutsForwardAndMirroredSprites) {
    mark_row(500, 1000, 1009);
    const clip_rect clip{200, 8191, 0, 4095};
    // The cleared area is wider than the sprite on both sides, which is what lets columns 199 and
    // 207 be checked for zero.
    clear(190, 215, 600, 601);
    // Width 10 at min_x - 3: columns 200 to 206.
    routine_in_use("ep1c12_copy_flipx_opaque_raw")(v->bm, clip, v->bm.pixels, 1000, 500, 197, 600, 10, 1, false, 0, 0, NEUTRAL);
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, clip, v->bm.pixels, 1000, 500, 197, 601, 10, 1, false, 0, 0, NEUTRAL);
    EXPECT_EQ(v->at(199, 600), 0u);
    EXPECT_EQ(v->at(200, 600), id(1006, 500)) << "mirrored: first written pixel reads src_x + 6";
    EXPECT_EQ(v->at(206, 600), id(1000, 500)) << "mirrored: last reads src_x";
    EXPECT_EQ(v->at(207, 600), 0u);
    EXPECT_EQ(v->at(200, 601), id(1003, 500)) << "forward: first reads src_x + 3";
    EXPECT_EQ(v->at(206, 601), id(1009, 500));
}

TEST_F(Ep1c12Frame, ClipRowsPickTheRightSourceRows) {
    for (uint32_t y = 700; y < 710; ++y)
        mark_row(y, 60, 60);
    // max_y = dst_y: the first sprite row only.
    clear(400, 400, 900, 912);
    // The clip bounds are inclusive, so max_y = 900 still leaves one row to draw. Unflipped it
    // reads row 700, flipped it reads 700 + 9 = 709.
    clip_rect clip{0, 8191, 0, 900};
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, clip, v->bm.pixels, 60, 700, 400, 900, 1, 10, false, 0, 0, NEUTRAL);
    EXPECT_EQ(v->at(400, 900), id(60, 700));
    EXPECT_EQ(v->at(400, 901), 0u);
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, clip, v->bm.pixels, 60, 700, 400, 900, 1, 10, true, 0, 0, NEUTRAL);
    EXPECT_EQ(v->at(400, 900), id(60, 709));
    // dst_y = min_y - 2 with flip_y: the first drawn row reads src_y + h - 3.
    clip = {0, 8191, 905, 4095};
    // Row 905 is the third sprite row, so the flip reads 700 + 9 - 2 = 707. The zero expected at
    // row 904 also relies on the two earlier draws having stopped at row 900.
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, clip, v->bm.pixels, 60, 700, 400, 903, 1, 10, true, 0, 0, NEUTRAL);
    EXPECT_EQ(v->at(400, 904), 0u);
    EXPECT_EQ(v->at(400, 905), id(60, 707));
}

TEST_F(Ep1c12Frame, NothingDrawnOutsideOrWithEmptyClips) {
    struct row {
        clip_rect clip;
        int32_t dst_x, dst_y;
        uint32_t w, h;
        const char *about;
    };
    // Several cases miss by a single pixel. Destination column 201 is one past max_x = 200, and 20
    // rows from 80 end at 99, one above min_y = 100. The last two sprites do reach into VRAM, but
    // their clips do not.
    const std::vector<row> rows = {
        {WHOLE, -32768, 10, 8192, 1, "far left"},
        {WHOLE, 32767, 10, 8192, 1, "far right"},
        {{10, 9, 0, 4095}, 5, 5, 20, 20, "min_x > max_x"},
        {{0, 8191, 30, 29}, 5, 5, 20, 40, "min_y > max_y"},
        {{100, 200, 100, 200}, 201, 150, 20, 20, "right of the clip"},
        {{100, 200, 100, 200}, 150, 80, 20, 20, "above the clip"},
        {{INT32_MIN, -1, 0, 4095}, -100, 0, 200, 5, "clip wholly left of VRAM"},
        {{0, 8191, 4096, INT32_MAX}, 0, 4090, 10, 100, "clip wholly below VRAM"},
    };
    for (const row &r : rows) {
        for (uint32_t y = 0; y < 4; ++y)
            mark_row(2000 + y, 0, 8191);
        // Every row a stray write could reach: the edges, and the source rows.
        const uint32_t watched[][2] = {{0, 40}, {1990, 2110}, {4050, 4096}};
        // A copy of the watched rows is needed because they are not blank: they hold the marked
        // source and whatever earlier tests left. Each pair is a first row and the row after the
        // last.
        std::vector<uint32_t> before;
        for (const auto &w : watched)
            before.insert(before.end(), v->bm.pixels + size_t(w[0]) * 8192, v->bm.pixels + size_t(w[1]) * 8192);
        // The comparison comes after all these calls, so a failure names the clip case and not the
        // routine.
        for (int e = 0; e < 8; ++e)
            ep1c12_active_path().copy[e](v->bm, r.clip, v->bm.pixels, 0, 2000, r.dst_x, r.dst_y, r.w, r.h, false, 0, 0,
                                NEUTRAL);
        ep1c12_active_path().draw[200](v->bm, r.clip, v->bm.pixels, 0, 2000, r.dst_x, r.dst_y, r.w, r.h, false, 3, 4,
                               NEUTRAL);
        // Running offset into the saved copy, where the three row ranges lie end to end.
        size_t at = 0;
        for (const auto &w : watched) {
            const size_t n = size_t(w[1] - w[0]) * 8192;
            ASSERT_TRUE(std::equal(before.begin() + at, before.begin() + at + n, v->bm.pixels + size_t(w[0]) * 8192))
                << r.about;
            at += n;
        }
    }
}

// Clips from the CPU hold any values: nothing lands outside the bitmap, and
// nothing wraps to the other edge.
TEST_F(Ep1c12Frame, ClipsBeyondTheBitmapNeverWriteOutsideIt) {
    // A 40 x 30 destination inside a guarded buffer.
    std::vector<uint32_t> store(60 * 50, 0xAAAAAAAA);
    // The bitmap starts at index 610 of a 60 x 50 buffer, leaving ten guard pixels on each side.
    // The stride is 60 while the width is 40, so a write past the right edge lands in guard
    // pixels.
    bitmap32 small;
    small.pixels = &store[10 * 60 + 10];
    small.width = 40;
    small.height = 30;
    small.stride = 60;
    mark_row(3000, 0, 99);
    const clip_rect wild{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    // The sprite covers -20 to 79 both ways, more than the whole bitmap, so only the bitmap's own
    // size can stop the writes. Even entries run with flip_y, odd ones without.
    for (int e = 0; e < 8; ++e)
        ep1c12_active_path().copy[e](small, wild, v->bm.pixels, 0, 3000, -20, -20, 100, 100, e & 1 ? false : true, 0, 0,
                            NEUTRAL);
    // The step of 37 samples 14 entries, 0 to 481, instead of running all 512.
    for (int e = 0; e < 512; e += 37)
        ep1c12_active_path().draw[e](small, wild, v->bm.pixels, 0, 3000, -20, -20, 100, 100, false, 10, 20, NEUTRAL);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            // The results of all calls pile up in one buffer. The guard check therefore covers
            // each call, while the inside check shows only that together they changed every pixel
            // of the bitmap.
            const bool inside = x >= 10 && x < 50 && y >= 10 && y < 40;
            if (!inside)
                ASSERT_EQ(store[size_t(y) * 60 + x], 0xAAAAAAAAu) << "guard pixel " << x << "," << y;
            else
                ASSERT_NE(store[size_t(y) * 60 + x], 0xAAAAAAAAu) << "inside pixel " << x << "," << y;
        }

    // In VRAM: a sprite across the bottom-right corner, clip reaching past it.
    clear(0, 8191, 0, 20);
    clear(8180, 8191, 4080, 4095);
    mark_row(3001, 0, 40);
    const clip_rect past{7840, 8191 + 400, 3824, 4095 + 300};
    // The sprite would reach column 8205 and row 4109. Rows 4096 to 4109 taken modulo 4096 would
    // be 0 to 13, which lie within the cleared rows scanned below.
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, past, v->bm.pixels, 0, 3001, 8186, 4090, 20, 20, false, 0, 0, NEUTRAL);
    EXPECT_EQ(v->at(8191, 4090), id(5, 3001));
    for (int32_t y = 0; y <= 20; ++y)
        for (int32_t x = 0; x < 8192; ++x)
            ASSERT_EQ(v->at(x, y), 0u) << "wrapped to " << x << "," << y;
}

// The overlap examples: the one-pixel-at-a-time result, never a buffered one.
TEST_F(Ep1c12Frame, OverlapFollowsThePixelOrder) {
    // Draw and copy routines share one signature, so a single table can hold both.
    struct row {
        ep1c12_draw_routine fn;
        bool vertical, flip_y;
        int want[5];  // 1 to 5: P1 to P5
        const char *about;
    };
    // Mirrored, the four steps write P4, then P3, then read back the P4 just written, then P1,
    // giving 1 4 3 4 1. A buffered copy would give 1 4 3 2 1. Forward, each step reads what the
    // step before wrote, so P1 spreads along the span. A column with flip_y acts like a mirrored
    // row.
    const std::vector<row> rows = {
        {routine_in_use("ep1c12_draw_flipx_opaque_plain_s3_d0"), false, false, {1, 4, 3, 4, 1}, "mirrored, in a row"},
        {routine_in_use("ep1c12_draw_fwd_opaque_plain_s3_d0"), false, false, {1, 1, 1, 1, 1}, "forward, in a row"},
        {routine_in_use("ep1c12_draw_fwd_opaque_plain_s3_d0"), true, false, {1, 1, 1, 1, 1}, "down a column"},
        {routine_in_use("ep1c12_draw_fwd_opaque_plain_s3_d0"), true, true, {1, 4, 3, 4, 1}, "down a column, flip_y"},
        {routine_in_use("ep1c12_copy_flipx_opaque_raw"), false, false, {1, 4, 3, 4, 1}, "mirrored raw copy"},
        {routine_in_use("ep1c12_copy_fwd_opaque_raw"), false, false, {1, 1, 1, 1, 1}, "forward raw copy"},
        {routine_in_use("ep1c12_copy_flipx_opaque_tinted"), false, false, {1, 4, 3, 4, 1}, "mirrored tinted copy"},
    };
    for (const row &r : rows) {
        // P1..P5 at x..x+4 (or y..y+4); the blend routine composes from the
        // channels, so give the pixels well-formed colours.
        uint32_t pix[6];
        // Filled from index 1 so that the numbers in want can be used as indexes directly.
        for (int i = 1; i <= 5; ++i)
            pix[i] = ref_make_pixel(uint32_t(i * 5), uint32_t(i), uint32_t(31 - i), true);
        for (int i = 0; i < 5; ++i) {
            if (r.vertical)
                v->at(1500, 1500 + i) = pix[i + 1];
            else
                v->at(1500 + i, 1500) = pix[i + 1];
        }
        // Source and destination are one pixel apart and four long, so they share three of the
        // five places and the order of the steps shows in the result.
        if (r.vertical)
            r.fn(v->bm, WHOLE, v->bm.pixels, 1500, 1500, 1500, 1501, 1, 4, r.flip_y, 0, 0, NEUTRAL);
        else
            r.fn(v->bm, WHOLE, v->bm.pixels, 1500, 1500, 1501, 1500, 4, 1, false, 0, 0, NEUTRAL);
        for (int i = 0; i < 5; ++i) {
            const uint32_t want = pix[r.want[i]];
            const uint32_t got = r.vertical ? v->at(1500, 1500 + i) : v->at(1500 + i, 1500);
            EXPECT_EQ(got, want) << r.about << " at " << i;
        }
    }
}

TEST_F(Ep1c12Frame, ForwardRawCopyOverlappingItsOwnRow) {
    // Two to the right: the first two pixels repeat along the span.
    mark_row(1700, 100, 120);
    // From the third pixel on, the source has already been overwritten. At j = 5 the copy reads
    // column 105, which j = 3 filled from column 101, and 100 + (5 & 1) is 101.
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, WHOLE, v->bm.pixels, 100, 1700, 102, 1700, 16, 1, false, 0, 0, NEUTRAL);
    for (uint32_t j = 0; j < 16; ++j)
        EXPECT_EQ(v->at(int32_t(102 + j), 1700), id(100 + (j & 1), 1700)) << j;
    // One to the left: a plain shift.
    mark_row(1701, 100, 120);
    // Here each pixel is read before the copy reaches it, so the overlap leaves no trace.
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, WHOLE, v->bm.pixels, 100, 1701, 99, 1701, 16, 1, false, 0, 0, NEUTRAL);
    for (uint32_t j = 0; j < 16; ++j)
        EXPECT_EQ(v->at(int32_t(99 + j), 1701), id(100 + j, 1701)) << j;
    // Mirrored over itself: the per-pixel result.
    for (uint32_t shift : {0u, 1u, 3u, 4u, 7u}) {
        mark_row(1702, 200, 240);
        std::vector<uint32_t> want(v->bm.pixels + 1702 * 8192, v->bm.pixels + 1703 * 8192);
        // This loop works in place on purpose, so later steps read earlier results. With shift 4,
        // j = 5 puts the pixel of column 210 into 209, and j = 6 reads 209 back into 210, which
        // keeps its own value.
        for (uint32_t j = 0; j < 16; ++j)
            want[200 + shift + j] = want[200 + 15 - j];
        routine_in_use("ep1c12_copy_flipx_opaque_raw")(v->bm, WHOLE, v->bm.pixels, 200, 1702, int32_t(200 + shift), 1702, 16, 1,
                                     false, 0, 0, NEUTRAL);
        // The range goes past the written columns, 200 to 222 at most, so writes beyond either end
        // of the span show up too.
        for (uint32_t x = 190; x < 250; ++x)
            EXPECT_EQ(v->at(int32_t(x), 1702), want[x]) << "shift " << shift << " column " << x;
    }
}

TEST_F(Ep1c12Frame, TransparentCopiesLeaveFlagZeroPixels) {
    v->at(10, 1800) = 0x00F80000;  // red, flag 0
    v->at(11, 1800) = 0x2007C000;  // green, flag 1
    // Both destination pixels start with flag 1, so a kept pixel differs from the flag 0 source
    // and the opaque copy below has a flag to clear.
    v->at(20, 1800) = 0x20000008;
    v->at(21, 1800) = 0x20000008;
    routine_in_use("ep1c12_copy_fwd_trans_raw")(v->bm, WHOLE, v->bm.pixels, 10, 1800, 20, 1800, 2, 1, false, 0, 0, NEUTRAL);
    EXPECT_EQ(v->at(20, 1800), 0x20000008u);
    EXPECT_EQ(v->at(21, 1800), 0x2007C000u);
    routine_in_use("ep1c12_copy_fwd_opaque_raw")(v->bm, WHOLE, v->bm.pixels, 10, 1800, 20, 1800, 2, 1, false, 0, 0, NEUTRAL);
    EXPECT_EQ(v->at(20, 1800), 0x00F80000u) << "the opaque copy clears the destination's flag";
}

}  // namespace
