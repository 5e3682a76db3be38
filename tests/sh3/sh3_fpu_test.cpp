// Floating point: the register storage rule, the departures from the manual
// that this core makes on purpose, conversions and the access bounds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include <zlib.h>

#include "cpu/sh3/sh3_fsca.h"
#include "sh3_test_util.h"

namespace {

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
float bits_f(uint32_t u) { return std::bit_cast<float>(u); }

double pair(const S_ &s, int k) {
    return std::bit_cast<double>(uint64_t(s.m_fr[k]) | (uint64_t(s.m_fr[k + 1]) << 32));
}
void set_pair(S_ &s, int k, double d) {
    uint64_t v = std::bit_cast<uint64_t>(d);
    s.m_fr[k] = uint32_t(v);
    s.m_fr[k + 1] = uint32_t(v >> 32);
}

struct fpu_rig : sh3_rig {
    // Runs one opcode at the test code address.
    int run(uint16_t op) {
        code({op});
        return step();
    }
    void double_mode() { cpu().set_fpscr(SH_FPSCR_PR); }
};

TEST(Sh3Fpu, PairLayoutFollowsPr) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    r.regs().m_fr[0] = 0x3FF00000;  // FR0: high word of 1.0
    r.regs().m_fr[1] = 0x00000000;
    r.cpu().set_fpscr(SH_FPSCR_PR);
    EXPECT_EQ(r.regs().m_fpu_pr, 1);
    EXPECT_EQ(pair(r.regs(), 0), 1.0);
    r.run(0xF01D);  // FLDS FR0,FPUL reads through the storage rule
    EXPECT_EQ(r.regs().m_fpul, 0x3FF00000u);
    r.cpu().set_fpscr(0);
    EXPECT_EQ(r.regs().m_fr[0], 0x3FF00000u);
    EXPECT_EQ(r.regs().m_fr[1], 0u);
}

TEST(Sh3Fpu, LdsFpscrMasksAndSwaps) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    r.regs().m_fr[2] = 0x11;
    r.regs().m_xf[2] = 0x22;
    r.code({0x436A});  // LDS R3,FPSCR
    r.regs().r[3] = 0xFFFFFFFF;
    EXPECT_EQ(r.step(), 1);
    EXPECT_EQ(r.regs().m_fpscr, 0x003FFFFFu);
    EXPECT_EQ(r.regs().m_fpu_pr, 1);
    EXPECT_EQ(r.regs().m_fpu_sz, 1);
    EXPECT_EQ(r.regs().m_fr[3], 0x22u);  // banks exchanged, then pairs
    EXPECT_EQ(r.regs().m_xf[3], 0x11u);
}

TEST(Sh3Fpu, DivisionByZeroLeavesTheDestination) {
    for (float zero : {0.0f, -0.0f}) {
        fpu_rig r;
        r.cpu().set_fpscr(0);
        r.regs().m_fr[1] = fbits(zero);
        r.regs().m_fr[2] = fbits(5.0f);
        r.run(0xF213);  // FDIV FR1,FR2
        EXPECT_EQ(r.regs().m_fr[2], fbits(5.0f));
    }
    fpu_rig r;
    r.double_mode();
    set_pair(r.regs(), 2, 7.0);
    set_pair(r.regs(), 4, -0.0);
    r.run(0xF243);  // FDIV DR4,DR2
    EXPECT_EQ(pair(r.regs(), 2), 7.0);
    set_pair(r.regs(), 4, 2.0);
    r.run(0xF243);
    EXPECT_EQ(pair(r.regs(), 2), 3.5);
}

TEST(Sh3Fpu, SquareRoots) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    r.regs().m_fr[2] = fbits(-1.0f);
    r.run(0xF26D);  // FSQRT FR2
    EXPECT_EQ(r.regs().m_fr[2], fbits(-1.0f));
    r.regs().m_fr[2] = fbits(9.0f);
    r.run(0xF26D);
    EXPECT_EQ(r.regs().m_fr[2], fbits(3.0f));
    r.regs().m_fr[3] = fbits(0.0f);
    r.run(0xF37D);  // FSRRA FR3
    EXPECT_EQ(r.regs().m_fr[3], fbits(std::numeric_limits<float>::infinity()));
    r.regs().m_fr[3] = fbits(4.0f);
    r.run(0xF37D);
    EXPECT_EQ(r.regs().m_fr[3], fbits(0.5f));
    r.regs().m_fr[3] = fbits(-4.0f);
    r.run(0xF37D);
    EXPECT_EQ(r.regs().m_fr[3], fbits(-4.0f));
}

TEST(Sh3Fpu, FtrcIsDefinedOutOfRange) {
    struct row {
        float in;
        uint32_t out;
    } rows[] = {{3.0e9f, 0x80000000}, {-3.0e9f, 0x80000000}, {std::nanf(""), 0x80000000},
                {-2.7f, 0xFFFFFFFE}, {2.7f, 2}, {-2147483648.0f, 0x80000000},
                {2147483648.0f, 0x80000000}, {std::numeric_limits<float>::infinity(), 0x80000000}};
    for (const row &w : rows) {
        fpu_rig r;
        r.cpu().set_fpscr(0);
        r.regs().m_fr[2] = fbits(w.in);
        r.run(0xF23D);  // FTRC FR2,FPUL
        EXPECT_EQ(r.regs().m_fpul, w.out) << w.in;
    }
    struct drow {
        double in;
        uint32_t out;
    } drows[] = {{1e10, 0x80000000}, {2147483647.9, 0x7FFFFFFF}, {-2147483648.9, 0x80000000},
                 {-2147483649.0, 0x80000000}, {std::nan(""), 0x80000000}, {-7.9, 0xFFFFFFF9}};
    for (const drow &w : drows) {
        fpu_rig r;
        r.double_mode();
        set_pair(r.regs(), 2, w.in);
        r.run(0xF23D);  // FTRC DR2,FPUL
        EXPECT_EQ(r.regs().m_fpul, w.out) << w.in;
    }
}

TEST(Sh3Fpu, FloatConversions) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    r.regs().m_fpul = uint32_t(-3);
    r.run(0xF22D);  // FLOAT FPUL,FR2
    EXPECT_EQ(r.regs().m_fr[2], fbits(-3.0f));
    r.double_mode();
    r.regs().m_fpul = 0x7FFFFFFF;
    r.run(0xF42D);  // FLOAT FPUL,DR4 is exact
    EXPECT_EQ(pair(r.regs(), 4), 2147483647.0);
    r.regs().m_fpul = fbits(1.5f);
    r.run(0xF6AD);  // FCNVSD FPUL,DR6
    EXPECT_EQ(pair(r.regs(), 6), 1.5);
}

TEST(Sh3Fpu, FcnvdsTruncatesTheSourceWhenRoundingTowardZero) {
    const double v = 1.0 + std::ldexp(1.0, -40);
    fpu_rig r;
    r.cpu().set_fpscr(SH_FPSCR_PR | 1);  // RM = 1
    set_pair(r.regs(), 0, v);
    r.run(0xF0BD);  // FCNVDS DR0,FPUL
    EXPECT_EQ(r.regs().m_fpul, 0x3F800000u);
    EXPECT_EQ(pair(r.regs(), 0), 1.0);
    fpu_rig r0;
    r0.double_mode();  // RM = 0
    set_pair(r0.regs(), 0, v);
    r0.run(0xF0BD);
    EXPECT_EQ(r0.regs().m_fpul, 0x3F800000u);
    EXPECT_EQ(pair(r0.regs(), 0), v);
}

TEST(Sh3Fpu, FmacRoundsTwice) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    float a = 1.0f + std::ldexp(1.0f, -12);
    r.regs().m_fr[0] = fbits(a);
    r.regs().m_fr[1] = fbits(a);
    r.regs().m_fr[2] = fbits(-(1.0f + std::ldexp(1.0f, -11)));
    r.run(0xF21E);  // FMAC FR0,FR1,FR2: a fused step would give 2^-24
    EXPECT_EQ(r.regs().m_fr[2], fbits(0.0f));
    r.double_mode();
    uint32_t before[16];
    std::memcpy(before, r.regs().m_fr, sizeof before);
    r.run(0xF21E);  // no effect in double mode
    EXPECT_EQ(std::memcmp(before, r.regs().m_fr, sizeof before), 0);
}

TEST(Sh3Fpu, PairMovesWithSz) {
    fpu_rig r;
    r.cpu().set_fpscr(SH_FPSCR_SZ);
    r.put32(TEST_DATA, 0xAAAA0001);
    r.put32(TEST_DATA + 4, 0xBBBB0002);
    r.code({0xF219});  // FMOV.S @R1+,DR2
    r.regs().r[1] = TEST_DATA;
    r.step();
    EXPECT_EQ(r.regs().m_fr[2], 0xAAAA0001u);
    EXPECT_EQ(r.regs().m_fr[3], 0xBBBB0002u);
    EXPECT_EQ(r.regs().r[1], TEST_DATA + 8);
    EXPECT_EQ(r.regs().ea, TEST_DATA);
    r.regs().m_xf[2] = 0x12;
    r.regs().m_xf[3] = 0x34;
    r.run(0xF43C);  // FMOV XD2,DR4
    EXPECT_EQ(r.regs().m_fr[4], 0x12u);
    EXPECT_EQ(r.regs().m_fr[5], 0x34u);
    r.code({0xF12B});  // FMOV DR2,@-R1 (m = 2, n = 1)
    r.step();
    EXPECT_EQ(r.regs().r[1], TEST_DATA);
    EXPECT_EQ(r.get32(TEST_DATA), 0xAAAA0001u);
    EXPECT_EQ(r.get32(TEST_DATA + 4), 0xBBBB0002u);
}

TEST(Sh3Fpu, BankAndSizeToggles) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    for (int i = 0; i < 16; i++) {
        r.regs().m_fr[i] = 0x100 + i;
        r.regs().m_xf[i] = 0x200 + i;
    }
    r.run(0xFBFD);  // FRCHG
    EXPECT_EQ(r.regs().m_fr[0], 0x200u);
    EXPECT_EQ(r.regs().m_fpscr & SH_FPSCR_FR, SH_FPSCR_FR);
    r.run(0xFBFD);
    EXPECT_EQ(r.regs().m_fr[0], 0x100u);
    EXPECT_EQ(r.regs().m_xf[15], 0x20Fu);
    r.run(0xF3FD);  // FSCHG
    EXPECT_EQ(r.regs().m_fpu_sz, 1);
    EXPECT_EQ(r.regs().m_fr[0], 0x100u);
    EXPECT_EQ(r.regs().m_fpu_pr, 0);
}

TEST(Sh3Fpu, Fsca) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    r.regs().m_fpul = 0x4000;  // a quarter turn
    r.run(0xF2FD);            // FSCA FPUL,DR2
    EXPECT_EQ(bits_f(r.regs().m_fr[2]), 1.0f);
    EXPECT_LT(std::fabs(bits_f(r.regs().m_fr[3])), 1e-6f);
}

// Every angle's sine and cosine, as bits, the same on every host: their
// CRC-32 as Debian 12's build gives it (the C library's float sine and
// cosine there).  One angle of the kept table through the instruction.
TEST(Sh3Fpu, FscaGivesTheSameBitsOnEveryHost) {
    uint32_t crc = crc32(0, nullptr, 0);
    for (uint32_t a = 0; a < 65536; a++) {
        const sh3_fsca_result got = sh3_fsca(uint16_t(a));
        uint8_t b[8];
        for (int i = 0; i < 4; i++) {
            b[i] = uint8_t(got.sine >> (8 * i));
            b[4 + i] = uint8_t(got.cosine >> (8 * i));
        }
        crc = crc32(crc, b, 8);
    }
    EXPECT_EQ(crc, 0xEA6D4513u);
    fpu_rig r;
    r.cpu().set_fpscr(0);
    r.regs().m_fpul = 0x102D3;  // 0x02D3, one the C library rounds apart
    r.run(0xF4FD);             // FSCA FPUL,DR4
    EXPECT_EQ(r.regs().m_fr[4], 0x3D8DD8DAu);
    EXPECT_EQ(r.regs().m_fr[5], 0x3F7F629Eu);
}

TEST(Sh3Fpu, VectorForms) {
    fpu_rig r;
    r.cpu().set_fpscr(0);
    for (int i = 0; i < 4; i++) {
        r.regs().m_fr[i] = fbits(float(i + 1));
        r.regs().m_fr[4 + i] = fbits(float(i + 5));
    }
    r.run(0xF4ED);  // FIPR FV0,FV4
    EXPECT_EQ(bits_f(r.regs().m_fr[7]), 70.0f);
    for (int i = 0; i < 16; i++)
        r.regs().m_xf[i] = fbits(i % 5 == 0 ? 2.0f : 0.0f);  // 2 x identity
    r.run(0xF1FD);  // FTRV XMTRX,FV0
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(bits_f(r.regs().m_fr[i]), 2.0f * float(i + 1));
}

// Double-mode forms with odd register numbers stay inside the arrays and never
// start a 64-bit access at an odd element.
TEST(Sh3Fpu, OddRegistersStayInBounds) {
    fpu_rig r;
    r.double_mode();
    for (int i = 0; i < 16; i++)
        r.regs().m_xf[i] = 0x5A5A5A5A;
    set_pair(r.regs(), 14, 2.0);
    r.run(0xFF4D);  // FNEG DR15: the sign of DR14
    EXPECT_EQ(pair(r.regs(), 14), -2.0);
    r.run(0xFF5D);  // FABS DR15
    EXPECT_EQ(pair(r.regs(), 14), 2.0);
    r.regs().m_fpul = fbits(0.25f);
    r.run(0xFFAD);  // FCNVSD FPUL,DR15 writes DR14
    EXPECT_EQ(pair(r.regs(), 14), 0.25);
    set_pair(r.regs(), 0, 3.0);
    set_pair(r.regs(), 4, 3.0);
    r.run(0xF154);  // FCMP/EQ DR5,DR1 compares DR4 with DR0
    EXPECT_EQ(r.regs().sr & SH_T, SH_T);
    r.run(0xFFF4);  // FCMP/EQ DR15,DR15
    EXPECT_EQ(r.regs().sr & SH_T, SH_T);
    r.regs().m_fpul = 0;
    r.run(0xF1FD & 0xFEFF);  // FSCA with n = 0
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(r.regs().m_xf[i], 0x5A5A5A5Au);  // nothing spilled into XF
}

TEST(Sh3FpuDeath, FloatAndFtrcWithOddDoubleRegister) {
    EXPECT_DEATH(
        {
            fpu_rig r;
            r.double_mode();
            r.run(0xF12D);  // FLOAT FPUL,DR1
        },
        "core: fatal error: SH-4: FLOAT opcode used with n 1");
    EXPECT_DEATH(
        {
            fpu_rig r;
            r.double_mode();
            r.run(0xF33D);  // FTRC DR3,FPUL
        },
        "core: fatal error: SH-4: FTRC opcode used with n 3");
}

}  // namespace
