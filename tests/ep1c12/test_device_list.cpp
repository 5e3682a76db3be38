// Command lists: formats, clips, UPLOAD placement, RAM wrap, DRAW decoding
// and dispatch, endless lists.
#include <gtest/gtest.h>

#include "tests/ep1c12/helper_draw_ref.h"
#include "tests/ep1c12/test_device_fixture.h"

using namespace ep1c12_test;

namespace {

using draw_args = list_writer::draw_args;

// Lists run inline here: what they draw does not depend on the thread, and
// the threaded runs are compared with inline ones elsewhere.
struct inline_rig : blit_rig {
    inline_rig() : blit_rig("0") {}
};

bool same_clip(const clip_rect &a, const clip_rect &b) {
    return a.min_x == b.min_x && a.max_x == b.max_x && a.min_y == b.min_y && a.max_y == b.max_y;
}

TEST(Ep1c12List, EndOnlyListDrawsNothing) {
    inline_rig r;
    list_writer{r, 0x1000}.end();
    r.start_list(0x1000, 100, 50);
    clip_rect want{};
    want.min_x = 68;
    want.max_x = 451;
    want.min_y = 18;
    want.max_y = 321;
    EXPECT_TRUE(same_clip(r.dev.clip, want));
    for (uint8_t t : r.dev.dirty_tiles)
        ASSERT_EQ(t, 0);
}

TEST(Ep1c12List, CommandCodes) {
    struct row {
        uint16_t w0;
        bool continues;  // the list goes on to the marker upload after it
        uint32_t length;
        const char *what;
    } rows[] = {
        {0x0000, false, 0, "cleared RAM ends"},  {0x3000, false, 0, "unknown code ends"},
        {0x8000, false, 0, "unknown code ends"}, {0xF000, false, 0, "unknown code ends"},
        {0xC123, true, 4, "acts as CLIP"},       {0x1FFF, true, 20, "acts as DRAW"},
    };
    for (const row &c : rows) {
        inline_rig r;
        list_writer l{r, 0x100};
        l.w16(c.w0);
        for (uint32_t i = 2; i < c.length; i += 2)
            l.w16(0);
        if (c.w0 == 0x1FFF) {  // a DRAW far outside VRAM: drawn nowhere
            r.poke16(0x100 + 10, 0x7000);
        }
        l.upload(7, 3, 1, 1, {0x7fff}).end();
        r.start_list(0x100);
        EXPECT_EQ(r.pixel(7, 3), c.continues ? 0x00F8F8F8u : 0u) << c.what;
    }
    inline_rig r;
    list_writer{r, 0x100}.upload(9, 9, 1, 1, {0xffff}, 0x2ABC).end();
    r.start_list(0x100);
    EXPECT_EQ(r.pixel(9, 9), 0x20F8F8F8u) << "0x2ABC acts as UPLOAD";
}

TEST(Ep1c12List, ClipCommandChoosesClip) {
    inline_rig r;
    list_writer{r, 0}.clip(0x8000).end();
    r.start_list(0, 100, 50);
    EXPECT_TRUE(same_clip(r.dev.clip, ep1c12_visible_clip(100, 50)));
    list_writer{r, 0}.clip(0).end();
    r.start_list(0, 100, 50);
    EXPECT_TRUE(same_clip(r.dev.clip, ep1c12_whole_clip()));
    list_writer{r, 0}.clip(0).clip(1).end();
    r.start_list(0, 100, 50);
    EXPECT_TRUE(same_clip(r.dev.clip, ep1c12_visible_clip(100, 50))) << "the last CLIP wins";
}

TEST(Ep1c12List, VisibleClipIsTwosComplement) {
    clip_rect c = ep1c12_visible_clip(INT32_MIN, INT32_MAX);
    EXPECT_EQ(c.min_x, INT32_MAX - 31);
    EXPECT_EQ(c.max_y, INT32_MIN + 270);
}

TEST(Ep1c12List, UploadPixelFormat) {
    struct row {
        uint16_t in;
        uint32_t out;
    } rows[] = {
        {0x8000, 0x20000000}, {0x7FFF, 0x00F8F8F8}, {0xFFFF, 0x20F8F8F8},
        {0x001F, 0x000000F8}, {0x03E0, 0x0000F800}, {0x7C00, 0x00F80000},
    };
    for (const row &c : rows)
        EXPECT_EQ(ep1c12_upload_pixel(c.in), c.out) << std::hex << c.in;
}

TEST(Ep1c12List, UploadPlacement) {
    inline_rig r;
    // One pixel; the next command starts 18 bytes on.
    list_writer l{r, 0x200};
    l.upload(1, 1, 1, 1, {0x8001});
    EXPECT_EQ(l.addr, 0x200u + 18);
    // Fields cut to their widths: x = 5, y = 10.
    l.upload(0xE005, 0xF00A, 1, 1, {0x8002}).end();
    r.start_list(0x200);
    EXPECT_EQ(r.pixel(1, 1), 0x20000008u);
    EXPECT_EQ(r.pixel(5, 10), 0x20000010u);
}

TEST(Ep1c12List, UploadRowRunsIntoNextRow) {
    inline_rig r;
    std::vector<uint16_t> px(100);
    for (uint32_t i = 0; i < 100; i++)
        px[i] = uint16_t(0x8000 | i);
    list_writer{r, 0}.upload(8150, 20, 100, 1, px).end();
    r.start_list(0);
    EXPECT_EQ(r.pixel(8150, 20), ep1c12_upload_pixel(px[0]));
    EXPECT_EQ(r.pixel(8191, 20), ep1c12_upload_pixel(px[41]));
    EXPECT_EQ(r.pixel(0, 21), ep1c12_upload_pixel(px[42]));
    EXPECT_EQ(r.pixel(57, 21), ep1c12_upload_pixel(px[99]));
    EXPECT_EQ(r.pixel(58, 21), 0u);
}

TEST(Ep1c12List, UploadNeverWritesPastVram) {
    inline_rig r;
    // The last row spills past the last pixel of VRAM, and a second row
    // starts below it: those pixels are dropped, not wrapped to the top.
    std::vector<uint16_t> px(100 * 3, 0xffff);
    list_writer{r, 0}.upload(8150, 4094, 100, 3, px).end();
    r.start_list(0);
    EXPECT_EQ(r.pixel(8191, 4095), 0x20F8F8F8u);
    EXPECT_EQ(r.pixel(57, 4095), 0x20F8F8F8u);
    for (int32_t x = 0; x < 64; x++)
        ASSERT_EQ(r.pixel(x, 0), 0u) << x;
    // The largest upload there is, at the bottom-right corner.
    inline_rig big;
    list_writer{big, 0}.w16(0x2000).w16(0).w16(0).w16(0).w16(0x1fff).w16(0xfff).w16(0x1fff).w16(0xfff);
    big.start_list(0);
    EXPECT_EQ(big.pixel(8191, 4095), 0u);
}

TEST(Ep1c12List, ListWrapsAtEndOfRam) {
    inline_rig r;
    // UPLOAD at 4 bytes before the end: its third word is at address 0.
    r.poke16(0x7ffffc, 0x2000);
    list_writer l{r, 0};
    l.w16(0).w16(0).w16(12).w16(34).w16(0).w16(0).w16(0xffff).end();
    r.start_list(0x7ffffc);
    EXPECT_EQ(r.pixel(12, 34), 0x20F8F8F8u);

    // A DRAW 12 bytes before the end reads words 6 to 9 from 0, 2, 4, 6; the
    // list goes on 20 bytes later, at address 8.
    inline_rig d;
    d.set_pixel(0, 0, 0x20F8F8F8);
    list_writer a{d, 0x7ffff4};
    a.w16(0x1000).w16(0).w16(0).w16(0).w16(40).w16(41);
    list_writer b{d, 0};
    b.w16(1).w16(0).w16(0x80).w16(0x8080);  // width 2, height 1, neutral tint
    b.upload(50, 50, 1, 1, {0xffff}).end();
    d.start_list(0x7ffff4);
    EXPECT_EQ(d.pixel(40, 41), 0x20F8F8F8u);
    EXPECT_EQ(d.pixel(41, 41), 0u);
    EXPECT_EQ(d.pixel(50, 50), 0x20F8F8F8u);
}

TEST(Ep1c12List, DrawCommandAdvancesByTwenty) {
    inline_rig r;
    r.dev.exec_ram = r.dev.snapshot.data();
    uint32_t p = 0x7ffff4;
    r.dev.draw_command(p);
    EXPECT_EQ(p, 0x7ffff4u + 20) << "plain 32-bit addition, not masked";
    p = 0xfffffff0;
    r.dev.draw_command(p);
    EXPECT_EQ(p, 4u);
}

// Routine choice, seen through what reaches VRAM: a raw copy moves the whole
// 32-bit source pixel (a stray low bit survives), every other routine builds
// its output from the channels and the flag.
TEST(Ep1c12List, DispatchChoosesCopyOrTable) {
    constexpr uint32_t SRC = 0x20F8F8F9;  // opaque white with a stray bit 0
    struct row {
        uint16_t w0;
        uint8_t s_alpha, d_alpha, tint_r, tint_g, tint_b;
        bool raw;
        const char *what;
    } rows[] = {
        {0x1000, 31, 31, 32, 32, 32, true, "no blend, neutral tint: raw copy"},
        {0x1000 | 0x0177, 3, 9, 32, 32, 32, true, "no blend ignores modes and alphas"},
        {0x1200 | 0x0004, 31, 31, 32, 32, 32, true, "pass-through blend: raw copy"},
        {0x1300 | 0x0804, 31, 31, 32, 32, 32, true, "pass-through, mirrored, transparent"},
        {0x1200 | 0x0004, 31, 30, 32, 32, 32, false, "d_alpha 30 is no pass-through"},
        {0x1000, 31, 31, 32, 32, 31, false, "tint 32/32/31 is tinted"},
        {0x1000, 31, 31, 31, 31, 31, false, "tint 31/31/31 is tinted"},
        {0x1200 | 0x0004, 31, 31, 32, 32, 31, false, "pass-through with a tint: tinted copy"},
    };
    for (const row &c : rows) {
        inline_rig r;
        r.set_pixel(0, 0, SRC);
        draw_args a;
        a.w0 = c.w0;
        a.s_alpha = c.s_alpha;
        a.d_alpha = c.d_alpha;
        a.tint_r = c.tint_r;
        a.tint_g = c.tint_g;
        a.tint_b = c.tint_b;
        a.dst_x = 10;
        a.dst_y = 10;
        list_writer{r, 0}.draw(a).end();
        r.start_list(0);
        uint32_t got = r.pixel(10, 10);
        if (c.raw)
            EXPECT_EQ(got, SRC) << c.what;
        else
            EXPECT_EQ(got & 0xDF070707u, 0u) << c.what << ": " << std::hex << got;
    }
}

// The blend entry a DRAW reaches, for every pair of modes under each flip_x,
// transparency and tint: a 2 x 1 sprite (the second source pixel transparent)
// over two destination pixels, against the plain model.
TEST(Ep1c12List, DispatchChoosesTheBlendEntryOfItsModesAndFlags) {
    const uint32_t src[2] = {ref_make_pixel(25, 12, 6, true), ref_make_pixel(3, 30, 17, false)};
    const uint32_t dst[2] = {ref_make_pixel(9, 20, 30, false), ref_make_pixel(14, 2, 27, true)};
    const uint8_t tints[2][3] = {{32, 32, 32}, {40, 20, 10}};  // b, g, r
    inline_rig r;
    for (int flags = 0; flags < 4; ++flags)
        for (const auto &tint : tints)
            for (int m = 0; m < 64; ++m) {
                ref_routine want;
                want.flip_x = flags & 1;
                want.transparent = flags & 2;
                want.tinted = tint[0] != 32;
                want.s_mode = m & 7;
                want.d_mode = m >> 3;
                draw_args a;
                a.w0 = uint16_t(0x1200 | (want.flip_x ? 0x0800 : 0) | (want.transparent ? 0x0100 : 0) |
                                want.s_mode << 4 | want.d_mode);
                a.s_alpha = 7;
                a.d_alpha = 22;
                a.w = 2;
                a.dst_x = 10;
                a.dst_y = 10;
                a.tint_b = tint[0];
                a.tint_g = tint[1];
                a.tint_r = tint[2];
                for (int32_t j = 0; j < 2; ++j) {
                    r.set_pixel(j, 0, src[j]);
                    r.set_pixel(10 + j, 10, dst[j]);
                }
                list_writer{r, 0}.draw(a).end();
                r.start_list(0);
                for (int32_t j = 0; j < 2; ++j) {
                    const uint32_t p = src[want.flip_x ? 1 - j : j];
                    const uint32_t expected =
                        want.transparent && !(p & EP1C12_OPAQUE) ? dst[j] : ref_pixel(want, p, dst[j], 7, 22, tint);
                    ASSERT_EQ(r.pixel(10 + j, 10), expected)
                        << "w0 0x" << std::hex << a.w0 << " tint " << std::dec << int(tint[0]) << " pixel " << j;
                }
            }
}

TEST(Ep1c12List, DispatchHonoursFlipAndTransparency) {
    inline_rig r;
    r.set_pixel(0, 0, 0x20000008);
    r.set_pixel(1, 0, 0x00000010);  // flag clear: skipped by transparent draws
    r.set_pixel(2, 0, 0x20000018);
    r.set_pixel(100, 100, 0x20F80000);
    r.set_pixel(101, 100, 0x20F80000);
    r.set_pixel(102, 100, 0x20F80000);
    draw_args a;
    a.w = 3;
    a.dst_x = 100;
    a.dst_y = 100;
    a.w0 = 0x1800 | 0x0100;  // mirrored, transparent
    list_writer{r, 0}.draw(a).end();
    r.start_list(0);
    EXPECT_EQ(r.pixel(100, 100), 0x20000018u);
    EXPECT_EQ(r.pixel(101, 100), 0x20F80000u);
    EXPECT_EQ(r.pixel(102, 100), 0x20000008u);
    a.w0 = 0x1000;  // forward, opaque
    a.dst_y = 101;
    list_writer{r, 0}.draw(a).end();
    r.start_list(0);
    EXPECT_EQ(r.pixel(100, 101), 0x20000008u);
    EXPECT_EQ(r.pixel(101, 101), 0x00000010u);
    EXPECT_EQ(r.pixel(102, 101), 0x20000018u);
}

TEST(Ep1c12List, ClipOutsideVramWritesOnlyInside) {
    // Clip areas whose visible clip reaches past every VRAM edge.
    for (auto [cx, cy] : {std::pair{0, 0}, std::pair{8000, 4000}, std::pair{-5000, -5000}, std::pair{INT32_MAX, 0}}) {
        inline_rig r;
        r.set_pixel(4000, 2000, 0x20F8F8F8);
        draw_args a;
        a.src_x = 4000;
        a.src_y = 2000;
        a.w = 1;
        a.h = 1;
        list_writer l{r, 0};
        for (int16_t y : {-1, 0, 4095})
            for (int16_t x : {-1, 0, 8191}) {
                a.dst_x = x;
                a.dst_y = y;
                l.draw(a);
            }
        l.end();
        r.start_list(0, cx, cy);  // ASan reports any write outside VRAM
        SUCCEED();
    }
}

TEST(Ep1c12List, EndlessListsEnd) {
    // Every word 0x1000: DRAW after DRAW round RAM for ever, each aimed below
    // VRAM.  The list still ends, threaded and inline.
    for (const char *env : {"0", "1"}) {
        blit_rig r(env);
        for (uint32_t a = 0; a < RAM_SIZE; a += 2)
            r.poke16(a, 0x1000);
        r.start_list(0);
        r.dev.wait_blit();
        EXPECT_FALSE(r.dev.pending) << env;
    }
}

}  // namespace
