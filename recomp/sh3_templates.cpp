// The instruction templates: one row per instruction form, sorted by name.
// Each C text performs exactly the interpreter's effect on the register
// record and charges the interpreter's extra cycles (the emitted block
// charges the base cycle).  No text holds two read macros in one full
// expression: TinyCC returns a statement expression's value as a late read
// of its temporary, so the second read would overwrite the first.
#include "recomp/sh3_decode.h"

// Holds the table that supplies the C text for each instruction form, or marks the form for the
// interpreter, plus a parallel table of the row names. Texts act on the register record S and
// reach memory through the RB, RW, RL, WB, WW and WL macros. Markers such as @n@ stand for
// operands, and a row's field list names the operands in the order in which the decode table
// stores them. Control transfer is expressed by writing S->pc or S->m_delay, and cycles beyond the
// base one by lowering S->icount. Both tables are constant data, indexed by the same row number.
#define ROW(name, text, nf, ...) {name, 0, nf, {__VA_ARGS__}, text}
// Being interpreted says nothing about the operand count: most of these rows carry the whole
// opcode as their one field, TRAPA carries "i", and RTE, SLEEP, FRCHG, FSCHG and ILLEGAL carry
// none. The text is null, so a reader of the table has to test the interpreted mark before using
// it.
#define INTERP(name, nf, ...) {name, 1, nf, {__VA_ARGS__}, nullptr}
// Sets or clears T from a condition and leaves the other bits of SR alone. The condition must be a
// string literal, since it is joined to its neighbours by literal concatenation. It appears once
// in the result, so a memory read inside it, as in TSTM, happens once. The expansion is a complete
// if/else statement with newlines at both ends and can directly follow a finished statement. In DT
// the decrement comes first: a register holding 1 becomes 0 and sets T, while 0 wraps to
// 0xffffffff and clears it.
#define TBIT(cond) "\n if (" cond ")\n S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n"

// The header's extern declaration gives this constexpr array external linkage; without it the
// array would be local to this translation unit. Rows are in byte order of their names, which is
// why SHLL16 precedes SHLL2 and the lower-case dbreak comes last. A row's position is the number
// that sh3_decoded::tmpl stores, so inserting one shifts the numbers of the rows after it. Surplus
// rows fail to compile, but too few would leave zeroed rows with a null name at the end.
constexpr sh3_template sh3_templates[SH3_TEMPLATE_COUNT] = {
    ROW("ADD", "\n S->r[@n@] += S->r[@m@];\n", 2, "m", "n"),
    ROW("ADDC",
        "\n static uint32_t tmp0; static uint32_t tmp1;\n\n tmp1 = S->r[@n@] + S->r[@m@];\n"
        " tmp0 = S->r[@n@];\n S->r[@n@] = tmp1 + (S->sr & SH_T);\n if (tmp0 > tmp1)\n"
        " S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n if (tmp1 > S->r[@n@])\n S->sr |= SH_T;\n",
        2, "m", "n"),
    ROW("ADDI", "\n S->r[@n@] += (uint32_t)SEXT(@i@, 8);\n", 2, "i", "n"),
    ROW("ADDV",
        "\n static int32_t dest; static int32_t src; static int32_t ans;\n"
        " dest = ((int32_t)S->r[@n@] >= 0) ? 0 : 1;\n"
        " src = ((int32_t)S->r[@m@] >= 0) ? 0 : 1;\n"
        " src += dest;\n S->r[@n@] += S->r[@m@];\n"
        " ans = ((int32_t)S->r[@n@] >= 0) ? 0 : 1;\n ans += dest;\n"
        " if (src == 0 || src == 2)\n {\n if (ans == 1)\n S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n }\n"
        " else\n S->sr &= ~SH_T;\n",
        2, "m", "n"),
    ROW("AND", "\n S->r[@n@] &= S->r[@m@];\n", 2, "m", "n"),
    ROW("ANDI", "\n S->r[0] &= @i@;\n", 1, "i"),
    ROW("ANDM",
        "\n static uint32_t temp;\n S->ea = S->gbr + S->r[0];\n temp = @i@ & RB(S->ea);\n"
        " WB(S->ea, temp);\n S->icount -= 2;\n",
        1, "i"),
    ROW("BF",
        "\n if ((S->sr & SH_T) == 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n"
        " S->pc = S->ea = S->pc + disp * 2 + 2;\n S->icount -= 2;\n }\n",
        1, "d"),
    ROW("BFS",
        "\n if ((S->sr & SH_T) == 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n"
        " S->m_delay = S->ea = S->pc + disp * 2 + 2;\n S->icount--;\n }\n",
        1, "d"),
    ROW("BRA",
        "\n static int32_t disp; disp = SEXT(@d@, 12);\n\n\n"
        " S->m_delay = S->ea = S->pc + disp * 2 + 2;\n S->icount--;\n",
        1, "d"),
    ROW("BRAF", "\n S->m_delay = S->pc + S->r[@m@] + 2;\n S->icount--;\n", 1, "m"),
    ROW("BSR",
        "\n static int32_t disp; disp = SEXT(@d@, 12);\n S->pr = S->pc + 2;\n"
        " S->m_delay = S->ea = S->pc + disp * 2 + 2;\n S->icount--;\n",
        1, "d"),
    ROW("BSRF", "\n S->pr = S->pc + 2;\n S->m_delay = S->pc + S->r[@m@] + 2;\n S->icount--;\n", 1, "m"),
    ROW("BT",
        "\n if ((S->sr & SH_T) != 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n"
        " S->pc = S->ea = S->pc + disp * 2 + 2;\n S->icount -= 2;\n }\n",
        1, "d"),
    ROW("BTS",
        "\n if ((S->sr & SH_T) != 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n"
        " S->m_delay = S->ea = S->pc + disp * 2 + 2;\n S->icount--;\n }\n",
        1, "d"),
    ROW("CLRMAC", "\n S->mach = 0;\n S->macl = 0;\n", 0, nullptr),
    ROW("CLRS", "\n S->sr &= ~SH_S;\n", 0, nullptr),
    ROW("CLRT", "\n S->sr &= ~SH_T;\n", 0, nullptr),
    ROW("CMPEQ", TBIT("S->r[@n@] == S->r[@m@]"), 2, "m", "n"),
    ROW("CMPGE", TBIT("(int32_t)S->r[@n@] >= (int32_t)S->r[@m@]"), 2, "m", "n"),
    ROW("CMPGT", TBIT("(int32_t)S->r[@n@] > (int32_t)S->r[@m@]"), 2, "m", "n"),
    ROW("CMPHI", TBIT("S->r[@n@] > S->r[@m@]"), 2, "m", "n"),
    ROW("CMPHS", TBIT("S->r[@n@] >= S->r[@m@]"), 2, "m", "n"),
    ROW("CMPIM", "\n static uint32_t imm; imm = (uint32_t)SEXT(@i@, 8);" TBIT("S->r[0] == imm"), 1, "i"),
    ROW("CMPPL", TBIT("(int32_t)S->r[@n@] > 0"), 1, "n"),
    ROW("CMPPZ", TBIT("(int32_t)S->r[@n@] >= 0"), 1, "n"),
    ROW("CMPSTR",
        "\n static uint32_t temp; static int32_t HH; static int32_t HL; static int32_t LH; static int32_t LL;\n"
        " temp = S->r[@n@] ^ S->r[@m@];\n HH = (temp >> 24) & 0xff;\n HL = (temp >> 16) & 0xff;\n"
        " LH = (temp >> 8) & 0xff;\n LL = temp & 0xff;\n"
        " if (HH && HL && LH && LL)\n S->sr &= ~SH_T;\n else\n S->sr |= SH_T;\n",
        2, "m", "n"),
    ROW("DIV0S",
        "\n if ((S->r[@n@] & 0x80000000) == 0)\n S->sr &= ~SH_Q;\n else\n S->sr |= SH_Q;\n"
        " if ((S->r[@m@] & 0x80000000) == 0)\n S->sr &= ~SH_M;\n else\n S->sr |= SH_M;\n"
        " if ((S->r[@m@] ^ S->r[@n@]) & 0x80000000)\n S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n",
        2, "m", "n"),
    ROW("DIV0U", "\n S->sr &= ~(SH_M | SH_Q | SH_T);\n", 0, nullptr),
    ROW("DIV1",
        "\n static uint32_t tmp0; static uint32_t tmp2; static uint32_t old_q;\n"
        " old_q = S->sr & SH_Q;\n tmp2 = S->r[@m@];\n"
        " if (0x80000000 & S->r[@n@])\n S->sr |= SH_Q;\n else\n S->sr &= ~SH_Q;\n"
        " S->r[@n@] = (S->r[@n@] << 1) | (S->sr & SH_T);\n"
        " if (!old_q)\n {\n if (!(S->sr & SH_M))\n {\n"
        " tmp0 = S->r[@n@];\n S->r[@n@] -= tmp2;\n"
        " if (!(S->sr & SH_Q))\n { if (S->r[@n@] > tmp0) S->sr |= SH_Q; else S->sr &= ~SH_Q; }\n"
        " else\n { if (S->r[@n@] > tmp0) S->sr &= ~SH_Q; else S->sr |= SH_Q; }\n"
        " }\n else\n {\n"
        " tmp0 = S->r[@n@];\n S->r[@n@] += tmp2;\n"
        " if (!(S->sr & SH_Q))\n { if (S->r[@n@] < tmp0) S->sr &= ~SH_Q; else S->sr |= SH_Q; }\n"
        " else\n { if (S->r[@n@] < tmp0) S->sr |= SH_Q; else S->sr &= ~SH_Q; }\n"
        " }\n }\n else\n {\n if (!(S->sr & SH_M))\n {\n"
        " tmp0 = S->r[@n@];\n S->r[@n@] += tmp2;\n"
        " if (!(S->sr & SH_Q))\n { if (S->r[@n@] < tmp0) S->sr |= SH_Q; else S->sr &= ~SH_Q; }\n"
        " else\n { if (S->r[@n@] < tmp0) S->sr &= ~SH_Q; else S->sr |= SH_Q; }\n"
        " }\n else\n {\n"
        " tmp0 = S->r[@n@];\n S->r[@n@] -= tmp2;\n"
        " if (!(S->sr & SH_Q))\n { if (S->r[@n@] > tmp0) S->sr &= ~SH_Q; else S->sr |= SH_Q; }\n"
        " else\n { if (S->r[@n@] > tmp0) S->sr |= SH_Q; else S->sr &= ~SH_Q; }\n"
        " }\n }\n"
        " tmp0 = S->sr & (SH_Q | SH_M);\n"
        " if (!tmp0 || tmp0 == (SH_Q | SH_M))\n S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n",
        2, "m", "n"),
    ROW("DMULS",
        "\n static int64_t prod; prod = (int64_t)(int32_t)S->r[@n@] * (int64_t)(int32_t)S->r[@m@];\n"
        " S->mach = (uint32_t)((uint64_t)prod >> 32);\n S->macl = (uint32_t)(uint64_t)prod;\n S->icount--;\n",
        2, "m", "n"),
    ROW("DMULU",
        "\n static uint64_t prod; prod = (uint64_t)S->r[@n@] * (uint64_t)S->r[@m@];\n"
        " S->mach = (uint32_t)(prod >> 32);\n S->macl = (uint32_t)prod;\n S->icount--;\n",
        2, "m", "n"),
    ROW("DT", "\n S->r[@n@]--;" TBIT("S->r[@n@] == 0"), 1, "n"),
    ROW("EXTSB", "\n S->r[@n@] = (uint32_t)(int32_t)(int8_t)S->r[@m@];\n", 2, "m", "n"),
    ROW("EXTSW", "\n S->r[@n@] = (uint32_t)(int32_t)(int16_t)S->r[@m@];\n", 2, "m", "n"),
    ROW("EXTUB", "\n S->r[@n@] = S->r[@m@] & 0x000000ff;\n", 2, "m", "n"),
    ROW("EXTUW", "\n S->r[@n@] = S->r[@m@] & 0x0000ffff;\n", 2, "m", "n"),
    INTERP("FABS", 1, "opcode"),
    INTERP("FADD", 1, "opcode"),
    INTERP("FCMP_EQ", 1, "opcode"),
    INTERP("FCMP_GT", 1, "opcode"),
    INTERP("FCNVDS", 1, "opcode"),
    INTERP("FCNVSD", 1, "opcode"),
    INTERP("FDIV", 1, "opcode"),
    INTERP("FIPR", 1, "opcode"),
    INTERP("FLDI0", 1, "opcode"),
    INTERP("FLDI1", 1, "opcode"),
    INTERP("FLDS", 1, "opcode"),
    INTERP("FLOAT", 1, "opcode"),
    INTERP("FMAC", 1, "opcode"),
    INTERP("FMOVFR", 1, "opcode"),
    INTERP("FMOVFRMDR", 1, "opcode"),
    INTERP("FMOVFRMR", 1, "opcode"),
    INTERP("FMOVFRS0", 1, "opcode"),
    INTERP("FMOVMRFR", 1, "opcode"),
    INTERP("FMOVMRIFR", 1, "opcode"),
    INTERP("FMOVS0FR", 1, "opcode"),
    INTERP("FMUL", 1, "opcode"),
    INTERP("FNEG", 1, "opcode"),
    INTERP("FRCHG", 0, nullptr),
    INTERP("FSCHG", 0, nullptr),
    INTERP("FSQRT", 1, "opcode"),
    INTERP("FSRRA", 1, "opcode"),
    INTERP("FSSCA", 1, "opcode"),
    INTERP("FSTS", 1, "opcode"),
    INTERP("FSUB", 1, "opcode"),
    INTERP("FTRC", 1, "opcode"),
    INTERP("FTRV", 1, "opcode"),
    INTERP("ILLEGAL", 0, nullptr),
    ROW("JMP", "\n S->m_delay = S->ea = S->r[@m@];\n", 1, "m"),
    ROW("JSR", "\n S->pr = S->pc + 2;\n S->m_delay = S->ea = S->r[@m@];\n S->icount--;\n", 1, "m"),
    INTERP("LDCDBR", 1, "opcode"),
    ROW("LDCGBR", "\n S->gbr = S->r[@m@];\n", 1, "m"),
    INTERP("LDCMDBR", 1, "opcode"),
    ROW("LDCMGBR", "\n S->ea = S->r[@m@];\n S->gbr = RL(S->ea);\n S->r[@m@] += 4;\n S->icount -= 2;\n", 1, "m"),
    INTERP("LDCMRBANK", 1, "opcode"),
    INTERP("LDCMSPC", 1, "opcode"),
    INTERP("LDCMSR", 1, "opcode"),
    INTERP("LDCMSSR", 1, "opcode"),
    ROW("LDCMVBR", "\n S->ea = S->r[@m@];\n S->vbr = RL(S->ea);\n S->r[@m@] += 4;\n S->icount -= 2;\n", 1, "m"),
    INTERP("LDCRBANK", 1, "opcode"),
    INTERP("LDCSPC", 1, "opcode"),
    INTERP("LDCSR", 1, "opcode"),
    INTERP("LDCSSR", 1, "opcode"),
    ROW("LDCVBR", "\n S->vbr = S->r[@m@];\n", 1, "m"),
    INTERP("LDSFPSCR", 1, "opcode"),
    INTERP("LDSFPUL", 1, "opcode"),
    ROW("LDSMACH", "\n S->mach = S->r[@m@];\n", 1, "m"),
    ROW("LDSMACL", "\n S->macl = S->r[@m@];\n", 1, "m"),
    INTERP("LDSMFPSCR", 1, "opcode"),
    INTERP("LDSMFPUL", 1, "opcode"),
    ROW("LDSMMACH", "\n S->ea = S->r[@m@];\n S->mach = RL(S->ea);\n S->r[@m@] += 4;\n", 1, "m"),
    ROW("LDSMMACL", "\n S->ea = S->r[@m@];\n S->macl = RL(S->ea);\n S->r[@m@] += 4;\n", 1, "m"),
    ROW("LDSMPR", "\n S->ea = S->r[@m@];\n S->pr = RL(S->ea);\n S->r[@m@] += 4;\n", 1, "m"),
    ROW("LDSPR", "\n S->pr = S->r[@m@];\n", 1, "m"),
    INTERP("LDTLB", 1, "opcode"),
    ROW("MAC_L",
        "\n static int32_t srcn; srcn = (int32_t)RL(S->r[@n@]);\n S->r[@n@] += 4;\n"
        " static int32_t srcm; srcm = (int32_t)RL(S->r[@m@]);\n S->r[@m@] += 4;\n"
        " static int64_t prod; prod = (int64_t)srcn * (int64_t)srcm;\n"
        " if (S->sr & SH_S)\n {\n"
        " static int64_t sum; static int32_t hi;\n"
        " sum = (int64_t)(((uint64_t)(int64_t)(int16_t)S->mach << 32) | S->macl) + prod;\n"
        " hi = (int32_t)(sum >> 32);\n"
        " if (hi < -0x8000)\n { S->mach = 0x00008000; S->macl = 0; }\n"
        " else if (hi > 0x7fff)\n { S->mach = 0x00007fff; S->macl = 0xffffffff; }\n"
        " else\n { S->mach = (uint32_t)hi; S->macl = (uint32_t)(uint64_t)sum; }\n"
        " }\n else\n {\n"
        " static uint64_t acc; acc = (((uint64_t)S->mach << 32) | S->macl) + (uint64_t)prod;\n"
        " S->mach = (uint32_t)(acc >> 32);\n S->macl = (uint32_t)acc;\n }\n"
        " S->icount -= 2;\n",
        2, "m", "n"),
    ROW("MAC_W",
        "\n static int32_t srcn; srcn = (int32_t)(int16_t)RW(S->r[@n@]);\n S->r[@n@] += 2;\n"
        " static int32_t srcm; srcm = (int32_t)(int16_t)RW(S->r[@m@]);\n S->r[@m@] += 2;\n"
        " static int32_t prod; prod = srcn * srcm;\n"
        " if (S->sr & SH_S)\n {\n"
        " static uint32_t sum; sum = S->macl + (uint32_t)prod;\n"
        " if (((S->macl ^ (uint32_t)prod) & 0x80000000) == 0 && ((sum ^ S->macl) & 0x80000000) != 0)\n"
        " sum = (S->macl & 0x80000000) ? 0x80000000 : 0x7fffffff;\n"
        " S->macl = sum;\n }\n else\n {\n"
        " static uint64_t acc; acc = (((uint64_t)S->mach << 32) | S->macl) + (uint64_t)(int64_t)prod;\n"
        " S->mach = (uint32_t)(acc >> 32);\n S->macl = (uint32_t)acc;\n }\n"
        " S->icount -= 2;\n",
        2, "m", "n"),
    ROW("MOV", "\n S->r[@n@] = S->r[@m@];\n", 2, "m", "n"),
    ROW("MOVA", "\n S->ea = ((S->pc + 2) & ~3u) + @d@ * 4;\n S->r[0] = S->ea;\n", 1, "d"),
    ROW("MOVBL", "\n S->ea = S->r[@m@];\n S->r[@n@] = (uint32_t)SEXT(RB(S->ea), 8);\n", 2, "m", "n"),
    ROW("MOVBL0", "\n S->ea = S->r[@m@] + S->r[0];\n S->r[@n@] = (uint32_t)SEXT(RB(S->ea), 8);\n", 2, "m", "n"),
    ROW("MOVBL4", "\n S->ea = S->r[@m@] + @d@;\n S->r[0] = (uint32_t)SEXT(RB(S->ea), 8);\n", 2, "m", "d"),
    ROW("MOVBLG", "\n S->ea = S->gbr + @d@;\n S->r[0] = (uint32_t)SEXT(RB(S->ea), 8);\n", 1, "d"),
    ROW("MOVBM",
        "\n static uint32_t data; data = S->r[@m@] & 0x000000ff;\n S->r[@n@] -= 1;\n WB(S->r[@n@], data);\n",
        2, "m", "n"),
    ROW("MOVBP",
        "\n S->r[@n@] = (uint32_t)SEXT(RB(S->r[@m@]), 8);\n if (@n@ != @m@)\n S->r[@m@] += 1;\n",
        2, "m", "n"),
    ROW("MOVBS", "\n S->ea = S->r[@n@];\n WB(S->ea, S->r[@m@] & 0x000000ff);\n", 2, "m", "n"),
    ROW("MOVBS0", "\n S->ea = S->r[@n@] + S->r[0];\n WB(S->ea, S->r[@m@] & 0x000000ff);\n", 2, "m", "n"),
    ROW("MOVBS4", "\n S->ea = S->r[@n@] + @d@;\n WB(S->ea, S->r[0] & 0x000000ff);\n", 2, "d", "n"),
    ROW("MOVBSG", "\n S->ea = S->gbr + @d@;\n WB(S->ea, S->r[0] & 0x000000ff);\n", 1, "d"),
    ROW("MOVCAL", "\n S->ea = S->r[REG_N];\n WL(S->ea, S->r[0]);\n", 1, "opcode"),
    ROW("MOVI", "\n S->r[@n@] = (uint32_t)SEXT(@i@, 8);\n", 2, "i", "n"),
    ROW("MOVLI", "\n S->ea = ((S->pc + 2) & ~3u) + @d@ * 4;\n S->r[@n@] = RL(S->ea);\n", 2, "d", "n"),
    ROW("MOVLL", "\n S->ea = S->r[@m@];\n S->r[@n@] = RL(S->ea);\n", 2, "m", "n"),
    ROW("MOVLL0", "\n S->ea = S->r[@m@] + S->r[0];\n S->r[@n@] = RL(S->ea);\n", 2, "m", "n"),
    ROW("MOVLL4",
        "\n static uint32_t disp; disp = @d@ & 0x0f;\n S->ea = S->r[@m@] + disp * 4;\n S->r[@n@] = RL(S->ea);\n",
        3, "m", "d", "n"),
    ROW("MOVLLG", "\n S->ea = S->gbr + @d@ * 4;\n S->r[0] = RL(S->ea);\n", 1, "d"),
    ROW("MOVLM", "\n static uint32_t data; data = S->r[@m@];\n S->r[@n@] -= 4;\n WL(S->r[@n@], data);\n", 2, "m", "n"),
    ROW("MOVLP", "\n S->r[@n@] = RL(S->r[@m@]);\n if (@n@ != @m@)\n S->r[@m@] += 4;\n", 2, "m", "n"),
    ROW("MOVLS", "\n S->ea = S->r[@n@];\n WL(S->ea, S->r[@m@]);\n", 2, "m", "n"),
    ROW("MOVLS0", "\n S->ea = S->r[@n@] + S->r[0];\n WL(S->ea, S->r[@m@]);\n", 2, "m", "n"),
    ROW("MOVLS4", "\n S->ea = S->r[@n@] + @d@ * 4;\n WL(S->ea, S->r[@m@]);\n", 3, "m", "d", "n"),
    ROW("MOVLSG", "\n S->ea = S->gbr + @d@ * 4;\n WL(S->ea, S->r[0]);\n", 1, "d"),
    ROW("MOVT", "\n S->r[@n@] = S->sr & SH_T;\n", 1, "n"),
    ROW("MOVWI", "\n S->ea = S->pc + @d@ * 2 + 2;\n S->r[@n@] = (uint32_t)SEXT(RW(S->ea), 16);\n", 2, "d", "n"),
    ROW("MOVWL", "\n S->ea = S->r[@m@];\n S->r[@n@] = (uint32_t)SEXT(RW(S->ea), 16);\n", 2, "m", "n"),
    ROW("MOVWL0", "\n S->ea = S->r[@m@] + S->r[0];\n S->r[@n@] = (uint32_t)SEXT(RW(S->ea), 16);\n", 2, "m", "n"),
    ROW("MOVWL4", "\n S->ea = S->r[@m@] + @d@ * 2;\n S->r[0] = (uint32_t)SEXT(RW(S->ea), 16);\n", 2, "m", "d"),
    ROW("MOVWLG", "\n S->ea = S->gbr + @d@ * 2;\n S->r[0] = (uint32_t)SEXT(RW(S->ea), 16);\n", 1, "d"),
    ROW("MOVWM",
        "\n static uint32_t data; data = S->r[@m@] & 0x0000ffff;\n S->r[@n@] -= 2;\n WW(S->r[@n@], data);\n",
        2, "m", "n"),
    ROW("MOVWP",
        "\n S->r[@n@] = (uint32_t)SEXT(RW(S->r[@m@]), 16);\n if (@n@ != @m@)\n S->r[@m@] += 2;\n",
        2, "m", "n"),
    ROW("MOVWS", "\n S->ea = S->r[@n@];\n WW(S->ea, S->r[@m@] & 0x0000ffff);\n", 2, "m", "n"),
    ROW("MOVWS0", "\n S->ea = S->r[@n@] + S->r[0];\n WW(S->ea, S->r[@m@] & 0x0000ffff);\n", 2, "m", "n"),
    ROW("MOVWS4", "\n S->ea = S->r[@n@] + @d@ * 2;\n WW(S->ea, S->r[0] & 0x0000ffff);\n", 2, "d", "n"),
    ROW("MOVWSG", "\n S->ea = S->gbr + @d@ * 2;\n WW(S->ea, S->r[0] & 0x0000ffff);\n", 1, "d"),
    ROW("MULL", "\n S->macl = S->r[@n@] * S->r[@m@];\n S->icount--;\n", 2, "m", "n"),
    ROW("MULS",
        "\n S->macl = (uint32_t)((int32_t)(int16_t)S->r[@n@] * (int32_t)(int16_t)S->r[@m@]);\n", 2, "m", "n"),
    ROW("MULU",
        "\n S->macl = (uint32_t)(uint16_t)S->r[@n@] * (uint32_t)(uint16_t)S->r[@m@];\n", 2, "m", "n"),
    ROW("NEG", "\n S->r[@n@] = 0 - S->r[@m@];\n", 2, "m", "n"),
    ROW("NEGC",
        "\n static uint32_t temp; temp = S->r[@m@];\n S->r[@n@] = 0 - temp - (S->sr & SH_T);\n"
        " if (temp || (S->sr & SH_T))\n S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n",
        2, "m", "n"),
    ROW("NOP", "\n", 0, nullptr),
    ROW("NOT", "\n S->r[@n@] = ~S->r[@m@];\n", 2, "m", "n"),
    ROW("OR", "\n S->r[@n@] |= S->r[@m@];\n", 2, "m", "n"),
    ROW("ORI", "\n S->r[0] |= @i@;\n", 1, "i"),
    ROW("ORM",
        "\n static uint32_t temp;\n S->ea = S->gbr + S->r[0];\n temp = @i@ | RB(S->ea);\n"
        " WB(S->ea, temp);\n S->icount -= 2;\n",
        1, "i"),
    INTERP("PREFM", 1, "opcode"),
    ROW("ROTCL",
        "\n static uint32_t temp; temp = (S->r[@n@] >> 31) & 1;\n"
        " S->r[@n@] = (S->r[@n@] << 1) | (S->sr & SH_T);" TBIT("temp"),
        1, "n"),
    ROW("ROTCR",
        "\n static uint32_t temp; temp = S->r[@n@] & 1;\n"
        " S->r[@n@] = (S->r[@n@] >> 1) | ((S->sr & SH_T) << 31);" TBIT("temp"),
        1, "n"),
    ROW("ROTL", "\n S->sr = (S->sr & ~SH_T) | ((S->r[@n@] >> 31) & SH_T);\n S->r[@n@] = rotl_32(S->r[@n@], 1);\n",
        1, "n"),
    ROW("ROTR", "\n S->sr = (S->sr & ~SH_T) | (S->r[@n@] & SH_T);\n S->r[@n@] = rotr_32(S->r[@n@], 1);\n", 1, "n"),
    INTERP("RTE", 0, nullptr),
    ROW("RTS", "\n S->m_delay = S->ea = S->pr;\n S->icount--;\n", 0, nullptr),
    ROW("SETS", "\n S->sr |= SH_S;\n", 0, nullptr),
    ROW("SETT", "\n S->sr |= SH_T;\n", 0, nullptr),
    ROW("SHAD",
        "\n static int32_t sh; sh = (int32_t)S->r[REG_M];\n"
        " if (sh >= 0)\n S->r[REG_N] <<= (sh & 31);\n"
        " else if ((sh & 31) == 0)\n S->r[REG_N] = ((int32_t)S->r[REG_N] < 0) ? 0xffffffff : 0;\n"
        " else\n S->r[REG_N] = (uint32_t)((int32_t)S->r[REG_N] >> ((0 - sh) & 31));\n",
        1, "opcode"),
    ROW("SHAL", "\n S->sr = (S->sr & ~SH_T) | ((S->r[@n@] >> 31) & SH_T);\n S->r[@n@] <<= 1;\n", 1, "n"),
    ROW("SHAR",
        "\n S->sr = (S->sr & ~SH_T) | (S->r[@n@] & SH_T);\n S->r[@n@] = (uint32_t)((int32_t)S->r[@n@] >> 1);\n",
        1, "n"),
    ROW("SHLD",
        "\n static int32_t sh; sh = (int32_t)S->r[REG_M];\n"
        " if (sh >= 0)\n S->r[REG_N] <<= (sh & 31);\n"
        " else if ((sh & 31) == 0)\n S->r[REG_N] = 0;\n"
        " else\n S->r[REG_N] >>= ((0 - sh) & 31);\n",
        1, "opcode"),
    ROW("SHLL", "\n S->sr = (S->sr & ~SH_T) | ((S->r[@n@] >> 31) & SH_T);\n S->r[@n@] <<= 1;\n", 1, "n"),
    ROW("SHLL16", "\n S->r[@n@] <<= 16;\n", 1, "n"),
    ROW("SHLL2", "\n S->r[@n@] <<= 2;\n", 1, "n"),
    ROW("SHLL8", "\n S->r[@n@] <<= 8;\n", 1, "n"),
    ROW("SHLR", "\n S->sr = (S->sr & ~SH_T) | (S->r[@n@] & SH_T);\n S->r[@n@] >>= 1;\n", 1, "n"),
    ROW("SHLR16", "\n S->r[@n@] >>= 16;\n", 1, "n"),
    ROW("SHLR2", "\n S->r[@n@] >>= 2;\n", 1, "n"),
    ROW("SHLR8", "\n S->r[@n@] >>= 8;\n", 1, "n"),
    INTERP("SLEEP", 0, nullptr),
    INTERP("STCDBR", 1, "opcode"),
    ROW("STCGBR", "\n S->r[@n@] = S->gbr;\n", 1, "n"),
    INTERP("STCMDBR", 1, "opcode"),
    ROW("STCMGBR", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->gbr);\n S->icount--;\n", 1, "n"),
    INTERP("STCMRBANK", 1, "opcode"),
    INTERP("STCMSGR", 1, "opcode"),
    INTERP("STCMSPC", 1, "opcode"),
    ROW("STCMSR", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->sr);\n S->icount--;\n", 1, "n"),
    INTERP("STCMSSR", 1, "opcode"),
    ROW("STCMVBR", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->vbr);\n S->icount--;\n", 1, "n"),
    INTERP("STCRBANK", 1, "opcode"),
    INTERP("STCSGR", 1, "opcode"),
    INTERP("STCSPC", 1, "opcode"),
    ROW("STCSR", "\n S->r[@n@] = S->sr;\n", 1, "n"),
    INTERP("STCSSR", 1, "opcode"),
    ROW("STCVBR", "\n S->r[@n@] = S->vbr;\n", 1, "n"),
    INTERP("STSFPSCR", 1, "opcode"),
    INTERP("STSFPUL", 1, "opcode"),
    ROW("STSMACH", "\n S->r[@n@] = S->mach;\n", 1, "n"),
    ROW("STSMACL", "\n S->r[@n@] = S->macl;\n", 1, "n"),
    INTERP("STSMFPSCR", 1, "opcode"),
    INTERP("STSMFPUL", 1, "opcode"),
    ROW("STSMMACH", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->mach);\n", 1, "n"),
    ROW("STSMMACL", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->macl);\n", 1, "n"),
    ROW("STSMPR", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->pr);\n", 1, "n"),
    ROW("STSPR", "\n S->r[@n@] = S->pr;\n", 1, "n"),
    ROW("SUB", "\n S->r[@n@] -= S->r[@m@];\n", 2, "m", "n"),
    ROW("SUBC",
        "\n static uint32_t tmp0; static uint32_t tmp1;\n\n tmp1 = S->r[@n@] - S->r[@m@];\n"
        " tmp0 = S->r[@n@];\n S->r[@n@] = tmp1 - (S->sr & SH_T);\n if (tmp0 < tmp1)\n"
        " S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n if (tmp1 < S->r[@n@])\n S->sr |= SH_T;\n",
        2, "m", "n"),
    ROW("SUBV",
        "\n static int32_t dest; static int32_t src; static int32_t ans;\n"
        " dest = ((int32_t)S->r[@n@] >= 0) ? 0 : 1;\n"
        " src = ((int32_t)S->r[@m@] >= 0) ? 0 : 1;\n"
        " src += dest;\n S->r[@n@] -= S->r[@m@];\n"
        " ans = ((int32_t)S->r[@n@] >= 0) ? 0 : 1;\n ans += dest;\n"
        " if (src == 1)\n {\n if (ans == 1)\n S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n }\n"
        " else\n S->sr &= ~SH_T;\n",
        2, "m", "n"),
    ROW("SWAPB",
        "\n static uint32_t temp0; static uint32_t temp1;\n temp0 = S->r[@m@] & 0xffff0000;\n"
        " temp1 = (S->r[@m@] & 0x000000ff) << 8;\n S->r[@n@] = (S->r[@m@] >> 8) & 0x000000ff;\n"
        " S->r[@n@] = S->r[@n@] | temp1 | temp0;\n",
        2, "m", "n"),
    ROW("SWAPW",
        "\n static uint32_t temp; temp = (S->r[@m@] >> 16) & 0x0000ffff;\n S->r[@n@] = (S->r[@m@] << 16) | temp;\n",
        2, "m", "n"),
    ROW("TAS",
        "\n S->ea = S->r[@n@];\n\n \n static uint32_t temp; temp = RB(S->ea);\n if (temp == 0)\n"
        " S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n temp |= 0x80;\n \n WB(S->ea, temp);\n S->icount -= 3;\n",
        1, "n"),
    INTERP("TODO", 1, "opcode"),
    INTERP("TRAPA", 1, "i"),
    ROW("TST", TBIT("(S->r[@n@] & S->r[@m@]) == 0"), 2, "m", "n"),
    ROW("TSTI", "\n static uint32_t imm; imm = S->r[0] & @i@;" TBIT("imm == 0"), 1, "i"),
    ROW("TSTM",
        "\n static uint32_t imm; imm = @i@;\n S->ea = S->gbr + S->r[0];"
        TBIT("(imm & RB(S->ea)) == 0") " S->icount -= 2;\n",
        1, "i"),
    ROW("XOR", "\n S->r[@n@] ^= S->r[@m@];\n", 2, "m", "n"),
    ROW("XORI", "\n S->r[0] ^= @i@;\n", 1, "i"),
    ROW("XORM",
        "\n static uint32_t temp;\n S->ea = S->gbr + S->r[0];\n temp = @i@ ^ RB(S->ea);\n"
        " WB(S->ea, temp);\n S->icount -= 2;\n",
        1, "i"),
    ROW("XTRCT",
        "\n static uint32_t temp; temp = (S->r[@m@] << 16) & 0xffff0000;\n"
        " S->r[@n@] = (S->r[@n@] >> 16) & 0x0000ffff;\n S->r[@n@] |= temp;\n",
        2, "m", "n"),
    INTERP("dbreak", 1, "opcode"),
};

// The rows are constexpr, so their name pointers can be read in a constant expression and an index
// past the last row is rejected at compile time.
#define NAME(i) sh3_templates[i].name
// Taking the names from the rows keeps both tables in the same order, so an index found in one is
// valid in the other. The twenty N10 groups cover rows 0 to 199 and the nine single entries cover
// 200 to 208, together the 209 of SH3_TEMPLATE_COUNT. The list does not grow by itself: when the
// count is raised, entries have to be added here too, or the remaining names are null.
constexpr const char *sh3_template_names[SH3_TEMPLATE_COUNT] = {
#define N10(b) NAME(b), NAME(b + 1), NAME(b + 2), NAME(b + 3), NAME(b + 4), NAME(b + 5), NAME(b + 6), \
               NAME(b + 7), NAME(b + 8), NAME(b + 9)
    N10(0), N10(10), N10(20), N10(30), N10(40), N10(50), N10(60), N10(70), N10(80), N10(90),
    N10(100), N10(110), N10(120), N10(130), N10(140), N10(150), N10(160), N10(170), N10(180),
    N10(190), NAME(200), NAME(201), NAME(202), NAME(203), NAME(204), NAME(205), NAME(206),
    NAME(207), NAME(208),
#undef N10
};
#undef NAME
