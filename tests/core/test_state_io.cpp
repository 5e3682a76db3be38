/*
 * Writes values of each width through state_writer, reads them back in the same order with
 * state_reader, and then reads too far. Values carry no tags, so the order of reads must match
 * that of the writes.
 */
#include <gtest/gtest.h>

#include "core/state_io.h"

TEST(StateIo, RoundTripAndBoundedReads) {
    std::vector<uint8_t> buf;
    state_writer w(buf);
    w.write_u8(0xAB);
    w.write_u16(0x1234);
    w.write_u32(0xDEADBEEF);
    w.write_u64(0x0123456789ABCDEFULL);
    w.write_time(emu_time{3, 42});
    w.write_f32(1.5f);
    // A time takes 12 bytes: 4 for the seconds and 8 for the attoseconds.
    ASSERT_EQ(buf.size(), 1u + 2 + 4 + 8 + 12 + 4);
    EXPECT_EQ(buf[1], 0x34);  // little-endian

    state_reader r(buf);
    EXPECT_EQ(r.read_u8(), 0xAB);
    EXPECT_EQ(r.read_u16(), 0x1234);
    EXPECT_EQ(r.read_u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.read_u64(), 0x0123456789ABCDEFULL);
    EXPECT_EQ(r.read_time(), (emu_time{3, 42}));
    EXPECT_EQ(r.read_f32(), 1.5f);
    EXPECT_TRUE(r.at_end());
    EXPECT_FALSE(r.error);

    // past the end: zeros, the error flag, the position unchanged
    size_t pos = r.pos;
    EXPECT_EQ(r.read_u32(), 0u);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.pos, pos);
}

TEST(StateIo, ShortReadDoesNotAdvance) {
    std::vector<uint8_t> buf = {1, 2, 3};
    state_reader r(buf);
    // Three bytes cannot fill a 32-bit read, and none of them is consumed.
    EXPECT_EQ(r.read_u32(), 0u);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.pos, 0u);
    EXPECT_EQ(r.take(SIZE_MAX), nullptr);
}
