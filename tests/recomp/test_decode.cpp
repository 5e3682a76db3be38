// The decode table against a plain reference of the decode rules, the
// template table's shape, and the branch classes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "recomp/sh3_decode.h"
#include "recomp/sh3_recompiler.h"

namespace {

// Checks decoding, template text and branch classes by comparing the recompiler's global tables
// with expectations written here by hand. A static object builds the decode table before main
// runs, unless the built flag is already set, so the tests can index it directly. The decode tests
// go from an opcode to its table entry and, through the entry's template index, to a name and
// operands. The template tests search the source text held in each row, and the branch test calls
// the classifier directly. The tables are shared by the whole process, so a test that changes an
// entry must put it back.
struct ensure_table {
    ensure_table() {
        if (!sh3_decode_table_built)
            sh3_decode_table_build();
    }
} ensure_table_instance;

// The decode rules written out plainly, group by group.
std::string reference_name(uint16_t op) {
    // The narrower slices ignore high bits on purpose, which gives one instruction several
    // encodings. b64 drops bit 7, so 0x0028 and 0x00A8 both give 2, CLRMAC. b54 drops bits 6 and
    // 7, so 0x0009, 0x0049 and 0x00C9 all give 0, NOP. Swapping a slice for the full nibble would
    // turn such aliases into ILLEGAL.
    unsigned g = op >> 12, lo = op & 0xF, b74 = (op >> 4) & 0xF, b64 = (op >> 4) & 7, b54 = (op >> 4) & 3,
             b118 = (op >> 8) & 0xF;
    // A key missing from the map means ILLEGAL, so gaps in the lists below are themselves decode
    // rules.
    auto pick = [](const std::map<unsigned, const char *> &m, unsigned key) -> std::string {
        auto it = m.find(key);
        return it == m.end() ? "ILLEGAL" : it->second;
    };
    switch (g) {
    case 0x0:
        switch (lo) {
        case 0x2:
            // Has to come before the lookup: nibbles 8 to 15 all share this one row, and the map
            // would report them as ILLEGAL.
            if (b74 >= 8) return "STCRBANK";
            return pick({{0, "STCSR"}, {1, "STCGBR"}, {2, "STCVBR"}, {3, "STCSSR"}, {4, "STCSPC"}}, b74);
        case 0x3:
            return pick({{0, "BSRF"}, {2, "BRAF"}, {8, "PREFM"}, {9, "TODO"}, {0xA, "TODO"}, {0xB, "TODO"},
                         {0xC, "MOVCAL"}}, b74);
        case 0x4: return "MOVBS0";
        case 0x5: return "MOVWS0";
        case 0x6: return "MOVLS0";
        case 0x7: return "MULL";
        case 0x8:
            return pick({{0, "CLRT"}, {1, "SETT"}, {2, "CLRMAC"}, {3, "LDTLB"}, {4, "CLRS"}, {5, "SETS"}}, b64);
        case 0x9: return pick({{0, "NOP"}, {1, "DIV0U"}, {2, "MOVT"}}, b54);
        // Bit 7 is ignored here, so 0x007A and 0x00FA are both STCDBR. The similar lists in group
        // 4 match the full nibble and accept their DBR form at 0xF only.
        case 0xA:
            return pick({{0, "STSMACH"}, {1, "STSMACL"}, {2, "STSPR"}, {3, "STCSGR"}, {5, "STSFPUL"},
                         {6, "STSFPSCR"}, {7, "STCDBR"}}, b64);
        case 0xB: return pick({{0, "RTS"}, {1, "SLEEP"}, {2, "RTE"}}, b54);
        case 0xC: return "MOVBL0";
        case 0xD: return "MOVWL0";
        case 0xE: return "MOVLL0";
        case 0xF: return "MAC_L";
        // Low nibbles 0 and 1 land here, which makes 512 of the 928 illegal opcodes counted for
        // group 0.
        default: return "ILLEGAL";
        }
    case 0x1: return "MOVLS4";
    case 0x2:
        return pick({{0, "MOVBS"}, {1, "MOVWS"}, {2, "MOVLS"}, {4, "MOVBM"}, {5, "MOVWM"}, {6, "MOVLM"},
                     {7, "DIV0S"}, {8, "TST"}, {9, "AND"}, {0xA, "XOR"}, {0xB, "OR"}, {0xC, "CMPSTR"},
                     {0xD, "XTRCT"}, {0xE, "MULU"}, {0xF, "MULS"}}, lo);
    case 0x3:
        return pick({{0, "CMPEQ"}, {2, "CMPHS"}, {3, "CMPGE"}, {4, "DIV1"}, {5, "DMULU"}, {6, "CMPHI"},
                     {7, "CMPGT"}, {8, "SUB"}, {0xA, "SUBC"}, {0xB, "SUBV"}, {0xC, "ADD"}, {0xD, "DMULS"},
                     {0xE, "ADDC"}, {0xF, "ADDV"}}, lo);
    case 0x4:
        switch (lo) {
        case 0x0: return pick({{0, "SHLL"}, {1, "DT"}, {2, "SHAL"}}, b54);
        case 0x1: return pick({{0, "SHLR"}, {1, "CMPPZ"}, {2, "SHAR"}}, b54);
        case 0x2:
            return pick({{0, "STSMMACH"}, {1, "STSMMACL"}, {2, "STSMPR"}, {3, "STCMSGR"}, {5, "STSMFPUL"},
                         {6, "STSMFPSCR"}, {0xF, "STCMDBR"}}, b74);
        case 0x3:
            if (b74 >= 8) return "STCMRBANK";
            return pick({{0, "STCMSR"}, {1, "STCMGBR"}, {2, "STCMVBR"}, {3, "STCMSSR"}, {4, "STCMSPC"}}, b74);
        case 0x4: return pick({{0, "ROTL"}, {2, "ROTCL"}}, b54);
        case 0x5: return pick({{0, "ROTR"}, {1, "CMPPL"}, {2, "ROTCR"}}, b54);
        case 0x6:
            return pick({{0, "LDSMMACH"}, {1, "LDSMMACL"}, {2, "LDSMPR"}, {5, "LDSMFPUL"}, {6, "LDSMFPSCR"},
                         {0xF, "LDCMDBR"}}, b74);
        case 0x7:
            if (b74 >= 8) return "LDCMRBANK";
            return pick({{0, "LDCMSR"}, {1, "LDCMGBR"}, {2, "LDCMVBR"}, {3, "LDCMSSR"}, {4, "LDCMSPC"}}, b74);
        case 0x8: return pick({{0, "SHLL2"}, {1, "SHLL8"}, {2, "SHLL16"}}, b54);
        case 0x9: return pick({{0, "SHLR2"}, {1, "SHLR8"}, {2, "SHLR16"}}, b54);
        case 0xA:
            return pick({{0, "LDSMACH"}, {1, "LDSMACL"}, {2, "LDSPR"}, {5, "LDSFPUL"}, {6, "LDSFPSCR"},
                         {0xF, "LDCDBR"}}, b74);
        case 0xB: return pick({{0, "JSR"}, {1, "TAS"}, {2, "JMP"}}, b54);
        case 0xC: return "SHAD";
        case 0xD: return "SHLD";
        case 0xE:
            if (b74 >= 8) return "LDCRBANK";
            return pick({{0, "LDCSR"}, {1, "LDCGBR"}, {2, "LDCVBR"}, {3, "LDCSSR"}, {4, "LDCSPC"}}, b74);
        // Only low nibble 0xF is left at this point, so this default is a real instruction and not
        // an illegal one.
        default: return "MAC_W";
        }
    case 0x5: return "MOVLL4";
    case 0x6:
        return pick({{0, "MOVBL"}, {1, "MOVWL"}, {2, "MOVLL"}, {3, "MOV"}, {4, "MOVBP"}, {5, "MOVWP"},
                     {6, "MOVLP"}, {7, "NOT"}, {8, "SWAPB"}, {9, "SWAPW"}, {0xA, "NEGC"}, {0xB, "NEG"},
                     {0xC, "EXTUB"}, {0xD, "EXTUW"}, {0xE, "EXTSB"}, {0xF, "EXTSW"}}, lo);
    case 0x7: return "ADDI";
    case 0x8:
        return pick({{0, "MOVBS4"}, {1, "MOVWS4"}, {4, "MOVBL4"}, {5, "MOVWL4"}, {8, "CMPIM"}, {9, "BT"},
                     {0xB, "BF"}, {0xD, "BTS"}, {0xF, "BFS"}}, b118);
    case 0x9: return "MOVWI";
    case 0xA: return "BRA";
    case 0xB: return "BSR";
    case 0xC:
        return pick({{0, "MOVBSG"}, {1, "MOVWSG"}, {2, "MOVLSG"}, {3, "TRAPA"}, {4, "MOVBLG"}, {5, "MOVWLG"},
                     {6, "MOVLLG"}, {7, "MOVA"}, {8, "TSTI"}, {9, "ANDI"}, {0xA, "XORI"}, {0xB, "ORI"},
                     {0xC, "TSTM"}, {0xD, "ANDM"}, {0xE, "XORM"}, {0xF, "ORM"}}, b118);
    case 0xD: return "MOVLI";
    case 0xE: return "MOVI";
    // Only group 0xF reaches this. Its lists have no gaps, so no opcode in the group is ILLEGAL;
    // the leftovers go to dbreak.
    default:
        if (lo <= 0xC)
            return pick({{0, "FADD"}, {1, "FSUB"}, {2, "FMUL"}, {3, "FDIV"}, {4, "FCMP_EQ"}, {5, "FCMP_GT"},
                         {6, "FMOVS0FR"}, {7, "FMOVFRS0"}, {8, "FMOVMRFR"}, {9, "FMOVMRIFR"}, {0xA, "FMOVFRMR"},
                         {0xB, "FMOVFRMDR"}, {0xC, "FMOVFR"}}, lo);
        if (lo == 0xE) return "FMAC";
        if (lo == 0xF) return "dbreak";
        // The order of these tests matters, as each one narrows what the one before left. Bit 8
        // clear is FSSCA; of the rest, bit 9 clear is FTRV. That leaves 0xF3FD, 0xF7FD, 0xFBFD and
        // 0xFFFD, where bits 10 and 11 read 0, 1, 2 and 3: FSCHG, dbreak, FRCHG, dbreak.
        if (b74 == 0xF) {
            if (!(op & 0x100)) return "FSSCA";
            if (!(op & 0x200)) return "FTRV";
            if (((op >> 10) & 3) == 0) return "FSCHG";
            if (((op >> 10) & 3) == 2) return "FRCHG";
            return "dbreak";
        }
        return pick({{0, "FSTS"}, {1, "FLDS"}, {2, "FLOAT"}, {3, "FTRC"}, {4, "FNEG"}, {5, "FABS"}, {6, "FSQRT"},
                     {7, "FSRRA"}, {8, "FLDI0"}, {9, "FLDI1"}, {0xA, "FCNVSD"}, {0xB, "FCNVDS"}, {0xC, "dbreak"},
                     {0xD, "dbreak"}, {0xE, "FIPR"}}, b74);
    }
}

// Extracts one operand by the field name stored in the template row. Values are raw and
// zero-extended: 0xA800 gives 0x800 here, while the branch classifier reports the same bits as
// -2048.
uint32_t reference_operand(const std::string &row, int nfields, const char *field, uint16_t op) {
    std::string f = field;
    if (f == "opcode") return op;
    if (f == "i") return op & 0xFF;
    // In these two store rows bits 8 to 11 select the instruction, so the register moves down to
    // bits 4 to 7.
    if (f == "n") return (row == "MOVBS4" || row == "MOVWS4") ? (op >> 4) & 0xF : (op >> 8) & 0xF;
    // With two or more fields, m sits in bits 4 to 7 beside the other operand; as the only field
    // it takes bits 8 to 11.
    if (f == "m") return nfields >= 2 ? (op >> 4) & 0xF : (op >> 8) & 0xF;
    // Any other field name is treated as a displacement, whose width depends on the row: 12 bits
    // here, 4 bits for the rows below, otherwise 8.
    if (row == "BRA" || row == "BSR") return op & 0xFFF;
    if (row == "MOVBL4" || row == "MOVWL4" || row == "MOVBS4" || row == "MOVWS4" || row == "MOVLL4" ||
        row == "MOVLS4")
        return op & 0xF;
    return op & 0xFF;
}

TEST(Decode, EveryOpcodeMatchesTheReferenceRules) {
    // The counter is wider than an opcode because a 16-bit one would wrap to 0 after 65535 and the
    // loop would not end.
    for (uint32_t op = 0; op < 65536; op++) {
        const sh3_decoded &d = sh3_decode_table[op];
        // Must stop the test on failure, since the value is used as an array index two lines on.
        ASSERT_GE(d.tmpl, 0) << std::hex << op;
        std::string want = reference_name(uint16_t(op));
        const sh3_template &t = sh3_templates[d.tmpl];
        ASSERT_EQ(want, t.name) << "opcode 0x" << std::hex << op;
        // These two opcodes share the dbreak row but carry no operand, unlike 0xF00F, which passes
        // its own opcode. The count therefore cannot be taken from the row alone.
        bool no_operand = want == "ILLEGAL" || op == 0xF7FD || op == 0xFFFD;
        ASSERT_EQ(d.nargs, no_operand ? 0 : t.nfields) << std::hex << op;
        for (int i = 0; i < 3; i++) {
            // Slots past the operand count must be zero. The bounds test also keeps the null names
            // of unused fields from being turned into a std::string.
            uint32_t expect = (!no_operand && i < t.nfields) ? reference_operand(want, t.nfields, t.fields[i], uint16_t(op)) : 0;
            ASSERT_EQ(d.args[i], expect) << "opcode 0x" << std::hex << op << " operand " << i;
        }
    }
}

TEST(Decode, TotalsAndEveryRowReached) {
    // Keyed by row index, so its size at the end is the number of different rows that some opcode
    // reaches.
    std::map<int, int> hits;
    int illegal_by_group[16] = {};
    int illegal = 0, dbreak = 0;
    for (uint32_t op = 0; op < 65536; op++) {
        int t = sh3_decode_table[op].tmpl;
        hits[t]++;
        if (std::strcmp(sh3_templates[t].name, "ILLEGAL") == 0) {
            illegal++;
            illegal_by_group[op >> 12]++;
        }
        if (std::strcmp(sh3_templates[t].name, "dbreak") == 0)
            dbreak++;
    }
    // The group counts below add up to this: 928 + 256 + 512 + 1120 + 1792 = 4608. The remaining
    // groups have no illegal encodings.
    EXPECT_EQ(illegal, 4608);
    EXPECT_EQ(illegal_by_group[0x0], 928);
    EXPECT_EQ(illegal_by_group[0x2], 256);
    EXPECT_EQ(illegal_by_group[0x3], 512);
    EXPECT_EQ(illegal_by_group[0x4], 1120);
    EXPECT_EQ(illegal_by_group[0x8], 1792);
    // 256 opcodes ending in 0xF, 32 from 0xFxCD and 0xFxDD, plus 0xF7FD and 0xFFFD.
    EXPECT_EQ(dbreak, 290);
    // A row no opcode decodes to would make the map smaller than the table.
    EXPECT_EQ(int(hits.size()), SH3_TEMPLATE_COUNT);
}

struct decode_case {
    uint16_t op;
    const char *name;
    uint8_t nargs;
    uint32_t a0, a1, a2;
};

// Literal expectations that do not pass through the reference functions, so a mistake there cannot
// hide here. They favour aliases, gaps and operand order: 0x5123 yields 2, 3, 1, the middle nibble
// first, then the low one, then bits 8 to 11.
TEST(Decode, NamedCases) {
    const decode_case cases[] = {
        {0x0009, "NOP", 0, 0, 0, 0},       {0x0049, "NOP", 0, 0, 0, 0},   {0x00C9, "NOP", 0, 0, 0, 0},
        {0x0F09, "NOP", 0, 0, 0, 0},       {0x0039, "ILLEGAL", 0, 0, 0, 0},
        {0x0028, "CLRMAC", 0, 0, 0, 0},    {0x00A8, "CLRMAC", 0, 0, 0, 0}, {0x0068, "ILLEGAL", 0, 0, 0, 0},
        {0x0093, "TODO", 1, 0x93, 0, 0},   {0x00A3, "TODO", 1, 0xA3, 0, 0}, {0x00B3, "TODO", 1, 0xB3, 0, 0},
        {0x0083, "PREFM", 1, 0x83, 0, 0},  {0x00C3, "MOVCAL", 1, 0xC3, 0, 0},
        {0x8100, "MOVWS4", 2, 0, 0, 0},    {0x8512, "MOVWL4", 2, 1, 2, 0},
        {0x5123, "MOVLL4", 3, 2, 3, 1},    {0xA800, "BRA", 1, 0x800, 0, 0},
        {0xF3FD, "FSCHG", 0, 0, 0, 0},     {0xFBFD, "FRCHG", 0, 0, 0, 0},
        {0xF7FD, "dbreak", 0, 0, 0, 0},    {0xFFFD, "dbreak", 0, 0, 0, 0}, {0xF00F, "dbreak", 1, 0xF00F, 0, 0},
        {0xC312, "TRAPA", 1, 0x12, 0, 0},  {0x4A2B, "JMP", 1, 0xA, 0, 0},  {0x312C, "ADD", 2, 2, 1, 0},
    };
    for (const decode_case &c : cases) {
        const sh3_decoded &d = sh3_decode_table[c.op];
        EXPECT_STREQ(sh3_templates[d.tmpl].name, c.name) << std::hex << c.op;
        EXPECT_EQ(d.nargs, c.nargs) << std::hex << c.op;
        EXPECT_EQ(d.args[0], c.a0) << std::hex << c.op;
        EXPECT_EQ(d.args[1], c.a1) << std::hex << c.op;
        EXPECT_EQ(d.args[2], c.a2) << std::hex << c.op;
    }
}

TEST(Decode, ConstructingAnotherRecompilerLeavesTheTableAlone) {
    sh3_recompiler first;
    // Planted after the first construction, so only work done by the second one can erase it.
    sh3_decode_table[0x0009].nargs = 77;  // a rebuild would restore it
    {
        sh3_recompiler second;
        EXPECT_EQ(sh3_recompiler_current, &second);
    }
    // Destroying the current recompiler clears the pointer; it does not go back to the first one,
    // which is still alive.
    EXPECT_EQ(sh3_recompiler_current, nullptr);
    EXPECT_EQ(sh3_decode_table[0x0009].nargs, 77);
    // NOP takes no operands, so 0 restores the entry for whichever test runs next.
    sh3_decode_table[0x0009].nargs = 0;
}

TEST(Decode, OlderRecompilerDestroyedLeavesCurrentAlone) {
    // On the heap so that it can die before the newer one; locals would be destroyed in the
    // reverse order. Its destructor must leave the pointer alone when it names another instance.
    auto *older = new sh3_recompiler;
    sh3_recompiler newer;
    delete older;
    EXPECT_EQ(sh3_recompiler_current, &newer);
}

TEST(Templates, ShapeOfTheTable) {
    int text = 0, interpreted = 0;
    for (int i = 0; i < SH3_TEMPLATE_COUNT; i++) {
        const sh3_template &t = sh3_templates[i];
        // EXPECT_EQ compares C strings by address, not by their characters.
        EXPECT_EQ(sh3_template_names[i], t.name);
        if (i > 0) {
            // Strictly less, so the table is sorted by byte value and holds no duplicate names.
            // Lower case follows upper case in ASCII, which is why dbreak is the last row.
            EXPECT_LT(std::strcmp(sh3_templates[i - 1].name, t.name), 0) << t.name;
        }
        if (t.interpreted) {
            interpreted++;
            EXPECT_EQ(t.text, nullptr) << t.name;
        } else {
            text++;
            // Has to abort on null, because strlen follows.
            ASSERT_NE(t.text, nullptr) << t.name;
            size_t len = std::strlen(t.text);
            EXPECT_EQ(t.text[0], '\n') << t.name;
            EXPECT_EQ(t.text[len - 1], '\n') << t.name;
        }
        for (int f = t.nfields; f < 3; f++)
            EXPECT_EQ(t.fields[f], nullptr) << t.name;
    }
    // Each row is counted once, so the table has 142 + 67 = 209 rows. Adding a template or moving
    // one to the interpreter changes these numbers.
    EXPECT_EQ(text, 142);
    EXPECT_EQ(interpreted, 67);
    EXPECT_STREQ(sh3_templates[SH3_TEMPLATE_COUNT - 1].name, "dbreak");
}

// Finds the cycle charge by its exact spelling in the template text. A charge written in any other
// form counts as 0.
int extra_cycles(const char *text) {
    std::string s = text;
    if (s.find("S->icount -= 3;") != std::string::npos) return 3;
    if (s.find("S->icount -= 2;") != std::string::npos) return 2;
    if (s.find("S->icount--;") != std::string::npos) return 1;
    return 0;
}

TEST(Templates, ExtraCyclesWritersAndPcReaders) {
    // Rows not listed must charge nothing extra.
    const std::map<std::string, int> cycles = {
        {"BFS", 1}, {"BTS", 1}, {"BRA", 1}, {"BRAF", 1}, {"BSR", 1}, {"BSRF", 1}, {"JSR", 1}, {"RTS", 1},
        {"DMULS", 1}, {"DMULU", 1}, {"MULL", 1}, {"STCMGBR", 1}, {"STCMSR", 1}, {"STCMVBR", 1},
        {"BF", 2}, {"BT", 2}, {"ANDM", 2}, {"LDCMGBR", 2}, {"LDCMVBR", 2}, {"MAC_L", 2}, {"MAC_W", 2},
        {"ORM", 2}, {"TSTM", 2}, {"XORM", 2}, {"TAS", 3}};
    const char *writers[] = {"ANDM", "MOVBM", "MOVBS", "MOVBS0", "MOVBS4", "MOVBSG", "MOVCAL", "MOVLM", "MOVLS",
                             "MOVLS0", "MOVLS4", "MOVLSG", "MOVWM", "MOVWS", "MOVWS0", "MOVWS4", "MOVWSG", "ORM",
                             "STCMGBR", "STCMSR", "STCMVBR", "STSMMACH", "STSMMACL", "STSMPR", "TAS", "XORM"};
    const char *pc_readers[] = {"BF", "BFS", "BRA", "BRAF", "BSR", "BSRF", "BT", "BTS", "JSR", "MOVA", "MOVLI", "MOVWI"};
    int n_writers = 0, n_pc = 0;
    for (const sh3_template &t : sh3_templates) {
        // Interpreted rows have null text, which must not reach the string searches below.
        if (t.interpreted)
            continue;
        auto it = cycles.find(t.name);
        EXPECT_EQ(extra_cycles(t.text), it == cycles.end() ? 0 : it->second) << t.name;
        std::string s = t.text;
        bool writes = s.find("WB(") != std::string::npos || s.find("WW(") != std::string::npos ||
                      s.find("WL(") != std::string::npos;
        bool listed = false;
        for (const char *w : writers) listed |= std::strcmp(w, t.name) == 0;
        EXPECT_EQ(writes, listed) << t.name;
        n_writers += writes;
        bool reads_pc = s.find("S->pc") != std::string::npos;
        bool pc_listed = false;
        for (const char *w : pc_readers) pc_listed |= std::strcmp(w, t.name) == 0;
        EXPECT_EQ(reads_pc, pc_listed) << t.name;
        n_pc += reads_pc;
    }
    // The loop only visits rows that exist, so a listed name matching no translated row would pass
    // unnoticed without these totals.
    EXPECT_EQ(n_writers, 26);
    EXPECT_EQ(n_pc, 12);
}

// TinyCC returns a statement expression's value as a late read of its
// temporary: two reads in one full expression would both see the second.
TEST(Templates, NoFullExpressionHoldsTwoReads) {
    // The word boundary stops longer identifiers that merely end in RB, RW or RL from counting as
    // reads.
    std::regex read_macro("\\bR[BWL]\\(");
    for (const sh3_template &t : sh3_templates) {
        if (t.interpreted)
            continue;
        std::string s = t.text;
        size_t start = 0;
        while (start < s.size()) {
            // Splitting at semicolons and braces approximates full expressions. It errs on the
            // strict side: an unbraced if with a read in its condition and another in its body is
            // one piece and fails.
            size_t end = s.find_first_of(";{}", start);
            if (end == std::string::npos)
                end = s.size();
            std::string stmt = s.substr(start, end - start);
            auto n = std::distance(std::sregex_iterator(stmt.begin(), stmt.end(), read_macro), std::sregex_iterator());
            EXPECT_LE(n, 1) << t.name << ": " << stmt;
            // Steps over the delimiter so the search advances; adjacent delimiters just give an
            // empty piece with no reads.
            start = end + 1;
        }
    }
}

// In the cases below, kind 0 is no branch, 1 is BT and BF, 2 is the other displacement branches, 3
// takes its target from a register, and 4 is RTE, TRAPA and SLEEP. The conditional flag is set
// only within kind 2, so BT and BF carry 0.
struct branch_case {
    uint16_t op;
    int32_t kind;
    uint8_t conditional, call;
    int32_t disp;
};

// Displacements are sign-extended but not scaled to bytes: 0xFF becomes -1, 0x80 becomes -128, and
// the 12-bit 0x800 becomes -2048. Other kinds report 0, even TRAPA, whose low byte is 0x12 here.
TEST(Branches, Classes) {
    const branch_case cases[] = {
        {0x89FF, 1, 0, 0, -1},     // BT -1
        {0x8B10, 1, 0, 0, 16},     // BF
        {0x8D80, 2, 1, 0, -128},   // BT/S
        {0x8F01, 2, 1, 0, 1},      // BF/S
        {0xA800, 2, 0, 0, -2048},  // BRA
        {0xB7FF, 2, 0, 1, 2047},   // BSR
        {0x0123, 3, 0, 0, 0},      // BRAF
        {0x0103, 3, 0, 1, 0},      // BSRF
        {0x412B, 3, 0, 0, 0},      // JMP
        {0x410B, 3, 0, 1, 0},      // JSR
        {0x000B, 3, 0, 0, 0},      // RTS
        {0x002B, 4, 0, 0, 0},      // RTE
        {0xC312, 4, 0, 0, 0},      // TRAPA
        {0x001B, 4, 0, 0, 0},      // SLEEP
        {0x0009, 0, 0, 0, 0},      // NOP
        {0xF00F, 0, 0, 0, 0},      // dbreak
        {0x0000, 0, 0, 0, 0},      // ILLEGAL
        {0x0093, 0, 0, 0, 0},      // TODO
    };
    for (const branch_case &c : cases) {
        sh3_branch_info b = sh3_classify_branch(c.op);
        EXPECT_EQ(b.kind, c.kind) << std::hex << c.op;
        EXPECT_EQ(b.conditional, c.conditional) << std::hex << c.op;
        EXPECT_EQ(b.call, c.call) << std::hex << c.op;
        EXPECT_EQ(b.disp, c.disp) << std::hex << c.op;
    }
}

}  // namespace
