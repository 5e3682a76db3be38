// The memory map, the bus dispatcher, the ports and the timing helpers on a
// powered-on machine (no frame is run).
#include <gtest/gtest.h>

#include "test_machine_fixture.h"

namespace {

board_machine &machine() {
    static std::unique_ptr<board_machine> m = make_machine();
    board_machine_current = m.get();
    return *m;
}

}  // namespace

TEST(MachineMap, LanesOfMainRam) {
    board_machine &m = machine();
    m.write64(0x0C000000, 0);
    m.write8(0x0C000001, 0xAB);
    EXPECT_EQ(m.main_ram[0], 0x00AB000000000000ull);
    m.write32(0x0C000004, 0x11223344);
    EXPECT_EQ(m.read32(0x0C000004), 0x11223344u);
    EXPECT_EQ(m.read32(0x0C000000), 0x00AB0000u);
    EXPECT_EQ(m.read16(0x0C000006), 0x3344u);
    EXPECT_EQ(m.read8(0x0C000005), 0x22u);
    // Unaligned addresses are aligned down to the access width.
    EXPECT_EQ(m.read32(0x0C000007), 0x11223344u);
    EXPECT_EQ(m.read16(0x0C000003), 0x0000u);
    EXPECT_EQ(m.read64(0x0C000005), 0x00AB000011223344ull);
}

TEST(MachineMap, RomEndsAndRam16) {
    board_machine &m = machine();
    // The last bytes of every image read inside it.
    m.read64(0x003FFFFF);
    m.read64(0x0C7FFFFF);
    m.read64(0xF0FFFFFF);
    uint64_t rom = m.read64(0x003FFFF8);
    m.write64(0x003FFFF8, ~rom);  // ROM writes are dropped
    EXPECT_EQ(m.read64(0x003FFFF8), rom);
    // The 2 MB chip repeats through the 4 MB region.
    EXPECT_EQ(m.read32(0x00000000), m.read32(0x00200000));
    m.write16(0xF0FFFFFE, 0xBEEF);
    EXPECT_EQ(m.read16(0xF0FFFFFE), 0xBEEFu);
    EXPECT_EQ(m.ram16[BOARD_RAM16_WORDS - 1] & 0xFFFF, 0xBEEFu);
    m.write16(0xF0FFFFFE, 0);
    EXPECT_EQ(m.read32(0x20000000), 0u);  // unmapped
}

TEST(MachineMap, Ports) {
    board_machine &m = machine();
    struct row {
        uint32_t inputs;
        uint32_t port;
        uint64_t value;
        const char *what;
    };
    const row rows[] = {
        {(1u << 16) | (1u << 18), 0x90, 0xEB, "coin 1 and start 1"},
        {0, 0x90, 0xFF, "nothing held"},
        {1u << 20, 0x90, 0xFE, "service coin"},
        {0x05, 0x98, 0xFA, "player 1 up and left"},
        {0x0300, 0xD0, 0xFC, "player 2 up and down"},
        {1u << 22, 0xA8, 0xFD, "test switch"},
        {0, 0xA8, 0xFF, "test switch off"},
        {0, 0xA0, 0xFF, "NAND ready"},
        {0, 0xC0, 0xFF, "FPGA port"},
        {0xFFFFFFFF, 0xB0, 0, "unmapped port"},
    };
    for (const row &r : rows) {
        m.input_bits = r.inputs;
        EXPECT_EQ(board_port_read64(nullptr, r.port), r.value) << r.what;
        // Narrow reads see the value only at the group's last bytes.
        EXPECT_EQ(board_port_read8(nullptr, r.port + 7), r.value) << r.what;
        EXPECT_EQ(board_port_read8(nullptr, r.port), 0u) << r.what;
        EXPECT_EQ(board_port_read16(nullptr, r.port + 6), r.value) << r.what;
        EXPECT_EQ(board_port_read32(nullptr, r.port + 4), r.value) << r.what;
    }
    m.input_bits = 0;
}

TEST(MachineMap, NandAndRtcLanes) {
    board_machine &m = machine();
    uint64_t v = m.read64(0x10000000);
    EXPECT_EQ(v & 0x00FFFFFFFFFFFFFFull, 0x00FFFFFFFFFFFFFFull);
    EXPECT_EQ(m.read8(0x10000001), 0xFFu);
    EXPECT_EQ(m.read8(0x10C00001), 0xFEu);
    EXPECT_EQ(m.read8(0x10C00000), 0u);

    uint32_t before = m.nvram_change_count;
    m.write8(0x10C00001, 0x04);  // select
    EXPECT_EQ(m.rtc_deselect, 0);
    EXPECT_EQ(m.rtc.deselect, 0u);
    m.write8(0x10C00001, 0x04);  // same levels: no pin changes, still counted
    EXPECT_EQ(m.nvram_change_count, before + 2);
    m.write8(0x10C00001, 0x00);
    EXPECT_EQ(m.rtc.deselect, 1u);
    EXPECT_EQ(m.rtc_latch, 0u);

    before = m.nvram_change_count;
    m.write8(0x10C00009, 0x04);  // neighbouring groups are not the RTC
    m.write8(0x10000009, 0x90);
    EXPECT_EQ(m.nvram_change_count, before);
    EXPECT_EQ(m.rtc_deselect, 1);
}

TEST(MachineMap, IdleWordOnlySpinsFromTheIdleLoop) {
    board_machine &m = machine();
    uint32_t idle = BOARD_MAIN_RAM_BASE + m.idle_offset;
    m.cpu.regs.pc = 0x0C000000;
    m.cpu_exec.next_suspend = 0;
    m.read32(idle);
    EXPECT_EQ(m.cpu_exec.next_suspend & SUSPEND_REASON_TRIGGER, 0u);
    m.cpu.regs.pc = m.idle_pc + 2;
    m.read32(idle + 4);
    EXPECT_NE(m.cpu_exec.next_suspend & SUSPEND_REASON_TRIGGER, 0u);
    m.cpu_exec.next_suspend = 0;
}

TEST(MachineMap, TimeUntilPosition) {
    board_machine &m = machine();
    // At the vblank itself, the next vblank is a whole frame away and
    // screen line 0 is 272 lines away.
    EXPECT_EQ(m.scheduler.time(), m.vblank_start);
    EXPECT_EQ(m.time_until_pos(240, 0), emu_time_attoseconds(BOARD_FRAME_PERIOD));
    EXPECT_EQ(m.time_until_pos(0, 0), emu_time_attoseconds(272 * BOARD_LINE_PERIOD));
    EXPECT_EQ(m.time_until_pos(0, 5), emu_time_attoseconds(272 * BOARD_LINE_PERIOD + 5 * BOARD_PIXEL_PERIOD));
}

TEST(MachineMap, SampleClock) {
    struct row {
        int32_t second;
        uint32_t index;
        emu_time now;
        uint32_t rendered;
        int32_t second_after;
        uint32_t index_after;
    };
    const row rows[] = {
        {0, 15999, {1, 0}, 1, 1, 0},
        {0, 0, {0, 20000000000000000LL}, 320, 0, 320},
        {0, 320, {0, 20000000000000000LL}, 0, 0, 320},   // same time twice
        {1, 0, {0, 900000000000000000LL}, 0, 1, 0},     // clock ahead of time
        {0, 0, {0, 1}, 1, 0, 1},
    };
    for (const row &r : rows) {
        sample_clock c;
        c.rate = BOARD_SAMPLE_RATE;
        c.period = BOARD_SAMPLE_PERIOD;
        c.second = r.second;
        c.index = r.index;
        EXPECT_EQ(c.advance(r.now), r.rendered);
        EXPECT_EQ(c.second, r.second_after);
        EXPECT_EQ(c.index, r.index_after);
        EXPECT_EQ(c.total, int64_t(r.rendered));
    }
}
