/*
 * Tests emu_time, a count of seconds plus attoseconds, against 128-bit integers and against fixed
 * cases. The random test widens its operands with as128, does the sum or product there and brings
 * the result back with from128, which turns anything too large into never; differences are
 * compared in the wide form. The fixed cases cover carries, borrows, never, and the making of
 * times from rates and ticks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "core/emu_time.h"

namespace {

using i128 = __int128;
// Being constexpr, AS - 1 can stand in a braced emu_time without a cast: a constant that fits is
// not a narrowing.
constexpr i128 AS = 1000000000000000000LL;

// The oracle: plain 128-bit attosecond counts; never is anything at or past
// 10^9 seconds.
i128 as128(emu_time t) { return i128(t.seconds) * AS + t.attoseconds; }
emu_time from128(i128 v) {
    if (v >= i128(EMU_TIME_MAX_SECONDS) * AS)
        return emu_time_never;
    // Division rounds toward zero, so a negative count leaves a negative remainder. For v = -1, s
    // is 0 and a is -1; the borrow makes them -1 and AS - 1, keeping attoseconds in 0 to AS - 1.
    i128 s = v / AS, a = v % AS;
    if (a < 0) {
        a += AS;
        s -= 1;
    }
    return emu_time{int32_t(s), int64_t(a)};
}

// Mixes never, times under 3 s, times within 1000 as of the largest finite one, tiny times and the
// full range, so that carries and the step to never come up often. Braces fix the order of the two
// draws, so a seed gives the same times again.
emu_time random_time(std::mt19937_64 &rng) {
    switch (rng() % 6) {
    case 0: return emu_time_never;
    case 1: return emu_time{int32_t(rng() % 3), int64_t(rng() % uint64_t(AS))};
    case 2: return emu_time{999999999, int64_t(AS - 1 - int64_t(rng() % 1000))};
    case 3: return emu_time{0, int64_t(rng() % 1000)};
    default: return emu_time{int32_t(rng() % 1000000000), int64_t(rng() % uint64_t(AS))};
    }
}

TEST(EmuTime, AddSubMulAgreeWithWideOracle) {
    uint64_t seed = std::random_device{}();
    std::printf("seed %llu\n", (unsigned long long)seed);
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 200000; i++) {
        emu_time a = random_time(rng), b = random_time(rng);
        emu_time sum = emu_time::add(a, b);
        emu_time want = (a.is_never() || b.is_never()) ? emu_time_never : from128(as128(a) + as128(b));
        ASSERT_EQ(sum, want) << "seed " << seed;

        emu_time diff = emu_time::sub(a, b);
        if (a.is_never()) {
            ASSERT_EQ(diff, emu_time_never);
        } else if (!b.is_never()) {
            // Compared as wide counts, since a smaller a gives a negative difference. A finite a
            // less never is left out here.
            ASSERT_EQ(as128(diff), as128(a) - as128(b)) << "seed " << seed;
        }

        // One factor in four spans all 32 bits; the rest are 0 to 63, so that many products stay
        // finite.
        uint32_t f = uint32_t(rng() % 4 == 0 ? rng() : rng() % 64);
        emu_time m = a;
        m.mul(f);
        emu_time wantm = a.is_never() ? emu_time_never : from128(as128(a) * f);
        ASSERT_EQ(m, wantm) << "seed " << seed << " factor " << f;
    }
}

struct time_case {
    const char *what;
    emu_time got, want;
};

TEST(EmuTime, EdgeCases) {
    // mul works in place, so these results are made before the table: 1.5 s x 3 is 3 s plus 1.5 s
    // of attoseconds, which carries to 4.5 s.
    emu_time m1{1, 500000000000000000LL};
    m1.mul(3);
    emu_time mn = emu_time_never;
    mn.mul(0);
    emu_time z{5, 5};
    z.mul(0);
    const time_case cases[] = {
        {"max + 1 as is never", emu_time::add({999999999, AS - 1}, {0, 1}), emu_time_never},
        {"never - x is never", emu_time::sub(emu_time_never, {5, 0}), emu_time_never},
        {"x - never is not tested", emu_time::sub({5, 0}, emu_time_never), emu_time{-999999995, 0}},
        {"0 - 1 as borrows", emu_time::sub({0, 0}, {0, 1}), emu_time{-1, int64_t(AS - 1)}},
        {"carry at 10^18", emu_time::add({0, AS - 1}, {0, 1}), emu_time{1, 0}},
        {"1.5 s x 3", m1, emu_time{4, 500000000000000000LL}},
        {"never x 0 stays never", mn, emu_time_never},
        {"finite x 0 is zero", z, emu_time_zero},
        {"60 Hz", emu_time::from_hz(60), emu_time{0, 16666666666666666LL}},
        {"0.5 Hz", emu_time::from_hz(0.5), emu_time{2, 0}},
        {"0 Hz is never", emu_time::from_hz(0), emu_time_never},
        {"negative Hz is never", emu_time::from_hz(-5), emu_time_never},
        {"NaN Hz is never", emu_time::from_hz(0.0 / 0.0), emu_time_never},
        {"0 ticks at 0 Hz", emu_time::from_ticks(0, 0), emu_time_never},
        {"one second of ticks", emu_time::from_ticks(102400000, 102400000), emu_time{1, 0}},
        {"ticks below freq", emu_time::from_ticks(3, 102400000), emu_time{0, 3 * 9765625000LL}},
    };
    for (const time_case &c : cases) {
        EXPECT_EQ(c.got.seconds, c.want.seconds) << c.what;
        EXPECT_EQ(c.got.attoseconds, c.want.attoseconds) << c.what;
    }
}

TEST(EmuTime, FromTicksDoesNotSaturate) {
    // 2^40 ticks at 1 Hz is far past never's threshold in seconds, kept as is
    emu_time t = emu_time::from_ticks(3000000000ULL, 1);
    // 3000000000 does not fit int32_t; by way of uint32_t it becomes 3000000000 - 2^32 =
    // -1294967296, a negative time and not never.
    EXPECT_EQ(t.seconds, int32_t(uint32_t(3000000000ULL)));
}

TEST(EmuTime, Ordering) {
    EXPECT_TRUE((emu_time{1, 0} < emu_time{1, 1}));
    EXPECT_TRUE((emu_time{0, AS - 1} < emu_time{1, 0}));
    EXPECT_FALSE((emu_time{2, 0} < emu_time{1, 5}));
    EXPECT_TRUE(emu_time_never.is_never());
    // Seconds past the threshold count as never too, not just the constant.
    EXPECT_TRUE((emu_time{1000000001, 0}.is_never()));
}

}  // namespace
