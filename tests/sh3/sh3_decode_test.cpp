// The opcode listing against a reference decoder written plainly from the
// decode groups, over all 65,536 opcodes, plus rows for the encodings that are
// easy to get wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpu/sh3/sh3_opcodes.h"

namespace {

// Decodes 16-bit opcodes a second time with plain switches and nibble tables, and checks that the
// dispatch table names the same handler. ref_decode selects on the top four bits and hands groups
// 0, 4 and F, which need more than one step, to functions of their own. The link between the two
// sides is text: the reference returns a handler name, the table gives an index into sh3_op_names,
// and the strings are compared, so a renamed handler must be respelled here too. NE is the name
// expected of an encoding that does nothing. A short list of hand-written rows checks the table
// directly, without the reference.
const char *NE = "NOEFFECT";

// Two levels: the whole low byte is tried first, then its low six bits. Bits 11-8 do not take
// part, so 0x0009 and 0x0F09 are both NOP.
const char *ref_group_0000(uint16_t op) {
    unsigned lo = op & 0xFF;
    // This level must come first, because many of these bytes share a six-bit key with another
    // instruction. 0x42 has key 0x02, for example, and would come out as STCSR instead of STCSPC.
    switch (lo) {
    case 0x32: return "STCSSR";
    case 0x42: return "STCSPC";
    case 0x3A: case 0xBA: return "STCSGR";
    case 0x7A: case 0xFA: return "STCDBR";
    case 0x5A: case 0xDA: return "STSFPUL";
    case 0x6A: case 0xEA: return "STSFPSCR";
    case 0x48: case 0xC8: return "CLRS";
    case 0x58: case 0xD8: return "SETS";
    // Bit 7 set with low nibble 2; bits 6-4 hold the number of the banked register. Left to the
    // six-bit level, 0x82, 0x92 and 0xA2 would read as STCSR, STCGBR and STCVBR.
    case 0x82: case 0x92: case 0xA2: case 0xB2: case 0xC2: case 0xD2: case 0xE2: case 0xF2: return "STCRBANK";
    case 0x83: return "PREFM";
    case 0xC3: return "MOVCAL";
    // Some of these bytes only look like aliases: 0x43 has the key of BSRF, 0x63 that of BRAF and
    // 0x68 that of CLRMAC. They have to stop here to remain without effect.
    case 0x38: case 0x43: case 0x4A: case 0x52: case 0x62: case 0x63: case 0x68: case 0x93:
    case 0xA3: case 0xB3: case 0xB8: case 0xCA: case 0xE3: case 0xE8:
        return NE;
    default: break;
    }
    // Bits 7-6 are dropped for the bytes not claimed above, so 0x88 & 0x3F = 0x08 still gives
    // CLRT, although 0x48 was already taken as CLRS.
    switch (lo & 0x3F) {
    case 0x02: return "STCSR";
    case 0x03: return "BSRF";
    case 0x04: case 0x14: case 0x24: case 0x34: return "MOVBS0";
    case 0x05: case 0x15: case 0x25: case 0x35: return "MOVWS0";
    case 0x06: case 0x16: case 0x26: case 0x36: return "MOVLS0";
    case 0x07: case 0x17: case 0x27: case 0x37: return "MULL";
    case 0x08: return "CLRT";
    case 0x0A: return "STSMACH";
    case 0x0B: return "RTS";
    case 0x0C: case 0x1C: case 0x2C: case 0x3C: return "MOVBL0";
    case 0x0D: case 0x1D: case 0x2D: case 0x3D: return "MOVWL0";
    case 0x0E: case 0x1E: case 0x2E: case 0x3E: return "MOVLL0";
    case 0x0F: case 0x1F: case 0x2F: case 0x3F: return "MAC_L";
    case 0x12: return "STCGBR";
    case 0x18: return "SETT";
    case 0x19: return "DIV0U";
    case 0x1A: return "STSMACL";
    case 0x1B: return "SLEEP";
    case 0x22: return "STCVBR";
    case 0x23: return "BRAF";
    case 0x28: return "CLRMAC";
    case 0x29: return "MOVT";
    case 0x2A: return "STSPR";
    case 0x2B: return "RTE";
    case 0x09: return "NOP";
    default: return NE;
    }
}

// Goes from the narrowest claim to the widest: low nibble C or D, exact low bytes, banked-register
// patterns, then the six-bit key. The order of the last three matters, since their ranges overlap.
const char *ref_group_0100(uint16_t op) {
    unsigned lo = op & 0xFF;
    // SHAD and SHLD own their low nibble whatever bits 7-4 hold. No later step has a key ending in
    // C or D, so without these two tests they would fall through to no effect.
    if ((lo & 0xF) == 0xC)
        return "SHAD";
    if ((lo & 0xF) == 0xD)
        return "SHLD";
    switch (lo) {
    case 0x32: return "STCMSGR";
    case 0x33: return "STCMSSR";
    case 0x37: return "LDCMSSR";
    case 0x3E: return "LDCSSR";
    case 0x43: return "STCMSPC";
    case 0x47: return "LDCMSPC";
    case 0x4E: return "LDCSPC";
    case 0x52: return "STSMFPUL";
    case 0x56: return "LDSMFPUL";
    case 0x5A: return "LDSFPUL";
    case 0x62: return "STSMFPSCR";
    case 0x66: return "LDSMFPSCR";
    case 0x6A: return "LDSFPSCR";
    case 0xF2: return "STCMDBR";
    case 0xF6: return "LDCMDBR";
    case 0xFA: return "LDCDBR";
    // Each byte here has a six-bit key that the last switch does assign: 0x42 and 0x82 would
    // become STSMMACH, and 0x6E would become LDCVBR.
    case 0x42: case 0x46: case 0x4A: case 0x53: case 0x57: case 0x5E: case 0x63: case 0x67: case 0x6E:
    case 0x82: case 0x86: case 0x8A: case 0x92: case 0x96: case 0x9A: case 0xA2: case 0xA6: case 0xAA:
    case 0xC2: case 0xC6: case 0xCA: case 0xD2: case 0xD6: case 0xDA: case 0xE2: case 0xE6: case 0xEA:
        return NE;
    default: break;
    }
    // Mask 0x8F keeps bit 7 and the low nibble and leaves bits 6-4 free for the bank register:
    // 0xC7 & 0x8F = 0x87 is LDCMRBANK with register 4. These three tests must precede the six-bit
    // switch, where 0x83, 0x87 and 0x8E would be STCMSR, LDCMSR and LDCSR.
    if ((lo & 0x8F) == 0x83)
        return "STCMRBANK";
    if ((lo & 0x8F) == 0x87)
        return "LDCMRBANK";
    if ((lo & 0x8F) == 0x8E)
        return "LDCRBANK";
    // Bits 7-6 no longer count, so 0x00, 0x40, 0x80 and 0xC0 are all SHLL.
    switch (lo & 0x3F) {
    case 0x00: return "SHLL";
    case 0x20: return "SHAL";
    case 0x01: return "SHLR";
    case 0x02: return "STSMMACH";
    case 0x03: return "STCMSR";
    case 0x04: return "ROTL";
    case 0x05: return "ROTR";
    case 0x06: return "LDSMMACH";
    case 0x07: return "LDCMSR";
    case 0x08: return "SHLL2";
    case 0x09: return "SHLR2";
    case 0x0A: return "LDSMACH";
    case 0x0B: return "JSR";
    case 0x0E: return "LDCSR";
    case 0x0F: case 0x1F: case 0x2F: case 0x3F: return "MAC_W";
    case 0x10: return "DT";
    case 0x11: return "CMPPZ";
    case 0x12: return "STSMMACL";
    case 0x13: return "STCMGBR";
    case 0x15: return "CMPPL";
    case 0x16: return "LDSMMACL";
    case 0x17: return "LDCMGBR";
    case 0x18: return "SHLL8";
    case 0x19: return "SHLR8";
    case 0x1A: return "LDSMACL";
    case 0x1B: return "TAS";
    case 0x1E: return "LDCGBR";
    case 0x21: return "SHAR";
    case 0x22: return "STSMPR";
    case 0x23: return "STCMVBR";
    case 0x24: return "ROTCL";
    case 0x25: return "ROTCR";
    case 0x26: return "LDSMPR";
    case 0x27: return "LDCMVBR";
    case 0x28: return "SHLL16";
    case 0x29: return "SHLR16";
    case 0x2A: return "LDSPR";
    case 0x2B: return "JMP";
    case 0x2E: return "LDCVBR";
    default: return NE;
    }
}

// The low nibble decides unless it is D; then bits 7-4 decide, and if those are F, bits 9-8 and
// finally the whole opcode. Both null entries mark the place where the next step takes over.
const char *ref_group_1111(uint16_t op) {
    static const char *by_nibble[16] = {"FADD", "FSUB", "FMUL", "FDIV", "FCMP_EQ", "FCMP_GT",
                                        "FMOVS0FR", "FMOVFRS0", "FMOVMRFR", "FMOVMRIFR", "FMOVFRMR",
                                        "FMOVFRMDR", "FMOVFR", nullptr, "FMAC", NE};
    static const char *fd[16] = {"FSTS", "FLDS", "FLOAT", "FTRC", "FNEG", "FABS", "FSQRT", "FSRRA",
                                 "FLDI0", "FLDI1", "FCNVSD", "FCNVDS", NE, NE, "FIPR", nullptr};
    // Also keeps the null at index 13 from being returned, which strcmp could not take.
    if ((op & 0xF) != 0xD)
        return by_nibble[op & 0xF];
    const char *s = fd[(op >> 4) & 0xF];
    if (s)
        return s;
    // Only opcodes ending in FD get this far. Bit 8 clear is FSSCA, and bit 8 set with bit 9 clear
    // is FTRV. That leaves 0xF3FD, 0xF7FD, 0xFBFD and 0xFFFD, of which the second and fourth have
    // no effect.
    if (!(op & 0x100))
        return "FSSCA";
    if (!(op & 0x200))
        return "FTRV";
    if (op == 0xF3FD)
        return "FSCHG";
    if (op == 0xFBFD)
        return "FRCHG";
    return NE;
}

// Groups 2, 3 and 6 are told apart by the low nibble, but 8 and C by bits 11-8, because their low
// byte carries an operand: 0x8904 is g1000[9], BT. Each table needs all sixteen entries in order,
// as a left-out name would shift the ones after it.
const char *ref_decode(uint16_t op) {
    static const char *g0010[16] = {"MOVBS", "MOVWS", "MOVLS", NE, "MOVBM", "MOVWM", "MOVLM", "DIV0S",
                                    "TST", "AND", "XOR", "OR", "CMPSTR", "XTRCT", "MULU", "MULS"};
    static const char *g0011[16] = {"CMPEQ", NE, "CMPHS", "CMPGE", "DIV1", "DMULU", "CMPHI", "CMPGT",
                                    "SUB", NE, "SUBC", "SUBV", "ADD", "DMULS", "ADDC", "ADDV"};
    static const char *g0110[16] = {"MOVBL", "MOVWL", "MOVLL", "MOV", "MOVBP", "MOVWP", "MOVLP", "NOT",
                                    "SWAPB", "SWAPW", "NEGC", "NEG", "EXTUB", "EXTUW", "EXTSB", "EXTSW"};
    static const char *g1000[16] = {"MOVBS4", "MOVWS4", NE, NE, "MOVBL4", "MOVWL4", NE, NE,
                                    "CMPIM", "BT", NE, "BF", NE, "BTS", NE, "BFS"};
    static const char *g1100[16] = {"MOVBSG", "MOVWSG", "MOVLSG", "TRAPA", "MOVBLG", "MOVWLG", "MOVLLG", "MOVA",
                                    "TSTI", "ANDI", "XORI", "ORI", "TSTM", "ANDM", "XORM", "ORM"};
    switch (op >> 12) {
    case 0x0: return ref_group_0000(op);
    case 0x1: return "MOVLS4";
    case 0x2: return g0010[op & 15];
    case 0x3: return g0011[op & 15];
    case 0x4: return ref_group_0100(op);
    case 0x5: return "MOVLL4";
    case 0x6: return g0110[op & 15];
    case 0x7: return "ADDI";
    case 0x8: return g1000[(op >> 8) & 15];
    case 0x9: return "MOVWI";
    case 0xA: return "BRA";
    case 0xB: return "BSR";
    case 0xC: return g1100[(op >> 8) & 15];
    case 0xD: return "MOVLI";
    case 0xE: return "MOVI";
    // A 16-bit value shifted right by 12 is at most 15, so only group F arrives here.
    default: return ref_group_1111(op);
    }
}

TEST(Sh3Decode, ListingMatchesReferenceForEveryOpcode) {
    const uint8_t *table = sh3_dispatch_table();
    int mismatches = 0;
    for (uint32_t op = 0; op < 65536; op++) {
        const char *want = ref_decode(uint16_t(op));
        const char *got = sh3_op_names[table[op]];
        // The strcmp comes first, so the counter rises only on a difference. Ten are printed at
        // most, while the check after the loop still reports the full total.
        if (std::strcmp(want, got) != 0 && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "opcode 0x" << op << ": listing " << got << ", reference " << want;
        // The slow lookup and the table agree.
        ASSERT_EQ(table[op], uint8_t(sh3_opcode_lookup(uint16_t(op))));
    }
    EXPECT_EQ(mismatches, 0);
}

// Catches a handler that has a name but no encoding. The comparison with the reference cannot see
// one, since it visits only the indices that the table holds.
TEST(Sh3Decode, EveryHandlerIsReached) {
    const uint8_t *table = sh3_dispatch_table();
    std::vector<int> count(SH3_OP_COUNT, 0);
    for (uint32_t op = 0; op < 65536; op++)
        count[table[op]]++;
    // Starts at 1, so index 0 may go unused without failing the test.
    for (int i = 1; i < SH3_OP_COUNT; i++)
        EXPECT_GT(count[i], 0) << sh3_op_names[i] << " is never decoded";
}

// One opcode with the handler name expected for it; `why` is used only in the failure message.
struct decode_row {
    uint16_t op;
    const char *name;
    const char *why;
};

// Mostly pairs and triples that differ in bits 7-6, showing which level claims them: 0x4007,
// 0x4047 and 0x4087 share the key 0x07 but go to three handlers, while 0x4000, 0x4040 and 0x40C0
// share one.
const decode_row decode_rows[] = {
    {0x0009, "NOP", "NOP"},
    {0x3001, "NOEFFECT", "0011 low nibble 1"},
    {0x3009, "NOEFFECT", "0011 low nibble 9"},
    {0x2003, "NOEFFECT", "0010 low nibble 3"},
    {0x8200, "NOEFFECT", "1000 bits 11-8 = 2"},
    {0x0038, "NOEFFECT", "LDTLB does nothing"},
    {0x4014, "NOEFFECT", "0100 six-bit key 14"},
    {0x0093, "NOEFFECT", "first-level no effect, not BSRF"},
    {0x0043, "NOEFFECT", "first-level no effect, not BSRF"},
    {0x0003, "BSRF", "BSRF"},
    {0x4000, "SHLL", "SHLL"},
    {0x4040, "SHLL", "bits 7-6 ignored at the six-bit level"},
    {0x40C0, "SHLL", "bits 7-6 ignored at the six-bit level"},
    {0x4007, "LDCMSR", "LDC.L @R0+,SR"},
    {0x4047, "LDCMSPC", "LDC.L @R0+,SPC"},
    {0x4087, "LDCMRBANK", "LDC.L @R0+,R0_BANK"},
    {0x40C7, "LDCMRBANK", "LDC.L @R0+,R4_BANK"},
    {0x0002, "STCSR", "STC SR,R0"},
    {0x0042, "STCSPC", "STC SPC,R0"},
    {0x0082, "STCRBANK", "STC R0_BANK,R0"},
    {0x400E, "LDCSR", "LDC R0,SR"},
    {0x404E, "LDCSPC", "first level claims 4E"},
    {0x4003, "STCMSR", "STC.L SR,@-R0"},
    {0x4043, "STCMSPC", "first level claims 43"},
    {0x0048, "CLRS", "CLRS"},
    {0x0088, "CLRT", "88 falls to the six-bit CLRT"},
    {0x00A8, "CLRMAC", "A8 falls to the six-bit CLRMAC"},
    {0x0068, "NOEFFECT", "68 is claimed as no effect"},
    {0x00C3, "MOVCAL", "MOVCA.L"},
    {0x0083, "PREFM", "PREF"},
    {0xF3FD, "FSCHG", "FSCHG"},
    {0xFBFD, "FRCHG", "FRCHG"},
    {0xF7FD, "NOEFFECT", "fxfd no effect"},
    {0xFFFD, "NOEFFECT", "fxfd no effect"},
    {0xF00F, "NOEFFECT", "1111 low nibble F"},
    {0xF0CD, "NOEFFECT", "1111 xxxx 1100 1101"},
    {0xF0FD, "FSSCA", "bit 8 clear"},
    {0xF1FD, "FTRV", "bit 8 set, bit 9 clear"},
    {0xC320, "TRAPA", "TRAPA"},
};

// The expected names are written out by hand, so a mistake made alike in the reference and the
// table would still show here.
TEST(Sh3Decode, EncodingsThatAreEasyToGetWrong) {
    for (const decode_row &r : decode_rows)
        EXPECT_STREQ(sh3_op_names[sh3_dispatch_table()[r.op]], r.name) << std::hex << "0x" << r.op << ": " << r.why;
}

}  // namespace
