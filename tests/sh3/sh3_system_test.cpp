// Reset, clocks, interrupts, the timer unit, on-chip areas and ports, DMA,
// SLEEP, the state chunk and the fatal stops.
#include <gtest/gtest.h>

#include <cmath>

#include "sh3_test_util.h"

namespace {

// These addresses lie above 0xE0000000, where data accesses are not masked, so they must be
// written out in full.
constexpr uint32_t TMU_TSTR = 0xFFFFFE92;  // the TSTR byte
constexpr uint32_t TMU_TCOR0 = 0xFFFFFE94;
constexpr uint32_t TMU_TCNT0 = 0xFFFFFE98;
constexpr uint32_t TMU_TCR0 = 0xFFFFFE9C;
constexpr uint32_t INTC_IPRA = 0xFFFFFEE2;  // low half of the ICR0/IPRA word
constexpr uint32_t INTC_IPRC = 0x04000016;
constexpr uint32_t IRR0 = 0x04000004;

// --- reset and clocks -----------------------------------------------------------

TEST(Sh3Reset, ValuesAfterReset) {
    // Bytes 4 to 7 spell 0x0C7FFFF0 with the high byte first. Reset loads R15 from there, while
    // the PC is a fixed address.
    std::vector<uint8_t> rom(16, 0);
    rom[4] = 0x0C;
    rom[5] = 0x7F;
    rom[6] = 0xFF;
    rom[7] = 0xF0;
    sh3_rig rig(rom);
    const S_ &s = rig.regs();
    EXPECT_EQ(s.pc, 0xA0000000u);
    EXPECT_EQ(s.r[15], 0x0C7FFFF0u);
    // The three top bits set are MD, RB and BL, and the interrupt mask is 15, so interrupts stay
    // blocked until the program changes SR.
    EXPECT_EQ(s.sr, 0x700000F0u);
    EXPECT_EQ(s.m_fpscr, 0x00040001u);
    EXPECT_EQ(rig.cpu().peripheral_clock, 25600000);
    EXPECT_EQ(rig.cpu().slave_flag, 1);
    for (int ch = 0; ch < 3; ch++) {
        EXPECT_EQ(rig.cpu().tmu_tcnt[ch], 0xFFFFFFFFu);
        EXPECT_EQ(rig.cpu().tmu_tcor[ch], 0xFFFFFFFFu);
        EXPECT_EQ(rig.cpu().tmu_tcr[ch], 0u);
    }
    EXPECT_EQ(rig.cpu().tmu_tstr, 0u);
    EXPECT_EQ(rig.cpu().reserved0, -1);
    EXPECT_EQ(rig.cpu().irl, 15);
    // IRQ2's default priority word: class 0, rank 13, level 7, 255 - 41.
    EXPECT_EQ(rig.cpu().exception_priority[41], (13 << 16) | (7 << 8) | (255 - 41));
    // The fields are packed as class from bit 24, rank from bit 16, level from bit 8 and 255 minus
    // the index at the bottom. With equal upper fields the lower index therefore has the larger
    // number.
    EXPECT_EQ(rig.cpu().exception_priority[23], (1 << 24) | (15 << 16) | (16 << 8) | (255 - 23));
    EXPECT_EQ(rig.cpu().exception_priority[0], (3 << 24) | (14 << 16) | 255);
}

TEST(Sh3Reset, ClockModes) {
    sh3_rig rig;
    sh3_device &c = rig.cpu();
    // The three pins form the mode number, with pin 0 as the lowest bit. Input 0 selects fixed
    // default rates; otherwise the CPU clock equals the input and the mode sets the divisors. Mode
    // 5 at 60,000,000 gives a bus clock of 30,000,000 and a peripheral clock of 15,000,000.
    struct row {
        int32_t input;
        int md0, md1, md2;
        int32_t cpu, bus, peri;
    } rows[] = {
        {0, 0, 0, 0, 200000000, 100000000, 50000000},
        {102400000, 0, 0, 0, 102400000, 25600000, 25600000},
        {60000000, 1, 0, 0, 60000000, 10000000, 10000000},
        {60000000, 0, 1, 0, 60000000, 20000000, 10000000},
        {60000000, 1, 0, 1, 60000000, 30000000, 15000000},
    };
    // The rows share one device, so the clocks of the last row are still in place for the check
    // after the loop.
    for (const row &r : rows) {
        c.input_clock = r.input;
        c.md_pins[0] = r.md0;
        c.md_pins[1] = r.md1;
        c.md_pins[2] = r.md2;
        c.recompute_clocks();
        EXPECT_EQ(c.cpu_clock, r.cpu);
        EXPECT_EQ(c.bus_clock, r.bus);
        EXPECT_EQ(c.peripheral_clock, r.peri);
    }
    c.md_pins[1] = c.md_pins[2] = 1;  // mode 6 or 7 leaves the clocks
    c.md_pins[0] = 0;
    c.input_clock = 1000;
    c.recompute_clocks();
    // The input of 1000 had no effect: 60,000,000 is what the last table row left behind.
    EXPECT_EQ(c.cpu_clock, 60000000);
}

TEST(Sh3Reset, BankSwitchRoundTrip) {
    sh3_rig rig;
    S_ &s = rig.regs();
    for (int i = 0; i < 8; i++)
        s.r[i] = 0x10 + i;
    // Going to bank 1 and back must store and reload R0 to R7 without loss.
    rig.cpu().switch_register_bank(1);
    rig.cpu().switch_register_bank(0);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(s.r[i], 0x10u + i);
    // A value written while bank 1 is live belongs to that bank: R3 reads 0x13 again in bank 0 and
    // 0x333 on the return to bank 1.
    rig.cpu().switch_register_bank(1);
    s.r[3] = 0x333;
    rig.cpu().switch_register_bank(0);
    EXPECT_EQ(s.r[3], 0x13u);
    rig.cpu().switch_register_bank(1);
    EXPECT_EQ(s.r[3], 0x333u);
}

// --- memory helpers --------------------------------------------------------------

TEST(Sh3Memory, AddressRule) {
    // Below 0xE0000000 the top three address bits are dropped, so 0xDFFFFFFF becomes 0x1FFFFFFF.
    // From 0xE0000000 up the address is kept whole.
    EXPECT_EQ(sh3_device::bus_address(0xA0000004), 0x00000004u);
    EXPECT_EQ(sh3_device::bus_address(0xDFFFFFFF), 0x1FFFFFFFu);
    EXPECT_EQ(sh3_device::bus_address(0xE0000000), 0xE0000000u);
    EXPECT_EQ(sh3_device::bus_address(0xFFFFFE90), 0xFFFFFE90u);
    sh3_rig rig;
    rig.put32(0x0C000040, 0x11223344);
    // The addresses 0x8C000040, 0xAC000041 and 0x0C000042 fall in one RAM word after masking.
    // Guest memory is big-endian, so byte 1 of 0x11223344 is 0x22 and the second half is 0x3344.
    EXPECT_EQ(rig.cpu().RL(0x8C000040), 0x11223344u);
    EXPECT_EQ(rig.cpu().RB(0xAC000041), 0x22u);
    EXPECT_EQ(rig.cpu().RW(0x0C000042), 0x3344u);
    // Only the low 8 bits of the value are stored, and the three neighbouring bytes keep their
    // contents.
    rig.cpu().WB(0x8C000043, 0x1FF);
    EXPECT_EQ(rig.get32(0x0C000040), 0x112233FFu);
    // The host layout: byte a at host byte a ^ 7 of its 64-bit word.
    const uint8_t *host = reinterpret_cast<const uint8_t *>(rig.board->ram.data());
    // Guest byte 0x40 is found at host byte 0x47 and guest byte 0x43 at 0x44, because the guest's
    // first byte is the most significant one of the 64-bit word.
    EXPECT_EQ(host[0x40 ^ 7], 0x11);
    EXPECT_EQ(host[0x43 ^ 7], 0xFF);
}

TEST(Sh3Memory, RomIsMirroredAndReadOnly) {
    std::vector<uint8_t> rom = {0xA0, 0x02, 0x00, 0x09, 0x12, 0x34, 0x56, 0x78};
    sh3_rig rig(rom);
    EXPECT_EQ(rig.get32(4), 0x12345678u);
    EXPECT_EQ(rig.get32(0x200004), 0x12345678u);  // the 2 MB chip repeats
    EXPECT_EQ(rig.get32(0x100004), 0u);           // a short image is padded
    EXPECT_EQ(rig.get32(0x3FFFFC), 0u);
    // The write to ROM is dropped without stopping the run, so the old word is still read back.
    rig.put32(4, 0);
    EXPECT_EQ(rig.get32(4), 0x12345678u);
}

// An accessor block that records the addresses it is called with.
struct recording_bus {
    std::vector<uint32_t> reads;
    // One function serves the reads of all four widths. The context pointer comes back as the
    // first argument and leads to the object that records the address.
    static uint64_t rd(void *u, uint32_t a) {
        static_cast<recording_bus *>(u)->reads.push_back(a);
        return 0x0009;  // NOP for fetches
    }
    static void wr8(void *, uint32_t, uint8_t) {}
    static void wr16(void *, uint32_t, uint16_t) {}
    static void wr32(void *, uint32_t, uint32_t) {}
    static void wr64(void *, uint32_t, uint64_t) {}
    // The order is the context, the reads from 8 to 64 bits, then the writes in the same order.
    // The block holds a pointer to this object, so the object must outlive every access made
    // through it.
    sh3_space_ops ops() { return {this, rd, rd, rd, rd, wr8, wr16, wr32, wr64}; }
};

TEST(Sh3Memory, AccessorsSeeTheMaskedAddresses) {
    sh3_rig rig;
    recording_bus bus;
    rig.cpu().swap_program({bus.ops()});
    rig.cpu().RL(0xA0000004);
    rig.cpu().RL(0xFFFFFE90);
    rig.regs().pc = 0xFFFFFE90;  // fetches are masked even from 0xE0000000 up
    rig.step();
    // Two loads and one instruction fetch make three reads; the NOP that the fetch receives adds
    // no access of its own.
    ASSERT_EQ(bus.reads.size(), 3u);
    EXPECT_EQ(bus.reads[0], 0x00000004u);
    EXPECT_EQ(bus.reads[1], 0xFFFFFE90u);
    EXPECT_EQ(bus.reads[2], 0x1FFFFE90u);
    // m_ppc keeps the masked fetch address, not the PC as it was set.
    EXPECT_EQ(rig.regs().m_ppc, 0x1FFFFE90u);
}

// A block swapped in goes without the direct regions unless it names them,
// so every access reaches it; swapping the replaced one back hands the
// regions back with it.
TEST(Sh3Memory, SwappingTheBlockSwapsTheDirectRegions) {
    sh3_rig rig;
    rig.put32(0x0C000040, 0x11223344);
    recording_bus bus;
    // Describes the board's RAM as a host array, so loads in its range can be served without
    // calling an accessor.
    sh3_direct_region ram;
    ram.words = rig.board->ram.data();
    ram.base = SH3_BARE_RAM_BASE;
    ram.size = SH3_BARE_RAM_SIZE;
    sh3_device &cpu = rig.cpu();
    // swap_program returns the block that was in force, and it is kept here so the board's own one
    // can be put back at the end.
    const sh3_program_bus own = cpu.swap_program({bus.ops(), {}, ram});
    EXPECT_EQ(cpu.RL(0x8C000040), 0x11223344u);
    EXPECT_TRUE(bus.reads.empty());

    // This block names no region, so the same load now reaches the recorder and returns its
    // constant 0x0009 instead of the RAM word.
    const sh3_program_bus with_ram = cpu.swap_program({bus.ops()});
    EXPECT_EQ(cpu.RL(0x8C000040), 0x0009u);
    EXPECT_EQ(bus.reads.size(), 1u);

    // The block handed back is the one without regions, hence size 0. The RAM region is live
    // again, so the recorder's count stays at 1 below.
    EXPECT_EQ(cpu.swap_program(with_ram).ram.size, 0u);
    EXPECT_EQ(cpu.RL(0x8C000040), 0x11223344u);
    EXPECT_EQ(bus.reads.size(), 1u);
    // The recorder was declared after the rig and is destroyed first, so the board's block goes
    // back while both still exist.
    cpu.swap_program(own);
}

// --- interrupts ------------------------------------------------------------------

TEST(Sh3Irq, RequestsAndTheTestFlag) {
    sh3_rig rig;
    sh3_device &c = rig.cpu();
    // BL is set and the mask is 15, so a request can be recorded and counted without becoming
    // deliverable.
    rig.regs().sr = 0x700000F0;
    c.check_pending_irq();
    c.sh4_set_irq_line(2, 1);
    EXPECT_EQ(c.exception_requested[41], 1);
    EXPECT_EQ(rig.regs().m_pending_irq, 1u);
    EXPECT_EQ(rig.regs().m_test_irq, 0u);  // blocked
    c.sh4_set_irq_line(2, 1);              // counted once
    EXPECT_EQ(rig.regs().m_pending_irq, 1u);
    // Writing SR directly does not update the test flag, so check_pending_irq has to be called
    // after each such change.
    rig.regs().sr = 0;
    c.check_pending_irq();
    EXPECT_EQ(rig.regs().m_test_irq, 1u);
    // A level must be above the mask to get through; level 7 against mask 7 stays blocked,
    // although the request remains pending.
    rig.regs().sr = 0x70;  // mask 7 = IRQ2's level
    c.check_pending_irq();
    EXPECT_EQ(rig.regs().m_test_irq, 0u);
    c.sh4_set_irq_line(2, 0);
    EXPECT_EQ(c.exception_requested[41], 0);
    EXPECT_EQ(rig.regs().m_pending_irq, 0u);
}

TEST(Sh3Irq, AcceptanceAfterAnInstruction) {
    sh3_rig rig;
    rig.code({0x0009, 0x0009}, TEST_CODE, 0x40000060);  // mask 6
    rig.regs().vbr = 0x0C008000;
    rig.cpu().sh4_set_irq_line(2, 1);
    EXPECT_EQ(rig.regs().m_test_irq, 1u);
    // One step runs the NOP for its single cycle and then enters the handler, so SPC names the
    // second NOP as the place to resume.
    EXPECT_EQ(rig.step(), 1);
    const S_ &s = rig.regs();
    EXPECT_EQ(s.pc, 0x0C008600u);
    EXPECT_EQ(s.m_spc, TEST_CODE + 2);
    EXPECT_EQ(s.m_ssr, 0x40000060u);
    // Entry sets MD, RB and BL and leaves the mask alone: 0x40000060 becomes 0x70000060, with the
    // old value kept in SSR.
    EXPECT_EQ(s.sr, 0x70000060u);
    EXPECT_EQ(rig.cpu().upper_internal_area[0], 0x640u);
    EXPECT_EQ(rig.cpu().lower_internal_area[sh3_lower::EXPEVT], 0x300u);
    EXPECT_EQ(rig.cpu().lower_internal_area[sh3_lower::INTEVT], 0x300u);
    EXPECT_EQ(rig.cpu().exception_taken, 1u);
    // A level-held line stays requested after acceptance.
    EXPECT_EQ(rig.cpu().exception_requested[41], 1);
}

TEST(Sh3Irq, NoAcceptanceBetweenABranchAndItsSlot) {
    sh3_rig rig;
    // 0xA00F is BRA with displacement 15, so the target is the branch address + 4 + 15 * 2, which
    // is TEST_CODE + 0x22.
    rig.code({0xA00F, 0x0009}, TEST_CODE, 0x40000000);
    rig.regs().vbr = 0x0C008000;
    rig.cpu().sh4_set_irq_line(2, 1);
    // The target waits in m_delay until the slot has run. An interrupt taken here could save only
    // one resume address and would lose the branch.
    rig.step();  // BRA: no acceptance
    EXPECT_EQ(rig.regs().m_delay, TEST_CODE + 0x22);
    EXPECT_EQ(rig.regs().sr, 0x40000000u);
    rig.step();  // the slot, then the interrupt
    // After the slot the branch is complete, so the saved address is the target and not the
    // instruction behind the slot.
    EXPECT_EQ(rig.regs().m_spc, TEST_CODE + 0x22);
    EXPECT_EQ(rig.regs().pc, 0x0C008600u);
}

TEST(Sh3Irq, EntryWithRbSetKeepsTheBank) {
    sh3_rig rig;
    rig.code({0x0009}, TEST_CODE, 0x60000000);
    rig.regs().r[1] = 0x77;
    // Bank 0 gets a different R1. If entry swapped the banks although RB is already set, 0x66
    // would show up in the live register.
    rig.regs().m_rbnk[0][1] = 0x66;
    rig.cpu().sh4_set_irq_line(2, 1);
    rig.step();
    EXPECT_EQ(rig.regs().r[1], 0x77u);
}

TEST(Sh3Irq, EqualLevelsTakeTheLowerIndex) {
    sh3_rig rig;
    rig.code({0x0009}, TEST_CODE, 0x40000000);
    // Each source has four bits in this register, IRQ0 in the lowest ones, so 0xAA gives both
    // lines level 10.
    rig.put16(INTC_IPRC, 0x00AA);  // IRQ0 and IRQ1 at level 10
    // IRQ1 is raised first, so the result shows that the index decides and not the order of the
    // requests.
    rig.cpu().sh4_set_irq_line(1, 1);
    rig.cpu().sh4_set_irq_line(0, 1);
    rig.step();
    EXPECT_EQ(rig.cpu().upper_internal_area[0], 0x600u);  // IRQ0
    // VBR is zero in this test, so the handler address is just the offset 0x600.
    EXPECT_EQ(rig.regs().pc, 0x600u);
    EXPECT_EQ(rig.cpu().upper_internal_r(sh3_upper::IPRC, 0xFFFF), 0u);  // reads 0
}

TEST(Sh3Irq, IrrWriteReleasesLines) {
    sh3_rig rig;
    sh3_device &c = rig.cpu();
    for (int line = 0; line < 4; line++)
        c.sh4_set_irq_line(line, 1);
    // A bit written as 1 leaves its line alone, so all four requests survive this write; the zeros
    // written next release them.
    rig.put8(IRR0, 0x0F);
    EXPECT_EQ(rig.regs().m_pending_irq, 4u);
    rig.put8(IRR0, 0x00);
    EXPECT_EQ(rig.regs().m_pending_irq, 0u);
}

// A held IRQ line 2 (state 2) is taken once per assertion and acknowledged.
TEST(Sh3Irq, HeldLineIsTakenOncePerAssertion) {
    sh3_rig rig;
    sh3_bare_board &b = *rig.board;
    // Handler at VBR + 0x600: ADD #1,R9; RTE; NOP.  Main: BRA self; NOP.
    const uint32_t vbr = 0x0C008000;
    // The handler counts in R9 because only R0 to R7 are banked, so the main program's register
    // set shows the same count.
    rig.put16(vbr + 0x600, 0x7901);
    rig.put16(vbr + 0x602, 0x002B);
    rig.put16(vbr + 0x604, 0x0009);
    // 0xAFFE is BRA with displacement -2, which leads back to its own address and keeps the CPU
    // busy while the interrupt arrives.
    rig.code({0xAFFE, 0x0009}, TEST_CODE, 0x40000000);
    rig.regs().vbr = vbr;
    for (int assertion = 1; assertion <= 3; assertion++) {
        // State 2 goes through the board's input line, which is cleared again on acknowledgement.
        // A line raised with state 1 stays requested instead.
        b.unit.set_input_line(2, 2);
        // run takes an absolute cycle count, so a relative slice has to be added to the current
        // one.
        b.run(b.cycles() + 20000);
        // The 20,000 cycles leave room for many more entries, so an exact count shows that one
        // assertion is not taken twice.
        EXPECT_EQ(rig.regs().r[9], uint32_t(assertion));
        EXPECT_EQ(rig.cpu().exception_requested[41], 0);
        EXPECT_EQ(b.unit.input[2].cur_state, 0);
    }
}

// --- timer unit --------------------------------------------------------------------

TEST(Sh3Tmu, UnderflowsAtTheProgrammedRate) {
    sh3_rig rig;
    sh3_bare_board &b = *rig.board;
    rig.code({0xAFFE, 0x0009}, TEST_CODE, 0x700000F0);  // spin, interrupts blocked
    // The counter passes through zero before it reloads, so a period is 25,599 + 1 = 25,600
    // counts. At 16 CPU cycles per count that is 409,600 cycles.
    rig.put32(TMU_TCOR0, 25599);
    rig.put32(TMU_TCNT0, 25599);
    rig.put16(TMU_TCR0, 0x0020);  // divisor 4, UNIE
    rig.put8(TMU_TSTR, 1);
    // 4 ms per underflow: 409,600 cycles.  Count underflows by clearing UNF.
    int underflows = 0;
    for (int i = 0; i < 10; i++) {
        b.run(b.cycles() + 409600);
        // Bit 8 of TCR is UNF. With UNIE set, the underflow must also have raised the request at
        // index 56.
        if (rig.cpu().tmu_tcr[0] & 0x100) {
            underflows++;
            EXPECT_EQ(rig.cpu().exception_requested[56], 1);
            rig.put16(TMU_TCR0, 0x0020);  // clear UNF: withdraws the request
            EXPECT_EQ(rig.cpu().exception_requested[56], 0);
        }
    }
    // Each slice is exactly one period long, so the last underflow may fall just beyond the last
    // slice.
    EXPECT_GE(underflows, 9);
    EXPECT_LE(underflows, 10);
    // Rewriting TCR0 with UNF and UNIE both set keeps the request.
    for (int i = 0; i < 1000 && !(rig.cpu().tmu_tcr[0] & 0x100); i++)
        b.run(b.cycles() + 1024);
    ASSERT_EQ(rig.cpu().exception_requested[56], 1);
    rig.put16(TMU_TCR0, 0x0120);
    EXPECT_EQ(rig.cpu().exception_requested[56], 1);
    // Halfway through an interval the count is about half.
    for (int i = 0; i < 1000 && !(rig.cpu().tmu_tcr[0] & 0x100); i++)
        b.run(b.cycles() + 1024);
    ASSERT_TRUE(rig.cpu().tmu_tcr[0] & 0x100);
    rig.put16(TMU_TCR0, 0x0020);
    // Half a period is 204,800 cycles or 12,800 counts, which takes the counter from 25,599 to
    // about 12,799.
    b.run(b.cycles() + 204800);
    uint32_t count = rig.get32(TMU_TCNT0);
    // The loop above notices the underflow only in steps of 1024 cycles, or 64 counts, and the
    // tolerance covers that delay.
    EXPECT_NEAR(double(count), 12799.0, 400.0);
}

TEST(Sh3Tmu, StopFreezesAndRestartContinues) {
    sh3_rig rig;
    sh3_bare_board &b = *rig.board;
    rig.code({0xAFFE, 0x0009}, TEST_CODE, 0x700000F0);
    rig.put32(TMU_TCOR0, 100000);
    rig.put32(TMU_TCNT0, 100000);
    rig.put8(TMU_TSTR, 1);
    b.run(b.cycles() + 40000);  // 2,500 counts: one count is 16 CPU cycles
    rig.put8(TMU_TSTR, 0);
    uint32_t frozen = rig.get32(TMU_TCNT0);
    // 100,000 - 2,500 leaves 97,500; the small margin allows for rounding at the start and the
    // stop.
    EXPECT_NEAR(double(frozen), 97500.0, 2.0);
    b.run(b.cycles() + 40000);
    EXPECT_EQ(rig.get32(TMU_TCNT0), frozen);
    rig.put8(TMU_TSTR, 1);
    b.run(b.cycles() + 4000);
    // Counting goes on from the frozen value and does not reload: 4,000 cycles at 16 per count
    // take off another 250.
    EXPECT_NEAR(double(rig.get32(TMU_TCNT0)), double(frozen) - 250.0, 2.0);
}

TEST(Sh3Tmu, ByteLanesOfTheTstrWord) {
    sh3_rig rig;
    rig.put8(TMU_TSTR, 5);
    EXPECT_EQ(rig.get8(TMU_TSTR), 5u);
    // Word 2980 is the one at 0xFFFFFE90. TSTR is its third byte, and in big-endian order that is
    // bits 15 to 8, so the value 5 appears as 0x500.
    EXPECT_EQ(rig.cpu().lower_internal_r(2980, 0x0000FF00), 5u << 8);
}

// --- on-chip areas and ports ----------------------------------------------------------

TEST(Sh3Areas, StoredWordsAndPorts) {
    sh3_rig rig;
    sh3_device &c = rig.cpu();
    c.lower_internal_w(3001, 0x12345678, 0xFFFFFFFF);
    EXPECT_EQ(c.lower_internal_r(3001, 0xFFFFFFFF), 0x12345678u);
    // This word reads as a constant, although nothing has been written to it here.
    EXPECT_EQ(c.lower_internal_r(2978, 0xFFFFFFFF), 0x84000000u);
    // Bits 31 to 24 go to port 0x80 and bits 15 to 8 to port 0x88. The bytes 0x34 and 0x78 reach
    // no port, so exactly two writes are recorded.
    rig.put32(0x04000120, 0x12345678);  // word 72: ports 0x80 and 0x88
    ASSERT_EQ(rig.board->port_writes.size(), 2u);
    EXPECT_EQ(rig.board->port_writes[0].port, 0x80u);
    EXPECT_EQ(rig.board->port_writes[0].value, 0x12u);
    EXPECT_EQ(rig.board->port_writes[1].port, 0x88u);
    EXPECT_EQ(rig.board->port_writes[1].value, 0x56u);
    rig.board->ports[0x80] = 0xAB;
    rig.board->ports[0x88] = 0xCD;
    rig.board->ports[0xD0] = 0xEF;
    EXPECT_EQ(rig.get32(0x04000120), 0xAB000000u);  // only port 0x80
    EXPECT_EQ(rig.get8(0x04000122), 0xCDu);         // bits 15-8: port 0x88
    EXPECT_EQ(rig.get8(0x04000134), 0xEFu);
    EXPECT_EQ(c.upper_internal_r(200, 0xFFFFFFFF), 0u);
    EXPECT_EQ(rig.get32(INTC_IPRA - 2) & 0xFFFF, 0u);
    // The top four bits belong to timer channel 0. Unlike IPRC, this register can be read back.
    rig.put16(INTC_IPRA, 0xF000);  // TMU0 at level 15
    EXPECT_EQ(rig.get16(INTC_IPRA), 0xF000u);
    // The write also updates the level field, bits 15 to 8, of the packed priority at index 56.
    EXPECT_EQ((c.exception_priority[56] >> 8) & 0xFF, 15);
}

TEST(Sh3Areas, UpperWordsReadByMask) {
    // The mask decides whether a read returns anything. A matching mask gives the whole stored
    // word, including the lanes that were not asked for; another mask gives 0.
    struct row {
        uint32_t word, mask, expect;
    } rows[] = {
        {84, 0xFF000000, 0xA1B2C3D4}, {84, 0x0000FF00, 0xA1B2C3D4}, {84, 0x00FF00FF, 0},
        {86, 0x00FF0000, 0xA1B2C3D4}, {86, 0x000000FF, 0},          {87, 0x000000FF, 0xA1B2C3D4},
        {87, 0x00FF0000, 0},          {80, 0xFFFFFFFF, 0},          {5, 0xFFFFFFFF, 0},
    };
    // A new rig for each row keeps a word stored by one row from being read by the next.
    for (const row &r : rows) {
        sh3_rig rig;
        rig.cpu().upper_internal_w(r.word, 0xA1B2C3D4, 0xFFFFFFFF);
        EXPECT_EQ(rig.cpu().upper_internal_r(r.word, r.mask), r.expect) << r.word << " mask " << std::hex << r.mask;
    }
}

TEST(Sh3Areas, TocrAndTcorWords) {
    sh3_rig rig;
    rig.put8(0xFFFFFE90, 0x01);  // TOCR
    EXPECT_EQ(rig.cpu().tmu_tocr, 1u);
    EXPECT_EQ(rig.get8(0xFFFFFE90), 1u);
    // Only the addressed half changes; the upper half keeps its reset value, which gives
    // 0xFFFFBEEF.
    rig.put16(0xFFFFFE96, 0xBEEF);  // low half of TCOR0
    EXPECT_EQ(rig.cpu().tmu_tcor[0], 0xFFFFBEEFu);
    rig.put32(0xFFFFFEB8, 0x12345678);  // TCPR2
    EXPECT_EQ(rig.get32(0xFFFFFEB8), 0x12345678u);
    EXPECT_EQ(rig.get32(0xFFFFFE9C), 0u);  // TCR0 in bits 31-16
    // A 16-bit access to the word's own address uses the upper half, so 3 reads back as 0x00030000
    // in a 32-bit read.
    rig.put16(0xFFFFFE9C, 0x0003);
    EXPECT_EQ(rig.get32(0xFFFFFE9C), 0x00030000u);
}

// --- DMA -----------------------------------------------------------------------------

TEST(Sh3Dma, AutoRequestTransferAndEndInterrupt) {
    sh3_rig rig;
    sh3_bare_board &b = *rig.board;
    rig.code({0xAFFE, 0x0009}, TEST_CODE, 0x700000F0);
    for (uint32_t i = 0; i < 16; i += 4)
        rig.put32(0x0C001000 + i, 0xA0B0C0D0 + i);
    // The addresses, the count and DME have to be in place first, because the CHCR write below
    // starts the transfer.
    rig.put32(0x04000020, 0x0C001000);  // SAR0
    rig.put32(0x04000024, 0x0C002000);  // DAR0
    rig.put32(0x04000028, 4);           // DMATCR0
    rig.put16(0x04000060, 1);           // DMAOR: DME
    rig.put32(0x0400002C, 0x5415);      // CHCR0: DM 1, SM 1, RS 4, TS 2, IE, DE
    for (uint32_t i = 0; i < 16; i += 4)
        EXPECT_EQ(rig.get32(0x0C002000 + i), 0xA0B0C0D0 + i);
    EXPECT_EQ(rig.cpu().dma_timer_active[0], 1u);
    // The data has already moved during the CHCR write; the timer only delays the end of the
    // transfer. It is set to two cycles per unit plus one, so 4 units take 9.
    EXPECT_EQ(rig.cpu().dma_timer[0]->remaining(), emu_time_from_cycles(9, SH3_BARE_CLOCK));
    b.run(b.cycles() + 20);
    EXPECT_EQ(rig.cpu().dma_timer_active[0], 0u);
    EXPECT_EQ(rig.get32(0x0400002C) & 2, 2u);  // TE
    EXPECT_EQ(rig.get32(0x04000028), 0u);
    EXPECT_EQ(rig.cpu().exception_requested[45], 1);
    EXPECT_EQ(rig.get32(0x04000020), 0x0C001000u);  // SAR and DAR unchanged
    EXPECT_EQ(rig.get32(0x04000024), 0x0C002000u);
    // Taking the interrupt withdraws it.
    rig.regs().sr = 0x40000000;
    // Gives the channel 0 source level 10 directly in the packed word. Together with the SR change
    // this needs a new check before the step.
    rig.cpu().exception_priority[45] |= 0x0A00;
    rig.cpu().check_pending_irq();
    rig.step();
    EXPECT_EQ(rig.cpu().exception_requested[45], 0);
    EXPECT_EQ(rig.cpu().upper_internal_area[0], 0x800u);
    EXPECT_EQ(rig.cpu().lower_internal_area[sh3_lower::EXPEVT], 0x640u);
}

TEST(Sh3Dma, ModesAlignmentAndNoOps) {
    // CHCR holds DM in bits 15-14, SM in 13-12, RS in 11-8, TS in 4-3, then IE, TE and DE. In
    // 0x5419 the TS field is 3, which selects 16-byte units; in 0x7411 SM is 3, the reserved mode.
    struct row {
        const char *what;
        uint32_t sar, dar, count, chcr;
        uint32_t first_read;  // where the first source unit came from
        uint32_t first_write;
        bool starts;
    } rows[] = {
        {"decrementing source reads first below SAR", 0x0C001010, 0x0C002000, 1, 0x6410 | 0x2000 | 1, 0x0C00100C, 0x0C002000, true},
        {"unaligned SAR is aligned down", 0x0C001003, 0x0C002000, 1, 0x5411, 0x0C001000, 0x0C002000, true},
        {"16-byte units", 0x0C001008, 0x0C002000, 1, 0x5419, 0x0C001000, 0x0C002000, true},
        {"reserved source mode", 0x0C001000, 0x0C002000, 1, 0x7411, 0, 0, false},
        {"TE set", 0x0C001000, 0x0C002000, 1, 0x5413, 0, 0, false},
        {"RS 0", 0x0C001000, 0x0C002000, 1, 0x5011, 0, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sh3_rig rig;
        // Each word's value encodes its place, so the copied word tells where it was read from.
        for (uint32_t i = 0; i < 0x40; i += 4)
            rig.put32(0x0C000FE0 + i, 0x1000 + i);
        rig.put32(0x04000020, r.sar);
        rig.put32(0x04000024, r.dar);
        rig.put32(0x04000028, r.count);
        rig.put16(0x04000060, 1);
        rig.put32(0x0400002C, r.chcr);
        EXPECT_EQ(rig.cpu().dma_timer_active[0], r.starts ? 1u : 0u);
        if (r.starts) {
            // For the decrementing row the source 0x0C00100C lies 0x2C bytes into the pattern, so
            // the destination must hold 0x102C.
            EXPECT_EQ(rig.get32(r.first_write), 0x1000 + (r.first_read - 0x0C000FE0));
        }
    }
}

TEST(Sh3Dma, CountIs24BitsAndZeroMeansTheMaximum) {
    sh3_rig rig;
    rig.put32(0x04000020, 0x0C001000);
    rig.put32(0x04000024, 0x0C002000);
    rig.put32(0x04000028, 0xFF000001);  // only the low 24 bits count
    rig.put16(0x04000060, 1);
    rig.put32(0x0400002C, 0x5401);  // byte units, both incrementing
    // The masked count is 1, and one unit takes 2 * 1 + 1 = 3 cycles.
    EXPECT_EQ(rig.cpu().dma_timer[0]->remaining(), emu_time_from_cycles(3, SH3_BARE_CLOCK));
    // The first transfer has to end before the channel is programmed again.
    rig.board->run(rig.board->cycles() + 10);
    rig.put32(0x04000028, 0);
    // Both addresses stay fixed, so the long transfer repeats one byte and does not run 16 MB
    // through memory. Its time is 2 * 0x1000000 + 1 = 0x2000001 cycles.
    rig.put32(0x0400002C, 0x0401);  // fixed addresses, TE cleared: 2^24 byte units
    EXPECT_EQ(rig.cpu().dma_timer[0]->remaining(), emu_time_from_cycles(0x2000001, SH3_BARE_CLOCK));
}

TEST(Sh3Dma, CancelAndExternalRequest) {
    sh3_rig rig;
    rig.put32(0x04000020, 0x0C001000);
    rig.put32(0x04000024, 0x0C002000);
    rig.put32(0x04000028, 8);
    rig.put16(0x04000060, 1);
    rig.put32(0x0400002C, 0x5415);
    // Clearing DE stops the end timer, so the completion steps do not run: TE stays clear, the
    // count stays at 8 and no interrupt is requested.
    rig.put32(0x0400002C, 0x5414);  // DE cleared before the end
    EXPECT_EQ(rig.cpu().dma_timer_active[0], 0u);
    rig.board->run(rig.board->cycles() + 100);
    EXPECT_EQ(rig.get32(0x0400002C) & 2, 0u);
    EXPECT_EQ(rig.get32(0x04000028), 8u);
    EXPECT_EQ(rig.cpu().exception_requested[45], 0);
    // RS = 2 announces the channel on I/O address 16 and stays busy.
    rig.put32(0x0400003C, 0x5211);  // channel 1
    // No end is scheduled by the bare board for this request, so the active flag is checked
    // directly after the write.
    EXPECT_EQ(rig.cpu().dma_timer_active[1], 1u);
    ASSERT_FALSE(rig.board->port_writes.empty());
    EXPECT_EQ(rig.board->port_writes.back().port, 16u);
    EXPECT_EQ(rig.board->port_writes.back().value, 0x00020001u);
    // Software cannot set AE or NMIF.
    rig.put16(0x04000060, 0x0007);
    EXPECT_EQ(rig.get16(0x04000060), 0x0001u);
}

// --- SLEEP -----------------------------------------------------------------------------

TEST(Sh3Sleep, WakesOnAnInterruptAndRteReturns) {
    sh3_rig rig;
    sh3_bare_board &b = *rig.board;
    // Handler (bank 1 live): ADD #1,R9; clear UNF (MOV.W R0,@(0,R10) with
    // R0 = 0x20); RTE; NOP.
    const uint32_t vbr = 0x0C008000;
    // R9 is not banked, so this count can be read after the return whichever bank is live.
    rig.put16(vbr + 0x600, 0x7901);
    // R10 points to TCR0, so storing 0x20 clears UNF and keeps UNIE. Without this the request
    // would still stand after RTE and the handler would be entered again.
    rig.put16(vbr + 0x602, 0x81A0);  // MOV.W R0,@(0,R10)
    rig.put16(vbr + 0x604, 0x002B);
    rig.put16(vbr + 0x606, 0x0009);
    // Main: SLEEP; ADD #1,R8; SLEEP (the second sleeps for good).
    rig.code({0x001B, 0x7801, 0x001B}, TEST_CODE, 0x40000000);
    rig.regs().vbr = vbr;
    // Entry sets RB, so the handler sees bank 1. Its R0 has to be prepared in the saved bank, not
    // in the live register.
    rig.regs().m_rbnk[1][0] = 0x20;
    rig.regs().r[10] = TMU_TCR0;
    rig.put16(INTC_IPRA, 0xF000);
    // The first underflow comes after about 1,001 counts, or 16,016 cycles. The reload value then
    // puts the next one some 2^32 counts away, far outside this run.
    rig.put32(TMU_TCOR0, 0xFFFFFFFF);
    rig.put32(TMU_TCNT0, 1000);
    rig.put16(TMU_TCR0, 0x0020);
    rig.put8(TMU_TSTR, 1);
    EXPECT_EQ(b.run(10000000), sh3_stop::limit);  // TMU keeps running: no final sleep yet
    EXPECT_EQ(rig.regs().r[9], 1u);
    EXPECT_EQ(rig.regs().r[8], 1u);
    EXPECT_EQ(rig.regs().sleep_mode, 1);
    // The PC stays on the second SLEEP while the CPU sleeps, as that instruction has not been
    // passed.
    EXPECT_EQ(rig.regs().pc, TEST_CODE + 4);
    rig.put8(TMU_TSTR, 0);
    // With the timer stopped nothing is left that could wake the CPU, so the board reports a final
    // sleep and does not run to the limit.
    EXPECT_EQ(b.run(20000000), sh3_stop::sleep);
}

TEST(Sh3Sleep, SleepCostsThreeCyclesAndStays) {
    sh3_rig rig;
    rig.code({0x001B}, TEST_CODE, 0x40000000);
    // A sleeping CPU repeats the instruction: each step costs 3 cycles and leaves the PC in place.
    EXPECT_EQ(rig.step(), 3);
    EXPECT_EQ(rig.regs().pc, TEST_CODE);
    EXPECT_EQ(rig.regs().sleep_mode, 1);
    EXPECT_EQ(rig.step(), 3);
    EXPECT_EQ(rig.regs().sleep_mode, 1);
    // Mode 2 marks a sleep that has been ended by an interrupt. The next step moves past SLEEP and
    // returns the mode to 0.
    rig.regs().sleep_mode = 2;
    EXPECT_EQ(rig.step(), 3);
    EXPECT_EQ(rig.regs().pc, TEST_CODE + 2);
    EXPECT_EQ(rig.regs().sleep_mode, 0);
}

// --- counters and the recompiler hook -----------------------------------------------------

sh3_native_code fake_native_lookup(void *ctx, uint32_t pc, int32_t *k, S_ *) {
    *k = 7;
    // The context carries the block's function pointer. A null result makes the loop interpret the
    // instruction at that address.
    return pc == TEST_CODE ? reinterpret_cast<sh3_native_code>(ctx) : nullptr;
}

// A native block has to charge its own cycles to icount and set the PC to where execution
// continues; the loop takes both from the state. The value k comes unchanged from the lookup.
void fake_native_block(void *D, S_ *S, int k) {
    EXPECT_EQ(k, 7);
    EXPECT_NE(D, nullptr);
    S->icount -= 40;
    S->pc = TEST_CODE + 2;
}

TEST(Sh3Loop, NativeAndInterpretedCounters) {
    sh3_rig rig;
    rig.code({0x0009, 0x0009});
    rig.cpu().native_lookup = fake_native_lookup;
    rig.cpu().native_context = reinterpret_cast<void *>(&fake_native_block);
    // The block uses 40 of the 41 cycles and goes to the second NOP, which has no native code. The
    // interpreter spends the last cycle there, so each counter gets its own share.
    rig.regs().icount = 41;
    rig.cpu().sh4_execute();
    EXPECT_EQ(rig.cpu().native_blocks, 1u);
    EXPECT_EQ(rig.cpu().native_cycles, 40u);
    EXPECT_EQ(rig.cpu().interp_insns, 1u);
    EXPECT_EQ(rig.cpu().interp_cycles, 1u);
    EXPECT_EQ(rig.regs().pc, TEST_CODE + 4);
}

// --- state chunk -------------------------------------------------------------------------

TEST(Sh3State, ChunkSizeAndRoundTrip) {
    sh3_rig rig(read_sh3prog("crc32"));
    sh3_bare_board &b = *rig.board;
    // Running the program first fills the registers with values that differ from those after
    // reset.
    b.run(100000);
    std::vector<uint8_t> chunk;
    rig.cpu().save_state(chunk);
    ASSERT_EQ(chunk.size(), SH3_STATE_CHUNK_SIZE);
    // Every piece starts where the layout says.
    EXPECT_EQ(chunk[0] | (chunk[1] << 8) | (chunk[2] << 16) | (uint32_t(chunk[3]) << 24), rig.regs().pc);
    // Priorities start at byte 388 with 4 little-endian bytes each, so entry 41 is at 388 + 164 =
    // 552. The check below compares its low 16 bits.
    uint32_t prio41 = uint32_t(rig.cpu().exception_priority[41]);
    EXPECT_EQ(chunk[388 + 41 * 4] | (chunk[389 + 41 * 4] << 8), prio41 & 0xFFFF);
    EXPECT_EQ(chunk[67093 + 4], 15);  // irl
    // Load into a second device: it saves the same bytes.
    sh3_rig other;
    state_reader in(chunk);
    std::string reason;
    ASSERT_TRUE(other.cpu().load_state(in, reason)) << reason;
    // Loading must consume the chunk exactly, since leftover bytes would mean that saving and
    // loading disagree about the layout.
    EXPECT_TRUE(in.at_end());
    std::vector<uint8_t> again;
    other.cpu().save_state(again);
    EXPECT_EQ(again, chunk);
}

TEST(Sh3State, SaveRunLoadRunGivesIdenticalChunks) {
    sh3_rig rig(read_sh3prog("sort"));
    sh3_bare_board &b = *rig.board;
    b.run(50000);
    // The snapshot is taken in the middle of the program, so both runs below start from the same
    // point.
    sh3_bare_board::snapshot s = b.save();
    b.run(b.cycles() + 120000);
    std::vector<uint8_t> first;
    rig.cpu().save_state(first);
    // RAM is not compared through the CPU chunk, so it is copied here before restore overwrites
    // it.
    std::vector<uint64_t> ram_first = b.ram;
    std::string reason;
    ASSERT_TRUE(b.restore(s, reason)) << reason;
    // The same number of cycles is run again. Any state missing from the snapshot that affects
    // execution could make the second result differ.
    b.run(b.cycles() + 120000);
    std::vector<uint8_t> second;
    rig.cpu().save_state(second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ram_first, b.ram);
}

TEST(Sh3State, ShortChunkZeroFillsAndFlags) {
    sh3_rig rig;
    rig.regs().r[3] = 0x1234;
    std::vector<uint8_t> chunk;
    rig.cpu().save_state(chunk);
    // The cut lies behind the general registers, so R3 still loads, but before irl and the lower
    // area, which must come out as zero.
    chunk.resize(1000);
    sh3_rig other;
    // Neither 99 nor the reset value 15 may survive, so a 0 afterwards can only come from the
    // load.
    other.cpu().irl = 99;
    state_reader in(chunk);
    std::string reason;
    EXPECT_FALSE(other.cpu().load_state(in, reason));
    EXPECT_TRUE(in.error);
    EXPECT_EQ(other.regs().r[3], 0x1234u);
    EXPECT_EQ(other.cpu().irl, 0);
    EXPECT_EQ(other.cpu().lower_internal_area[100], 0u);
}

TEST(Sh3State, LoadRejectsValuesTheCpuCannotRunWith) {
    // Each row spoils one 32-bit value in a chunk that is otherwise valid, so the refusal can be
    // traced to that value. Priorities start at 388 and request flags at 900, with 4 bytes for
    // each index.
    struct row {
        const char *what;
        size_t offset;  // byte offset of a u32 in the chunk
        uint32_t value;
    } rows[] = {
        {"m_fpu_pr out of range", 384, 2},
        {"m_fpu_sz disagrees with FPSCR", 380, 1},
        {"FPSCR bits outside the register", 364, 0x00C40001},
        {"sleep mode above 2", 120, 3},
        {"pending count disagrees with the flags", 356, 5},
        {"request flag other than 0 or 1", 900 + 4 * 41, 7},
        {"request flag beyond the sources", 900 + 4 * 100, 1},
        {"negative priority", 388 + 4 * 41, 0x80000000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sh3_rig rig;
        std::vector<uint8_t> chunk;
        rig.cpu().save_state(chunk);
        // The chunk stores values with the low byte first, so byte i takes bits 8 * i and up.
        for (int i = 0; i < 4; i++)
            chunk[r.offset + i] = uint8_t(r.value >> (8 * i));
        sh3_rig other;
        state_reader in(chunk);
        std::string reason;
        // A refusal must both set the reader's error flag and give a reason, and it must not leave
        // values that are out of range for indexing.
        EXPECT_FALSE(other.cpu().load_state(in, reason));
        EXPECT_TRUE(in.error);
        EXPECT_FALSE(reason.empty());
        // What is left can be indexed with.
        EXPECT_LE(other.regs().m_fpu_pr, 1);
        EXPECT_LE(other.regs().sleep_mode, 2);
    }
}

// --- fatal stops ---------------------------------------------------------------------------

TEST(Sh3Death, FatalStopsWithTheirMessages) {
    // EXPECT_DEATH runs its statement in a child process, so each block builds its own rig and the
    // stop does not end the test program. The message is a regular expression, which is why its
    // parentheses are escaped.
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.cpu().sh4_set_irq_line(32, 1);
        },
        "core: fatal error: SH3 NMI Unimplemented");
    // A 16-bit read at the TSTR address also covers the unused byte behind it; the byte read used
    // elsewhere does not.
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.get16(TMU_TSTR);
        },
        "core: fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed \\(read\\)");
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.get8(0xFFFFFE91);
        },
        "core: fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed \\(read\\)");
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.put16(TMU_TSTR, 1);
        },
        "core: fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed \\(write\\)");
    // The message shows the program counter after masking, so 0x8C001234 is printed as 0c001234.
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.regs().pc = 0x8C001234;
            rig.cpu().upper_internal_r(1, 0x00FF0000);
        },
        "core: fatal error: ':maincpu' \\(0c001234\\): unmapped internal read from 04000004 mask 00ff0000 "
        "\\(IRR0/1 unused bits\\)");
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.regs().pc = 0x8C001234;
            rig.cpu().upper_internal_w(1, 0x12345678, 0x000000FF);
        },
        "core: fatal error: ':maincpu' \\(0c001234\\): unmapped internal write to 04000004 = 12345678 & "
        "000000ff \\(IRR0/1 unused bits\\)");
    // PREF at 0xE0000000 addresses the store queue area, which belongs to the SH-4, so on this CPU
    // type it is fatal.
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.code({0x0383});  // PREF @R3
            rig.regs().r[3] = 0xE0000000;
            rig.step();
        },
        "core: fatal error: m_cpu_type != CPU_TYPE_SH4 but access internal regs");
    // Index 43, or 2b in hexadecimal, has no event code. It is requested and given level 5 by
    // hand, and accept_interrupt is called directly to reach the lookup.
    EXPECT_DEATH(
        {
            sh3_rig rig;
            rig.regs().sr = 0;
            rig.cpu().exception_request(43);
            rig.cpu().exception_priority[43] |= 0x0500;
            rig.cpu().accept_interrupt("sh4_execute", 43);
        },
        "core: fatal error: sh3_intevt2_exception_codes unpopulated for exception 2b");
}

TEST(Sh3Pref, OutsideTheStoreQueueDoesNothing) {
    sh3_rig rig;
    rig.code({0x0383});
    // An ordinary RAM address makes PREF a one-cycle instruction that only advances the PC.
    rig.regs().r[3] = 0x0C000000;
    EXPECT_EQ(rig.step(), 1);
    EXPECT_EQ(rig.regs().pc, TEST_CODE + 2);
}

}  // namespace
