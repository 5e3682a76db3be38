// Every table entry and every copy routine against the plain reference, on
// random sprites, clips, alphas and tints (the seed is printed; set
// EP1C12_TEST_SEED to repeat a run).
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/ep1c12/helper_draw_ref.h"

namespace {

// These tests draw random sprites twice, once with the routine under test and once with a plain
// reference, each in its own VRAM, and compare the pixels around the destination. A case comes
// from a seeded generator, which then also supplies the random pixels, so the order of the draws
// from it is part of what a seed repeats. Both VRAMs get the same pixels before the two calls.
// Some tests end by comparing the whole VRAMs, which finds writes far from the destination.
uint64_t test_seed() {
    // A static local, so the clock is read and the seed printed once, and later tests derive their
    // own seeds from the same number.
    static const uint64_t seed = [] {
        const char *env = std::getenv("EP1C12_TEST_SEED");
        // Base 0 accepts decimal, octal and 0x forms. Text that is not a number gives seed 0.
        uint64_t s = env ? std::strtoull(env, nullptr, 0)
                         : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        std::printf("ep1c12 draw tests: seed %llu (EP1C12_TEST_SEED=%llu repeats it)\n", (unsigned long long)s,
                    (unsigned long long)s);
        return s;
    }();
    return seed;
}

// One full set of arguments for a routine. The defaults are a single pixel with a tint of 32 in
// each channel, stored as b, g, r.
struct draw_case {
    clip_rect clip{};
    uint32_t src_x = 0, src_y = 0;
    int32_t dst_x = 0, dst_y = 0;
    uint32_t w = 1, h = 1;
    bool flip_y = false;
    uint32_t s_alpha = 0, d_alpha = 0;
    uint8_t tint[3] = {32, 32, 32};

    // Puts every argument in the failure message, so a failing case can be rebuilt by hand without
    // replaying the generator.
    std::string describe() const {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "src (%u,%u) dst (%d,%d) size %ux%u flip_y %d alphas %u/%u tint b%u g%u r%u clip x %d..%d "
                      "y %d..%d",
                      src_x, src_y, dst_x, dst_y, w, h, int(flip_y), s_alpha, d_alpha, tint[0], tint[1], tint[2],
                      clip.min_x, clip.max_x, clip.min_y, clip.max_y);
        return buf;
    }
};

// Random pixel: mostly well-formed; now and then with stray bits outside the
// fields, as a state file could hold.
uint32_t random_pixel(std::mt19937_64 &rng) {
    // One number serves the whole pixel. About one in 16 has its low four bits zero and becomes a
    // raw pixel, taken from the upper half because those low bits are already known.
    uint64_t v = rng();
    if ((v & 15) == 0)
        return uint32_t(v >> 32);
    return ref_make_pixel(uint32_t(v >> 8), uint32_t(v >> 16), uint32_t(v >> 24), (v >> 40) & 1);
}

// Both ends are included and hi must not be below lo: hi = lo - 1 would divide by zero. The width
// is worked out in 64 bits so that hi - lo cannot overflow.
int32_t pick(std::mt19937_64 &rng, int32_t lo, int32_t hi) {
    return int32_t(lo + int64_t(rng() % uint64_t(int64_t(hi) - lo + 1)));
}

// Half of the results are drawn from the full range. The rest favour 32, its neighbour 31 and the
// two ends 0 and 63, where rounding and limits matter most.
uint8_t random_tint(std::mt19937_64 &rng) {
    switch (rng() % 6) {
    case 0: return 32;
    case 1: return 31;
    case 2: return uint8_t(rng() % 2 ? 0 : 63);
    default: return uint8_t(rng() % 64);
    }
}

// The size is chosen first because the source, destination and clip ranges below are built from
// it. Adding or moving a call to rng changes every later case, so an old seed would no longer
// repeat the same run.
draw_case random_case(std::mt19937_64 &rng) {
    draw_case c;
    c.w = uint32_t(pick(rng, 1, 40));
    c.h = uint32_t(pick(rng, 1, 24));
    if (rng() % 40 == 0) {  // a span as wide as VRAM, or one past it
        c.w = uint32_t(pick(rng, 8190, 8192));
        c.h = uint32_t(pick(rng, 1, 2));
    }
    switch (rng() % 4) {
    case 0:  // at the right edge: the span may pass column 8191
        // With w = 10 this gives 8181 to 8191: up to 8182 the span still fits, from 8183 on it
        // passes column 8191.
        c.src_x = uint32_t(pick(rng, 8192 - int32_t(c.w) - 1, 8191));
        c.src_y = uint32_t(pick(rng, 0, 4095));
        break;
    case 1:  // rows wrapping past 4095
        c.src_x = uint32_t(pick(rng, 0, 8192 - int32_t(c.w)));
        // With h = 5 this gives 4091 to 4095. Only 4091 ends exactly on row 4095, the others wrap.
        c.src_y = uint32_t(pick(rng, 4096 - int32_t(c.h), 4095));
        break;
    default:
        c.src_x = uint32_t(pick(rng, 0, 8192 - int32_t(c.w)));
        c.src_y = uint32_t(pick(rng, 0, 4095));
        break;
    }
    switch (rng() % 5) {
    case 0:
    case 1:  // overlapping the source
        // Offsets this small mostly make the routine read pixels it has already written, so its
        // pixel order has to agree with the reference.
        c.dst_x = int32_t(c.src_x) + pick(rng, -4, 4);
        c.dst_y = int32_t(c.src_y) + pick(rng, -3, 3);
        break;
    case 2:  // across a VRAM corner
        // Around either edge the sprite can lie just outside, cross the edge or lie just inside.
        c.dst_x = (rng() % 2 ? 0 : 8192) + pick(rng, -int32_t(c.w), 2);
        c.dst_y = (rng() % 2 ? 0 : 4096) + pick(rng, -int32_t(c.h), 2);
        break;
    case 3:
        c.dst_x = pick(rng, -32768, 32767);
        c.dst_y = pick(rng, -32768, 32767);
        break;
    default:
        c.dst_x = pick(rng, 0, 8191);
        c.dst_y = pick(rng, 0, 4095);
        break;
    }
    switch (rng() % 6) {
    case 0:
        c.clip = {0, 8191, 0, 4095};
        break;
    case 1: {  // the visible-area clip, which can reach past VRAM
        const int32_t x = c.dst_x + pick(rng, -360, 40), y = c.dst_y + pick(rng, -280, 40);
        // The sums are done unsigned, where wrapping is defined, and then turned back to signed.
        // The clip spans 384 columns and 304 rows.
        c.clip = {int32_t(uint32_t(x) - 32), int32_t(uint32_t(x) + 351), int32_t(uint32_t(y) - 32),
                  int32_t(uint32_t(y) + 271)};
        break;
    }
    case 2: {  // anything the CPU could put there
        int32_t v[4];
        for (int32_t &e : v) {
            switch (rng() % 4) {
            case 0: e = INT32_MIN; break;
            case 1: e = INT32_MAX; break;
            default: e = int32_t(uint32_t(rng()));
            }
        }
        // Sorting each pair keeps min at or below max, so these extreme clips are not empty. Empty
        // ones have their own case.
        c.clip = {std::min(v[0], v[1]), std::max(v[0], v[1]), std::min(v[2], v[3]), std::max(v[2], v[3])};
        break;
    }
    case 3:  // an empty clip
        // min_x is one above max_x, the narrowest way for a clip to be empty, while the rows stay
        // valid.
        c.clip = {c.dst_x + 3, c.dst_x + 2, c.dst_y, c.dst_y + 5};
        break;
    default:  // cutting into the sprite
        // The two ends are picked separately, so some of these clips are empty too. Braces
        // evaluate the picks from left to right, which keeps a seed repeatable.
        c.clip = {c.dst_x + pick(rng, -2, int32_t(c.w)), c.dst_x + pick(rng, 0, int32_t(c.w) + 2),
                  c.dst_y + pick(rng, -2, int32_t(c.h)), c.dst_y + pick(rng, 0, int32_t(c.h) + 2)};
        break;
    }
    c.flip_y = rng() % 2;
    c.s_alpha = uint32_t(rng() % 32);
    c.d_alpha = uint32_t(rng() % 32);
    for (uint8_t &t : c.tint)
        t = random_tint(rng);
    return c;
}

struct area {
    int32_t x0, x1, y0, y1;  // inclusive, inside VRAM
};

// Grows the rectangle by two pixels on each side and cuts it to VRAM: x = 100 with w = 10 gives 98
// to 111. A rectangle wholly outside shrinks to the nearest edge, so x = -32768 gives column 0
// alone and the area is never empty.
area around(int64_t x, int64_t y, int64_t w, int64_t h) {
    auto cut = [](int64_t v, int64_t lo, int64_t hi) { return int32_t(v < lo ? lo : v > hi ? hi : v); };
    return {cut(x - 2, 0, 8191), cut(x + w + 1, 0, 8191), cut(y - 2, 0, 4095), cut(y + h + 1, 0, 4095)};
}

// Two VRAMs, one for the routine under test and one for the reference.
struct pair_fixture : ::testing::Test {
    // Both VRAMs live for the whole suite and keep their pixels from case to case, so they stay
    // comparable only while each change is made to both.
    static ref_vram *fast;
    static ref_vram *slow;
    static void SetUpTestSuite() {
        fast = new ref_vram;
        slow = new ref_vram;
        ep1c12_build_tables();
    }
    static void TearDownTestSuite() {
        delete fast;
        delete slow;
        fast = slow = nullptr;
    }

    // A single random value goes to both VRAMs. Separate calls to rng would make them differ
    // before anything is drawn.
    void fill(const area &a, std::mt19937_64 &rng) {
        for (int32_t y = a.y0; y <= a.y1; ++y)
            for (int32_t x = a.x0; x <= a.x1; ++x)
                fast->at(x, y) = slow->at(x, y) = random_pixel(rng);
    }

    // Runs one case through both; false (with a message) on the first pixel
    // that differs around the destination.
    ::testing::AssertionResult run(ep1c12_draw_routine fn, const ref_routine &ref, const char *name,
                                   const draw_case &c, std::mt19937_64 &rng) {
        // Only the column range of this area is used. The rows are worked out one by one below,
        // because they can wrap and one rectangle could not hold them.
        const area src = around(c.src_x, c.src_y, c.w, 1);
        fill(around(c.dst_x, c.dst_y, c.w, c.h), rng);
        // Source rows, with their wrap past row 4095.
        for (uint32_t k = 0; k < c.h; ++k) {
            // The mask sends row 4096 to row 0, so a sprite at src_y = 4094 gets fresh pixels in
            // rows 4094, 4095, 0 and so on.
            const int32_t y = int32_t((c.src_y + k) & 4095);
            fill({src.x0, src.x1, y, y}, rng);
        }
        // Each side reads its source from its own VRAM, so overlapping sprites see their own
        // earlier writes and not those of the other routine.
        fn(fast->bm, c.clip, fast->bm.pixels, c.src_x, c.src_y, c.dst_x, c.dst_y, c.w, c.h, c.flip_y, c.s_alpha,
           c.d_alpha, c.tint);
        ref_draw(ref, slow->bm, c.clip, slow->bm.pixels, c.src_x, c.src_y, c.dst_x, c.dst_y, c.w, c.h, c.flip_y,
                 c.s_alpha, c.d_alpha, c.tint);
        // The margin of two pixels is compared as well, which catches a write just past the clip
        // or the sprite with the case still at hand.
        const area d = around(c.dst_x, c.dst_y, c.w, c.h);
        for (int32_t y = d.y0; y <= d.y1; ++y)
            for (int32_t x = d.x0; x <= d.x1; ++x)
                if (fast->at(x, y) != slow->at(x, y)) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, ": pixel (%d,%d) is 0x%08X, reference 0x%08X; ", x, y,
                                  fast->at(x, y), slow->at(x, y));
                    return ::testing::AssertionFailure() << name << buf << c.describe();
                }
        return ::testing::AssertionSuccess();
    }

    // Compares all 128 MiB, too slow to do after each case. It tells that a stray write happened
    // during the test, but not which case made it.
    void expect_whole_vram_equal() {
        EXPECT_EQ(std::memcmp(fast->bm.pixels, slow->bm.pixels, size_t(8192) * 4096 * 4), 0)
            << "a routine wrote outside its destination area";
    }
};

ref_vram *pair_fixture::fast = nullptr;
ref_vram *pair_fixture::slow = nullptr;

using DrawTableVsReference = pair_fixture;

TEST_F(DrawTableVsReference, EveryEntryOnRandomSprites) {
    std::mt19937_64 rng(test_seed());
    // The same index picks the routine, its reference and its name, so all three tables have to
    // keep one order. This makes 512 x 40 = 20480 cases.
    for (int e = 0; e < 512; ++e)
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(run(ep1c12_active_path().draw[e], ref_table_entry(e), ep1c12_draw_table_names[e],
                            random_case(rng), rng));
    expect_whole_vram_equal();
}

TEST_F(DrawTableVsReference, EveryCopyOnRandomSprites) {
    // The added 1 gives this test a different stream from the one above while the printed seed
    // still repeats it.
    std::mt19937_64 rng(test_seed() + 1);
    for (int e = 0; e < 8; ++e)
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(run(ep1c12_active_path().copy[e], ref_copy_entry(e), ep1c12_copy_names[e], random_case(rng), rng));
    expect_whole_vram_equal();
}

// Each path's own table, whichever path start-up chose: random sizes (1-wide,
// widths that are no multiple of a vector), clips and overlaps.
TEST_F(DrawTableVsReference, EveryPathOnRandomSprites) {
    SKIP_WHERE_BASELINE_FORCED();
    const uint64_t seed = test_seed() + 4;
    // The message takes the 4 off again, since the environment variable has to hold the base seed
    // and not the one used here.
    SCOPED_TRACE("seed " + std::to_string(seed) + " (EP1C12_TEST_SEED=" + std::to_string(seed - 4) + ")");
    for (const ep1c12_draw_path *path : ref_runnable_paths()) {
        SCOPED_TRACE(path->name);
        // The generator restarts for each path, so all paths are given the same cases and pixels,
        // and a failure in just one of them points at that path.
        std::mt19937_64 rng(seed);
        for (int e = 0; e < 512; ++e)
            for (int i = 0; i < 12; ++i)
                ASSERT_TRUE(run(path->draw[e], ref_table_entry(e), ep1c12_draw_table_names[e], random_case(rng), rng));
        for (int e = 0; e < 8; ++e)
            for (int i = 0; i < 400; ++i)
                ASSERT_TRUE(run(path->copy[e], ref_copy_entry(e), ep1c12_copy_names[e], random_case(rng), rng));
    }
    expect_whole_vram_equal();
}

// A 64 x 32 sprite over a 64 x 32 destination whose channels meet in every
// (source, destination) pair, with the opaque flag both ways.
TEST_F(DrawTableVsReference, EveryChannelPair) {
    std::mt19937_64 rng(test_seed() + 2);
    // One loop runs both tables: 0 to 511 are draw entries, and from 512 on the index less 512
    // picks a copy, so 515 is copy 3.
    for (int e = 0; e < 512 + 8; ++e) {
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                fast->at(100 + x, 200 + y) = slow->at(100 + x, 200 + y) =
                    ref_make_pixel(uint32_t(x), uint32_t(y), uint32_t(x + y), x >= 32);
                fast->at(300 + x, 200 + y) = slow->at(300 + x, 200 + y) =
                    ref_make_pixel(uint32_t(y), uint32_t(x), uint32_t(31 - y), (x ^ y) & 1);
            }
        // Source columns 100 to 163 and destination columns 300 to 363 share rows 200 to 231
        // without overlapping, so the pixel order plays no part here.
        draw_case c;
        c.clip = {0, 8191, 0, 4095};
        c.src_x = 100;
        c.src_y = 200;
        c.dst_x = 300;
        c.dst_y = 200;
        c.w = 64;
        c.h = 32;
        c.s_alpha = uint32_t(rng() % 32);
        c.d_alpha = uint32_t(rng() % 32);
        for (uint8_t &t : c.tint)
            t = random_tint(rng);
        if (e < 512)
            ASSERT_TRUE(run(ep1c12_active_path().draw[e], ref_table_entry(e), ep1c12_draw_table_names[e], c, rng));
        else
            ASSERT_TRUE(run(ep1c12_active_path().copy[e - 512], ref_copy_entry(e - 512), ep1c12_copy_names[e - 512], c, rng));
    }
}

// Every entry under every (s_alpha, d_alpha) pair.
TEST_F(DrawTableVsReference, EveryAlphaPair) {
    std::mt19937_64 rng(test_seed() + 3);
    for (int e = 0; e < 512; ++e) {
        // That is 1024 pairs for each entry, 524288 cases in all, which is why the sprite is only
        // 12 x 2.
        for (uint32_t sa = 0; sa < 32; ++sa)
            for (uint32_t da = 0; da < 32; ++da) {
                draw_case c;
                c.clip = {0, 8191, 0, 4095};
                c.src_x = 1000;
                c.src_y = 1000;
                c.dst_x = 1010;
                // The destination starts at column 1010 and the source ends at 1011, so two
                // columns overlap. The row offset of 0 or 1 decides whether both sprite rows share
                // them or just one.
                c.dst_y = 1000 + int32_t(rng() % 2);
                c.w = 12;
                c.h = 2;
                c.flip_y = rng() % 2;
                c.s_alpha = sa;
                c.d_alpha = da;
                for (uint8_t &t : c.tint)
                    t = random_tint(rng);
                ASSERT_TRUE(run(ep1c12_active_path().draw[e], ref_table_entry(e), ep1c12_draw_table_names[e], c, rng));
            }
    }
}

}  // namespace
