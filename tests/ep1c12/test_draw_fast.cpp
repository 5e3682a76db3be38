// The fast paths against the tables path (the colour tables looked up one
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
        EXPECT_EQ(host_baseline_asked(r.value), r.forced) << (r.value ? r.value : "(not set)");
}

// CTest runs this suite once as it is and once with TB77_BASELINE=1.
TEST(Ep1c12FastPath, StartUpChoiceFollowsProcessorAndTb77Baseline) {
    const bool forced = host_baseline_asked(std::getenv("TB77_BASELINE"));
    const bool avx2 = ref_runnable_paths().size() == 3;
    const std::string want = !forced && avx2 ? "avx2" : "baseline";
    std::cout << "draw path in use: " << ep1c12_active_path().name << "\n";
    EXPECT_EQ(ep1c12_active_path().name, want);
    EXPECT_EQ(host_baseline_forced(), forced);
}

// A 79 x 32 sprite over a 79 x 32 destination. A span of 79 runs through
// every step of the fast kernel: with 8 lanes four double steps, a single
// step and a scalar tail of 7; with 4 lanes nine double steps, a single step
// and a tail of 3. Source pixel (x, y) holds channel values x + 5y (red),
// x + 5y + 11 (green) and x + 5y + 22 (blue), destination row y likewise y,
// y + 5 and y + 17; the opaque flag of the source is (x / 32 + y) & 1 and of
// the destination (x + y) & 1. So in the first 64 columns every channel meets
// every (source, destination) pair under both flags of the source, and the
// single step and the tail meet many. The tables path draws into the first
// VRAM, each fast path into one of its own.
struct sweep_fixture : ::testing::Test {
    static std::vector<const ep1c12_draw_path *> paths;
    static std::vector<ref_vram *> vrams;
    static constexpr int32_t W = 79, H = 32, SRC_X = 96, SRC_Y = 40, DST_X = 300, DST_Y = 200;

    static void SetUpTestSuite() {
        ep1c12_build_tables();
        paths = ref_runnable_paths();
        for (size_t i = 0; i < paths.size(); ++i) {
            ref_vram *v = new ref_vram;
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    v->at(SRC_X + x, SRC_Y + y) = ref_make_pixel(uint32_t(x + 5 * y), uint32_t(x + 5 * y + 11),
                                                                 uint32_t(x + 5 * y + 22), ((x >> 5) + y) & 1);
            vrams.push_back(v);
        }
    }
    static void TearDownTestSuite() {
        for (ref_vram *v : vrams)
            delete v;
        vrams.clear();
    }
    void SetUp() override { SKIP_WHERE_BASELINE_FORCED(); }

    // One draw of routine `e` (a copy when `copy`) through every path; false
    // (with the first differing pixel) when a fast path's destination differs
    // from the tables path's.
    ::testing::AssertionResult run(int e, bool copy, bool flip_y, uint32_t sa, uint32_t da, const uint8_t tint[3]) {
        const clip_rect whole{0, 8191, 0, 4095};
        for (size_t i = 0; i < paths.size(); ++i) {
            ref_vram &v = *vrams[i];
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    v.at(DST_X + x, DST_Y + y) = ref_make_pixel(uint32_t(y), uint32_t(y + 5), uint32_t(y + 17), (x ^ y) & 1);
            const ep1c12_draw_routine fn = copy ? paths[i]->copy[e] : paths[i]->draw[e];
            fn(v.bm, whole, v.bm.pixels, SRC_X, SRC_Y, DST_X, DST_Y, W, H, flip_y, sa, da, tint);
        }
        const ref_vram &want = *vrams[0];
        for (size_t i = 1; i < paths.size(); ++i)
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    const uint32_t got = vrams[i]->bm.pixels[size_t(DST_Y + y) * 8192 + size_t(DST_X + x)];
                    const uint32_t ref = want.bm.pixels[size_t(DST_Y + y) * 8192 + size_t(DST_X + x)];
                    if (got != ref) {
                        char buf[200];
                        std::snprintf(buf, sizeof buf,
                                      "%s: %s pixel (%d,%d) 0x%08X, tables path 0x%08X; flip_y %d alphas %u/%u tint "
                                      "b%u g%u r%u",
                                      paths[i]->name, copy ? ep1c12_copy_names[e] : ep1c12_draw_table_names[e], x, y,
                                      got, ref, int(flip_y), sa, da, tint[0], tint[1], tint[2]);
                        return ::testing::AssertionFailure() << buf;
                    }
                }
        return ::testing::AssertionSuccess();
    }
};

std::vector<const ep1c12_draw_path *> sweep_fixture::paths;
std::vector<ref_vram *> sweep_fixture::vrams;

using Ep1c12FastSweep = sweep_fixture;

// Every entry: every alpha pair its modes read (one pair where they read
// none), and in the tinted blocks every tint value in every channel.
TEST_F(Ep1c12FastSweep, EveryEntryEveryAlphaAndTint) {
    for (int e = 0; e < 512; ++e) {
        const int s_mode = e & 7, d_mode = (e >> 3) & 7;
        const bool tinted = e >= 256;
        const uint32_t s_alphas = ep1c12_blend::mode_uses_alpha(s_mode) ? 32 : 1,
                       d_alphas = ep1c12_blend::mode_uses_alpha(d_mode) ? 32 : 1;
        int i = 0;
        for (uint32_t sa = 0; sa < s_alphas; ++sa)
            for (uint32_t da = 0; da < d_alphas; ++da, ++i) {
                const uint8_t tint[3] = {uint8_t(i * 7 & 63), uint8_t(i * 13 & 63), uint8_t(i * 29 & 63)};
                ASSERT_TRUE(run(e, false, i & 1, s_alphas > 1 ? sa : 17, d_alphas > 1 ? da : 9, tint));
            }
        for (uint32_t t = 0; tinted && t < 64; ++t) {
            const uint8_t tint[3] = {uint8_t(t), uint8_t((t + 21) & 63), uint8_t((t + 42) & 63)};
            ASSERT_TRUE(run(e, false, t & 1, t & 31, 31 - (t & 31), tint));
        }
    }
}

TEST_F(Ep1c12FastSweep, EveryCopyEveryTint) {
    for (int e = 0; e < 8; ++e)
        for (uint32_t t = 0; t < 64; ++t) {
            const uint8_t tint[3] = {uint8_t(t), uint8_t((t + 21) & 63), uint8_t((t + 42) & 63)};
            ASSERT_TRUE(run(e, true, t & 1, 31, 31, tint));
        }
}

}  // namespace
