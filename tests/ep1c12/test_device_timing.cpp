// The START cost model, the busy timer in emulated time, and dirty tiles.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>

#include "tests/ep1c12/test_device_fixture.h"

using namespace ep1c12_test;

namespace {

using draw_args = list_writer::draw_args;

// Packs the arguments into the ten words that ep1c12_cost_draw reads, so a cost can be worked out
// without a list in RAM. Sizes are stored less one (a width of 16 goes in as 15) and both alphas
// share word 1. It returns w itself, so the call can stand inside another call's arguments; the
// caller owns the array.
uint16_t const *draw_words(const draw_args &a, uint16_t w[10]) {
    w[0] = a.w0;
    w[1] = uint16_t((a.s_alpha << 11) | (a.d_alpha << 3));
    w[2] = a.src_x;
    w[3] = a.src_y;
    w[4] = uint16_t(a.dst_x);
    w[5] = uint16_t(a.dst_y);
    w[6] = uint16_t(a.w - 1);
    w[7] = uint16_t(a.h - 1);
    w[8] = uint16_t(a.tint_r << 2);
    w[9] = uint16_t((a.tint_g << 10) | (a.tint_b << 2));
    return w;
}

// The expected costs are exact and depend on position as well as size: the same 16x16 draw costs
// 3133 from source 0, 0 but 3367 from source 20, 20. With clip values 32, 32 the rows at x 384 and
// y 304 are not visible and cost 0.
TEST(Ep1c12Cost, DrawCosts) {
    struct row {
        int32_t cx, cy;
        uint16_t src_x, src_y;
        int16_t x, y;
        uint16_t w, h;
        bool visible;
        uint32_t cost;
        const char *what;
    } rows[] = {
        {32, 32, 0, 0, 0, 0, 16, 16, true, 3133, "16x16 at the origin"},
        {32, 32, 20, 0, 0, 0, 16, 16, true, 3211, "source x offset 20"},
        {32, 32, 20, 20, 0, 0, 16, 16, true, 3367, "source offsets 20, 20"},
        {32, 32, 0, 0, 30, 0, 64, 32, true, 22724, "64x32 at x 30"},
        {32, 32, 0, 0, 0, 0, 320, 240, true, 787436, "whole screen"},
        {100, 50, 0, 0, 60, 10, 16, 16, true, 1261, "cut by the visible clip"},
        {10, 10, 0, 0, 0, 0, 16, 16, true, 18668, "clip bounds below zero"},
        {32, 32, 0, 0, -10, -10, 20, 20, false, 0, "negative position counts as not visible"},
        {32, 32, 0, 0, 384, 0, 16, 16, false, 0, "right of the clip"},
        {32, 32, 0, 0, 0, 304, 16, 16, false, 0, "below the clip"},
    };
    for (const row &c : rows) {
        draw_args a;
        a.src_x = c.src_x;
        a.src_y = c.src_y;
        a.dst_x = c.x;
        a.dst_y = c.y;
        a.w = c.w;
        a.h = c.h;
        uint16_t w[10];
        ep1c12_draw_cost got = ep1c12_cost_draw(draw_words(a, w), ep1c12_visible_clip(c.cx, c.cy));
        EXPECT_EQ(got.visible, c.visible) << c.what;
        EXPECT_EQ(got.cost, c.cost) << c.what;
    }
}

// The rows fit n + 2160 * (n / 63600) with the division rounded down. 1000000 holds 15 whole
// periods, so 32400 is added; 787436 holds 12, so 25920 is added. The pair 63599 and 63600 pins
// the exact step.
TEST(Ep1c12Cost, BusyDelay) {
    struct row {
        uint64_t n, delay;
    } rows[] = {{0, 0}, {63599, 63599}, {63600, 65760}, {1000000, 1032400}, {787436, 813356}};
    for (const row &c : rows)
        EXPECT_EQ(ep1c12_busy_delay_ns(c.n), c.delay) << c.n;
}

// Cost of a whole list through START, and the cheap-command counter.
TEST(Ep1c12Cost, ListCosts) {
    draw_args hidden;  // not visible: a cheap command of 20
    hidden.dst_x = 1000;
    struct row {
        // The builders are lambdas without captures, which convert to a plain function pointer.
        // That is why the hidden draw is handed in as an argument.
        void (*build)(list_writer &, const draw_args &);
        uint64_t delay;
        // What is left in the cheap-command counter. Three hidden draws leave 60; a fourth makes
        // 80, which charges 700 and leaves 80 - 64 = 16.
        uint16_t k;
        const char *what;
    } rows[] = {
        {[](list_writer &l, const draw_args &) { l.end(); }, 0, 0, "END only"},
        {[](list_writer &l, const draw_args &) { l.upload(0, 0, 1, 1, {}).end(); }, 80, 0, "upload 1x1"},
        {[](list_writer &l, const draw_args &) { l.upload(0, 0, 3, 1, {}).end(); }, 100, 0, "upload 3x1"},
        {[](list_writer &l, const draw_args &h) { l.draw(h).upload(0, 0, 16, 16, {}).end(); }, 2640, 0,
         "upload 16x16 resets k"},
        {[](list_writer &l, const draw_args &h) { l.draw(h).draw(h).draw(h).end(); }, 0, 60, "three hidden draws"},
        {[](list_writer &l, const draw_args &h) { l.draw(h).draw(h).draw(h).draw(h).end(); }, 700, 16,
         "fourth hidden draw"},
        {[](list_writer &l, const draw_args &) {
             // A CLIP counts 2, so 32 of them reach 64 exactly: the charge falls on the last one
             // and nothing is left over.
             for (int i = 0; i < 32; i++)
                 l.clip(1);
             l.end();
         },
         700, 0, "32 clips"},
        {[](list_writer &l, const draw_args &h) {
             draw_args v = h;
             // Moving the copy back to x 0 makes it visible. The hidden draw before it has put 20
             // in the counter, so the expected 0 shows a real reset.
             v.dst_x = 0;
             v.w = v.h = 16;
             l.draw(h).draw(v).end();
         },
         3133, 0, "a visible draw resets k"},
    };
    for (const row &c : rows) {
        // Each row needs a new rig, because the cheap-command counter would otherwise carry over
        // from the row before.
        blit_rig r("0");
        list_writer l{r, 0x400};
        c.build(l, hidden);
        r.start_list(0x400);
        EXPECT_EQ(r.dev.delay_ns, c.delay) << c.what;
        EXPECT_EQ(r.dev.small_cost, c.k) << c.what;
    }
}

// Each START sets delay_ns afresh, but the counter belongs to the device and outlives the list.
// The first list leaves 60 and costs nothing; one more hidden draw in the second list makes 80 and
// brings the 700 charge.
TEST(Ep1c12Cost, CheapCounterCarriesOver) {
    blit_rig r("0");
    draw_args hidden;
    hidden.dst_x = 1000;
    list_writer{r, 0}.draw(hidden).draw(hidden).draw(hidden).end();
    r.start_list(0);
    EXPECT_EQ(r.dev.delay_ns, 0u);
    list_writer{r, 0x100}.draw(hidden).end();
    r.start_list(0x100);
    EXPECT_EQ(r.dev.delay_ns, 700u);
}

TEST(Ep1c12Cost, EndlessListIsCostedToTheBound) {
    // CLIP after CLIP, round RAM for ever: every walk stops after the same
    // 0x400000 commands, 32 of which cost 700 ns.
    blit_rig r("0");
    // Puts a CLIP command at every fourth byte. Its argument word may hold anything, since a CLIP
    // costs the same whichever clip it selects.
    for (uint32_t a = 0; a < RAM_SIZE; a += 4)
        r.poke16(a, 0xC000);
    r.start_list(0);
    // 0x400000 / 32 is 131072 charges of 700, or 91750400 ns before the busy delay is added. The
    // bound is a multiple of 32, so the counter ends at 0.
    uint64_t n = uint64_t(EP1C12_MAX_COMMANDS / 32) * 700;
    EXPECT_EQ(r.dev.delay_ns, ep1c12_busy_delay_ns(n));
    EXPECT_EQ(r.dev.small_cost, 0);
}

// ----------------------------------------------------------- busy timer

// The START walk written plainly, word by word out of RAM into the
// snapshot: the reference the block copies are held to.
struct reference_walk {
    const uint16_t *ram;  // main RAM as 16-bit host words
    std::vector<uint16_t> snap;
    // Kept from one run to the next, as the device keeps small_cost, so both must see the same
    // lists in the same order.
    uint16_t k = 0;
    size_t ram_words = RAM_SIZE / 2;  // words past these read as 0

    uint16_t word(uint32_t a) {
        // The shift drops the lowest address bit, so an odd address reads the word it lies in. The
        // XOR reverses the four words within each 8 bytes: address 0 is index 3, address 6 is
        // index 0 and address 8 is index 7.
        size_t i = size_t(((a & RAM_MASK) >> 1) ^ 3);
        uint16_t w = i < ram_words ? ram[i] : 0;
        // Every word read is also copied, including the 0 of a word past the end of RAM, so the
        // snapshot changes exactly where the walk has been.
        snap[i] = w;
        return w;
    }
    // Keeps k within 0 to 63. The largest step is 20, so the sum is at most 83 and one subtraction
    // of 64 is enough; a call charges 700 at most once.
    void cheap(uint32_t c, uint64_t &n) {
        uint16_t k2 = uint16_t(k + c);
        if (k2 <= 63) {
            k = k2;
        } else {
            k = uint16_t(k2 - 64);
            n += 700;
        }
    }
    uint64_t run(uint32_t list, int32_t cx, int32_t cy) {
        uint64_t n = 0;
        uint32_t p = list & 0x1fffffff;
        // Each list starts with the visible clip, whatever clip the list before it ended with.
        clip_rect clip = ep1c12_visible_clip(cx, cy);
        for (uint32_t c = 0; c < EP1C12_MAX_COMMANDS; c++) {
            uint16_t w0 = word(p);
            switch (w0 & 0xF000) {
            case EP1C12_CMD_UPLOAD: {
                // These reads are for the snapshot: the header words that the cost does not use
                // must be copied too.
                for (uint32_t o = 2; o < 16; o += 2)
                    word(p + o);
                uint32_t w = (word(p + 12) & 0x1fff) + 1;
                uint32_t h = (word(p + 14) & 0xfff) + 1;
                uint32_t q = p + 16;
                for (uint32_t i = 0; i < w * h; i++, q += 2)
                    word(q);
                // The cost is 20 for each whole 4 bytes of header and pixels. A 3x1 upload has 16
                // + 6 = 22 bytes, which makes 5 units and a cost of 100; a 16x16 one has 528 bytes
                // and costs 2640.
                n += 20u * ((16u + 2u * w * h) / 4u);
                k = 0;
                p += 16 + 2 * w * h;
                break;
            }
            case EP1C12_CMD_CLIP:
                clip = word(p + 2) != 0 ? ep1c12_visible_clip(cx, cy) : ep1c12_whole_clip();
                cheap(2, n);
                p += 4;
                break;
            case EP1C12_CMD_DRAW: {
                uint16_t w[10];
                // All ten words are read before the cost is known, so a hidden draw reaches the
                // snapshot as well.
                for (uint32_t i = 0; i < 10; i++)
                    w[i] = word(p + 2 * i);
                ep1c12_draw_cost cost = ep1c12_cost_draw(w, clip);
                if (cost.visible) {
                    n += cost.cost;
                    k = 0;
                } else {
                    cheap(20, n);
                }
                p += 20;
                break;
            }
            default:
                // Any other command ends the list. The end costs nothing and leaves k as it is.
                return n;
            }
        }
        return n;
    }
};

// Random lists (uploads of every size up to ones that go round all of RAM,
// clips, draws, early ends, lists that run off the end of RAM and on from its
// start, and one that never ends): the snapshot, the cost and the counter of
// cheap commands are those of the word-by-word walk.
TEST(Ep1c12Cost, SnapshotAndCostMatchTheWordWalk) {
    blit_rig r("0");
    // The seed differs from run to run. It is printed, and repeated in the failure trace, so that
    // a failing run can be repeated by putting the number here.
    const uint32_t seed = uint32_t(std::random_device{}());
    std::printf("list walk seed %u\n", seed);
    std::mt19937 rng(seed);
    // The reference starts from a copy of the device's snapshot and counter. Nothing is reset
    // between rounds, so words left by earlier lists must stay equal too.
    reference_walk ref{reinterpret_cast<const uint16_t *>(r.ram.get()),
                       std::vector<uint16_t>(r.dev.snapshot.data(), r.dev.snapshot.data() + RAM_SIZE / 2),
                       r.dev.small_cost};
    auto small = [&](uint32_t limit) { return uint16_t(rng() % limit); };
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round << " seed " << seed);
        // Anywhere, near the end of RAM (the list runs on from its start),
        // or at an odd address.
        uint32_t start = rng();
        // Every third round starts between 2 and 128 bytes before the end of RAM.
        if (round % 3 == 1)
            start = uint32_t(RAM_SIZE) - 2 * (rng() % 64) - 2;
        list_writer l{r, start};
        int commands = int(rng() % 40);
        for (int c = 0; c < commands; c++) {
            switch (rng() % 8) {
            case 0:
            case 1: {
                uint32_t w = 1 + small(rng() % 4 ? 40 : 700), h = 1 + small(rng() % 4 ? 8 : 40);
                std::vector<uint16_t> px(w * h);
                for (uint16_t &v : px)
                    v = uint16_t(rng());
                l.upload(small(8192), small(4096), w, h, px, uint16_t(0x2000 | small(0x1000)));
                break;
            }
            case 2:
                l.clip(rng() % 2 ? 0 : uint16_t(rng()), uint16_t(0xC000 | small(0x1000)));
                break;
            default: {
                list_writer::draw_args a;
                a.w0 = uint16_t(0x1000 | small(0x1000));
                a.s_alpha = uint8_t(small(32)), a.d_alpha = uint8_t(small(32));
                a.src_x = small(8192), a.src_y = small(4096);
                a.dst_x = int16_t(rng()), a.dst_y = int16_t(rng());
                // Fully random positions would nearly all miss the clip and cost the same 20, so
                // half the draws are put at x -100 to 499 and y -100 to 399.
                if (rng() % 2)  // mostly near the clip
                    a.dst_x = int16_t(small(600)) - 100, a.dst_y = int16_t(small(500)) - 100;
                a.w = uint16_t(1 + small(rng() % 8 ? 64 : 400)), a.h = uint16_t(1 + small(rng() % 8 ? 64 : 300));
                a.tint_r = uint8_t(small(64)), a.tint_g = uint8_t(small(64)), a.tint_b = uint8_t(small(64));
                l.draw(a);
                break;
            }
            }
        }
        // Four different commands that all end the list, with random low bits: only the top four
        // bits of a command word select the command.
        l.w16(uint16_t(std::array<uint16_t, 4>{0x0000, 0x3000, 0x8000, 0xF000}[rng() % 4] | small(0x1000)));
        int32_t cx = int32_t(small(8192)) - 100, cy = int32_t(small(4096)) - 100;
        uint64_t n = ref.run(start, cx, cy);
        r.start_list(start, cx, cy);
        r.dev.wait_blit();
        ASSERT_EQ(r.dev.delay_ns, ep1c12_busy_delay_ns(n));
        ASSERT_EQ(r.dev.small_cost, ref.k);
        ASSERT_EQ(std::memcmp(r.dev.snapshot.data(), ref.snap.data(), RAM_SIZE), 0);
    }

    // A RAM smaller than the address mask reaches: the words past its end
    // read as 0, in the snapshot too.
    r.dev.ram_size = RAM_SIZE / 2;
    // ram_size counts bytes and ram_words counts 16-bit words, so both now stand for the same half
    // of RAM.
    ref.ram_words = RAM_SIZE / 4;
    // The upload takes 16 + 128 bytes but only 40 lie inside the smaller RAM, so 12 pixels are
    // read from it and the other 52 read as 0. The second start is odd and must give the same
    // words.
    for (uint32_t start : {uint32_t(RAM_SIZE / 2 - 40), uint32_t(RAM_SIZE / 2 - 39)}) {
        std::vector<uint16_t> px(64);
        for (uint16_t &v : px)
            v = uint16_t(rng());
        // No end command is written: the word after the pixels lies past the end of RAM, reads as
        // 0 and so ends the list.
        list_writer{r, start}.upload(10, 10, 8, 8, px);
        uint64_t n = ref.run(start, 40, 40);
        r.start_list(start, 40, 40);
        r.dev.wait_blit();
        ASSERT_EQ(r.dev.delay_ns, ep1c12_busy_delay_ns(n));
        ASSERT_EQ(std::memcmp(r.dev.snapshot.data(), ref.snap.data(), RAM_SIZE), 0) << start;
    }
    r.dev.ram_size = RAM_SIZE;
    ref.ram_words = RAM_SIZE / 2;

    // An upload that goes round all of RAM (its pixels are more words than
    // RAM holds), and a list of clips that never ends.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        uint32_t start = uint32_t(rng()) | 1;
        if (round == 0) {
            // A hand-written upload header without pixels: 8191 and 600 stand for 8192 x 601,
            // which is 4923392 words. The pixels are whatever RAM already holds.
            list_writer{r, start}.w16(0x2000).w16(0).w16(0).w16(0).w16(8000).w16(0).w16(8191).w16(600);
        } else {
            for (uint32_t a = 0; a < RAM_SIZE; a += 4)
                list_writer{r, a}.clip(uint16_t(a >> 2), uint16_t(0xC000 | (a & 0xfff)));
        }
        uint64_t n = ref.run(start, 40, 40);
        r.start_list(start, 40, 40);
        r.dev.wait_blit();
        ASSERT_EQ(r.dev.delay_ns, ep1c12_busy_delay_ns(n));
        ASSERT_EQ(r.dev.small_cost, ref.k);
        ASSERT_EQ(std::memcmp(r.dev.snapshot.data(), ref.snap.data(), RAM_SIZE), 0);
    }
}

TEST(Ep1c12Busy, StatusFollowsEmulatedTime) {
    for (const char *env : {"0", "1"}) {
        blit_rig r(env);
        draw_args a;
        a.w = a.h = 16;
        list_writer{r, 0}.draw(a).end();
        r.start_list(0);
        r.dev.wait_blit();  // the list is drawn; the status does not care
        EXPECT_EQ(r.status(), 0u) << env;
        // The draw costs 3133 ns, too little for the busy delay to add anything, so the status
        // must change on that very nanosecond.
        r.advance_ns(3132);
        EXPECT_EQ(r.status(), 0u) << env;
        r.advance_ns(1);
        EXPECT_EQ(r.status(), 0x10u) << env;
    }
}

TEST(Ep1c12Busy, StartWhileBusyRestartsThePeriod) {
    blit_rig r("0");
    draw_args a;
    a.w = a.h = 16;
    list_writer{r, 0}.draw(a).end();
    r.start_list(0);
    r.advance_ns(3000);
    // The first period would end at 3133 ns. With a new one begun at 3000, the device must still
    // be busy at 6000 and turn idle at 6133.
    r.start_list(0);
    r.advance_ns(3000);
    EXPECT_EQ(r.status(), 0u) << "busy 3133 ns from the second START";
    r.advance_ns(133);
    EXPECT_EQ(r.status(), 0x10u);
    EXPECT_EQ(r.sched.active_count(), 0u) << "one timer, fired and off";
}

// A list with only an END has a delay of 0, yet START still shows busy. The change to idle comes
// from the timer callback, even though no emulated time passes.
TEST(Ep1c12Busy, EmptyListIsBusyUntilTimersRun) {
    blit_rig r("0");
    list_writer{r, 0}.end();
    r.start_list(0);
    EXPECT_EQ(r.status(), 0u);
    r.sched.execute_timers();
    EXPECT_EQ(r.status(), 0x10u);
}

TEST(Ep1c12Busy, ResetForcesIdle) {
    blit_rig r("0");
    draw_args a;
    a.w = a.h = 16;
    list_writer{r, 0}.draw(a).end();
    r.start_list(0);
    r.dev.reset();
    EXPECT_EQ(r.status(), 0x10u);
    // 5000 ns is past the 3133 ns at which the timer set by START is due.
    r.advance_ns(5000);  // the timer still fires, to no effect
    EXPECT_EQ(r.status(), 0x10u);
}

TEST(Ep1c12Busy, TimerArmedForWholeSeconds) {
    // Three full-size DRAWs whose source passes the right edge (nothing is
    // drawn) cost over a second.
    blit_rig r("0");
    draw_args a;
    a.src_x = 1;
    a.w = 8192;
    a.h = 4096;
    // The whole clip is needed for the full cost: the visible clip would cut these 8192 x 4096
    // draws down to a small part.
    list_writer{r, 0}.clip(0).draw(a).draw(a).draw(a).end();
    r.start_list(0);
    uint16_t w[10];
    // Widened to 64 bits before the cost enters the sum that is compared with the 64-bit delay.
    uint64_t n = 3 * uint64_t(ep1c12_cost_draw(draw_words(a, w), ep1c12_whole_clip()).cost);
    uint64_t delay = ep1c12_busy_delay_ns(n);
    ASSERT_GT(delay, 1000000000u);
    EXPECT_EQ(r.dev.delay_ns, delay);
    sched_timer *t = r.dev.busy_timer;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, 200);
    emu_time span = emu_time::sub(t->expire, t->start);
    // The delay is split into whole seconds and a rest in attoseconds, 1000000000 to the
    // nanosecond: 1250000000 ns would be 1 second and 250000000 * 1000000000 attoseconds.
    EXPECT_EQ(span.seconds, int32_t(delay / 1000000000u));
    EXPECT_EQ(span.attoseconds, int64_t(delay % 1000000000u) * 1000000000LL);
}

// ------------------------------------------------------------ dirty tiles

std::vector<size_t> dirty_list(const ep1c12_device &d) {
    std::vector<size_t> out;
    for (size_t i = 0; i < d.dirty_tiles.size(); i++)
        if (d.dirty_tiles[i])
            out.push_back(i);
    return out;
}

TEST(Ep1c12Dirty, MarkRectangles) {
    struct row {
        // Both corners are inclusive, so 31, 31 to 32, 32 touches four tiles. Parts outside the
        // bitmap are cut off: 8000 to 9000 ends at column 255 and 4000 to 5000 at row 127. A
        // rectangle whose right edge lies before its left marks nothing.
        int32_t x0, y0, x1, y1;
        std::vector<size_t> tiles;
    } rows[] = {
        {0, 0, 31, 31, {0}},
        {31, 31, 32, 32, {0, 1, 256, 257}},
        {-100, -100, -1, -1, {}},
        {10, 10, 5, 20, {}},
        {8000, 4000, 9000, 5000,
         {125 * 256 + 250, 125 * 256 + 251, 125 * 256 + 252, 125 * 256 + 253, 125 * 256 + 254, 125 * 256 + 255,
          126 * 256 + 250, 126 * 256 + 251, 126 * 256 + 252, 126 * 256 + 253, 126 * 256 + 254, 126 * 256 + 255,
          127 * 256 + 250, 127 * 256 + 251, 127 * 256 + 252, 127 * 256 + 253, 127 * 256 + 254, 127 * 256 + 255}},
    };
    for (const row &c : rows) {
        blit_rig r("0");
        r.dev.mark_dirty(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(dirty_list(r.dev), c.tiles) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
    }
    ep1c12_device unstarted;
    unstarted.mark_dirty(0, 0, 10, 10);  // no map yet: nothing, no crash
    EXPECT_TRUE(unstarted.dirty_tiles.empty());
}

TEST(Ep1c12Dirty, ListsMarkWhatTheyWrite) {
    {
        blit_rig r("0");
        list_writer{r, 0}.upload(8000, 10, 300, 2, {}).end();
        r.start_list(0);
        std::vector<size_t> want;
        for (size_t tx = 0; tx < 256; tx++)
            want.push_back(tx);
        EXPECT_EQ(dirty_list(r.dev), want) << "spilling upload marks whole rows";
    }
    {
        blit_rig r("0");
        draw_args a;
        // The cost model counts a negative position as not visible, but the part from 0, 0 to 9, 9
        // is still marked.
        a.dst_x = -10;
        a.dst_y = -10;
        a.w = a.h = 20;
        list_writer{r, 0}.draw(a).end();
        r.start_list(0);
        EXPECT_EQ(dirty_list(r.dev), std::vector<size_t>{0});
    }
    {
        blit_rig r("0");
        draw_args a;
        a.dst_x = 370;
        a.dst_y = 290;
        a.w = a.h = 40;
        // The draw covers x 370 to 409 and y 290 to 329. Under the visible clip it reaches only
        // tile column 11 of row 9; after the clip is opened it also reaches column 12 and row 10.
        list_writer{r, 0}.draw(a).clip(0).draw(a).end();
        r.start_list(0);
        // First cut to the visible clip (x <= 383, y <= 303), then whole.
        EXPECT_EQ(dirty_list(r.dev), (std::vector<size_t>{9 * 256 + 11, 9 * 256 + 12, 10 * 256 + 11, 10 * 256 + 12}));
    }
}

}  // namespace
