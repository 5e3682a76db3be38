// Tables of instruction cases: registers, SR and memory in; the opcodes run
// one loop pass each; registers, T, memory and cycles out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "sh3_test_util.h"

namespace {

// Opcodes of a row start at C unless the row gives its own address. C must be a multiple of four:
// the PC-relative rows expect C + 8 both from C and from C + 2, which holds only if rounding C + 2
// down to a multiple of four gives C again.
constexpr uint32_t C = TEST_CODE;
// Base of the data operands. Rows do 4-byte accesses at D, D + 4, D + 0x10 and the like, so D has
// to be four-byte aligned too.
constexpr uint32_t D = TEST_DATA;

// The ids 0 to 15 must stay the general registers in order, because reg_ref uses them directly as
// an index into s.r. The special registers follow from 16 on and end with TBIT, well below BANK,
// so the three ranges can't overlap.
enum reg_id : int {
    R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15,
    MACH, MACL, PR, GBR, VBR, SR, SSR, SPC, EA, PC, DELAY, FPUL, FPSCR, DBR, SGR, TBIT,
    BANK = 64,  // BANK + 8 * bank + i: stored copy of r<i> of that bank
};

// One register setting or expectation. For TBIT the value is a truth value on input, and on output
// it is compared with the masked bit itself, so expected values are 0 or 1.
struct rv {
    int reg;
    uint32_t value;
};
// One memory cell to fill or to check. The value is unextended: a byte expected as 0xFF is written
// 0xFF here, even where a load of it would sign-extend into a register.
struct mv {
    uint32_t addr;
    uint32_t value;
    int size;  // 1, 2 or 4
};

// Rows fill this aggregate by position, so reordering or inserting a field shifts the meaning of
// each table below. Registers not listed under out are not checked.
struct insn_row {
    const char *what;
    std::vector<uint16_t> ops;  // one loop pass each
    std::vector<rv> in;
    std::vector<mv> mem_in;
    std::vector<rv> out;
    std::vector<mv> mem_out;
    // Sum over all passes of the row, not the cost of a single opcode: a two-cycle branch with a
    // one-cycle slot gives 3.
    int cycles;
    // Kept last and defaulted so that rows can leave it out. Rows whose result depends on the
    // address modulo four set it to C + 2.
    uint32_t at = C;
};

// Maps an id to the field that holds it and returns a reference, so run_rows can use the same
// lookup to set inputs and to read results. Writing through it is a plain store: setting SR this
// way does not exchange the register banks as an LDC to SR would.
uint32_t &reg_ref(S_ &s, int id) {
    // The default case must return a reference that outlives the call, hence static. TBIT has no
    // field of its own and would end up here, so run_rows handles it before calling.
    static uint32_t dummy;
    if (id <= R15)
        return s.r[id];
    // BANK + 8 + 5 is 77; less 64 that is 13, so bank 13 / 8 = 1 and register 13 % 8 = 5. This is
    // the stored copy, which can differ from the live r5 in s.r.
    if (id >= BANK)
        return s.m_rbnk[(id - BANK) / 8][(id - BANK) % 8];
    switch (id) {
    case MACH: return s.mach;
    case MACL: return s.macl;
    case PR: return s.pr;
    case GBR: return s.gbr;
    case VBR: return s.vbr;
    case SR: return s.sr;
    case SSR: return s.m_ssr;
    case SPC: return s.m_spc;
    case EA: return s.ea;
    case PC: return s.pc;
    case DELAY: return s.m_delay;
    case FPUL: return s.m_fpul;
    case FPSCR: return s.m_fpscr;
    case DBR: return s.m_dbr;
    case SGR: return s.m_sgr;
    default: return dummy;
    }
}

// Runs each row from set-up to comparison: opcodes and memory first, then the start address, then
// registers, then one step per opcode, then the checks. The checks are EXPECT, so a failing row is
// reported under its name and the remaining rows still run.
void run_rows(const std::vector<insn_row> &rows) {
    for (const insn_row &row : rows) {
        SCOPED_TRACE(row.what);
        // A new rig per row keeps results independent of row order. Rows rely on its starting
        // state: registers they don't set are expected as 0, and SR as 0x40000000, as in the STC.L
        // SR,@-R3 row.
        sh3_rig rig;
        uint32_t a = row.at;
        // Opcodes go into consecutive halfwords, as the CPU fetches them. A row whose branch skips
        // ahead runs whatever lies at the target, not its next listed opcode.
        for (uint16_t op : row.ops) {
            rig.put16(a, op);
            a += 2;
        }
        // Memory is filled after the opcodes because PC-relative rows place their constants in the
        // code area, just behind the instructions. An entry that overlapped an opcode would
        // replace it.
        for (const mv &m : row.mem_in) {
            if (m.size == 1)
                rig.put8(m.addr, m.value);
            else if (m.size == 2)
                rig.put16(m.addr, m.value);
            else
                rig.put32(m.addr, m.value);
        }
        // The list is empty since the opcodes are already in memory; the call is made for the
        // start address. It comes before the register inputs so that they have the last word on
        // the machine state.
        rig.code({}, row.at);
        // Inputs are applied in the order listed. A row that gives both SR and TBIT must name SR
        // first, since storing SR replaces the T bit as well.
        for (const rv &r : row.in) {
            // T is one bit of SR, so only that bit is changed and the bank, mask and S bits keep
            // their values.
            if (r.reg == TBIT)
                rig.regs().sr = r.value ? (rig.regs().sr | SH_T) : (rig.regs().sr & ~SH_T);
            else
                reg_ref(rig.regs(), r.reg) = r.value;
        }
        int cycles = 0;
        // The number of passes is the number of opcodes, whatever path they take. A taken delayed
        // branch needs a second pass for its slot, so single-opcode branch rows stop with the
        // target still pending in DELAY.
        for (size_t i = 0; i < row.ops.size(); i++)
            cycles += rig.step();
        EXPECT_EQ(cycles, row.cycles);
        for (const rv &r : row.out) {
            if (r.reg == TBIT)
                EXPECT_EQ(rig.regs().sr & SH_T, r.value) << "T";
            else
                EXPECT_EQ(reg_ref(rig.regs(), r.reg), r.value) << "register id " << r.reg;
        }
        for (const mv &m : row.mem_out) {
            // The read has the width of the entry, so neighbouring bytes don't enter the
            // comparison. A size other than 1 or 2 counts as four bytes, as it does when filling
            // memory.
            uint32_t got = m.size == 1 ? rig.get8(m.addr) : m.size == 2 ? rig.get16(m.addr) : rig.get32(m.addr);
            EXPECT_EQ(got, m.value) << std::hex << "memory at 0x" << m.addr;
        }
    }
}

// Opcodes with a zero top nibble. BSRF and BRAF add the register to the instruction address plus
// 4, so 0x100 gives C + 0x104, and BSRF also leaves C + 4 in PR. EA is expected to keep 0x5555
// across BSRF, while RTS and RTE do set it.
TEST(Sh3Insn, Group0000) {
    // STS FPSCR keeps the low 22 bits: 0xFFC40001 becomes 0x00040001. MUL.L gives the low half of
    // 0x10001 squared, 0x00020001, and must not touch MACH. The R1_BANK rows give the two banks
    // different values, so reading the wrong one shows: the instruction reads the bank that is not
    // live.
    run_rows({
        {"STC SSR,R3", {0x0332}, {{SSR, 0x12345678}}, {}, {{R3, 0x12345678}}, {}, 1},
        {"STC SPC,R3", {0x0342}, {{SPC, 0x87654321}}, {}, {{R3, 0x87654321}}, {}, 1},
        {"STC SGR,R3 (3A)", {0x033A}, {{SGR, 0x11}}, {}, {{R3, 0x11}}, {}, 1},
        {"STC SGR,R3 (BA)", {0x03BA}, {{SGR, 0x12}}, {}, {{R3, 0x12}}, {}, 1},
        {"STC DBR,R3 (FA)", {0x03FA}, {{DBR, 0x13}}, {}, {{R3, 0x13}}, {}, 1},
        {"STS FPUL,R3", {0x035A}, {{FPUL, 0x14}}, {}, {{R3, 0x14}}, {}, 1},
        {"STS FPSCR,R3 masks to 22 bits", {0x036A}, {{FPSCR, 0xFFC40001}}, {}, {{R3, 0x00040001}}, {}, 1},
        {"CLRS (C8)", {0x00C8}, {{SR, 0x40000003}}, {}, {{SR, 0x40000001}}, {}, 1},
        {"SETS", {0x0058}, {{SR, 0x40000000}}, {}, {{SR, 0x40000002}}, {}, 1},
        {"STC R1_BANK,R3 reads bank 1 while RB = 0", {0x0392}, {{BANK + 8 + 1, 0xB1}, {BANK + 1, 0xB0}}, {},
         {{R3, 0xB1}}, {}, 1},
        {"STC R1_BANK,R3 reads bank 0 while RB = 1", {0x0392}, {{SR, 0x60000000}, {BANK + 8 + 1, 0xB1}, {BANK + 1, 0xB0}},
         {}, {{R3, 0xB0}}, {}, 1},
        {"MOVCA.L R0,@R3", {0x03C3}, {{R0, 0xCAFEBABE}, {R3, D}}, {}, {{EA, D}}, {{D, 0xCAFEBABE, 4}}, 1},
        {"STC SR,R3", {0x0302}, {{SR, 0x400000F1}}, {}, {{R3, 0x400000F1}}, {}, 1},
        {"BSRF R3", {0x0303}, {{R3, 0x100}, {EA, 0x5555}}, {}, {{PR, C + 4}, {DELAY, C + 0x104}, {EA, 0x5555}}, {}, 2},
        {"BRAF R3", {0x0323}, {{R3, 0x100}}, {}, {{DELAY, C + 0x104}, {PC, C + 2}}, {}, 2},
        {"MOV.B R3,@(R0,R1)", {0x0134}, {{R0, 4}, {R1, D}, {R3, 0x1234567F}}, {}, {{EA, D + 4}}, {{D + 4, 0x7F, 1}}, 1},
        {"MOV.W R3,@(R0,R1)", {0x0135}, {{R0, 4}, {R1, D}, {R3, 0x1234ABCD}}, {}, {{EA, D + 4}}, {{D + 4, 0xABCD, 2}}, 1},
        {"MOV.L R3,@(R0,R1)", {0x0136}, {{R0, 4}, {R1, D}, {R3, 0x1234ABCD}}, {}, {{EA, D + 4}}, {{D + 4, 0x1234ABCD, 4}}, 1},
        {"MUL.L R3,R1 keeps MACH", {0x0137}, {{R1, 0x10001}, {R3, 0x10001}, {MACH, 0x77}}, {},
         {{MACL, 0x00020001}, {MACH, 0x77}}, {}, 2},
        {"CLRT (88)", {0x0088}, {{TBIT, 1}}, {}, {{TBIT, 0}}, {}, 1},
        {"NOP", {0x0009}, {{R3, 5}}, {}, {{R3, 5}, {PC, C + 2}}, {}, 1},
        {"STS MACH,R3", {0x030A}, {{MACH, 0x99}}, {}, {{R3, 0x99}}, {}, 1},
        {"RTS", {0x000B}, {{PR, 0x0C000500}}, {}, {{DELAY, 0x0C000500}, {EA, 0x0C000500}}, {}, 2},
        {"MOV.B @(R0,R3),R1 sign-extends", {0x013C}, {{R0, 2}, {R3, D}}, {{D + 2, 0x80, 1}}, {{R1, 0xFFFFFF80}, {EA, D + 2}}, {}, 1},
        {"MOV.W @(R0,R3),R1 sign-extends", {0x013D}, {{R0, 2}, {R3, D}}, {{D + 2, 0x8001, 2}}, {{R1, 0xFFFF8001}}, {}, 1},
        {"MOV.L @(R0,R3),R1", {0x013E}, {{R0, 4}, {R3, D}}, {{D + 4, 0xDEADBEEF, 4}}, {{R1, 0xDEADBEEF}}, {}, 1},
        {"STC GBR,R3", {0x0312}, {{GBR, 0x42}}, {}, {{R3, 0x42}}, {}, 1},
        {"SETT", {0x0018}, {}, {}, {{TBIT, 1}}, {}, 1},
        {"DIV0U clears M, Q, T", {0x0019}, {{SR, 0x40000301}}, {}, {{SR, 0x40000000}}, {}, 1},
        {"STS MACL,R3", {0x031A}, {{MACL, 0x98}}, {}, {{R3, 0x98}}, {}, 1},
        {"STC VBR,R3", {0x0322}, {{VBR, 0x97}}, {}, {{R3, 0x97}}, {}, 1},
        {"CLRMAC", {0x0028}, {{MACH, 1}, {MACL, 2}}, {}, {{MACH, 0}, {MACL, 0}}, {}, 1},
        {"MOVT R3", {0x0329}, {{TBIT, 1}}, {}, {{R3, 1}}, {}, 1},
        {"STS PR,R3", {0x032A}, {{PR, 0x96}}, {}, {{R3, 0x96}}, {}, 1},
        {"RTE restores all 32 SR bits", {0x002B}, {{SPC, 0x0C000800}, {SSR, 0x8000FFFF}}, {},
         {{SR, 0x8000FFFF}, {DELAY, 0x0C000800}, {EA, 0x0C000800}}, {}, 2},
    });
}

// With S (SR bit 1) clear, the product is added to the full 64-bit MACH:MACL. With S set, the
// accumulator is a signed 48-bit number whose sign is bit 47, and the sum is clamped to that
// range. Both pointers advance by 4.
TEST(Sh3Insn, MacL) {
    // Operands 2 and 3; with MACL starting at 1 the sum is 2 * 3 + 1 = 7.
    const std::vector<mv> one_two = {{D, 2, 4}, {D + 0x10, 3, 4}};
    // The upper half of MACH is ignored on input when saturating: 0x0000FFFF:FFFFFFFF counts as
    // -1, and adding -2 gives -3, stored with the sign through all of MACH. A clamped result is
    // different: the lower limit is stored as 0x00008000:00000000, without sign extension. With
    // both operands on R1, the second read must use the advanced address, hence 3 * 5 from D and D
    // + 4.
    run_rows({
        {"MAC.L without saturation", {0x012F}, {{R1, D}, {R2, D + 0x10}, {MACH, 0}, {MACL, 1}}, one_two,
         {{MACL, 7}, {MACH, 0}, {R1, D + 4}, {R2, D + 0x14}}, {}, 3},
        {"MAC.L 64-bit carry", {0x012F}, {{R1, D}, {R2, D + 0x10}, {MACH, 0}, {MACL, 0xFFFFFFFF}},
         {{D, 1, 4}, {D + 0x10, 1, 4}}, {{MACH, 1}, {MACL, 0}}, {}, 3},
        {"MAC.L saturating: a negative accumulator stays negative", {0x012F},
         {{SR, 0x40000002}, {R1, D}, {R2, D + 0x10}, {MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFF}},
         {{D, 0, 4}, {D + 0x10, 5, 4}}, {{MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFF}}, {}, 3},
        {"MAC.L saturating: -1 plus -2 is -3", {0x012F},
         {{SR, 0x40000002}, {R1, D}, {R2, D + 0x10}, {MACH, 0x0000FFFF}, {MACL, 0xFFFFFFFF}},
         {{D, 0xFFFFFFFF, 4}, {D + 0x10, 2, 4}}, {{MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFD}}, {}, 3},
        {"MAC.L saturating below -2^47", {0x012F},
         {{SR, 0x40000002}, {R1, D}, {R2, D + 0x10}, {MACH, 0x00008000}, {MACL, 0}},
         {{D, 1, 4}, {D + 0x10, 0xFFFFFFFF, 4}}, {{MACH, 0x00008000}, {MACL, 0}}, {}, 3},
        {"MAC.L saturating above 2^47 - 1", {0x012F},
         {{SR, 0x40000002}, {R1, D}, {R2, D + 0x10}, {MACH, 0x00007FFF}, {MACL, 0xFFFFFFFF}},
         {{D, 1, 4}, {D + 0x10, 1, 4}}, {{MACH, 0x00007FFF}, {MACL, 0xFFFFFFFF}}, {}, 3},
        {"MAC.L saturating, in range, carries into MACH", {0x012F},
         {{SR, 0x40000002}, {R1, D}, {R2, D + 0x10}, {MACH, 0}, {MACL, 0xFFFFFFFF}},
         {{D, 1, 4}, {D + 0x10, 1, 4}}, {{MACH, 1}, {MACL, 0}}, {}, 3},
        {"MAC.L @R1+,@R1+ reads two words and advances twice", {0x011F},
         {{R1, D}, {MACH, 0}, {MACL, 0}}, {{D, 3, 4}, {D + 4, 5, 4}}, {{MACL, 15}, {R1, D + 8}}, {}, 3},
    });
}

// With S clear the signed 16-bit product is widened to 64 bits: -1 * 2 + 1 is -1, which fills MACH
// with ones.
TEST(Sh3Insn, MacW) {
    // With S set only MACL accumulates and is clamped to 32 bits. 0x7FFFFFF0 + 0x20 would pass the
    // top and stops at 0x7FFFFFFF; 0x80000010 - 0x20 stops at 0x80000000. The 0x1234 in MACH shows
    // that overflow leaves it alone. Pointers advance by 2, the operand size.
    run_rows({
        {"MAC.W 64-bit add of a negative product", {0x432F}, {{R3, D}, {R2, D + 0x10}, {MACH, 0}, {MACL, 1}},
         {{D, 0xFFFF, 2}, {D + 0x10, 2, 2}}, {{MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFF}, {R3, D + 2}, {R2, D + 0x12}}, {}, 3},
        {"MAC.W saturating high", {0x432F}, {{SR, 0x40000002}, {R3, D}, {R2, D + 0x10}, {MACH, 0x1234}, {MACL, 0x7FFFFFF0}},
         {{D, 0x20, 2}, {D + 0x10, 1, 2}}, {{MACL, 0x7FFFFFFF}, {MACH, 0x1234}}, {}, 3},
        {"MAC.W saturating low", {0x432F}, {{SR, 0x40000002}, {R3, D}, {R2, D + 0x10}, {MACH, 0x1234}, {MACL, 0x80000010}},
         {{D, 0xFFE0, 2}, {D + 0x10, 1, 2}}, {{MACL, 0x80000000}, {MACH, 0x1234}}, {}, 3},
        {"MAC.W saturating, no overflow", {0x432F}, {{SR, 0x40000002}, {R3, D}, {R2, D + 0x10}, {MACH, 0}, {MACL, 10}},
         {{D, 0xFFFF, 2}, {D + 0x10, 3, 2}}, {{MACL, 7}}, {}, 3},
    });
}

// Displacements count operands, not bytes: 15 in a MOV.L means 60 bytes. Stores through @Rn set
// EA, but the pre-decrement MOV form leaves it, which the row with EA = 7 pins down. When source
// and pointer are the same register, the value stored is the one from before the decrement.
TEST(Sh3Insn, Groups0001And0101And0010) {
    // DIV0S puts the sign of Rn in Q (bit 8), the sign of Rm in M (bit 9) and their exclusive or
    // in T. A negative R3 with R2 = 0 therefore gives 0x101, and two negatives give 0x300 with T
    // clear. CMP/STR sets T when one byte matches in the same position, here 0x34.
    run_rows({
        {"MOV.L R2,@(4,R3)", {0x1321}, {{R2, 0xA5A5A5A5}, {R3, D}}, {}, {{EA, D + 4}}, {{D + 4, 0xA5A5A5A5, 4}}, 1},
        {"MOV.L @(60,R2),R3", {0x532F}, {{R2, D}}, {{D + 60, 0x600D, 4}}, {{R3, 0x600D}, {EA, D + 60}}, {}, 1},
        {"MOV.B R2,@R3", {0x2320}, {{R2, 0x1FF}, {R3, D}}, {}, {{EA, D}}, {{D, 0xFF, 1}}, 1},
        {"MOV.W R2,@R3", {0x2321}, {{R2, 0x1FFFF}, {R3, D}}, {}, {{EA, D}}, {{D, 0xFFFF, 2}}, 1},
        {"MOV.L R2,@R3", {0x2322}, {{R2, 0x12345678}, {R3, D}}, {}, {{EA, D}}, {{D, 0x12345678, 4}}, 1},
        {"MOV.B R2,@-R3 leaves EA", {0x2324}, {{R2, 0x42}, {R3, D + 1}, {EA, 7}}, {}, {{R3, D}, {EA, 7}}, {{D, 0x42, 1}}, 1},
        {"MOV.W R2,@-R3", {0x2325}, {{R2, 0x4243}, {R3, D + 2}}, {}, {{R3, D}}, {{D, 0x4243, 2}}, 1},
        {"MOV.L R5,@-R5 stores the old R5", {0x2556}, {{R5, D + 8}}, {}, {{R5, D + 4}}, {{D + 4, D + 8, 4}}, 1},
        {"DIV0S", {0x2327}, {{R3, 0x80000000}, {R2, 0}}, {}, {{SR, 0x40000101}}, {}, 1},
        {"DIV0S both negative", {0x2327}, {{R3, 0x80000000}, {R2, 0x80000000}}, {}, {{SR, 0x40000300}}, {}, 1},
        {"TST", {0x2328}, {{R3, 0xF0}, {R2, 0x0F}}, {}, {{TBIT, 1}}, {}, 1},
        {"AND", {0x2329}, {{R3, 0xFF00FF00}, {R2, 0x0FF00FF0}}, {}, {{R3, 0x0F000F00}}, {}, 1},
        {"XOR", {0x232A}, {{R3, 0xFF00FF00}, {R2, 0x0FF00FF0}}, {}, {{R3, 0xF0F0F0F0}}, {}, 1},
        {"OR", {0x232B}, {{R3, 0xFF00FF00}, {R2, 0x0FF00FF0}}, {}, {{R3, 0xFFF0FFF0}}, {}, 1},
        {"CMP/STR one byte equal", {0x232C}, {{R3, 0x12345678}, {R2, 0xFF34FFFF}}, {}, {{TBIT, 1}}, {}, 1},
        {"CMP/STR no byte equal", {0x232C}, {{R3, 0x12345678}, {R2, 0x21436587}}, {}, {{TBIT, 0}}, {}, 1},
        {"XTRCT", {0x232D}, {{R3, 0x12345678}, {R2, 0xABCDEF01}}, {}, {{R3, 0xEF011234}}, {}, 1},
        {"MULU.W", {0x232E}, {{R3, 0xFFFF0002}, {R2, 0x0000FFFF}, {MACH, 5}}, {}, {{MACL, 0x1FFFE}, {MACH, 5}}, {}, 1},
        {"MULS.W", {0x232F}, {{R3, 0x0000FFFE}, {R2, 3}}, {}, {{MACL, 0xFFFFFFFA}}, {}, 1},
    });
}

// Several compare rows pick operands on which signed and unsigned order disagree: 1 against
// 0xFFFFFFFF is lower for CMP/HS but greater for CMP/GE, since the latter reads -1.
TEST(Sh3Insn, Group0011) {
    // ADDC can carry at two places, and a row covers each: 0xFFFFFFFF + 0 + T wraps on adding T,
    // 0xFFFFFFFF + 1 wraps on the operands. ADDV and SUBV report signed overflow instead, so
    // 0xFFFFFFFF + 1 leaves T clear although it carries. SUBC takes T off as well: 5 - 3 - 1 = 1.
    run_rows({
        {"CMP/EQ", {0x3320}, {{R3, 5}, {R2, 5}}, {}, {{TBIT, 1}}, {}, 1},
        {"CMP/HS unsigned", {0x3322}, {{R3, 1}, {R2, 0xFFFFFFFF}}, {}, {{TBIT, 0}}, {}, 1},
        {"CMP/HS equal", {0x3322}, {{R3, 7}, {R2, 7}}, {}, {{TBIT, 1}}, {}, 1},
        {"CMP/GE signed", {0x3323}, {{R3, 1}, {R2, 0xFFFFFFFF}}, {}, {{TBIT, 1}}, {}, 1},
        {"DMULU.L", {0x3325}, {{R3, 0xFFFFFFFF}, {R2, 0xFFFFFFFF}}, {}, {{MACH, 0xFFFFFFFE}, {MACL, 1}}, {}, 2},
        {"CMP/HI", {0x3326}, {{R3, 0x80000000}, {R2, 1}}, {}, {{TBIT, 1}}, {}, 1},
        {"CMP/GT", {0x3327}, {{R3, 0x80000000}, {R2, 1}}, {}, {{TBIT, 0}}, {}, 1},
        {"SUB", {0x3328}, {{R3, 1}, {R2, 2}}, {}, {{R3, 0xFFFFFFFF}}, {}, 1},
        {"SUBC borrow from T", {0x332A}, {{R3, 0}, {R2, 0}, {TBIT, 1}}, {}, {{R3, 0xFFFFFFFF}, {TBIT, 1}}, {}, 1},
        {"SUBC no borrow", {0x332A}, {{R3, 5}, {R2, 3}, {TBIT, 1}}, {}, {{R3, 1}, {TBIT, 0}}, {}, 1},
        {"SUBV overflow", {0x332B}, {{R3, 0x80000000}, {R2, 1}}, {}, {{R3, 0x7FFFFFFF}, {TBIT, 1}}, {}, 1},
        {"SUBV no overflow", {0x332B}, {{R3, 5}, {R2, 7}}, {}, {{R3, 0xFFFFFFFE}, {TBIT, 0}}, {}, 1},
        {"ADD", {0x332C}, {{R3, 0xFFFFFFFF}, {R2, 2}}, {}, {{R3, 1}}, {}, 1},
        {"DMULS.L", {0x332D}, {{R3, 0xFFFFFFFF}, {R2, 2}}, {}, {{MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFE}}, {}, 2},
        {"ADDC carry from T", {0x332E}, {{R3, 0xFFFFFFFF}, {R2, 0}, {TBIT, 1}}, {}, {{R3, 0}, {TBIT, 1}}, {}, 1},
        {"ADDC carry from the sum", {0x332E}, {{R3, 0xFFFFFFFF}, {R2, 1}, {TBIT, 0}}, {}, {{R3, 0}, {TBIT, 1}}, {}, 1},
        {"ADDV overflow", {0x332F}, {{R3, 0x7FFFFFFF}, {R2, 1}}, {}, {{R3, 0x80000000}, {TBIT, 1}}, {}, 1},
        {"ADDV no overflow", {0x332F}, {{R3, 0xFFFFFFFF}, {R2, 1}}, {}, {{R3, 0}, {TBIT, 0}}, {}, 1},
    });
}

// STC.L and LDC.L set EA to the address they access, unlike the MOV forms with pre-decrement or
// post-increment. Cycle counts depend on the register: storing SR, GBR, VBR or a banked register
// costs 2 but SSR, SPC, SGR or DBR costs 1, and loading GBR or VBR costs 3. JSR costs 2 and JMP 1.
TEST(Sh3Insn, Group0100) {
    // SHAD and SHLD shift left by the low five bits of R2 if it is positive, so 33 means 1 and 3
    // becomes 6. If R2 is negative they shift right: 0xFFFFFFFC means 4. A negative R2 with five
    // zero low bits means 32, which needs its own case because a C++ shift of a 32-bit value by 32
    // is undefined; the result is all sign bits for SHAD and 0 for SHLD.
    run_rows({
        {"SHAD right", {0x432C}, {{R3, 0x80000010}, {R2, 0xFFFFFFFC}}, {}, {{R3, 0xF8000001}}, {}, 1},
        {"SHAD by -32 gives the sign", {0x432C}, {{R3, 0x80000010}, {R2, 0x80000000}}, {}, {{R3, 0xFFFFFFFF}}, {}, 1},
        {"SHAD left", {0x432C}, {{R3, 3}, {R2, 33}}, {}, {{R3, 6}}, {}, 1},
        {"SHLD right", {0x432D}, {{R3, 0x80000010}, {R2, 0xFFFFFFFC}}, {}, {{R3, 0x08000001}}, {}, 1},
        {"SHLD by -32 gives 0", {0x432D}, {{R3, 0x80000010}, {R2, 0xFFFFFFE0}}, {}, {{R3, 0}}, {}, 1},
        {"STC.L SGR,@-R3", {0x4332}, {{SGR, 0x5A}, {R3, D + 4}}, {}, {{R3, D}, {EA, D}}, {{D, 0x5A, 4}}, 1},
        {"STC.L SSR,@-R3", {0x4333}, {{SSR, 0x5B}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x5B, 4}}, 1},
        {"LDC.L @R3+,SSR", {0x4337}, {{R3, D}}, {{D, 0x77, 4}}, {{SSR, 0x77}, {R3, D + 4}, {EA, D}}, {}, 1},
        {"LDC R3,SSR", {0x433E}, {{R3, 0x78}}, {}, {{SSR, 0x78}}, {}, 1},
        {"STC.L SPC,@-R3", {0x4343}, {{SPC, 0x5C}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x5C, 4}}, 1},
        {"LDC.L @R3+,SPC", {0x4347}, {{R3, D}}, {{D, 0x79, 4}}, {{SPC, 0x79}, {R3, D + 4}}, {}, 1},
        {"LDC R3,SPC", {0x434E}, {{R3, 0x7A}}, {}, {{SPC, 0x7A}}, {}, 1},
        {"STS.L FPUL,@-R3", {0x4352}, {{FPUL, 0x5D}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x5D, 4}}, 1},
        {"LDS.L @R3+,FPUL", {0x4356}, {{R3, D}}, {{D, 0x7B, 4}}, {{FPUL, 0x7B}, {R3, D + 4}}, {}, 1},
        {"LDS R3,FPUL", {0x435A}, {{R3, 0x7C}}, {}, {{FPUL, 0x7C}}, {}, 1},
        {"STS.L FPSCR,@-R3 masks", {0x4362}, {{FPSCR, 0xFFC40001}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x00040001, 4}}, 1},
        {"STC.L R5_BANK,@-R3", {0x43D3}, {{BANK + 8 + 5, 0xB5}, {R3, D + 4}}, {}, {{R3, D}, {EA, D}}, {{D, 0xB5, 4}}, 2},
        {"LDC.L @R3+,R5_BANK", {0x43D7}, {{R3, D}}, {{D, 0xC5, 4}}, {{BANK + 8 + 5, 0xC5}, {R3, D + 4}}, {}, 1},
        {"LDC R3,R5_BANK", {0x43DE}, {{R3, 0xD5}}, {}, {{BANK + 8 + 5, 0xD5}, {R5, 0}}, {}, 1},
        {"STC.L DBR,@-R3", {0x43F2}, {{DBR, 0x5E}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x5E, 4}}, 1},
        {"LDC.L @R3+,DBR", {0x43F6}, {{R3, D}}, {{D, 0x7D, 4}}, {{DBR, 0x7D}, {R3, D + 4}}, {}, 1},
        {"LDC R3,DBR", {0x43FA}, {{R3, 0x7E}}, {}, {{DBR, 0x7E}}, {}, 1},
        {"SHLL", {0x4300}, {{R3, 0x80000001}}, {}, {{R3, 2}, {TBIT, 1}}, {}, 1},
        {"SHLL as 40", {0x4340}, {{R3, 0x40000001}}, {}, {{R3, 0x80000002}, {TBIT, 0}}, {}, 1},
        {"SHAL", {0x4320}, {{R3, 0x80000001}}, {}, {{R3, 2}, {TBIT, 1}}, {}, 1},
        {"SHLR", {0x4301}, {{R3, 0x80000001}}, {}, {{R3, 0x40000000}, {TBIT, 1}}, {}, 1},
        {"SHAR", {0x4321}, {{R3, 0x80000001}}, {}, {{R3, 0xC0000000}, {TBIT, 1}}, {}, 1},
        {"STS.L MACH,@-R3", {0x4302}, {{MACH, 0x61}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x61, 4}}, 1},
        {"STC.L SR,@-R3", {0x4303}, {{R3, D + 4}}, {}, {{R3, D}}, {{D, 0x40000000, 4}}, 2},
        {"ROTL", {0x4304}, {{R3, 0x80000001}}, {}, {{R3, 3}, {TBIT, 1}}, {}, 1},
        {"ROTR", {0x4305}, {{R3, 0x80000001}}, {}, {{R3, 0xC0000000}, {TBIT, 1}}, {}, 1},
        {"LDS.L @R3+,MACH", {0x4306}, {{R3, D}}, {{D, 0x62, 4}}, {{MACH, 0x62}, {R3, D + 4}}, {}, 1},
        {"SHLL2 leaves T", {0x4308}, {{R3, 0xC0000001}, {TBIT, 0}}, {}, {{R3, 4}, {TBIT, 0}}, {}, 1},
        {"SHLR2", {0x4309}, {{R3, 0xC0000003}}, {}, {{R3, 0x30000000}}, {}, 1},
        {"LDS R3,MACH", {0x430A}, {{R3, 0x63}}, {}, {{MACH, 0x63}}, {}, 1},
        {"JSR @R3", {0x430B}, {{R3, 0x0C004000}}, {}, {{PR, C + 4}, {DELAY, 0x0C004000}, {EA, 0x0C004000}}, {}, 2},
        {"DT to zero", {0x4310}, {{R3, 1}}, {}, {{R3, 0}, {TBIT, 1}}, {}, 1},
        {"DT not zero", {0x4310}, {{R3, 0}}, {}, {{R3, 0xFFFFFFFF}, {TBIT, 0}}, {}, 1},
        {"CMP/PZ", {0x4311}, {{R3, 0}}, {}, {{TBIT, 1}}, {}, 1},
        {"STS.L MACL,@-R3", {0x4312}, {{MACL, 0x64}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x64, 4}}, 1},
        {"STC.L GBR,@-R3", {0x4313}, {{GBR, 0x65}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x65, 4}}, 2},
        {"CMP/PL", {0x4315}, {{R3, 0}}, {}, {{TBIT, 0}}, {}, 1},
        {"LDS.L @R3+,MACL", {0x4316}, {{R3, D}}, {{D, 0x66, 4}}, {{MACL, 0x66}}, {}, 1},
        {"LDC.L @R3+,GBR", {0x4317}, {{R3, D}}, {{D, 0x67, 4}}, {{GBR, 0x67}, {R3, D + 4}}, {}, 3},
        {"SHLL8", {0x4318}, {{R3, 0x12345678}}, {}, {{R3, 0x34567800}}, {}, 1},
        {"SHLR8", {0x4319}, {{R3, 0x12345678}}, {}, {{R3, 0x00123456}}, {}, 1},
        {"LDS R3,MACL", {0x431A}, {{R3, 0x68}}, {}, {{MACL, 0x68}}, {}, 1},
        {"TAS.B of zero", {0x431B}, {{R3, D}}, {{D, 0, 1}}, {{TBIT, 1}, {EA, D}}, {{D, 0x80, 1}}, 4},
        {"TAS.B of non-zero", {0x431B}, {{R3, D}}, {{D, 0x01, 1}}, {{TBIT, 0}}, {{D, 0x81, 1}}, 4},
        {"LDC R3,GBR", {0x431E}, {{R3, 0x69}}, {}, {{GBR, 0x69}}, {}, 1},
        {"STS.L PR,@-R3", {0x4322}, {{PR, 0x6A}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x6A, 4}}, 1},
        {"STC.L VBR,@-R3", {0x4323}, {{VBR, 0x6B}, {R3, D + 4}}, {}, {{R3, D}}, {{D, 0x6B, 4}}, 2},
        {"ROTCL", {0x4324}, {{R3, 0x80000000}, {TBIT, 1}}, {}, {{R3, 1}, {TBIT, 1}}, {}, 1},
        {"ROTCR", {0x4325}, {{R3, 2}, {TBIT, 1}}, {}, {{R3, 0x80000001}, {TBIT, 0}}, {}, 1},
        {"LDS.L @R3+,PR", {0x4326}, {{R3, D}}, {{D, 0x6C, 4}}, {{PR, 0x6C}}, {}, 1},
        {"LDC.L @R3+,VBR", {0x4327}, {{R3, D}}, {{D, 0x6D, 4}}, {{VBR, 0x6D}}, {}, 3},
        {"SHLL16", {0x4328}, {{R3, 0x12345678}}, {}, {{R3, 0x56780000}}, {}, 1},
        {"SHLR16", {0x4329}, {{R3, 0x12345678}}, {}, {{R3, 0x00001234}}, {}, 1},
        {"LDS R3,PR", {0x432A}, {{R3, 0x6E}}, {}, {{PR, 0x6E}}, {}, 1},
        {"JMP @R3 costs one cycle", {0x432B}, {{R3, 0x0C004000}, {PR, 9}}, {}, {{DELAY, 0x0C004000}, {PR, 9}}, {}, 1},
        {"LDC R3,VBR", {0x432E}, {{R3, 0x6F}}, {}, {{VBR, 0x6F}}, {}, 1},
    });
}

// Byte and word loads sign-extend. Post-increment loads leave EA alone, and when the pointer is
// also the destination, the loaded value wins over the increment.
TEST(Sh3Insn, Group0110And0111) {
    // NEGC computes 0 - R2 - T and sets T on a borrow, so 0 with T set gives 0xFFFFFFFF and T
    // stays 1, while 0 with T clear borrows nothing. SWAP.B exchanges only the two low bytes;
    // SWAP.W exchanges the halves.
    run_rows({
        {"MOV.B @R2,R3", {0x6320}, {{R2, D}}, {{D, 0xFE, 1}}, {{R3, 0xFFFFFFFE}, {EA, D}}, {}, 1},
        {"MOV.W @R2,R3", {0x6321}, {{R2, D}}, {{D, 0x7FFE, 2}}, {{R3, 0x7FFE}}, {}, 1},
        {"MOV.L @R2,R3", {0x6322}, {{R2, D}}, {{D, 0x89ABCDEF, 4}}, {{R3, 0x89ABCDEF}}, {}, 1},
        {"MOV R2,R3", {0x6323}, {{R2, 0x1234}}, {}, {{R3, 0x1234}}, {}, 1},
        {"MOV.B @R2+,R3", {0x6324}, {{R2, D}, {EA, 3}}, {{D, 0x80, 1}}, {{R3, 0xFFFFFF80}, {R2, D + 1}, {EA, 3}}, {}, 1},
        {"MOV.W @R2+,R3", {0x6325}, {{R2, D}}, {{D, 0x8000, 2}}, {{R3, 0xFFFF8000}, {R2, D + 2}}, {}, 1},
        {"MOV.L @R2+,R3", {0x6326}, {{R2, D}}, {{D, 0x11223344, 4}}, {{R3, 0x11223344}, {R2, D + 4}}, {}, 1},
        {"MOV.L @R5+,R5 keeps the loaded value", {0x6556}, {{R5, D}}, {{D, 0x55667788, 4}}, {{R5, 0x55667788}}, {}, 1},
        {"NOT", {0x6327}, {{R2, 0x0F0F0F0F}}, {}, {{R3, 0xF0F0F0F0}}, {}, 1},
        {"SWAP.B", {0x6328}, {{R2, 0x12345678}}, {}, {{R3, 0x12347856}}, {}, 1},
        {"SWAP.W", {0x6329}, {{R2, 0x12345678}}, {}, {{R3, 0x56781234}}, {}, 1},
        {"NEGC of 0 with T", {0x632A}, {{R2, 0}, {TBIT, 1}}, {}, {{R3, 0xFFFFFFFF}, {TBIT, 1}}, {}, 1},
        {"NEGC of 0 without T", {0x632A}, {{R2, 0}, {TBIT, 0}}, {}, {{R3, 0}, {TBIT, 0}}, {}, 1},
        {"NEGC of 1", {0x632A}, {{R2, 1}, {TBIT, 0}}, {}, {{R3, 0xFFFFFFFF}, {TBIT, 1}}, {}, 1},
        {"NEG", {0x632B}, {{R2, 1}}, {}, {{R3, 0xFFFFFFFF}}, {}, 1},
        {"EXTU.B", {0x632C}, {{R2, 0xFFFFFF80}}, {}, {{R3, 0x80}}, {}, 1},
        {"EXTU.W", {0x632D}, {{R2, 0xFFFF8000}}, {}, {{R3, 0x8000}}, {}, 1},
        {"EXTS.B", {0x632E}, {{R2, 0x80}}, {}, {{R3, 0xFFFFFF80}}, {}, 1},
        {"EXTS.W", {0x632F}, {{R2, 0x8000}}, {}, {{R3, 0xFFFF8000}}, {}, 1},
        {"ADD #-1,R3", {0x73FF}, {{R3, 5}}, {}, {{R3, 4}}, {}, 1},
        {"MOV #-128,R3", {0xE380}, {}, {}, {{R3, 0xFFFFFF80}}, {}, 1},
    });
}

// Branch targets are the instruction address plus 4 plus twice the signed displacement: 2 gives C
// + 8, 0xFE (-2) gives C. BT and BF move PC at once and leave DELAY at 0; the /S forms, BRA and
// BSR put the target in DELAY and let PC go on to the slot at C + 2.
TEST(Sh3Insn, Group1000AndBranches) {
    // A PC-relative long load rounds the base down to a multiple of four: from C + 2, the base C +
    // 6 becomes C + 4, and 4 more gives C + 8, the same as from C. The word load doesn't round: C
    // + 4 + 2 is C + 6. Its two NOPs only fill the halfwords before the constant, and account for
    // two of the three cycles.
    run_rows({
        {"MOV.B R0,@(1,R3) takes Rn from bits 7-4", {0x8031}, {{R0, 0x1AB}, {R3, D}}, {}, {{EA, D + 1}}, {{D + 1, 0xAB, 1}}, 1},
        {"MOV.W R0,@(4,R3)", {0x8132}, {{R0, 0x1ABCD}, {R3, D}}, {}, {{EA, D + 4}}, {{D + 4, 0xABCD, 2}}, 1},
        {"MOV.B @(1,R3),R0", {0x8431}, {{R3, D}}, {{D + 1, 0x90, 1}}, {{R0, 0xFFFFFF90}, {EA, D + 1}}, {}, 1},
        {"MOV.W @(4,R3),R0", {0x8532}, {{R3, D}}, {{D + 4, 0x9000, 2}}, {{R0, 0xFFFF9000}}, {}, 1},
        {"CMP/EQ #-1,R0", {0x88FF}, {{R0, 0xFFFFFFFF}}, {}, {{TBIT, 1}}, {}, 1},
        {"BT taken: 3 cycles, no delay slot", {0x8902}, {{TBIT, 1}}, {}, {{PC, C + 8}, {EA, C + 8}, {DELAY, 0}}, {}, 3},
        {"BT not taken", {0x8902}, {{TBIT, 0}, {EA, 1}}, {}, {{PC, C + 2}, {EA, 1}}, {}, 1},
        {"BT backwards", {0x89FE}, {{TBIT, 1}}, {}, {{PC, C}}, {}, 3},
        {"BF taken", {0x8B02}, {{TBIT, 0}}, {}, {{PC, C + 8}}, {}, 3},
        {"BT/S taken: 2 cycles, delay slot", {0x8D02}, {{TBIT, 1}}, {}, {{DELAY, C + 8}, {PC, C + 2}}, {}, 2},
        {"BT/S not taken", {0x8D02}, {{TBIT, 0}}, {}, {{DELAY, 0}}, {}, 1},
        {"BF/S taken", {0x8F02}, {{TBIT, 0}}, {}, {{DELAY, C + 8}, {EA, C + 8}}, {}, 2},
        {"MOV.W @(2,PC),R3", {0x9301, 0x0009, 0x0009}, {}, {{C + 6, 0x8123, 2}}, {{R3, 0xFFFF8123}, {EA, C + 6}}, {}, 3},
        {"BRA -4096", {0xA800}, {}, {}, {{DELAY, C + 4 - 4096}, {EA, C + 4 - 4096}}, {}, 2},
        {"BRA to itself", {0xAFFE}, {}, {}, {{DELAY, C}}, {}, 2},
        {"BSR", {0xB003}, {}, {}, {{PR, C + 4}, {DELAY, C + 10}}, {}, 2},
        {"MOV.L @(4,PC),R3 at an address ending in 0", {0xD301}, {}, {{C + 8, 0x01020304, 4}}, {{R3, 0x01020304}, {EA, C + 8}}, {}, 1},
        {"MOV.L @(4,PC),R3 at an address ending in 2", {0xD301}, {}, {{C + 8, 0x05060708, 4}},
         {{R3, 0x05060708}, {EA, C + 8}}, {}, 1, C + 2},
        {"MOVA @(4,PC),R0 at an address ending in 2", {0xC701}, {}, {}, {{R0, C + 8}, {EA, C + 8}}, {}, 1, C + 2},
    });
}

// GBR displacements are scaled by operand size: the same field value 1 means 1, 2 or 4 bytes.
TEST(Sh3Insn, Group1100) {
    // Logical immediates are zero-extended, so XOR #255 turns 0x1234 into 0x12CB and leaves the
    // upper bytes, whereas CMP/EQ #-1 compares with a sign-extended value. The byte forms on
    // memory address R0 + GBR, cost 3 cycles instead of 1, and except for TST.B write the result
    // back.
    run_rows({
        {"MOV.B R0,@(1,GBR)", {0xC001}, {{R0, 0x1EE}, {GBR, D}}, {}, {{EA, D + 1}}, {{D + 1, 0xEE, 1}}, 1},
        {"MOV.W R0,@(2,GBR)", {0xC101}, {{R0, 0x1EEFF}, {GBR, D}}, {}, {{EA, D + 2}}, {{D + 2, 0xEEFF, 2}}, 1},
        {"MOV.L R0,@(4,GBR)", {0xC201}, {{R0, 0xEEFF0011}, {GBR, D}}, {}, {{EA, D + 4}}, {{D + 4, 0xEEFF0011, 4}}, 1},
        {"MOV.B @(1,GBR),R0", {0xC401}, {{GBR, D}}, {{D + 1, 0x81, 1}}, {{R0, 0xFFFFFF81}}, {}, 1},
        {"MOV.W @(2,GBR),R0", {0xC501}, {{GBR, D}}, {{D + 2, 0x8181, 2}}, {{R0, 0xFFFF8181}}, {}, 1},
        {"MOV.L @(4,GBR),R0", {0xC601}, {{GBR, D}}, {{D + 4, 0x81818181, 4}}, {{R0, 0x81818181}, {EA, D + 4}}, {}, 1},
        {"MOVA", {0xC701}, {}, {}, {{R0, C + 8}}, {}, 1},
        {"TST #1,R0", {0xC801}, {{R0, 2}}, {}, {{TBIT, 1}}, {}, 1},
        {"AND #15,R0", {0xC90F}, {{R0, 0x1234}}, {}, {{R0, 4}}, {}, 1},
        {"XOR #255,R0", {0xCAFF}, {{R0, 0x1234}}, {}, {{R0, 0x12CB}}, {}, 1},
        {"OR #1,R0 costs 1", {0xCB01}, {{R0, 0x1234}}, {}, {{R0, 0x1235}}, {}, 1},
        {"TST.B #1,@(R0,GBR)", {0xCC01}, {{R0, 3}, {GBR, D}}, {{D + 3, 0xFE, 1}}, {{TBIT, 1}, {EA, D + 3}}, {}, 3},
        {"AND.B #15,@(R0,GBR)", {0xCD0F}, {{R0, 3}, {GBR, D}}, {{D + 3, 0xFE, 1}}, {{EA, D + 3}}, {{D + 3, 0x0E, 1}}, 3},
        {"XOR.B #255,@(R0,GBR)", {0xCEFF}, {{R0, 3}, {GBR, D}}, {{D + 3, 0xF0, 1}}, {}, {{D + 3, 0x0F, 1}}, 3},
        {"OR.B #1,@(R0,GBR) costs 3", {0xCF01}, {{R0, 3}, {GBR, D}}, {{D + 3, 0xF0, 1}}, {}, {{D + 3, 0xF1, 1}}, 3},
        {"MOV.L @(4,PC),R3", {0xD301}, {}, {{C + 8, 0xABCDEF01, 4}}, {{R3, 0xABCDEF01}}, {}, 1},
    });
}

// A PC-relative address is formed from the PC after the fetch plus 2. In a slot that PC is already
// the target, so a displacement of 2 bytes gives C + 0x22 + 2 + 2 = C + 0x26, for the load as well
// as for a branch. DELAY must be cleared before the slot executes, or the slot's own branch would
// lose its target. The taken BT has no slot: its second pass runs the word at C + 8 and ends at C
// + 10.
TEST(Sh3Insn, DelaySlots) {
    // BRA +0x1E reaches C + 0x22; the slot runs with pc at the target.
    run_rows({
        {"the delay slot runs before the branch lands", {0xA00F, 0x7301}, {{R3, 1}}, {}, {{R3, 2}, {PC, C + 0x22}, {DELAY, 0}},
         {}, 3},
        {"a PC-relative load in a delay slot is relative to the target", {0xA00F, 0x9301}, {}, {{C + 0x26, 0x1234, 2}},
         {{R3, 0x1234}, {EA, C + 0x26}}, {}, 3},
        {"the slot after JSR sees the new PR", {0x430B, 0x052A}, {{R3, 0x0C004000}}, {}, {{R5, C + 4}, {PC, 0x0C004000}}, {}, 3},
        {"a branch in a delay slot stores its own target", {0xA00F, 0xA001}, {}, {}, {{DELAY, C + 0x26}, {PC, C + 0x22}}, {}, 4},
        {"BT/S taken runs the slot", {0x8D02, 0x7301}, {{TBIT, 1}, {R3, 0}}, {}, {{R3, 1}, {PC, C + 8}}, {}, 3},
        {"BT taken skips the next instruction", {0x8902, 0x7301}, {{TBIT, 1}, {R3, 0}}, {}, {{R3, 0}, {PC, C + 10}}, {}, 4},
        {"RTE's slot runs with the restored SR and bank", {0x002B, 0x0302},
         {{SR, 0x40000000}, {SSR, 0x60000001}, {SPC, 0x0C000800}, {BANK + 8 + 3, 0x1111}},
         {}, {{R3, 0x60000001}, {BANK + 3, 0}, {PC, 0x0C000800}}, {}, 3},
    });
}

// Register banks and the SR writers.
TEST(Sh3Insn, BankRows) {
    // When RB changes, the live r0 to r7 are saved to the old bank's copy and replaced by the new
    // bank's. LDC.L @R0+,SR shows the order: the switch comes first, so the increment hits the new
    // R0 (0x100 becomes 0x104) and the saved one keeps D. LDC drops bits of SR that RTE restores.
    // TRAPA enters at VBR + 0x100 with SR bits 28 to 30 set, having saved the old SR, the return
    // address and R15.
    run_rows({
        {"LDC R0,SR switching to bank 1 writes the old R0 and saves bank 0", {0x400E},
         {{R0, 0x60000000}, {R1, 0x11}, {BANK + 8 + 0, 0xA0}, {BANK + 8 + 1, 0xA1}}, {},
         {{SR, 0x60000000}, {R0, 0xA0}, {R1, 0xA1}, {BANK + 0, 0x60000000}, {BANK + 1, 0x11}}, {}, 1},
        {"LDC masks SR", {0x400E}, {{R0, 0x8FFFFFFF}}, {}, {{SR, 0x000083F3}}, {}, 1},
        {"LDC.L @R0+,SR increments R0 of the bank now live", {0x4007},
         {{R0, D}, {BANK + 8 + 0, 0x100}}, {{D, 0x60000000, 4}}, {{SR, 0x60000000}, {R0, 0x104}, {BANK + 0, D}}, {}, 3},
        {"LDC.L @R8+,SR", {0x4807}, {{R8, D}}, {{D, 0x400000F1, 4}}, {{SR, 0x400000F1}, {R8, D + 4}, {EA, D}}, {}, 3},
        {"STC R0_BANK,R0 after LDC reads the old bank", {0x400E, 0x0082}, {{R0, 0x60000000}}, {},
         {{R0, 0x60000000}}, {}, 2},
        {"switching back to bank 0 restores it", {0x400E, 0x400E}, {{R0, 0x60000000}, {BANK + 8, 0x40000000}}, {},
         {{SR, 0x40000000}, {R0, 0x60000000}}, {}, 2},
        {"TRAPA #0x20", {0xC320}, {{VBR, 0x0C008000}, {R15, 0x0C7F0000}, {SR, 0x400000F1}}, {},
         {{PC, 0x0C008100}, {SPC, C + 2}, {SSR, 0x400000F1}, {SGR, 0x0C7F0000}, {SR, 0x700000F1}, {R15, 0x0C7F0000}}, {}, 8},
    });
}

// Needs its own test because the rows of run_rows reach only the register structure and memory.
// The operand is stored shifted left by two: 0x20 becomes 0x80.
TEST(Sh3Insn, TrapaWritesTraAndExpevt) {
    sh3_rig rig;
    rig.code({0xC320});
    rig.step();
    EXPECT_EQ(rig.cpu().lower_internal_area[sh3_lower::TRA], 0x80u);
    EXPECT_EQ(rig.cpu().lower_internal_area[sh3_lower::EXPEVT], 0x160u);
}

// Every "no effect" encoding of the listing changes nothing but pc.
TEST(Sh3Insn, NoEffectEncodingsChangeOnlyPc) {
    const uint16_t ops[] = {0x0009, 0x3001, 0x3009, 0x2003, 0x8200, 0x0038, 0x4014, 0x0093, 0xF00F, 0xF7FD, 0x0000};
    for (uint16_t op : ops) {
        SCOPED_TRACE(testing::Message() << std::hex << "opcode 0x" << op);
        sh3_rig rig;
        rig.code({op});
        // Every register gets a different non-zero value, so a stray copy between two registers or
        // a cleared one shows up.
        for (int i = 0; i < 16; i++)
            rig.regs().r[i] = 0x1000 + i;
        // This has to be a copy, taken before the step; the reference named after follows the live
        // state and would otherwise be compared with itself.
        S_ before = rig.regs();
        EXPECT_EQ(rig.step(), 1);
        const S_ &after = rig.regs();
        EXPECT_EQ(after.pc, before.pc + 2);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(after.r[i], before.r[i]);
        EXPECT_EQ(after.sr, before.sr);
        EXPECT_EQ(after.pr, before.pr);
        EXPECT_EQ(after.gbr, before.gbr);
        EXPECT_EQ(after.vbr, before.vbr);
        EXPECT_EQ(after.mach, before.mach);
        EXPECT_EQ(after.macl, before.macl);
        EXPECT_EQ(after.ea, before.ea);
        EXPECT_EQ(after.m_delay, before.m_delay);
        EXPECT_EQ(after.m_fpscr, before.m_fpscr);
        EXPECT_EQ(after.m_fpul, before.m_fpul);
        // The stored banks and the floating-point registers are compared as raw bytes, so a write
        // to a register that isn't live is noticed too.
        EXPECT_EQ(std::memcmp(after.m_rbnk, before.m_rbnk, sizeof after.m_rbnk), 0);
        EXPECT_EQ(std::memcmp(after.m_fr, before.m_fr, sizeof after.m_fr), 0);
    }
}

// DIV0U and 32 steps of ROTCL / DIV1 against the host's division, on random
// operands (seed printed).
TEST(Sh3Insn, Div1StepsDivide) {
    // Each run draws new operands. The printed seed is what allows a failure to be repeated, by
    // putting it in place of the random one.
    uint32_t seed = std::random_device{}();
    std::printf("Div1StepsDivide seed %u\n", seed);
    std::mt19937 gen(seed);
    // One rig serves all trials: the program is written once, and DIV0U at its start clears the M,
    // Q and T left over from the trial before.
    sh3_rig rig;
    // r4 = dividend, r5 = divisor, r0 = 0; quotient ends in r4, remainder in r0.
    std::vector<uint16_t> prog = {0x0019};  // DIV0U
    // In each round ROTCL moves the top bit of R4 into T and the previous quotient bit from T into
    // the bottom of R4. DIV1 then shifts T into R0, adds or subtracts the divisor and leaves the
    // next quotient bit in T. R4 thus empties of dividend bits as it fills with the quotient.
    for (int i = 0; i < 32; i++) {
        prog.push_back(0x4424);  // ROTCL R4
        prog.push_back(0x3054);  // DIV1 R5,R0
    }
    // The 32nd quotient bit is still in T after the last DIV1, so one more ROTCL is needed to
    // bring it into R4. It also pushes out the 0 that DIV0U had left in T for the first rotate.
    // For 7 / 2 only the last two DIV1 steps give a 1, and R4 ends as 3.
    prog.push_back(0x4424);
    uint32_t a = C;
    for (uint16_t op : prog) {
        rig.put16(a, op);
        a += 2;
    }
    for (int trial = 0; trial < 300; trial++) {
        // The random shift gives divisors of widely different size; without it most would be large
        // and most quotients tiny. It can also shift out every set bit, and a divisor of 0 is
        // turned into 1 because the host division below is undefined for it.
        uint32_t n = gen(), d = gen() >> (gen() % 32);
        if (d == 0)
            d = 1;
        // Goes back to the start of the program without writing any opcodes.
        rig.code({});
        rig.regs().r[4] = n;
        rig.regs().r[5] = d;
        // R0 is the upper half of the 64-bit dividend, so it must be 0 for a plain 32-bit
        // division; the last trial left its own value there.
        rig.regs().r[0] = 0;
        for (size_t i = 0; i < prog.size(); i++)
            rig.step();
        // ASSERT ends the test at the first wrong quotient, so one defect doesn't print hundreds
        // of lines, and the message names the operands.
        ASSERT_EQ(rig.regs().r[4], n / d) << n << " / " << d;
    }
}

}  // namespace
