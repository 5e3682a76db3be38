/*
 * Checks a real-time clock chip with a small EEPROM at three levels: direct calls that set the
 * time and tick it, bit-by-bit traffic on its serial lines, and saving and restoring of its
 * contents. A helper struct turns register and word accesses into single clocked bits, so the
 * serial tests go through the same line calls as a board would. Time registers are compared as
 * formatted text, which makes a failed check readable. Each test builds its own device, so the
 * tests can run in any order. Two tests feed random contents and depend mainly on sanitizers to
 * notice trouble.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "board/rtc9701.h"
#include "core/scheduler.h"
#include "core/state_io.h"

namespace {

// Raw register bytes, not decoded numbers: BCD for the time and date, and one bit per weekday,
// from 0x01 for Sunday to 0x40 for Saturday. The tables below fill this by position, so reordering
// the fields changes the meaning of every row. Day comes before weekday here, while on the serial
// bus weekday is register 3 and day is register 4.
struct regs {
    uint8_t second, minute, hour, day, weekday, month, year;
};

// Stores through the RTC_ indices, so the field order of regs need not match the order of the
// register array. The bytes go in unchecked, which lets tests plant values that are not valid BCD.
void put(rtc9701_device &r, const regs &v) {
    r.time_regs[RTC_SECOND] = v.second;
    r.time_regs[RTC_MINUTE] = v.minute;
    r.time_regs[RTC_HOUR] = v.hour;
    r.time_regs[RTC_DAY] = v.day;
    r.time_regs[RTC_WEEKDAY] = v.weekday;
    r.time_regs[RTC_MONTH] = v.month;
    r.time_regs[RTC_YEAR] = v.year;
}

std::string show(const rtc9701_device &r) {
    // The longest text is 38 characters, because each register is a byte and prints as exactly two
    // hex digits.
    char b[64];
    std::snprintf(b, sizeof b, "%02X:%02X:%02X day %02X wd %02X month %02X year %02X", r.time_regs[RTC_HOUR],
                  r.time_regs[RTC_MINUTE], r.time_regs[RTC_SECOND], r.time_regs[RTC_DAY], r.time_regs[RTC_WEEKDAY],
                  r.time_regs[RTC_MONTH], r.time_regs[RTC_YEAR]);
    return b;
}

// Goes through a scratch device so that expected and actual values share one formatter and can
// differ only in register contents.
std::string show(const regs &v) {
    rtc9701_device r;
    put(r, v);
    return show(r);
}

// The century is dropped, so 2026 is stored as 0x26 and 1999 as 0x99. Weekday n becomes bit n-1: 5
// gives 0x10. For numbers outside the week, 0 lands on Saturday's 0x40 and 8 on Sunday's 0x01.
TEST(Rtc9701, SetTimeStoresBcd) {
    rtc9701_device r;
    r.set_time(2026, 12, 31, 5, 23, 59, 59);
    EXPECT_EQ(show(r), show(regs{0x59, 0x59, 0x23, 0x31, 0x10, 0x12, 0x26}));
    r.set_time(1999, 1, 2, 1, 0, 7, 8);
    EXPECT_EQ(show(r), show(regs{0x08, 0x07, 0x00, 0x02, 0x01, 0x01, 0x99}));
    // weekdays outside 1-7 go round the week instead of shifting out
    r.set_time(2000, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(r.time_regs[RTC_WEEKDAY], 0x40);
    r.set_time(2000, 1, 1, 8, 0, 0, 0);
    EXPECT_EQ(r.time_regs[RTC_WEEKDAY], 0x01);
    // The host's clock has no fixed value to compare with, so only the ranges are checked: months
    // and weekdays both count from 1.
    rtc_date_time now = rtc_host_local_time();
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.weekday, 1);
    EXPECT_LE(now.weekday, 7);
}

// One tick must carry through all registers at once. The leap year rows fit a test for
// divisibility by 4 on the raw year byte, not on the decoded year: 0x28 is 40 and 0x30 is 48, so
// both get a February 29, while 0x12 is 18 and does not. The last row shows that a year byte above
// 0x99 becomes 0x00 on a tick that carries into no other register.
TEST(Rtc9701, TickCarries) {
    struct row {
        const char *about;
        regs before, after;
    } cases[] = {
        {"plain second", {0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x26}, {0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x26}},
        {"BCD digit carry", {0x09, 0x00, 0x00, 0x01, 0x01, 0x01, 0x26}, {0x10, 0x00, 0x00, 0x01, 0x01, 0x01, 0x26}},
        {"minute carry", {0x59, 0x09, 0x10, 0x01, 0x01, 0x01, 0x26}, {0x00, 0x10, 0x10, 0x01, 0x01, 0x01, 0x26}},
        {"hour carry", {0x59, 0x59, 0x09, 0x01, 0x01, 0x01, 0x26}, {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x26}},
        {"new year's eve 2026, Thursday", {0x59, 0x59, 0x23, 0x31, 0x10, 0x12, 0x26},
         {0x00, 0x00, 0x00, 0x01, 0x20, 0x01, 0x27}},
        {"year 99 rolls to 00", {0x59, 0x59, 0x23, 0x31, 0x01, 0x12, 0x99}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00}},
        {"Saturday is followed by Sunday", {0x59, 0x59, 0x23, 0x10, 0x40, 0x03, 0x26},
         {0x00, 0x00, 0x00, 0x11, 0x01, 0x03, 0x26}},
        {"day digit carry", {0x59, 0x59, 0x23, 0x19, 0x01, 0x03, 0x26}, {0x00, 0x00, 0x00, 0x20, 0x02, 0x03, 0x26}},
        {"30-day month", {0x59, 0x59, 0x23, 0x30, 0x01, 0x04, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x05, 0x26}},
        {"September into October (BCD 0x10)", {0x59, 0x59, 0x23, 0x30, 0x01, 0x09, 0x26},
         {0x00, 0x00, 0x00, 0x01, 0x02, 0x10, 0x26}},
        {"leap year 28: Feb 28 to Feb 29", {0x59, 0x59, 0x23, 0x28, 0x01, 0x02, 0x28},
         {0x00, 0x00, 0x00, 0x29, 0x02, 0x02, 0x28}},
        {"leap year 28: Feb 29 to Mar 1", {0x59, 0x59, 0x23, 0x29, 0x01, 0x02, 0x28},
         {0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x28}},
        {"year 27: Feb 28 to Mar 1", {0x59, 0x59, 0x23, 0x28, 0x01, 0x02, 0x27},
         {0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x27}},
        {"BCD year 0x12 is not a leap year to the chip", {0x59, 0x59, 0x23, 0x28, 0x01, 0x02, 0x12},
         {0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x12}},
        {"BCD year 0x30 is", {0x59, 0x59, 0x23, 0x28, 0x01, 0x02, 0x30}, {0x00, 0x00, 0x00, 0x29, 0x02, 0x02, 0x30}},
        // months the game or a state may store outside 0x01-0x12 get 31
        // days and roll into a valid month
        {"month 0x00", {0x59, 0x59, 0x23, 0x31, 0x01, 0x00, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x26}},
        {"month 0x00 mid-month", {0x59, 0x59, 0x23, 0x05, 0x01, 0x00, 0x26},
         {0x00, 0x00, 0x00, 0x06, 0x02, 0x00, 0x26}},
        {"month 0x0D", {0x59, 0x59, 0x23, 0x31, 0x01, 0x0D, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x10, 0x26}},
        {"month 0x0F", {0x59, 0x59, 0x23, 0x31, 0x01, 0x0F, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x10, 0x26}},
        {"month 0x10 is October", {0x59, 0x59, 0x23, 0x31, 0x01, 0x10, 0x26},
         {0x00, 0x00, 0x00, 0x01, 0x02, 0x11, 0x26}},
        {"month 0x13", {0x59, 0x59, 0x23, 0x31, 0x01, 0x13, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x27}},
        {"month 0x1F", {0x59, 0x59, 0x23, 0x31, 0x01, 0x1F, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x27}},
        {"month 0x99", {0x59, 0x59, 0x23, 0x31, 0x01, 0x99, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x10, 0x26}},
        {"month 0xFF", {0x59, 0x59, 0x23, 0x31, 0x01, 0xFF, 0x26}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x26}},
        {"year above 0x99 from a state", {0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0xB5},
         {0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00}},
    };
    for (const row &c : cases) {
        // A new device for each row keeps a wrong result in one row from spoiling the next.
        rtc9701_device r;
        put(r, c.before);
        r.tick();
        EXPECT_EQ(show(r), show(c.after)) << c.about;
    }
}

// Any register contents a game or a state can store tick without
// undefined behaviour (run under the sanitizers) and stay bytes.
TEST(Rtc9701, TickOnArbitraryRegisters) {
    // The fixed seed gives the same register contents on every run, so a failure can be repeated.
    std::mt19937 rng(20261215);
    std::printf("seed 20261215\n");
    rtc9701_device r;
    for (int i = 0; i < 20000; i++) {
        for (uint8_t &b : r.time_regs)
            b = uint8_t(rng());
        // The second and third ticks start from what the previous tick made of the random bytes,
        // not from the random bytes themselves.
        for (int k = 0; k < 3; k++)
            r.tick();
    }
    // No result is compared; the test fails only if a tick crashes or a sanitizer reports.
    SUCCEED();
}

// Drives the three lines as the board does: data-in, then a clock edge.
struct serial {
    // Borrowed, so the device must outlive this helper. All protocol state lives in the device,
    // which lets a test inspect it in the middle of a transfer.
    rtc9701_device &r;
    // The line is active low: 0 selects the chip and 1 releases it.
    void select() { r.set_deselect(0); }
    void deselect() { r.set_deselect(1); }
    // The data line is set before the clock rises, and the clock is left low so that the next call
    // produces a rising edge again.
    void clock_bit(uint32_t bit) {
        r.set_data_in(bit);
        r.set_clock(1);
        r.set_clock(0);
    }
    // Most significant bit first. Only the low `bits` bits of value go out, so send(0x1, 2) clocks
    // a 0 and then a 1.
    void send(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; i--)
            clock_bit((value >> i) & 1);
    }
    // Samples the data-out line, then clocks, `bits` times; MSB first.
    uint32_t receive(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; i++) {
            // The sample must come before the clock, because the first data bit is already on the
            // line once the last command or address bit has been clocked in. Clocking first would
            // lose the top bit.
            v = (v << 1) | r.data_out();
            clock_bit(0);
        }
        return v;
    }
    // Four command bits, four register number bits, then eight data bits back. The device stays in
    // its read state afterwards, so deselect and select again before sending another command.
    uint32_t read_register(uint32_t number) {
        send(0x8, 4);
        send(number, 4);
        return receive(8);
    }
    // Unlike a read, a completed write puts the device back in the command state, so writes can
    // follow each other without a deselect.
    void write_register(uint32_t number, uint8_t value) {
        send(0x0, 4);
        send(number, 4);
        send(value, 8);
    }
    uint32_t read_word(uint32_t word) {
        send(0xA, 4);
        // The word number sits one bit up in the 12-bit address: word 3 is sent as 0x006 and word
        // 200 as 0x190.
        send(word << 1, 12);
        return receive(16);
    }
    void write_word(uint32_t word, uint16_t value) {
        send(0x2, 4);
        send(word << 1, 12);
        send(value, 16);
    }
};

TEST(Rtc9701, RegisterReads) {
    rtc9701_device r;
    put(r, regs{0x56, 0x34, 0x12, 0x25, 0x08, 0x11, 0x26});
    serial s{r};
    struct row {
        // The number sent on the bus. Registers 3 and 4 return 0x08 and 0x25, the weekday and day
        // planted above; 7 returns a constant 0x20, and the unassigned numbers tried here return
        // 0.
        uint32_t number;
        uint32_t value;
    } cases[] = {{0, 0x56}, {1, 0x34}, {2, 0x12}, {3, 0x08}, {4, 0x25}, {5, 0x11}, {6, 0x26}, {7, 0x20}, {8, 0}, {15, 0}};
    for (const row &c : cases) {
        // Needed for each row, since the previous read left the device in the read state, where
        // further bits would not be taken as a command.
        s.deselect();
        s.select();
        EXPECT_EQ(s.read_register(c.number), c.value) << c.number;
        EXPECT_EQ(r.serial_state, RTC_REGISTER_READ);  // a read stays in its state
    }
    // register 7 bit by bit: 0 0 1 0 0 0 0 0
    s.deselect();
    s.select();
    s.send(0x8, 4);
    s.send(0x7, 4);
    for (uint32_t expected : {0, 0, 1, 0, 0, 0, 0, 0}) {
        EXPECT_EQ(r.data_out(), expected);
        s.clock_bit(0);
    }
}

TEST(Rtc9701, RegisterWritesAreStoredUnchecked) {
    rtc9701_device r;
    put(r, regs{0, 0, 0, 1, 1, 1, 0x26});
    serial s{r};
    s.select();
    s.write_register(1, 0x42);
    EXPECT_EQ(r.time_regs[RTC_MINUTE], 0x42);
    EXPECT_EQ(r.serial_state, RTC_COMMAND);  // a write returns to the command state
    s.write_register(3, 0x7F);
    EXPECT_EQ(r.time_regs[RTC_WEEKDAY], 0x7F);
    s.write_register(4, 0xAB);  // not BCD, stored anyway
    EXPECT_EQ(r.time_regs[RTC_DAY], 0xAB);
    // A full copy serves as the snapshot for showing that writes to numbers 7 and 12 leave all
    // seven time registers alone.
    rtc9701_device before = r;
    s.write_register(7, 0x99);
    s.write_register(12, 0x99);
    EXPECT_TRUE(std::equal(r.time_regs, r.time_regs + 7, before.time_regs));
}

// Byte i of the image is i * 3 + 1, cut to 8 bits, so neighbouring bytes differ and a swapped byte
// order shows. Word 3 comes from bytes 19 and 22, giving 0x1613.
TEST(Rtc9701, EepromSerialAccess) {
    rtc9701_device r;
    std::vector<uint8_t> image(512);
    for (size_t i = 0; i < 512; i++)
        image[i] = uint8_t(i * 3 + 1);
    r.load_nvram(image.data(), image.size());
    EXPECT_EQ(r.eeprom[3], uint16_t(image[6] | (image[7] << 8)));  // words little-endian
    serial s{r};
    s.select();
    s.send(0xA, 4);
    s.send(0x006, 12);  // address 000000000110: word 3
    uint16_t w3 = r.eeprom[3];
    for (int bit = 15; bit >= 0; bit--) {
        EXPECT_EQ(r.data_out(), uint32_t((w3 >> bit) & 1)) << bit;
        s.clock_bit(0);
    }
    EXPECT_EQ(r.serial_state, RTC_EEPROM_READ);

    s.deselect();
    s.select();
    s.write_word(200, 0xBEEF);
    EXPECT_EQ(r.eeprom[200], 0xBEEF);
    EXPECT_EQ(r.serial_state, RTC_COMMAND);
    s.deselect();
    s.select();
    EXPECT_EQ(s.read_word(200), 0xBEEFu);
    // the word number is bits 1-8 of the 12-bit address; bits 0 and 9-11 do not count
    s.deselect();
    s.select();
    s.send(0xA, 4);
    // Sends 0x391, which is 0x190 for word 200 with bits 0 and 9 set as well, and must still reach
    // the same word.
    s.send((200 << 1) | 1 | 0x200, 12);
    EXPECT_EQ(s.receive(16), 0xBEEFu);

    std::vector<uint8_t> saved;
    r.save_nvram(saved);
    ASSERT_EQ(saved.size(), 512u);
    // Word 200 starts at byte 400, low byte first, the same order that loading expects.
    EXPECT_EQ(saved[400], 0xEF);
    EXPECT_EQ(saved[401], 0xBE);
    rtc9701_device again;
    again.load_nvram(saved.data(), saved.size());
    EXPECT_TRUE(std::equal(again.eeprom, again.eeprom + 256, r.eeprom));
}

TEST(Rtc9701, EepromImagesOfOtherLengthsErase) {
    // 513 bytes, so that even the longest length tried stays inside the buffer. The 0x12 filler
    // would show up as 0x1212 if part of a wrongly sized image were loaded.
    std::vector<uint8_t> image(513, 0x12);
    for (size_t len : {size_t(0), size_t(511), size_t(513)}) {
        rtc9701_device r;
        r.load_nvram(image.data(), len);
        for (uint16_t w : r.eeprom)
            ASSERT_EQ(w, 0xFFFF) << len;
    }
    rtc9701_device r;
    // The length is right here, so it is the null pointer alone that leads to the erased contents.
    r.load_nvram(nullptr, 512);
    EXPECT_EQ(r.eeprom[0], 0xFFFF);
}

TEST(Rtc9701, ProtocolResets) {
    rtc9701_device r;
    put(r, regs{0x11, 0x22, 0x33, 0x04, 0x01, 0x05, 0x26});
    serial s{r};
    s.select();
    // If these two bits survived the deselect, the next command would be read two bits out of
    // step.
    s.send(0x1, 2);  // half a command
    s.deselect();
    s.select();
    EXPECT_EQ(s.read_register(2), 0x33u);  // a fresh command

    // dummy cycles: twelve clocks, then commands again
    s.deselect();
    s.select();
    s.send(0x6, 4);
    EXPECT_EQ(r.serial_state, RTC_DUMMY);
    s.send(0xFFF, 12);
    EXPECT_EQ(r.serial_state, RTC_COMMAND);
    EXPECT_EQ(s.read_register(0), 0x11u);

    // unknown commands are ignored
    s.deselect();
    s.select();
    s.send(0xF, 4);
    EXPECT_EQ(r.serial_state, RTC_COMMAND);
    EXPECT_EQ(s.read_register(1), 0x22u);

    // clocks while deselected do nothing
    s.deselect();
    // The chip is released here, so these four command bits must not be counted, and the data line
    // must read 0.
    s.send(0x8, 4);
    EXPECT_EQ(r.bit_count, 0u);
    EXPECT_EQ(r.data_out(), 0u);
}

TEST(Rtc9701, StartArmsAOneSecondTick) {
    scheduler sched;
    sched_timer *t = sched.timer_alloc([](void *, int32_t) {}, nullptr, 12);
    rtc9701_device r;
    // Leftovers of an unfinished transfer, planted so that the checks below prove that start
    // clears them.
    r.serial_state = RTC_EEPROM_READ;
    r.bit_count = 5;
    // With 32768 as the clock, the period comes out as exactly one second. The first expiry is a
    // full period after the start, not immediate.
    r.start(t, 32768);
    EXPECT_EQ(r.tick_timer, t);
    EXPECT_TRUE(t->enabled);
    EXPECT_EQ(t->period.seconds, 1);
    EXPECT_EQ(t->period.attoseconds, 0);
    EXPECT_EQ(t->expire.seconds, 1);
    EXPECT_EQ(t->expire.attoseconds, 0);
    EXPECT_EQ(r.serial_state, RTC_COMMAND);
    EXPECT_EQ(r.bit_count, 0u);
}

TEST(Rtc9701, StateRoundTripMidRead) {
    rtc9701_device r;
    for (int i = 0; i < 256; i++)
        r.eeprom[i] = uint16_t(i * 0x0101 ^ 0x5A3C);
    r.set_time(2026, 12, 15, 3, 19, 30, 5);
    serial s{r};
    s.select();
    s.send(0xA, 4);
    s.send(17 << 1, 12);
    // Stops after five of the sixteen bits, 01001 for 0x4B2D, so the saved state has to carry the
    // position inside the word.
    uint32_t first = s.receive(5);

    std::vector<uint8_t> state = {0xAA};  // appended after what is there
    r.save_state(state);
    ASSERT_EQ(state.size(), 1 + RTC_STATE_BYTES);

    rtc9701_device e;
    // Skips the 0xAA byte that was there before the save. Reaching the end without an error shows
    // that save and load agree on the section's length.
    state_reader in(state.data() + 1, state.size() - 1);
    e.load_state(in);
    EXPECT_FALSE(in.error);
    EXPECT_TRUE(in.at_end());
    serial se{e};
    // The loaded device gets no select or command of its own; it has to go on from the sixth bit,
    // and both devices must deliver the same remaining 11 bits.
    EXPECT_EQ(se.receive(11), s.receive(11));
    // The first five bits, moved to the top of a 16-bit word, are compared with the word's own top
    // five: 9 << 11 is 0x4800.
    EXPECT_EQ(first << 11, uint32_t(r.eeprom[17]) & 0xF800);
    EXPECT_TRUE(std::equal(e.eeprom, e.eeprom + 256, r.eeprom));
    EXPECT_TRUE(std::equal(e.time_regs, e.time_regs + 7, r.time_regs));
}

// Counters restored from a state are kept inside what the protocol uses:
// clocking on afterwards shifts nothing past its field (run under UBSan).
TEST(Rtc9701, StateCountersAreClamped) {
    rtc9701_device base;
    std::vector<uint8_t> good;
    base.save_state(good);
    // Patches a copy of a valid state, so each row starts from the same bytes. The numbers passed
    // to put32 are byte offsets into the section, and values are stored low byte first; a change
    // to the saved layout must be followed here.
    auto with = [&](uint32_t serial_state, uint32_t bit_count, uint32_t data_bits) {
        std::vector<uint8_t> v = good;
        auto put32 = [&](size_t at, uint32_t x) {
            for (int i = 0; i < 4; i++)
                v[at + size_t(i)] = uint8_t(x >> (8 * i));
        };
        put32(12, serial_state);
        put32(16, bit_count);
        put32(32, 0xFFFF);
        put32(36, data_bits);
        return v;
    };
    struct row {
        const char *about;
        uint32_t serial_state, bit_count, data_bits;
        // Counters out of range are limited without raising an error; only the unknown serial
        // state is reported as one.
        bool error;
    } cases[] = {
        {"register read, counters at their limits", RTC_REGISTER_READ, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {"EEPROM read, data bits 40", RTC_EEPROM_READ, 13, 40, false},
        {"EEPROM write, bit count 1000", RTC_EEPROM_WRITE, 1000, 0xFFFFFFFF, false},
        {"dummy, bit count 500", RTC_DUMMY, 500, 0, false},
        {"command, bit count 70", RTC_COMMAND, 70, 0, false},
        {"unknown serial state", 9, 3, 3, true},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(c.about);
        std::vector<uint8_t> v = with(c.serial_state, c.bit_count, c.data_bits);
        rtc9701_device r;
        state_reader in(v);
        r.load_state(in);
        EXPECT_EQ(in.error, c.error);
        EXPECT_LE(r.serial_state, RTC_DUMMY);
        EXPECT_LE(r.bit_count, 27u);
        EXPECT_LE(r.data_bits, 16u);
        // Clocks are ignored while the chip is released, so without this the loop would exercise
        // nothing.
        r.set_deselect(0);
        // A hundred clocks outlast the longest transfer, a word access of 4 + 12 + 16 = 32 bits,
        // so every row runs past the end of whatever it was restored into.
        for (int i = 0; i < 100; i++) {
            EXPECT_LE(r.data_out(), 1u);
            r.set_data_in(uint32_t(i & 1));
            r.set_clock(1);
            r.set_clock(0);
        }
        EXPECT_LE(r.bit_count, 27u);
    }
}

TEST(Rtc9701, ShortStateReadsAsZeros) {
    rtc9701_device r;
    r.nvram_default();
    // The 256 EEPROM words alone need 512 bytes, so they cannot fit in 100. A block that does not
    // fit sets the error and reads as zeros, but it does not stop the other blocks from loading.
    std::vector<uint8_t> cut(100, 0x01);
    state_reader in(cut);
    r.load_state(in);
    EXPECT_TRUE(in.error);
    EXPECT_EQ(r.data_in, 0x01010101u);  // the register block fit
    EXPECT_EQ(r.eeprom[0], 0);          // the EEPROM block did not
    EXPECT_EQ(r.time_regs[0], 0x01);    // the time block still read
}

}  // namespace

namespace {

// Random state sections load and the serial lines keep working on them
// without undefined behaviour (run under the sanitizers).
TEST(Rtc9701, RandomStatesAndRandomLines) {
    const uint32_t seed = 9701;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 500; round++) {
        std::vector<uint8_t> v(RTC_STATE_BYTES);
        for (uint8_t &b : v)
            b = uint8_t(rng());
        for (size_t i = 12; i < 16; i++)  // mostly known serial states
            v[i] = i == 12 && rng() % 4 ? uint8_t(rng() % 6) : v[i];
        rtc9701_device r;
        state_reader in(v);
        r.load_state(in);
        for (int k = 0; k < 300; k++) {
            switch (rng() % 5) {
            case 0:
                // Releases the chip about once in eight times, so it stays selected for most of
                // the clocks.
                r.set_deselect(rng() % 8 == 0);
                break;
            case 1:
                r.set_data_in(rng() & 1);
                break;
            case 4:
                // Ticks are mixed in with serial traffic, so they also run on random register
                // bytes and in the middle of transfers.
                r.tick();
                break;
            // The values 2 and 3 end up here, making a full clock pulse the most frequent action,
            // at two in five.
            default:
                r.set_clock(1);
                r.set_clock(0);
                break;
            }
            // Checked after each step, because data_out must stay a single bit whatever the loaded
            // counters were.
            ASSERT_LE(r.data_out(), 1u);
        }
    }
}

}  // namespace
