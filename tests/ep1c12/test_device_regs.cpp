// Register block, FPGA configuration port, screen copy and state checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "tests/ep1c12/test_device_fixture.h"

using namespace ep1c12_test;

namespace {

// Reads go by word index, so each byte offset is divided by 4. The status reads 0x10 while idle,
// and offset 0x54 lies just past the board register at 0x50.
TEST(Ep1c12Regs, ReadsAfterPowerOn) {
    blit_rig r;
    struct row {
        uint32_t offset;
        uint32_t expect;
        const char *what;
    } rows[] = {
        {0x10, 0x10, "status idle"},      {0x24, 0xffffffff, "reads all ones"},
        {0x28, 0xffffffff, "reads all ones"}, {0x50, 0x5a, "board callback"},
        {0x04, 0, "start is write-only"}, {0x08, 0, "list address is write-only"},
        {0x14, 0, "origin x"},            {0x18, 0, "origin y"},
        {0x40, 0, "clip x"},              {0x44, 0, "clip y"},
        {0x0c, 0, "unmapped"},            {0x54, 0, "past the block"},
    };
    // Nonzero values go in first, so the zeros expected below show that these registers cannot be
    // read back, not merely that they still hold their power-on value.
    for (uint32_t off : {0x08u, 0x14u, 0x18u, 0x40u, 0x44u})
        r.write_reg(off / 4, 0x12345678);
    for (const row &c : rows)
        EXPECT_EQ(r.dev.reg_read(c.offset / 4, 0xffffffff), c.expect) << c.what;
    // The board register takes its value from the rig's dip field at the time of the read. A mask
    // of 0 still returns all of 0x81.
    r.dip = 0x81;
    EXPECT_EQ(r.dev.reg_read(EP1C12_REG_BOARD, 0), 0x81u) << "read ignores the mask";
}

// Only the bits set in the mask are replaced; the rest keep their old value. With 0xaaaaaaaa
// stored, writing 0x12345678 under 0x0000ffff leaves 0xaaaa5678.
TEST(Ep1c12Regs, WritesMergeUnderMask) {
    blit_rig r;
    r.write_reg(EP1C12_REG_LIST_ADDR, 0xaaaaaaaa);
    r.dev.reg_write(EP1C12_REG_LIST_ADDR, 0x12345678, 0x0000ffff);
    EXPECT_EQ(r.dev.reg_list_addr, 0xaaaa5678u);
    // The origin is signed, so a write to the top byte alone turns a zero origin negative.
    r.dev.reg_write(EP1C12_REG_ORIGIN_X, 0xffffffff, 0xff000000);
    EXPECT_EQ(r.dev.reg_origin_x, int32_t(0xff000000));
    // A byte-wide write is not sign-extended: 0x80 stays 128.
    r.dev.reg_write(EP1C12_REG_CLIP_Y, 0x80, 0x000000ff);
    EXPECT_EQ(r.dev.reg_clip_y, 0x80);
}

// A start needs bit 0 of the data and the low byte of the mask together. Data 3 starts because the
// other bits are ignored, while data 1 under 0xffffff00 does not because the byte holding bit 0 is
// masked off.
TEST(Ep1c12Regs, StartNeedsLowMaskByteAndBitZero) {
    struct row {
        uint32_t data, mask;
        bool starts;
    } rows[] = {
        {1, 0xffffff00, false}, {0, 0xffffffff, false}, {3, 0xffffffff, true}, {1, 0x000000ff, true},
        {0xfffffffe, 0xffffffff, false},
    };
    for (const row &c : rows) {
        blit_rig r("0");
        uint64_t before = r.dev.change_count;
        r.dev.reg_write(EP1C12_REG_START, c.data, c.mask);
        // A started list shows up as a changed change_count. The status then reads 0, busy, even
        // though the list has already run inline, because the rig's time has not been advanced
        // since the start.
        EXPECT_EQ(r.dev.change_count != before, c.starts) << std::hex << c.data << " " << c.mask;
        EXPECT_EQ(r.status(), c.starts ? 0u : 0x10u);
    }
}

// --------------------------------------------------------------- FPGA port

void clock_bit(ep1c12_device &d, bool bit) {
    // Writing 0x00 first pulls bit 4 low, so the second write makes the rising edge that counts as
    // a clock. Bit 5 carries the data: 0x38 is 0x18 with that bit set.
    d.fpga_write(0, 0x00, 0xff);
    d.fpga_write(0, bit ? 0x38 : 0x18, 0xff);
}

// A clock is a write with bit 3 set in which bit 4 goes from low, in the previous accepted write,
// to high. The steps share one device, so each count builds on the steps before it.
TEST(Ep1c12Fpga, ClockRules) {
    blit_rig r;
    ep1c12_device &d = r.dev;
    // The mask leaves out the low byte, so the write is not even remembered as the last value.
    // Otherwise bit 4 would already be high and the first real clock would be missed.
    d.fpga_write(0, 0x18, 0xffffff00);
    EXPECT_EQ(d.fpga_last, 0) << "low mask byte 0 changes nothing";
    d.fpga_write(0, 0x00, 0xff);
    d.fpga_write(0, 0x18, 0xff);
    EXPECT_EQ(d.fpga_count, 1) << "0x00 then 0x18 clocks a 0";
    EXPECT_EQ(d.fpga_bits[0], 0);
    d.fpga_write(0, 0x00, 0xff);
    d.fpga_write(0, 0x38, 0xff);
    EXPECT_EQ(d.fpga_count, 2);
    // Bits fill a byte from the lowest up: the first clock put 0 in bit 0, the second puts 1 in
    // bit 1, giving 0x02.
    EXPECT_EQ(d.fpga_bits[0], 0x02) << "second clock fills bit 1";
    d.fpga_write(0, 0x00, 0xff);
    d.fpga_write(0, 0x10, 0xff);
    d.fpga_write(0, 0x18, 0xff);
    EXPECT_EQ(d.fpga_count, 2) << "bit 3 clear is no clock, and bit 4 already high blocks the next";
    EXPECT_EQ(d.fpga_last, 0x18);
    EXPECT_EQ(d.fpga_read(), 0xffu);
}

TEST(Ep1c12Fpga, IdentifiesCompleteImage) {
    blit_rig r;
    ep1c12_device &d = r.dev;
    // 62 one-bits spread over distinct bytes: byte sum 62.  The clocks are
    // driven directly up to the last one to keep the test quick.
    for (int i = 0; i < 62; i++)
        d.fpga_bits[size_t(i) * 1000] = 1;
    // One clock short of a full image, so the next clock completes it and triggers the
    // identification. That clock carries a 0, which leaves the byte sum at 62.
    d.fpga_count = EP1C12_FPGA_CLOCKS - 1;
    clock_bit(d, false);
    EXPECT_EQ(d.fpga_count, EP1C12_FPGA_CLOCKS);
    EXPECT_EQ(d.fpga_image, 1);
    clock_bit(d, true);
    EXPECT_EQ(d.fpga_count, EP1C12_FPGA_CLOCKS + 1) << "counted past the image";
    EXPECT_EQ(d.fpga_bits[EP1C12_FPGA_BYTES - 1], 0) << "bit dropped";
    EXPECT_EQ(d.fpga_image, 1);

    // The image is chosen by the sum of the bytes, and -1 means that no image has this sum. With
    // all other bytes zero, the single byte set below is the whole sum.
    struct row {
        uint8_t sum;
        int32_t image;
    } rows[] = {{3, 0}, {62, 1}, {0xF9, 2}, {0xE1, 3}, {0, -1}, {4, -1}};
    for (const row &c : rows) {
        // Each sum needs a fresh device, since the count and the identified image stay set once an
        // image is complete.
        blit_rig q;
        q.dev.fpga_bits[100] = c.sum;
        q.dev.fpga_count = EP1C12_FPGA_CLOCKS - 1;
        clock_bit(q.dev, false);
        EXPECT_EQ(q.dev.fpga_image, c.image) << int(c.sum);
    }
}

// Goes through every clock from an empty buffer, so the count reaches the full image by itself
// instead of being preset as in the test above.
TEST(Ep1c12Fpga, FullImageClockedBitByBit) {
    blit_rig r;
    ep1c12_device &d = r.dev;
    // The first two clocks carry 1s: byte 0 becomes 0x03, the sum that names
    // image 0.
    for (int32_t i = 0; i < EP1C12_FPGA_CLOCKS; i++)
        clock_bit(d, i < 2);
    EXPECT_EQ(d.fpga_bits[0], 0x03);
    EXPECT_EQ(d.fpga_image, 0);
}

TEST(Ep1c12Fpga, CountNeverWrapsNegative) {
    blit_rig r;
    // At the largest count a further clock must leave it alone; one more step would overflow the
    // signed value.
    r.dev.fpga_count = INT32_MAX;
    clock_bit(r.dev, true);
    EXPECT_EQ(r.dev.fpga_count, INT32_MAX);
    r.dev.fpga_count = -5;  // only a bad state gets here; no store through it
    clock_bit(r.dev, true);
    EXPECT_EQ(r.dev.fpga_count, -5);
}

// ------------------------------------------------------------ screen copy

TEST(Ep1c12Screen, WindowWrapsAtVramEdges) {
    blit_rig r;
    // Each marked pixel holds its own position, y in the high half and x in the low half, so a
    // copied value tells which VRAM pixel it came from.
    for (int32_t y : {0, 1, 95, 96, 4095})
        for (int32_t x : {0, 1, 91, 92, 8191})
            r.set_pixel(x, y, uint32_t(y) << 16 | uint32_t(x));
    // The fill must differ from 0, because VRAM pixel (0, 0) is marked with 0 and an uncopied
    // pixel would otherwise pass for it.
    std::vector<uint32_t> out(320 * 240, 0xdeadbeef);
    bitmap32 frame{};
    frame.pixels = out.data();
    frame.width = 320;
    frame.height = 240;
    frame.stride = 320;
    // Clip bounds are inclusive, hence 319 and 239 for a 320 x 240 frame.
    clip_rect all{};
    all.min_x = 0;
    all.max_x = 319;
    all.min_y = 0;
    all.max_y = 239;

    // Origin -1 wraps to the last column and row, so output (0, 0) shows VRAM (8191, 4095) and
    // output (1, 1) shows VRAM (0, 0).
    r.write_reg(EP1C12_REG_ORIGIN_X, uint32_t(-1));
    r.write_reg(EP1C12_REG_ORIGIN_Y, uint32_t(-1));
    r.dev.screen_update(frame, all);
    EXPECT_EQ(out[0], 4095u << 16 | 8191u);
    EXPECT_EQ(out[1 * 320 + 1], 0u);
    EXPECT_EQ(out[2 * 320 + 2], 1u << 16 | 1u);

    r.write_reg(EP1C12_REG_ORIGIN_X, 8100);
    r.write_reg(EP1C12_REG_ORIGIN_Y, 4000);
    r.dev.screen_update(frame, all);
    EXPECT_EQ(out[96 * 320 + 92], 0u) << "column 92 is VRAM column 0, row 96 VRAM row 0";
    EXPECT_EQ(out[97 * 320 + 93], 1u << 16 | 1u);
    EXPECT_EQ(out[95 * 320 + 91], 4095u << 16 | 8191u);

    // A rectangle beyond the destination writes only inside it.
    std::vector<uint32_t> small(4 * 4, 7);
    bitmap32 tiny{};
    tiny.pixels = small.data();
    tiny.width = tiny.height = tiny.stride = 4;
    clip_rect huge{};
    huge.min_x = -10;
    huge.max_x = 100;
    huge.min_y = -10;
    huge.max_y = 100;
    r.dev.screen_update(tiny, huge);
    // Clamping the rectangle must not shift the picture: output (0, 0) still shows the pixel at
    // the origin, as in the full frame copied with the same registers.
    EXPECT_EQ(small[0], out[0]);
    // With min_x above max_x the rectangle holds no columns, so the 7s refilled below must
    // survive.
    clip_rect empty = all;
    empty.min_x = 5;
    empty.max_x = 4;
    small.assign(16, 7);
    r.dev.screen_update(tiny, empty);
    EXPECT_EQ(small[0], 7u);
}

// The screen copy written plainly, pixel by pixel with a wrap mask:
// the reference the row copies are held to.
void reference_screen_copy(const ep1c12_device &dev, bitmap32 &out, const clip_rect &rect) {
    // The rectangle is cut to the destination first. Its upper bounds are inclusive, so they stop
    // at width - 1 and height - 1; an empty rectangle simply runs no loop.
    int32_t x0 = rect.min_x < 0 ? 0 : rect.min_x;
    int32_t y0 = rect.min_y < 0 ? 0 : rect.min_y;
    int32_t x1 = rect.max_x > out.width - 1 ? out.width - 1 : rect.max_x;
    int32_t y1 = rect.max_y > out.height - 1 ? out.height - 1 : rect.max_y;
    for (int32_t y = y0; y <= y1; y++) {
        // The sum is unsigned because a far-out origin could overflow a signed one. The mask works
        // as a modulo only while the VRAM sizes are powers of two: origin -1 plus row 0 gives
        // 4095.
        uint32_t sy = (uint32_t(dev.reg_origin_y) + uint32_t(y)) & uint32_t(EP1C12_VRAM_HEIGHT - 1);
        const uint32_t *row = dev.vram.pixels + size_t(sy) * EP1C12_VRAM_WIDTH;
        uint32_t *dst = &out.pixels[size_t(y) * size_t(out.stride)];
        uint32_t sx = (uint32_t(dev.reg_origin_x) + uint32_t(x0)) & uint32_t(EP1C12_VRAM_WIDTH - 1);
        for (int32_t x = x0; x <= x1; x++) {
            dst[x] = row[sx];
            // Wrapping at every step lets a row wider than VRAM start over as often as it needs
            // to.
            sx = (sx + 1) & uint32_t(EP1C12_VRAM_WIDTH - 1);
        }
    }
}

// Both multipliers are odd, so no two pixels of one row, or of one column, share a mark. The final
// constant keeps the mark of (0, 0) from being 0.
uint32_t vram_mark(uint32_t x, uint32_t y) { return (y * 0x9E3779B1u) ^ (x * 0x85EBCA77u) ^ 0x80000001u; }

// Marks the VRAM pixels a window of w x h at (ox, oy) reads, and a margin
// around them, with values unique to their position: a copy that reads one
// pixel off shows it.
void mark_window(blit_rig &r, int32_t ox, int32_t oy, int32_t w, int32_t h) {
    for (int32_t y = -2; y < h + 2; y++)
        for (int32_t x = -8; x < w + 8; x++) {
            // Far-out origins wrap as the device's unsigned sums do.
            uint32_t sx = (uint32_t(ox) + uint32_t(x)) & uint32_t(EP1C12_VRAM_WIDTH - 1);
            uint32_t sy = (uint32_t(oy) + uint32_t(y)) & uint32_t(EP1C12_VRAM_HEIGHT - 1);
            // The mark depends only on the wrapped position. Windows that overlap, or a margin
            // that wraps onto its own window, therefore rewrite the same values, and one rig can
            // serve all origins.
            r.dev.vram.pixels[size_t(sy) * EP1C12_VRAM_WIDTH + sx] = vram_mark(sx, sy);
        }
}

TEST(Ep1c12Screen, RowCopiesMatchThePixelLoopAtEveryOrigin) {
    blit_rig r;
    struct frame_case {
        int32_t width, height;
        clip_rect rect;
    };
    // The arguments come as both x bounds, then both y bounds, all inclusive.
    auto rect = [](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        clip_rect c{};
        c.min_x = x0, c.max_x = x1, c.min_y = y0, c.max_y = y1;
        return c;
    };
    const frame_case frames[] = {
        {320, 240, rect(0, 319, 0, 239)},        // the board's frame
        {320, 240, rect(3, 200, 7, 100)},        // part of it, odd edges
        {333, 17, rect(-5, 400, -3, 30)},        // a rectangle beyond the destination
        {8200, 2, rect(0, 8199, 0, 1)},          // wider than VRAM: wraps twice in a row
    };
    struct origin {
        int32_t x, y;
        const char *what;
    };
    std::vector<origin> origins = {
        {4096, 2048, "inside VRAM"},       {8000, 100, "wraps at the right edge"},
        {100, 4000, "wraps at the bottom"}, {8100, 4000, "wraps at both"},
        {8191, 4095, "last pixel"},         {-1, -1, "negative origin"},
        {7871, 3855, "ends on the last column and row"}, {7872, 3856, "wraps by one"},
        {333, 1001, "odd offsets"},          {int32_t(0x80000001), int32_t(0xFFFFF001), "far outside"},
    };
    // The seed is new on each run and is printed and traced, so a failing set of random origins
    // can be repeated by putting that number here.
    const uint32_t seed = uint32_t(std::random_device{}());
    std::printf("screen copy seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int i = 0; i < 20; i++)
        origins.push_back({int32_t(rng()), int32_t(rng()), "random"});
    for (const frame_case &f : frames) {
        std::vector<uint32_t> got(size_t(f.width) * f.height), want(got.size());
        for (const origin &o : origins) {
            SCOPED_TRACE(testing::Message() << o.what << " (" << o.x << ", " << o.y << ") frame " << f.width << "x"
                                            << f.height << " seed " << seed);
            // A window of VRAM width already touches every column, so a wider frame needs no more
            // marking.
            mark_window(r, o.x, o.y, std::min(f.width, EP1C12_VRAM_WIDTH), f.height);
            r.write_reg(EP1C12_REG_ORIGIN_X, uint32_t(o.x));
            r.write_reg(EP1C12_REG_ORIGIN_Y, uint32_t(o.y));
            // Both buffers start with the same fill and are compared whole, so a pixel written
            // outside the rectangle shows up as a difference too.
            std::fill(got.begin(), got.end(), 0x5eed5eedu);
            std::fill(want.begin(), want.end(), 0x5eed5eedu);
            bitmap32 g{got.data(), f.width, f.height, f.width};
            bitmap32 w{want.data(), f.width, f.height, f.width};
            r.dev.screen_update(g, f.rect);
            // The reference reads the origin from the same device, so it must run before the
            // registers change again.
            reference_screen_copy(r.dev, w, f.rect);
            ASSERT_TRUE(got == want);
        }
    }
}

// ------------------------------------------------------------ state checks

TEST(Ep1c12State, ValidateRejectsUnsafeFields) {
    blit_rig r;
    std::string why;
    // A fresh device has to pass first, or the rejections below would say nothing about the
    // spoiled fields.
    EXPECT_TRUE(r.dev.validate(why)) << why;
    struct row {
        void (*spoil)(ep1c12_device &);
        const char *what;
    } rows[] = {
        {[](ep1c12_device &d) { d.busy = 2; }, "busy"},
        {[](ep1c12_device &d) { d.small_cost = 64; }, "cost counter"},
        {[](ep1c12_device &d) { d.fpga_count = -1; }, "negative count"},
        {[](ep1c12_device &d) { d.fpga_image = 4; }, "image number"},
        {[](ep1c12_device &d) { d.fpga_bits.resize(10); }, "buffer size"},
    };
    for (const row &c : rows) {
        // A new rig for each row keeps one spoiled field from hiding whether the next one is
        // caught.
        blit_rig q;
        c.spoil(q.dev);
        std::string reason;
        EXPECT_FALSE(q.dev.validate(reason)) << c.what;
        // A rejection must also give its reason in the string.
        EXPECT_FALSE(reason.empty());
    }
}

}  // namespace
