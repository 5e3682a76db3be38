// The program-space map (ROM, main RAM with the idle skip and the code-map
// test, 16 MB RAM, the bus), the bus dispatcher and the I/O ports.
//
// Word images hold 8 bytes of big-endian data per host word: an access of
// width w at aligned address A sits at a lane shift inside the word; narrow
// accesses to the bus carry the matching lane mask.
#include "board/board_machine.h"
#include "recomp/sh3_recompiler.h"

namespace {

constexpr uint32_t ROM_END = ROM_PROGRAM_REGION_SIZE;
// The bus compares the address rounded down to 8 bytes, so each LAST is the start of the final
// group: 0x18000050 still covers bytes up to 0x18000057.
constexpr uint32_t UPPER_FIRST = 0x04000000, UPPER_LAST = 0x07FFFFF8;
// There is no matching last address: this window runs to the top of the 32-bit space.
constexpr uint32_t LOWER_FIRST = 0xFFFFD000;
constexpr uint32_t BLITTER_FIRST = 0x18000000, BLITTER_LAST = 0x18000050;
constexpr uint32_t NAND_GROUP = 0x10000000;
constexpr uint32_t YMZ_GROUP = 0x10400000;
constexpr uint32_t RTC_GROUP = 0x10C00000;

// Byte 0 of a group is the most significant lane: offset 0 gives shift 56 and offset 7 gives 0.
// Likewise a 16-bit access at offset 2 shifts by 32, and a 32-bit one at offset 4 by 0.
inline unsigned shift8(uint32_t a) { return (7 - (a & 7)) * 8; }
inline unsigned shift16(uint32_t a) { return (3 - ((a >> 1) & 3)) * 16; }
inline unsigned shift32(uint32_t a) { return (a & 4) ? 0 : 32; }

// The pointer is not tested, so a machine must be current before an accessor runs; run_frame sets
// it on entry.
inline board_machine &M() { return *board_machine_current; }

// One access of `bytes` bytes through the map.  The value is returned in the
// low bits, cut to the width, so nothing of a neighbouring lane leaks out.
template <unsigned bytes> inline uint64_t map_read(board_machine &m, uint32_t a) {
    // Width 8 has its own case because shifting a 64-bit value by 64 is undefined.
    constexpr uint64_t mask = bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (bytes * 8)) - 1;
    // Rounding down keeps an access inside one host word: a 32-bit read at 0x0C000006 becomes one
    // at 0x0C000004.
    uint32_t A = a & ~uint32_t(bytes - 1);
    unsigned sh = bytes == 1 ? shift8(A) : bytes == 2 ? shift16(A) : bytes == 4 ? shift32(A) : 0;
    if (A < ROM_END)
        return (m.rom_images.program_words[A >> 3] >> sh) & mask;
    // The subtraction is unsigned, so an address below the base wraps to a huge offset and one
    // compare tests both ends of the range.
    if (A - BOARD_MAIN_RAM_BASE < BOARD_MAIN_RAM_SIZE) {
        m.idle_check(A);
        return (m.main_ram[(A - BOARD_MAIN_RAM_BASE) >> 3] >> sh) & mask;
    }
    if (A - BOARD_RAM16_BASE < BOARD_RAM16_SIZE)
        return (m.ram16[(A - BOARD_RAM16_BASE) >> 3] >> sh) & mask;
    // The shifted mask tells the bus which bytes are wanted: a byte read at 0x10C00001 has shift
    // 48 and passes 0xFF << 48.
    return (m.io_read(A, mask << sh) >> sh) & mask;
}

// The mirror of map_read, with a read-modify-write of the host word so that neighbouring lanes
// keep their bytes.
template <unsigned bytes> inline void map_write(board_machine &m, uint32_t a, uint64_t v) {
    constexpr uint64_t mask = bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (bytes * 8)) - 1;
    uint32_t A = a & ~uint32_t(bytes - 1);
    unsigned sh = bytes == 1 ? shift8(A) : bytes == 2 ? shift16(A) : bytes == 4 ? shift32(A) : 0;
    v &= mask;
    if (A - BOARD_MAIN_RAM_BASE < BOARD_MAIN_RAM_SIZE) {
        uint64_t &w = m.main_ram[(A - BOARD_MAIN_RAM_BASE) >> 3];
        w = (w & ~(mask << sh)) | (v << sh);
        // A null map means there is no translated code to test for, and the store costs nothing
        // more.
        if (m.code_map)
            m.code_map_test(a, A, bytes);
        return;
    }
    // Writes to ROM are dropped here and never reach the bus.
    if (A < ROM_END)
        return;
    if (A - BOARD_RAM16_BASE < BOARD_RAM16_SIZE) {
        uint64_t &w = m.ram16[(A - BOARD_RAM16_BASE) >> 3];
        w = (w & ~(mask << sh)) | (v << sh);
        return;
    }
    m.io_write(A, v << sh, mask << sh);
}

// Port word of the group `port` belongs to (the value in the low byte).
inline uint64_t port_word(board_machine &m, uint32_t port) { return m.port_read(port & ~7u); }

}  // namespace

// ------------------------------------------------------------ idle, code map

void board_machine::idle_hit() {
    // The top three bits only select an SH-3 address segment, so the same code matches through
    // whichever segment it runs. The next instruction, 2 bytes on, is accepted as well.
    uint32_t pc = cpu.regs.pc & 0x1FFFFFFF;
    if (pc == idle_pc || pc == idle_pc + 2)
        cpu_exec.spin_until_time(emu_time_attoseconds(BOARD_IDLE_SKIP));
}

void board_machine::set_direct_regions() {
    // The same words map_read and map_write index; the idle word's group and
    // marked code stay with the accessors, which test them.
    cpu.direct_rom = sh3_direct_region{};
    cpu.direct_rom.words = rom_images.program_words.data();
    cpu.direct_rom.size = ROM_END;
    cpu.direct_ram = sh3_direct_region{};
    cpu.direct_ram.words = main_ram.get();
    cpu.direct_ram.base = BOARD_MAIN_RAM_BASE;
    cpu.direct_ram.size = BOARD_MAIN_RAM_SIZE;
    // This is a copy, so a new idle_offset needs another call. idle_check compares whole 8-byte
    // groups, so the offset has to be a multiple of 8 to match.
    cpu.direct_ram.watch = BOARD_MAIN_RAM_BASE + idle_offset;
    // The address of the field, not its value, so a map installed or removed later is seen without
    // setting the regions again.
    cpu.direct_ram.code_map = &code_map;
}

void board_machine::clear_direct_regions() {
    cpu.direct_rom = sh3_direct_region{};
    cpu.direct_ram = sh3_direct_region{};
}

// The map has one entry per 16-bit instruction slot. A 4-byte write at 0x0C000104 tests entries
// 0x82 and 0x83; a byte write tests the one slot holding it. The caller must have checked that
// code_map is set and that the address lies in main RAM.
void board_machine::code_map_test(uint32_t address, uint32_t aligned, unsigned width) {
    uint32_t h = (aligned - BOARD_MAIN_RAM_BASE) >> 1;
    unsigned count = width <= 2 ? 1 : width / 2;
    bool hit = false;
    for (unsigned i = 0; i < count; i++)
        hit |= code_map[h + i] != 0;
    if (hit && recompiler)
        recompiler->code_written(width == 1 ? address : aligned, width);
}

// Returns the whole 8-byte idle word after the same idle test that a mapped read makes.
uint64_t board_machine::idle_read() {
    uint32_t a = BOARD_MAIN_RAM_BASE + idle_offset;
    idle_check(a);
    return main_ram_word(a);
}

// ------------------------------------------------------------ accessors

uint64_t board_read8(void *, uint32_t a) { return map_read<1>(M(), a); }
uint64_t board_read16(void *, uint32_t a) { return map_read<2>(M(), a); }
uint64_t board_read32(void *, uint32_t a) { return map_read<4>(M(), a); }
uint64_t board_read64(void *, uint32_t a) { return map_read<8>(M(), a); }
void board_write8(void *, uint32_t a, uint8_t v) { map_write<1>(M(), a, v); }
void board_write16(void *, uint32_t a, uint16_t v) { map_write<2>(M(), a, v); }
void board_write32(void *, uint32_t a, uint32_t v) { map_write<4>(M(), a, v); }
void board_write64(void *, uint32_t a, uint64_t v) { map_write<8>(M(), a, v); }

// The members work on this machine's memory rather than on the current one's, through the same map
// as the callbacks.
uint64_t board_machine::read8(uint32_t a) { return map_read<1>(*this, a); }
uint64_t board_machine::read16(uint32_t a) { return map_read<2>(*this, a); }
uint64_t board_machine::read32(uint32_t a) { return map_read<4>(*this, a); }
uint64_t board_machine::read64(uint32_t a) { return map_read<8>(*this, a); }
void board_machine::write8(uint32_t a, uint8_t v) { map_write<1>(*this, a, v); }
void board_machine::write16(uint32_t a, uint16_t v) { map_write<2>(*this, a, v); }
void board_machine::write32(uint32_t a, uint32_t v) { map_write<4>(*this, a, v); }
void board_machine::write64(uint32_t a, uint64_t v) { map_write<8>(*this, a, v); }

// ------------------------------------------------------------ bus

uint64_t board_machine::io_read(uint32_t address, uint64_t mask) {
    uint32_t G = address & ~7u;
    uint32_t hi_mask = uint32_t(mask >> 32), lo_mask = uint32_t(mask);
    // Splits a 64-bit access into 32-bit registers, the even index in the high half. A half with
    // an empty mask is not read at all, so the neighbouring register is left alone: a 32-bit read
    // at 0x18000004 calls only index 1.
    auto halves = [&](auto read, uint32_t index) {
        uint64_t v = 0;
        if (hi_mask)
            v |= uint64_t(read(index, hi_mask)) << 32;
        if (lo_mask)
            v |= read(index + 1, lo_mask);
        return v;
    };
    if (G >= UPPER_FIRST && G <= UPPER_LAST)
        return halves([&](uint32_t i, uint32_t m) { return cpu.upper_internal_r(i, m); }, (G - UPPER_FIRST) / 4);
    if (G >= LOWER_FIRST)
        return halves([&](uint32_t i, uint32_t m) { return cpu.lower_internal_r(i, m); }, (G - LOWER_FIRST) / 4);
    if (G >= BLITTER_FIRST && G <= BLITTER_LAST)
        return halves([&](uint32_t i, uint32_t m) { return blitter.reg_read(i, m); }, (G - BLITTER_FIRST) / 4);
    // Only byte 0 carries NAND data, and the chip is read only when that lane is selected. Other
    // selected lanes give 0xFF, so a 16-bit read of the group returns the data byte followed by
    // 0xFF.
    if (G == NAND_GROUP) {
        uint64_t v = 0;
        if (mask >> 56)
            v |= uint64_t(nand.data_r() & 0xFF) << 56;
        for (int i = 1; i < 8; i++)
            if ((mask >> ((7 - i) * 8)) & 0xFF)
                v |= uint64_t(0xFF) << ((7 - i) * 8);
        return v;
    }
    // The RTC answers on byte 1 alone: its output is bit 0 and the other seven bits read as ones,
    // giving 0xFE or 0xFF.
    if (G == RTC_GROUP) {
        if ((mask >> 48) & 0xFF)
            return uint64_t(0xFE | (rtc.data_out() & 1)) << 48;
        return 0;
    }
    // Everything else reads as zero, the sound chip's group included.
    return 0;
}

// Decodes as io_read does. When both halves are selected the lower register index is written
// first.
void board_machine::io_write(uint32_t address, uint64_t value, uint64_t mask) {
    uint32_t G = address & ~7u;
    uint32_t hi_mask = uint32_t(mask >> 32), lo_mask = uint32_t(mask);
    uint32_t hi = uint32_t(value >> 32), lo = uint32_t(value);
    if (G >= UPPER_FIRST && G <= UPPER_LAST) {
        uint32_t i = (G - UPPER_FIRST) / 4;
        if (hi_mask)
            cpu.upper_internal_w(i, hi, hi_mask);
        if (lo_mask)
            cpu.upper_internal_w(i + 1, lo, lo_mask);
        return;
    }
    if (G >= LOWER_FIRST) {
        uint32_t i = (G - LOWER_FIRST) / 4;
        if (hi_mask)
            cpu.lower_internal_w(i, hi, hi_mask);
        if (lo_mask)
            cpu.lower_internal_w(i + 1, lo, lo_mask);
        return;
    }
    if (G >= BLITTER_FIRST && G <= BLITTER_LAST) {
        uint32_t i = (G - BLITTER_FIRST) / 4;
        if (hi_mask)
            blitter.reg_write(i, hi, hi_mask);
        if (lo_mask)
            blitter.reg_write(i + 1, lo, lo_mask);
        return;
    }
    if (G != NAND_GROUP && G != YMZ_GROUP && G != RTC_GROUP)
        return;
    // These devices take single bytes, delivered in ascending address order. A 16-bit write at the
    // start of the NAND group therefore sends its data byte before its command byte.
    for (int i = 0; i < 8; i++) {
        unsigned sh = unsigned(7 - i) * 8;
        if (!((mask >> sh) & 0xFF))
            continue;
        uint8_t byte = uint8_t(value >> sh);
        if (G == NAND_GROUP)
            nand_write(i, byte);
        else if (G == YMZ_GROUP)
            ymz.write(uint32_t(i), byte);
        else
            rtc_write(i, byte);
    }
}

uint32_t board_machine::nand_read(int byte_index) { return byte_index == 0 ? nand.data_r() : 0xFFFFFFFFu; }

// The byte offset picks the NAND cycle: 0 data, 1 command, 2 address; the rest are ignored. Only a
// command for which bus_command returns true counts as an NVRAM change.
void board_machine::nand_write(int byte_index, uint8_t value) {
    switch (byte_index) {
    case 0:
        nand.data_w(value);
        break;
    case 1:
        if (nand.bus_command(value))
            nvram_change_count++;
        break;
    case 2:
        nand.address_w(value);
        break;
    default:
        break;
    }
}

uint32_t board_machine::rtc_read(int byte_index) const {
    return byte_index == 1 ? (rtc.data_out() | 0xFFFFFFFEu) : 0;
}

// Byte 1 drives three pins: bit 0 data, bit 1 clock, bit 2 chip enable, inverted into deselect.
// The device hears only of pins that changed.
void board_machine::rtc_write(int byte_index, uint8_t value) {
    if (byte_index != 1)
        return;
    rtc_latch = (rtc_latch & ~0xFFu) | value;
    uint8_t din = value & 1;
    uint8_t clk = (value >> 1) & 1;
    uint8_t desel = ((value >> 2) & 1) ? 0 : 1;  // chip enable is active high
    if (din != rtc_data_in) {
        rtc_data_in = din;
        rtc.set_data_in(din);
    }
    // The clock follows the data pin, so a write that changes both presents the new bit before the
    // edge.
    if (clk != rtc_clock) {
        rtc_clock = clk;
        rtc.set_clock(clk);
    }
    if (desel != rtc_deselect) {
        rtc_deselect = desel;
        rtc.set_deselect(desel);
    }
    // Counted for every write to this byte, even one that moves no pin.
    nvram_change_count++;
}

// ------------------------------------------------------------ ports

uint8_t board_machine::port_c_value() const {
    // Entry i is the input bit behind port bit i. Inputs are active low: input bit 16 is entry 2,
    // so it alone gives 0xFB. Port bits 6 and 7 stay high.
    static constexpr int bits[6] = {20, 21, 16, 17, 18, 19};
    uint8_t v = 0xFF;
    for (int i = 0; i < 6; i++)
        if (input_bits & (1u << bits[i]))
            v &= uint8_t(~(1u << i));
    return v;
}

uint8_t board_machine::port_d_value() const { return uint8_t(~input_bits & 0xFF); }

uint8_t board_machine::port_l_value() const { return uint8_t(~(input_bits >> 8) & 0xFF); }

// Input bit 22 pulls port bit 1 low.
uint8_t board_machine::port_f_value() const { return (input_bits & (1u << 22)) ? 0xFD : 0xFF; }

// Expects the port rounded down to its group of 8, as port_word passes it; unlisted ports read as
// zero.
uint64_t board_machine::port_read(uint32_t port) {
    switch (port) {
    case 0x90: return port_c_value();
    case 0x98: return port_d_value();
    // Busy is active low on bit 5.
    case 0xA0: return nand.is_busy() ? 0xDF : 0xFF;
    case 0xA8: return port_f_value();
    case 0xC0: return blitter.fpga_read();
    case 0xD0: return port_l_value();
    default: return 0;
    }
}

void board_machine::port_write(uint32_t port, uint64_t value) {
    if (port == 0xC0)
        blitter.fpga_write(0, value, ~uint64_t(0));
}

// The one-byte ports sit in the lowest lane, so a narrow read finds them at the end of the group:
// a byte read of 0x97 returns port C, while 0x90 returns 0.
uint64_t board_port_read64(void *, uint32_t port) { return port_word(M(), port); }
uint64_t board_port_read32(void *, uint32_t port) { return (port_word(M(), port) >> shift32(port)) & 0xFFFFFFFFu; }
uint64_t board_port_read16(void *, uint32_t port) { return (port_word(M(), port) >> shift16(port)) & 0xFFFF; }
uint64_t board_port_read8(void *, uint32_t port) { return (port_word(M(), port) >> shift8(port)) & 0xFF; }

void board_port_write64(void *, uint32_t port, uint64_t v) {
    if ((port & ~7u) == 0xC0)
        M().blitter.fpga_write(0, v, ~uint64_t(0));
}
// The value moves to its lane but the mask stays full, so the FPGA port receives zeros in the
// lanes a narrow write does not cover.
void board_port_write32(void *, uint32_t port, uint32_t v) {
    if ((port & ~7u) == 0xC0)
        M().blitter.fpga_write(0, uint64_t(v) << shift32(port), ~uint64_t(0));
}
void board_port_write16(void *, uint32_t port, uint16_t v) {
    if ((port & ~7u) == 0xC0)
        M().blitter.fpga_write(0, uint64_t(v) << shift16(port), ~uint64_t(0));
}
// A byte written to 0xC7 arrives in the low bits; one written to 0xC0 arrives shifted by 56.
void board_port_write8(void *, uint32_t port, uint8_t v) {
    if ((port & ~7u) == 0xC0)
        M().blitter.fpga_write(0, uint64_t(v) << shift8(port), ~uint64_t(0));
}
