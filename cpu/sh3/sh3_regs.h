#pragma once
// The SH-3 register record shared by the interpreter and translated code.
// Translated modules declare the same record in their C prelude and address
// its fields at fixed offsets, so the layout is pinned below field by field.
#include <cstddef>
#include <cstdint>

struct S_ {
    uint32_t pc;
    uint32_t pr;
    uint32_t sr;
    uint32_t mach;
    uint32_t macl;
    uint32_t r[16];
    uint32_t ea;
    uint32_t pending_irq;  // unused
    uint32_t pending_nmi;  // unused
    int32_t irqline;       // unused
    uint32_t evec;         // unused
    uint32_t irqsr;        // unused
    uint32_t target;       // unused
    int32_t internal_irq_level;  // unused
    int32_t icount;        // cycles left in the slice
    uint8_t sleep_mode;    // 0 running, 1 sleeping, 2 woken by an exception
    uint32_t arg0;         // unused
    uint32_t arg1;         // unused
    uint32_t gbr;
    uint32_t vbr;
    uint32_t m_delay;      // pending delayed-branch target; 0 = none
    uint32_t m_ppc;        // address of the executing instruction (29 bits)
    uint32_t m_spc;
    uint32_t m_ssr;
    uint32_t m_rbnk[2][8];
    uint32_t m_sgr;
    uint32_t m_fr[16];
    uint32_t m_xf[16];
    uint32_t m_cpu_off;
    uint32_t m_pending_irq;  // number of requested exception sources
    uint32_t m_test_irq;     // 1 when an acceptance scan is worth making
    uint32_t m_fpscr;
    uint32_t m_fpul;
    uint32_t m_dbr;
    int32_t m_frt_input;
    int32_t m_fpu_sz;
    int32_t m_fpu_pr;
};

static_assert(sizeof(S_) == 388, "S_ layout is shared with translated code");
static_assert(offsetof(S_, pc) == 0);
static_assert(offsetof(S_, pr) == 4);
static_assert(offsetof(S_, sr) == 8);
static_assert(offsetof(S_, mach) == 12);
static_assert(offsetof(S_, macl) == 16);
static_assert(offsetof(S_, r) == 20);
static_assert(offsetof(S_, ea) == 84);
static_assert(offsetof(S_, pending_irq) == 88);
static_assert(offsetof(S_, pending_nmi) == 92);
static_assert(offsetof(S_, irqline) == 96);
static_assert(offsetof(S_, evec) == 100);
static_assert(offsetof(S_, irqsr) == 104);
static_assert(offsetof(S_, target) == 108);
static_assert(offsetof(S_, internal_irq_level) == 112);
static_assert(offsetof(S_, icount) == 116);
static_assert(offsetof(S_, sleep_mode) == 120);
static_assert(offsetof(S_, arg0) == 124);
static_assert(offsetof(S_, arg1) == 128);
static_assert(offsetof(S_, gbr) == 132);
static_assert(offsetof(S_, vbr) == 136);
static_assert(offsetof(S_, m_delay) == 140);
static_assert(offsetof(S_, m_ppc) == 144);
static_assert(offsetof(S_, m_spc) == 148);
static_assert(offsetof(S_, m_ssr) == 152);
static_assert(offsetof(S_, m_rbnk) == 156);
static_assert(offsetof(S_, m_sgr) == 220);
static_assert(offsetof(S_, m_fr) == 224);
static_assert(offsetof(S_, m_xf) == 288);
static_assert(offsetof(S_, m_cpu_off) == 352);
static_assert(offsetof(S_, m_pending_irq) == 356);
static_assert(offsetof(S_, m_test_irq) == 360);
static_assert(offsetof(S_, m_fpscr) == 364);
static_assert(offsetof(S_, m_fpul) == 368);
static_assert(offsetof(S_, m_dbr) == 372);
static_assert(offsetof(S_, m_frt_input) == 376);
static_assert(offsetof(S_, m_fpu_sz) == 380);
static_assert(offsetof(S_, m_fpu_pr) == 384);

// Status register bits.
constexpr uint32_t SH_T = 0x00000001;
constexpr uint32_t SH_S = 0x00000002;
constexpr uint32_t SH_I = 0x000000F0;
constexpr uint32_t SH_Q = 0x00000100;
constexpr uint32_t SH_M = 0x00000200;
constexpr uint32_t SH_FD = 0x00008000;
constexpr uint32_t SH_BL = 0x10000000;  // the block bit: interrupts blocked
constexpr uint32_t SH_RB = 0x20000000;
constexpr uint32_t SH_MD = 0x40000000;
constexpr uint32_t SH_SR_LDC_MASK = 0x700083F3;  // bits LDC to SR keeps

// FPSCR bits.
constexpr uint32_t SH_FPSCR_RM = 0x00000003;
constexpr uint32_t SH_FPSCR_PR = 0x00080000;
constexpr uint32_t SH_FPSCR_SZ = 0x00100000;
constexpr uint32_t SH_FPSCR_FR = 0x00200000;
constexpr uint32_t SH_FPSCR_MASK = 0x003FFFFF;

// Addresses at or below this are reduced to 29 bits before reaching the bus.
constexpr uint32_t SH_P4_BASE = 0xE0000000;
constexpr uint32_t SH_AM = 0x1FFFFFFF;
