// The fast paths against the reference path (the colour tables looked up one
// pixel at a time): their arithmetic entry by entry against the tables, then
// every routine over every channel pair, alpha pair and tint; and which path
// start-up chose.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/host_cpu.h"
#include "tests/ep1c12/helper_draw_ref.h"
#include "video/ep1c12/ep1c12_draw_paths.h"

namespace {

TEST(Ep1c12FastArithmetic, EqualsTheTables) {
    ep1c12_build_tables();
    for (uint32_t a = 0; a < 32; ++a) {
        for (uint32_t c = 0; c < 32; ++c) {
            // An alpha row, both tables: the row is the weight, the column the channel.
            ASSERT_EQ(ep1c12_fast_scale(c, ep1c12_fast_factor(a)), ep1c12_mul_table[a][c]) << a << "," << c;
            ASSERT_EQ(ep1c12_fast_scale(c, ep1c12_fast_factor(31 - a)), ep1c12_inv_table[a][c]) << a << "," << c;
            // A channel times a channel, and times a complement.
            ASSERT_EQ(ep1c12_fast_product(a, c), ep1c12_mul_table[a][c]) << a << "," << c;
            ASSERT_EQ(ep1c12_fast_product(c, 31 - a), ep1c12_inv_table[a][c]) << a << "," << c;
        }
        // The tint columns, saturated at 31.
        for (uint32_t t = 0; t < 64; ++t) {
            const uint32_t v = ep1c12_fast_scale(a, ep1c12_fast_factor(t));
            ASSERT_EQ(v > 31 ? 31 : v, ep1c12_mul_table[a][t]) << a << "," << t;
        }
    }
    // The factors fit the 16-bit lanes the kernels multiply them in.
    EXPECT_LE(ep1c12_fast_factor(63), 0xFFFFu);
}

struct baseline_value {
    const char *value;  // null: not set
    bool forced;
};

TEST(Ep1c12FastPath, Tb77BaselineValues) {
    const baseline_value rows[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"0x1", false}, {"00", false},
        {"1", true},      {"yes", true}, {" 0", true}, {"false", true},
    };
    for (const baseline_value &r : rows)
        EXPECT_EQ(host_baseline_forced(r.value), r.forced) << (r.value ? r.value : "(not set)");
}

// CTest runs this suite once as it is and once with TB77_BASELINE=1.
TEST(Ep1c12FastPath, StartUpChoiceFollowsProcessorAndTb77Baseline) {
    const bool forced = host_baseline_forced(std::getenv("TB77_BASELINE"));
    const bool avx2 = ref_runnable_paths().size() == 3;
    const std::string want = !forced && avx2 ? "avx2" : "baseline";
    std::cout << "draw path in use: " << ep1c12_active_path().name << "\n";
    EXPECT_EQ(ep1c12_active_path().name, want);
    EXPECT_EQ(host_use_avx2(), !forced && avx2);
}

// A 64 x 32 sprite over a 64 x 32 destination: source column x holds channel
// values that run through 0-31 (red x, green x + 11, blue x + 22) with the
// opaque flag in the right half, destination row y likewise (y, y + 5,
// y + 17) with the flag in a checkerboard, so that every channel meets every
// (source, destination) pair under both flags of the source.
struct sweep_fixture : ::testing::Test {
    static ref_vram *fast;
    static ref_vram *slow;
    static constexpr int32_t W = 64, H = 32, SRC_X = 96, SRC_Y = 40, DST_X = 300, DST_Y = 200;

    static void SetUpTestSuite() {
        fast = new ref_vram;
        slow = new ref_vram;
        ep1c12_build_tables();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                fast->at(SRC_X + x, SRC_Y + y) = slow->at(SRC_X + x, SRC_Y + y) =
                    ref_make_pixel(uint32_t(x), uint32_t(x + 11), uint32_t(x + 22), x >= 32);
    }
    static void TearDownTestSuite() {
        delete fast;
        delete slow;
        fast = slow = nullptr;
    }

    // One draw through `fn` and through the reference routine `ref`; false
    // (with the first differing pixel) when the destinations differ.
    ::testing::AssertionResult run(ep1c12_draw_routine fn, ep1c12_draw_routine ref, bool flip_y, uint32_t sa,
                                   uint32_t da, const uint8_t tint[3]) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                fast->at(DST_X + x, DST_Y + y) = slow->at(DST_X + x, DST_Y + y) =
                    ref_make_pixel(uint32_t(y), uint32_t(y + 5), uint32_t(y + 17), (x ^ y) & 1);
        const clip_rect whole{0, 8191, 0, 4095};
        fn(fast->bm, whole, fast->bm.pixels, SRC_X, SRC_Y, DST_X, DST_Y, W, H, flip_y, sa, da, tint);
        ref(slow->bm, whole, slow->bm.pixels, SRC_X, SRC_Y, DST_X, DST_Y, W, H, flip_y, sa, da, tint);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                if (fast->at(DST_X + x, DST_Y + y) != slow->at(DST_X + x, DST_Y + y)) {
                    char buf[160];
                    std::snprintf(buf, sizeof buf,
                                  "pixel (%d,%d) 0x%08X, reference 0x%08X; flip_y %d alphas %u/%u tint b%u g%u r%u",
                                  x, y, fast->at(DST_X + x, DST_Y + y), slow->at(DST_X + x, DST_Y + y), int(flip_y),
                                  sa, da, tint[0], tint[1], tint[2]);
                    return ::testing::AssertionFailure() << buf;
                }
        return ::testing::AssertionSuccess();
    }
};

ref_vram *sweep_fixture::fast = nullptr;
ref_vram *sweep_fixture::slow = nullptr;

using Ep1c12FastSweep = sweep_fixture;

bool uses_alpha(int mode) { return mode == 0 || mode == 4; }

// Every entry: every alpha pair its modes read (one pair where they read
// none), and in the tinted blocks every tint value in every channel.
TEST_F(Ep1c12FastSweep, EveryEntryEveryAlphaAndTint) {
    for (const ep1c12_draw_path *path : ref_fast_paths()) {
        SCOPED_TRACE(path->name);
        for (int e = 0; e < 512; ++e) {
            SCOPED_TRACE(ep1c12_draw_table_names[e]);
            const int s_mode = e & 7, d_mode = (e >> 3) & 7;
            const bool tinted = e >= 256;
            const uint32_t s_alphas = uses_alpha(s_mode) ? 32 : 1, d_alphas = uses_alpha(d_mode) ? 32 : 1;
            int i = 0;
            for (uint32_t sa = 0; sa < s_alphas; ++sa)
                for (uint32_t da = 0; da < d_alphas; ++da, ++i) {
                    const uint8_t tint[3] = {uint8_t(i * 7 & 63), uint8_t(i * 13 & 63), uint8_t(i * 29 & 63)};
                    ASSERT_TRUE(run(path->draw[e], ep1c12_path_reference.draw[e], i & 1, s_alphas > 1 ? sa : 17,
                                    d_alphas > 1 ? da : 9, tint));
                }
            for (uint32_t t = 0; tinted && t < 64; ++t) {
                const uint8_t tint[3] = {uint8_t(t), uint8_t((t + 21) & 63), uint8_t((t + 42) & 63)};
                ASSERT_TRUE(run(path->draw[e], ep1c12_path_reference.draw[e], t & 1, t & 31, 31 - (t & 31), tint));
            }
        }
    }
}

TEST_F(Ep1c12FastSweep, EveryCopyEveryTint) {
    for (const ep1c12_draw_path *path : ref_fast_paths()) {
        SCOPED_TRACE(path->name);
        for (int e = 0; e < 8; ++e) {
            SCOPED_TRACE(ref_copy_name(e));
            for (uint32_t t = 0; t < 64; ++t) {
                const uint8_t tint[3] = {uint8_t(t), uint8_t((t + 21) & 63), uint8_t((t + 42) & 63)};
                ASSERT_TRUE(run(path->copy[e], ep1c12_path_reference.copy[e], t & 1, 31, 31, tint));
            }
        }
    }
}

}  // namespace
