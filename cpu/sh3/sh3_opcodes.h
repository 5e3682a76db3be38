/*
 * Expands one macro listing into the handler ids, a table of mask and value rows, and an array of
 * names. The ids and names follow the same lines in the same order, so an id indexes sh3_op_names
 * directly, and a new X line extends them together. sh3_opcode_lookup walks the rows from the top,
 * compares the masked opcode with the row's value and returns the id of the first hit, or
 * SH3_OP_NOEFFECT. Z lines add rows that can stop this search, but no ids or names. The dispatch
 * table declared at the end holds ids as bytes, to be indexed by opcode.
 */
#pragma once
// The interpreter's opcode listing: one line per 16-bit pattern with the name
// of the handler that executes it.  The interpreter's dispatch table is built
// from this list and nothing else.
//
// Pattern letters: 0 and 1 are fixed bits; n, m, i, d name operand fields and
// x marks a bit the decode ignores; every letter other than 0/1 is "any".
// Lines are matched in order and the first match wins, which is how the two
// levels of groups 0000 and 0100 work: the lines keyed on the whole low byte
// come first, and the lines keyed on the low six bits (bits 7-6 ignored)
// catch what they leave.  Z lines are encodings that do nothing ("no effect")
// but must not fall through to the six-bit level; an opcode matching no line
// at all does nothing too (one cycle, no exception).
//
// Handler names are the instruction-template names used by the recompiler.
#include <cstdint>

// The caller supplies X(name, pattern) and Z(pattern). Order matters: 0x0142 must meet STCSPC
// before STCSR, whose pattern ignores bits 7-6 and would match as well. Likewise 0x0043 stops at a
// Z line; without that line it would run as BSRF. A name may appear in one X line only, since it
// becomes an enumerator, so STCSGR covers 3A and BA through an x bit. Comments inside the list
// need the block form: after a line comment, the trailing backslash would draw the following lines
// into it.
#define SH3_OPCODE_LIST(X, Z)                                  \
    /* group 0000, keyed on the whole low byte */            \
    X(STCSSR,    "0000nnnn00110010")                         \
    X(STCSPC,    "0000nnnn01000010")                         \
    X(STCSGR,    "0000nnnnx0111010")  /* 3A, BA */           \
    X(STCDBR,    "0000nnnnx1111010")  /* 7A, FA */           \
    X(STSFPUL,   "0000nnnnx1011010")  /* 5A, DA */           \
    X(STSFPSCR,  "0000nnnnx1101010")  /* 6A, EA */           \
    X(CLRS,      "0000xxxxx1001000")  /* 48, C8 */           \
    X(SETS,      "0000xxxxx1011000")  /* 58, D8 */           \
    X(STCRBANK,  "0000nnnn1mmm0010")  /* 82..F2 */           \
    X(PREFM,     "0000nnnn10000011")                         \
    X(MOVCAL,    "0000nnnn11000011")                         \
    Z("0000xxxx00111000")            /* LDTLB */            \
    Z("0000xxxx01000011")                                   \
    Z("0000xxxx01001010")                                   \
    Z("0000xxxx01010010")                                   \
    Z("0000xxxx01100010")                                   \
    Z("0000xxxx01100011")                                   \
    Z("0000xxxx01101000")                                   \
    Z("0000xxxx10010011")                                   \
    Z("0000xxxx10100011")                                   \
    Z("0000xxxx10110011")                                   \
    Z("0000xxxx10111000")                                   \
    Z("0000xxxx11001010")                                   \
    Z("0000xxxx11100011")                                   \
    Z("0000xxxx11101000")                                   \
    /* group 0000, keyed on the low six bits */              \
    X(STCSR,     "0000nnnnxx000010")                         \
    X(BSRF,      "0000mmmmxx000011")                         \
    X(MOVBS0,    "0000nnnnmmmm0100")                         \
    X(MOVWS0,    "0000nnnnmmmm0101")                         \
    X(MOVLS0,    "0000nnnnmmmm0110")                         \
    X(MULL,      "0000nnnnmmmm0111")                         \
    X(CLRT,      "0000xxxxxx001000")                         \
    X(NOP,       "0000xxxxxx001001")                         \
    X(STSMACH,   "0000nnnnxx001010")                         \
    X(RTS,       "0000xxxxxx001011")                         \
    X(MOVBL0,    "0000nnnnmmmm1100")                         \
    X(MOVWL0,    "0000nnnnmmmm1101")                         \
    X(MOVLL0,    "0000nnnnmmmm1110")                         \
    X(MAC_L,     "0000nnnnmmmm1111")                         \
    X(STCGBR,    "0000nnnnxx010010")                         \
    X(SETT,      "0000xxxxxx011000")                         \
    X(DIV0U,     "0000xxxxxx011001")                         \
    X(STSMACL,   "0000nnnnxx011010")                         \
    X(SLEEP,     "0000xxxxxx011011")                         \
    X(STCVBR,    "0000nnnnxx100010")                         \
    X(BRAF,      "0000mmmmxx100011")                         \
    X(CLRMAC,    "0000xxxxxx101000")                         \
    X(MOVT,      "0000nnnnxx101001")                         \
    X(STSPR,     "0000nnnnxx101010")                         \
    X(RTE,       "0000xxxxxx101011")                         \
    /* 0001 */                                               \
    X(MOVLS4,    "0001nnnnmmmmdddd")                         \
    /* group 0010, keyed on the low nibble */                \
    X(MOVBS,     "0010nnnnmmmm0000")                         \
    X(MOVWS,     "0010nnnnmmmm0001")                         \
    X(MOVLS,     "0010nnnnmmmm0010")                         \
    X(MOVBM,     "0010nnnnmmmm0100")                         \
    X(MOVWM,     "0010nnnnmmmm0101")                         \
    X(MOVLM,     "0010nnnnmmmm0110")                         \
    X(DIV0S,     "0010nnnnmmmm0111")                         \
    X(TST,       "0010nnnnmmmm1000")                         \
    X(AND,       "0010nnnnmmmm1001")                         \
    X(XOR,       "0010nnnnmmmm1010")                         \
    X(OR,        "0010nnnnmmmm1011")                         \
    X(CMPSTR,    "0010nnnnmmmm1100")                         \
    X(XTRCT,     "0010nnnnmmmm1101")                         \
    X(MULU,      "0010nnnnmmmm1110")                         \
    X(MULS,      "0010nnnnmmmm1111")                         \
    /* group 0011, keyed on the low nibble */                \
    X(CMPEQ,     "0011nnnnmmmm0000")                         \
    X(CMPHS,     "0011nnnnmmmm0010")                         \
    X(CMPGE,     "0011nnnnmmmm0011")                         \
    X(DIV1,      "0011nnnnmmmm0100")                         \
    X(DMULU,     "0011nnnnmmmm0101")                         \
    X(CMPHI,     "0011nnnnmmmm0110")                         \
    X(CMPGT,     "0011nnnnmmmm0111")                         \
    X(SUB,       "0011nnnnmmmm1000")                         \
    X(SUBC,      "0011nnnnmmmm1010")                         \
    X(SUBV,      "0011nnnnmmmm1011")                         \
    X(ADD,       "0011nnnnmmmm1100")                         \
    X(DMULS,     "0011nnnnmmmm1101")                         \
    X(ADDC,      "0011nnnnmmmm1110")                         \
    X(ADDV,      "0011nnnnmmmm1111")                         \
    /* group 0100, keyed on the whole low byte */            \
    X(SHAD,      "0100nnnnmmmm1100")                         \
    X(SHLD,      "0100nnnnmmmm1101")                         \
    X(STCMSGR,   "0100nnnn00110010")                         \
    X(STCMSSR,   "0100nnnn00110011")                         \
    X(LDCMSSR,   "0100mmmm00110111")                         \
    X(LDCSSR,    "0100mmmm00111110")                         \
    X(STCMSPC,   "0100nnnn01000011")                         \
    X(LDCMSPC,   "0100mmmm01000111")                         \
    X(LDCSPC,    "0100mmmm01001110")                         \
    X(STSMFPUL,  "0100nnnn01010010")                         \
    X(LDSMFPUL,  "0100mmmm01010110")                         \
    X(LDSFPUL,   "0100mmmm01011010")                         \
    X(STSMFPSCR, "0100nnnn01100010")                         \
    X(LDSMFPSCR, "0100mmmm01100110")                         \
    X(LDSFPSCR,  "0100mmmm01101010")                         \
    X(STCMRBANK, "0100nnnn1mmm0011")  /* 83..F3 */           \
    X(LDCMRBANK, "0100mmmm1nnn0111")  /* 87..F7 */           \
    X(LDCRBANK,  "0100mmmm1nnn1110")  /* 8E..FE */           \
    X(STCMDBR,   "0100nnnn11110010")                         \
    X(LDCMDBR,   "0100mmmm11110110")                         \
    X(LDCDBR,    "0100mmmm11111010")                         \
    Z("0100xxxx01000010")                                   \
    Z("0100xxxx01000110")                                   \
    Z("0100xxxx01001010")                                   \
    Z("0100xxxx01010011")                                   \
    Z("0100xxxx01010111")                                   \
    Z("0100xxxx01011110")                                   \
    Z("0100xxxx01100011")                                   \
    Z("0100xxxx01100111")                                   \
    Z("0100xxxx01101110")                                   \
    Z("0100xxxx10000010")                                   \
    Z("0100xxxx10000110")                                   \
    Z("0100xxxx10001010")                                   \
    Z("0100xxxx10010010")                                   \
    Z("0100xxxx10010110")                                   \
    Z("0100xxxx10011010")                                   \
    Z("0100xxxx10100010")                                   \
    Z("0100xxxx10100110")                                   \
    Z("0100xxxx10101010")                                   \
    Z("0100xxxx11000010")                                   \
    Z("0100xxxx11000110")                                   \
    Z("0100xxxx11001010")                                   \
    Z("0100xxxx11010010")                                   \
    Z("0100xxxx11010110")                                   \
    Z("0100xxxx11011010")                                   \
    Z("0100xxxx11100010")                                   \
    Z("0100xxxx11100110")                                   \
    Z("0100xxxx11101010")                                   \
    /* group 0100, keyed on the low six bits */              \
    X(SHLL,      "0100nnnnxx000000")                         \
    X(SHLR,      "0100nnnnxx000001")                         \
    X(STSMMACH,  "0100nnnnxx000010")                         \
    X(STCMSR,    "0100nnnnxx000011")                         \
    X(ROTL,      "0100nnnnxx000100")                         \
    X(ROTR,      "0100nnnnxx000101")                         \
    X(LDSMMACH,  "0100mmmmxx000110")                         \
    X(LDCMSR,    "0100mmmmxx000111")                         \
    X(SHLL2,     "0100nnnnxx001000")                         \
    X(SHLR2,     "0100nnnnxx001001")                         \
    X(LDSMACH,   "0100mmmmxx001010")                         \
    X(JSR,       "0100mmmmxx001011")                         \
    X(LDCSR,     "0100mmmmxx001110")                         \
    X(MAC_W,     "0100nnnnmmmm1111")                         \
    X(DT,        "0100nnnnxx010000")                         \
    X(CMPPZ,     "0100nnnnxx010001")                         \
    X(STSMMACL,  "0100nnnnxx010010")                         \
    X(STCMGBR,   "0100nnnnxx010011")                         \
    X(CMPPL,     "0100nnnnxx010101")                         \
    X(LDSMMACL,  "0100mmmmxx010110")                         \
    X(LDCMGBR,   "0100mmmmxx010111")                         \
    X(SHLL8,     "0100nnnnxx011000")                         \
    X(SHLR8,     "0100nnnnxx011001")                         \
    X(LDSMACL,   "0100mmmmxx011010")                         \
    X(TAS,       "0100nnnnxx011011")                         \
    X(LDCGBR,    "0100mmmmxx011110")                         \
    X(SHAL,      "0100nnnnxx100000")                         \
    X(SHAR,      "0100nnnnxx100001")                         \
    X(STSMPR,    "0100nnnnxx100010")                         \
    X(STCMVBR,   "0100nnnnxx100011")                         \
    X(ROTCL,     "0100nnnnxx100100")                         \
    X(ROTCR,     "0100nnnnxx100101")                         \
    X(LDSMPR,    "0100mmmmxx100110")                         \
    X(LDCMVBR,   "0100mmmmxx100111")                         \
    X(SHLL16,    "0100nnnnxx101000")                         \
    X(SHLR16,    "0100nnnnxx101001")                         \
    X(LDSPR,     "0100mmmmxx101010")                         \
    X(JMP,       "0100mmmmxx101011")                         \
    X(LDCVBR,    "0100mmmmxx101110")                         \
    /* 0101 */                                               \
    X(MOVLL4,    "0101nnnnmmmmdddd")                         \
    /* group 0110, keyed on the low nibble */                \
    X(MOVBL,     "0110nnnnmmmm0000")                         \
    X(MOVWL,     "0110nnnnmmmm0001")                         \
    X(MOVLL,     "0110nnnnmmmm0010")                         \
    X(MOV,       "0110nnnnmmmm0011")                         \
    X(MOVBP,     "0110nnnnmmmm0100")                         \
    X(MOVWP,     "0110nnnnmmmm0101")                         \
    X(MOVLP,     "0110nnnnmmmm0110")                         \
    X(NOT,       "0110nnnnmmmm0111")                         \
    X(SWAPB,     "0110nnnnmmmm1000")                         \
    X(SWAPW,     "0110nnnnmmmm1001")                         \
    X(NEGC,      "0110nnnnmmmm1010")                         \
    X(NEG,       "0110nnnnmmmm1011")                         \
    X(EXTUB,     "0110nnnnmmmm1100")                         \
    X(EXTUW,     "0110nnnnmmmm1101")                         \
    X(EXTSB,     "0110nnnnmmmm1110")                         \
    X(EXTSW,     "0110nnnnmmmm1111")                         \
    /* 0111 */                                               \
    X(ADDI,      "0111nnnniiiiiiii")                         \
    /* group 1000, keyed on bits 11-8 */                     \
    X(MOVBS4,    "10000000nnnndddd")                         \
    X(MOVWS4,    "10000001nnnndddd")                         \
    X(MOVBL4,    "10000100mmmmdddd")                         \
    X(MOVWL4,    "10000101mmmmdddd")                         \
    X(CMPIM,     "10001000iiiiiiii")                         \
    X(BT,        "10001001dddddddd")                         \
    X(BF,        "10001011dddddddd")                         \
    X(BTS,       "10001101dddddddd")                         \
    X(BFS,       "10001111dddddddd")                         \
    /* 1001 to 1011 */                                       \
    X(MOVWI,     "1001nnnndddddddd")                         \
    X(BRA,       "1010dddddddddddd")                         \
    X(BSR,       "1011dddddddddddd")                         \
    /* group 1100, keyed on bits 11-8 */                     \
    X(MOVBSG,    "11000000dddddddd")                         \
    X(MOVWSG,    "11000001dddddddd")                         \
    X(MOVLSG,    "11000010dddddddd")                         \
    X(TRAPA,     "11000011iiiiiiii")                         \
    X(MOVBLG,    "11000100dddddddd")                         \
    X(MOVWLG,    "11000101dddddddd")                         \
    X(MOVLLG,    "11000110dddddddd")                         \
    X(MOVA,      "11000111dddddddd")                         \
    X(TSTI,      "11001000iiiiiiii")                         \
    X(ANDI,      "11001001iiiiiiii")                         \
    X(XORI,      "11001010iiiiiiii")                         \
    X(ORI,       "11001011iiiiiiii")                         \
    X(TSTM,      "11001100iiiiiiii")                         \
    X(ANDM,      "11001101iiiiiiii")                         \
    X(XORM,      "11001110iiiiiiii")                         \
    X(ORM,       "11001111iiiiiiii")                         \
    /* 1101, 1110 */                                         \
    X(MOVLI,     "1101nnnndddddddd")                         \
    X(MOVI,      "1110nnnniiiiiiii")                         \
    /* group 1111, keyed on the low nibble */                \
    X(FADD,      "1111nnnnmmmm0000")                         \
    X(FSUB,      "1111nnnnmmmm0001")                         \
    X(FMUL,      "1111nnnnmmmm0010")                         \
    X(FDIV,      "1111nnnnmmmm0011")                         \
    X(FCMP_EQ,   "1111nnnnmmmm0100")                         \
    X(FCMP_GT,   "1111nnnnmmmm0101")                         \
    X(FMOVS0FR,  "1111nnnnmmmm0110")                         \
    X(FMOVFRS0,  "1111nnnnmmmm0111")                         \
    X(FMOVMRFR,  "1111nnnnmmmm1000")                         \
    X(FMOVMRIFR, "1111nnnnmmmm1001")                         \
    X(FMOVFRMR,  "1111nnnnmmmm1010")                         \
    X(FMOVFRMDR, "1111nnnnmmmm1011")                         \
    X(FMOVFR,    "1111nnnnmmmm1100")                         \
    X(FMAC,      "1111nnnnmmmm1110")                         \
    /* 1111nnnnxxxx1101, keyed on bits 7-4 */                \
    X(FSTS,      "1111nnnn00001101")                         \
    X(FLDS,      "1111mmmm00011101")                         \
    X(FLOAT,     "1111nnnn00101101")                         \
    X(FTRC,      "1111mmmm00111101")                         \
    X(FNEG,      "1111nnnn01001101")                         \
    X(FABS,      "1111nnnn01011101")                         \
    X(FSQRT,     "1111nnnn01101101")                         \
    X(FSRRA,     "1111nnnn01111101")                         \
    X(FLDI0,     "1111nnnn10001101")                         \
    X(FLDI1,     "1111nnnn10011101")                         \
    X(FCNVSD,    "1111nnnn10101101")                         \
    X(FCNVDS,    "1111mmmx10111101")                         \
    X(FIPR,      "1111nnmm11101101")                         \
    /* 1111xxxx11111101, keyed on bits 11-8 */               \
    X(FSSCA,     "1111nnn011111101")                         \
    X(FTRV,      "1111nn0111111101")                         \
    X(FSCHG,     "1111001111111101")                         \
    X(FRCHG,     "1111101111111101")

// Handler identities, one per handler name; 0 is "no effect", so that a
// zero-filled table entry does nothing.
#define SH3_OP_ENUM(name, pattern) SH3_OP_##name,
// Z lines expand to nothing here. Their encodings share id 0, so they need no enumerator, and the
// ids of the X lines stay consecutive.
#define SH3_OP_SKIP(pattern)
// Ids are numbered from 1 in listing order, so STCSSR is 1 and STCSPC is 2. Moving or inserting a
// line renumbers those after it, so use the enumerators in code and do not store the numbers where
// they would outlive a build. The one-byte base type matches the elements of the dispatch table.
enum sh3_op : uint8_t {
    SH3_OP_NOEFFECT = 0,
    // The X expansion brings its own comma, so none is written before SH3_OP_COUNT. Coming last,
    // that enumerator equals the number of X lines plus one for SH3_OP_NOEFFECT, which makes it
    // the right size for an array indexed by id.
    SH3_OPCODE_LIST(SH3_OP_ENUM, SH3_OP_SKIP)
    SH3_OP_COUNT
};
#undef SH3_OP_ENUM
#undef SH3_OP_SKIP
// The highest id is SH3_OP_COUNT - 1 and has to fit in a byte. Going past the limit would mean
// widening both the enum's base type and the element type of the dispatch table.
static_assert(SH3_OP_COUNT <= 256, "handler ids are bytes");

// One line of the listing with its pattern reduced to a mask and a value.
struct sh3_opcode_pattern {
    // The handler name as text, or "NOEFFECT" for a row that came from a Z line.
    const char *mnemonic;
    // The original 16 characters, operand letters included. The lookup does not read them; it
    // works from mask and value.
    const char *pattern;
    // For example 0xF00F for a line keyed on the top and bottom nibbles, such as MOV.
    uint16_t mask;   // bits the line fixes
    // Bits that mask leaves free are zero here. The lookup depends on that: it compares the masked
    // opcode with this value directly, and a stray one in a free bit would make the row
    // unmatchable.
    uint16_t value;  // their values
    // Several rows can carry SH3_OP_NOEFFECT, so an id does not lead back to a single row.
    sh3_op op;
};

// Shifts in one bit per character, starting with the leftmost, which therefore ends up as bit 15.
// A 0 or 1 in the pattern gives a set bit and a letter gives a clear one: "0110nnnnmmmm0011"
// becomes 0xF00F, and "1111nnmm11101101" becomes 0xF0FF.
constexpr uint16_t sh3_pattern_mask(const char *p) {
    uint16_t m = 0;
    // Patterns must be exactly 16 characters long. In one that is a character short, the
    // terminator would count as a free bit and the fixed bits would still land in their places
    // from the left; characters after the sixteenth would be ignored.
    for (int i = 0; i < 16; i++)
        m = uint16_t((m << 1) | ((p[i] == '0' || p[i] == '1') ? 1 : 0));
    return m;
}
// Built in the same direction as the mask, so the two line up bit for bit. Letters and zeros both
// give 0, and it is the mask that tells them apart: "0110nnnnmmmm0011" gives 0x6003, and
// "1111001111111101", which has no free bits, gives 0xF3FD.
constexpr uint16_t sh3_pattern_value(const char *p) {
    uint16_t v = 0;
    for (int i = 0; i < 16; i++)
        v = uint16_t((v << 1) | (p[i] == '1' ? 1 : 0));
    return v;
}

// The initializers follow the member order of sh3_opcode_pattern, so a change to the struct has to
// be repeated here and in the Z form below. The name is used both as text and as the tail of an
// enumerator, which keeps a row's mnemonic and id in agreement.
#define SH3_OP_ROW(name, pattern) \
    {#name, pattern, sh3_pattern_mask(pattern), sh3_pattern_value(pattern), SH3_OP_##name},
// Z lines do produce rows, unlike in the enum and the name array. The row has to be there for the
// search to stop at it rather than reach a broader pattern further down.
#define SH3_OP_NOEFFECT_ROW(pattern) \
    {"NOEFFECT", pattern, sh3_pattern_mask(pattern), sh3_pattern_value(pattern), SH3_OP_NOEFFECT},
// Rows keep the listing order, which the first-match rule relies on; sorting them would change the
// decoding. Masks and values are worked out at compile time, so ADDI, for instance, is stored with
// mask 0xF000 and value 0x7000. Being inline, the table is one object shared by the sources that
// include the header.
inline constexpr sh3_opcode_pattern sh3_opcode_patterns[] = {
    SH3_OPCODE_LIST(SH3_OP_ROW, SH3_OP_NOEFFECT_ROW)
};
#undef SH3_OP_ROW
#undef SH3_OP_NOEFFECT_ROW
// Counts X and Z rows together, so it is larger than SH3_OP_COUNT. Use it to bound a walk over the
// rows and SH3_OP_COUNT to bound an id.
inline constexpr int sh3_opcode_pattern_count =
    int(sizeof(sh3_opcode_patterns) / sizeof(sh3_opcode_patterns[0]));

// Handler names by id.
#define SH3_OP_NAME(name, pattern) #name,
// Z lines must be left out here just as in the enum; an extra entry would shift the names after it
// away from their ids.
#define SH3_OP_SKIP(pattern)
// The leading "NOEFFECT" takes index 0 by hand, as the enum does, so the first X line lands at
// index 1. With the size fixed by SH3_OP_COUNT, a surplus name would not compile, whereas a
// missing one would leave a null pointer at the end.
inline constexpr const char *sh3_op_names[SH3_OP_COUNT] = {
    "NOEFFECT", SH3_OPCODE_LIST(SH3_OP_NAME, SH3_OP_SKIP)};
#undef SH3_OP_NAME
#undef SH3_OP_SKIP

// The handler of an opcode by the first matching line (slow; the interpreter
// uses the table below, built from the same lines).
constexpr sh3_op sh3_opcode_lookup(uint16_t opcode) {
    // For 0x6123, masking with 0xF00F gives 0x6003, the value of MOV, with n = 1 and m = 2 in the
    // free bits. For 0x4143 the STCMSPC row, which fixes the whole low byte, comes before STCMSR
    // and wins. The cost grows with a row's position, and an opcode without a match is compared
    // with the entire table.
    for (int i = 0; i < sh3_opcode_pattern_count; i++)
        if ((opcode & sh3_opcode_patterns[i].mask) == sh3_opcode_patterns[i].value)
            return sh3_opcode_patterns[i].op;
    // Reached by an opcode such as 0x2003, for which group 0010 has no line. The result equals
    // that of a matching Z row, so a caller cannot tell the two cases apart.
    return SH3_OP_NOEFFECT;
}

// The interpreter's dispatch table: the handler id of all 65,536 opcodes,
// built once per process from the listing.
const uint8_t *sh3_dispatch_table();
