// The run loop, the dispatch table built from the opcode listing, and the
// integer and system instruction handlers.
#include <array>
#include <cstring>

#include "cpu/sh3/sh3_device.h"

// Built once, on the first call, by testing all 65536 opcodes against each pattern. An opcode that
// matches nothing keeps entry 0.
const uint8_t *sh3_dispatch_table() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        // Fill from the last line to the first so that earlier lines win.
        for (int i = sh3_opcode_pattern_count - 1; i >= 0; i--) {
            const sh3_opcode_pattern &p = sh3_opcode_patterns[i];
            for (uint32_t op = 0; op < 65536; op++)
                if ((op & p.mask) == p.value)
                    t[op] = uint8_t(p.op);
        }
        return t;
    }();
    return table.data();
}

namespace {
// Keeping the pointer spares execute_one the initialised-once check on each step. It is set during
// static initialisation, so no instruction may run before that.
const uint8_t *const dispatch = sh3_dispatch_table();

// Just the low byte counts, so callers may pass a whole opcode: 0x70FF gives 0xFFFFFFFF, which is
// -1.
inline uint32_t sext8(uint32_t v) { return uint32_t(int32_t(int8_t(uint8_t(v)))); }
inline uint32_t sext16(uint32_t v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }
// Bit 11 is the sign: 0x800 becomes 0xFFFFF800 and 0x7FF stays as it is.
inline uint32_t sext12(uint32_t v) { return (v & 0x800) ? (v | 0xFFFFF000u) : (v & 0xFFF); }

// The STS.L / STC.L forms: Rn -= 4, then a longword store at the new Rn,
// which is also the effective address.
inline void store_predec(sh3_device &d, uint16_t op, uint32_t value) {
    uint32_t &rn = d.regs.r[(op >> 8) & 15];
    rn -= 4;
    d.regs.ea = rn;
    d.WL(rn, value);
}

// The LDS.L / LDC.L forms: a longword load at Rn (the effective address),
// then Rn += 4.
inline uint32_t load_postinc(sh3_device &d, uint16_t op) {
    uint32_t &rn = d.regs.r[(op >> 8) & 15];
    d.regs.ea = rn;
    uint32_t v = d.RL(rn);
    rn += 4;
    return v;
}
}  // namespace

// These macros need a parameter called op in scope. RN and RM are lvalues on the live registers,
// so a write through one is seen by the other when n = m.
#define N_ ((op >> 8) & 15)
#define M_ ((op >> 4) & 15)
#define RN regs.r[N_]
#define RM regs.r[M_]
// The condition is evaluated before SR changes, so it may itself read T.
#define SET_T(c) (regs.sr = (c) ? (regs.sr | SH_T) : (regs.sr & ~SH_T))
// Used as the number 0 or 1 in carries and shifts, which relies on T being bit 0 of SR.
#define T_ (regs.sr & SH_T)

// --- run loop ----------------------------------------------------------------

// Flattened: the handlers of this file and the direct paths of the memory
// helpers are inlined into the loop, so an interpreted step of the common
// kind makes no call and one indirect jump.
[[gnu::flatten]] void sh3_device::sh4_execute() {
    // A CPU that is switched off gives up its whole slice, so the caller sees no cycles left.
    if (regs.m_cpu_off) {
        regs.icount = 0;
        return;
    }
    // Cycles that abort_timeslice takes back while an instruction runs were
    // never run; they are kept out of the counters.
    exec_state *const unit = exec;
    int32_t stolen_seen = unit ? unit->cycles_stolen : 0;
    // The test is at the bottom, so one step runs even when icount is already zero or below.
    do {
        // With a branch pending, the next instruction is a delay slot and must be followed by
        // m_delay, which the interpreted path below takes care of.
        if (native_lookup && regs.m_delay == 0) {
            int32_t k = 0;
            sh3_native_code fn = native_lookup(native_context, regs.pc, &k, &regs);
            if (fn) {
                native_blocks++;
                int32_t c = regs.icount;
                fn(this, &regs, k);
                // Example: icount goes from 100 to 40 while 50 cycles are stolen; 60 - 50 leaves
                // 10 cycles really used.
                int64_t used = int64_t(c) - regs.icount;
                if (unit && unit->cycles_stolen != stolen_seen) {
                    used -= int64_t(unit->cycles_stolen) - stolen_seen;
                    stolen_seen = unit->cycles_stolen;
                }
                native_cycles += uint64_t(used);
                // In a do-while this goes to the icount test, so a native block gets neither the
                // interrupt scan nor the one-cycle charge below.
                continue;
            }
        }
        interp_insns++;
        int32_t c = regs.icount;
        regs.m_ppc = regs.pc & SH_AM;
        uint16_t op = fetch(regs.pc);
        // The opcode just fetched is the delay slot, and pc moves to the target before it runs. A
        // BRA at 0x1000 with displacement 8 sets m_delay to 0x1014; the slot at 0x1002 then runs
        // with pc = 0x1014.
        if (regs.m_delay) {
            regs.pc = regs.m_delay;
            regs.m_delay = 0;
        } else {
            regs.pc += 2;
        }
        execute_one(op);
        // Interrupts wait until the delay slot is done; taken earlier, the pending branch target
        // would have to be saved along with pc.
        if (regs.m_test_irq && !regs.m_delay)
            interrupt_scan("sh4_execute");
        // The base cost of an instruction. Handlers subtract just what they cost beyond it, so RTS
        // comes to 2 cycles.
        regs.icount -= 1;
        int64_t used = int64_t(c) - regs.icount;
        if (unit && unit->cycles_stolen != stolen_seen) {
            used -= int64_t(unit->cycles_stolen) - stolen_seen;
            stolen_seen = unit->cycles_stolen;
        }
        interp_cycles += uint64_t(used);
    } while (regs.icount > 0);
}

// The opcode list expands to one case for each named handler. Skipped patterns get no case and end
// in the default branch.
void sh3_device::execute_one(uint16_t op) {
    switch (dispatch[op]) {
#define SH3_CASE(name, pattern) \
    case SH3_OP_##name:         \
        name(op);               \
        break;
#define SH3_SKIP(pattern)
        SH3_OPCODE_LIST(SH3_CASE, SH3_SKIP)
#undef SH3_CASE
#undef SH3_SKIP
    default:
        break;  // no effect
    }
}

// --- group 0000 --------------------------------------------------------------

void sh3_device::STCSSR(uint16_t op) { RN = regs.m_ssr; }
void sh3_device::STCSPC(uint16_t op) { RN = regs.m_spc; }
void sh3_device::STCSGR(uint16_t op) { RN = regs.m_sgr; }
void sh3_device::STCDBR(uint16_t op) { RN = regs.m_dbr; }
void sh3_device::STSFPUL(uint16_t op) { RN = regs.m_fpul; }
void sh3_device::STSFPSCR(uint16_t op) { RN = regs.m_fpscr & SH_FPSCR_MASK; }
void sh3_device::CLRS(uint16_t) { regs.sr &= ~SH_S; }
void sh3_device::SETS(uint16_t) { regs.sr |= SH_S; }
// The bank registers address the bank that is not live.
void sh3_device::STCRBANK(uint16_t op) {
    // RB set means bank 1 is live, so index 0 is picked. Opcode bits 6-4 give the register, 0 to
    // 7.
    RN = regs.m_rbnk[(regs.sr & SH_RB) ? 0 : 1][(op >> 4) & 7];
}
void sh3_device::PREFM(uint16_t op) { pref(RN); }
void sh3_device::MOVCAL(uint16_t op) {
    regs.ea = RN;
    WL(regs.ea, regs.r[0]);
}
void sh3_device::STCSR(uint16_t op) { RN = regs.sr; }
void sh3_device::BSRF(uint16_t op) {
    // pc is already the instruction's address + 2, so PR becomes the address + 4, just past the
    // delay slot: a call at 0x2000 returns to 0x2004.
    regs.pr = regs.pc + 2;
    regs.m_delay = regs.pc + 2 + regs.r[N_];
    regs.icount--;
}
void sh3_device::MOVBS0(uint16_t op) {
    regs.ea = regs.r[0] + RN;
    WB(regs.ea, RM & 0xFF);
}
void sh3_device::MOVWS0(uint16_t op) {
    regs.ea = regs.r[0] + RN;
    WW(regs.ea, RM & 0xFFFF);
}
void sh3_device::MOVLS0(uint16_t op) {
    regs.ea = regs.r[0] + RN;
    WL(regs.ea, RM);
}
void sh3_device::MULL(uint16_t op) {
    regs.macl = RN * RM;
    regs.icount--;
}
void sh3_device::CLRT(uint16_t) { regs.sr &= ~SH_T; }
void sh3_device::NOP(uint16_t) {}
void sh3_device::STSMACH(uint16_t op) { RN = regs.mach; }
void sh3_device::RTS(uint16_t) {
    // PR is read now, so a delay slot that reloads PR does not change where this return goes.
    regs.ea = regs.m_delay = regs.pr;
    regs.icount--;
}
void sh3_device::MOVBL0(uint16_t op) {
    regs.ea = regs.r[0] + RM;
    RN = sext8(RB(regs.ea));
}
void sh3_device::MOVWL0(uint16_t op) {
    regs.ea = regs.r[0] + RM;
    RN = sext16(RW(regs.ea));
}
void sh3_device::MOVLL0(uint16_t op) {
    regs.ea = regs.r[0] + RM;
    RN = RL(regs.ea);
}
void sh3_device::MAC_L(uint16_t op) {
    int32_t a = int32_t(RL(RN));
    // Incremented before the second load, so with n = m the two factors are consecutive longwords.
    RN += 4;
    int32_t b = int32_t(RL(RM));
    RM += 4;
    int64_t product = int64_t(a) * int64_t(b);
    if (regs.sr & SH_S) {
        // A signed 48-bit accumulator: MACH bits 15-0 sign-extended above MACL.
        int64_t acc = (int64_t(int16_t(uint16_t(regs.mach))) << 32) | int64_t(regs.macl);
        int64_t sum = acc + product;  // |acc| < 2^47, |product| <= 2^62
        // The sum fits 48 bits exactly when this upper word lies in -0x8000 to 0x7FFF. Adding 1 to
        // 0x7FFF:FFFFFFFF gives 0x8000, so the result clamps back to 0x7FFF:FFFFFFFF.
        int32_t high = int32_t(sum >> 32);
        if (high < -0x8000) {
            regs.mach = 0x00008000;
            regs.macl = 0;
        } else if (high > 0x7FFF) {
            regs.mach = 0x00007FFF;
            regs.macl = 0xFFFFFFFF;
        } else {
            // MACH keeps the full sign here, so a sum of -1 leaves 0xFFFFFFFF, while the clamped
            // minimum leaves 0x00008000. The next accumulation reads the low 16 bits alone, so
            // both forms work.
            regs.mach = uint32_t(high);
            regs.macl = uint32_t(uint64_t(sum));
        }
    } else {
        // Without S the accumulator is a plain 64-bit value that wraps; unsigned arithmetic keeps
        // that wrap defined.
        uint64_t acc = (uint64_t(regs.mach) << 32) | regs.macl;
        acc += uint64_t(product);
        regs.mach = uint32_t(acc >> 32);
        regs.macl = uint32_t(acc);
    }
    regs.icount -= 2;
}
void sh3_device::STCGBR(uint16_t op) { RN = regs.gbr; }
void sh3_device::SETT(uint16_t) { regs.sr |= SH_T; }
void sh3_device::DIV0U(uint16_t) { regs.sr &= ~(SH_M | SH_Q | SH_T); }
void sh3_device::STSMACL(uint16_t op) { RN = regs.macl; }
void sh3_device::SLEEP(uint16_t) {
    // Mode 2 ends the sleep: pc already points past the instruction and is left there. Otherwise
    // the same SLEEP is fetched again on the next step, at 3 cycles a time.
    if (regs.sleep_mode == 2) {
        regs.sleep_mode = 0;
    } else {
        regs.pc -= 2;  // stay on the SLEEP until an exception wakes the CPU
        if (regs.sleep_mode == 0)
            regs.sleep_mode = 1;
    }
    regs.icount -= 2;
}
void sh3_device::STCVBR(uint16_t op) { RN = regs.vbr; }
void sh3_device::BRAF(uint16_t op) {
    regs.m_delay = regs.pc + 2 + regs.r[N_];
    regs.icount--;
}
void sh3_device::CLRMAC(uint16_t) { regs.mach = regs.macl = 0; }
void sh3_device::MOVT(uint16_t op) { RN = T_; }
void sh3_device::STSPR(uint16_t op) { RN = regs.pr; }
void sh3_device::RTE(uint16_t) {
    regs.ea = regs.m_delay = regs.m_spc;
    // The comparison needs the SR still in force, so the bank is switched before SR is replaced.
    // The delay slot then runs with the restored SR and bank.
    if ((regs.m_ssr ^ regs.sr) & SH_RB)
        switch_register_bank((regs.m_ssr & SH_RB) ? 1 : 0);
    regs.sr = regs.m_ssr;  // all 32 bits: RTE does not mask SR
    regs.icount--;
    // The restored SR can unmask an interrupt that was held back, so pending ones are looked at
    // again.
    check_pending_irq();
}

// --- 0001, 0101 ----------------------------------------------------------------

void sh3_device::MOVLS4(uint16_t op) {
    // The 4-bit displacement counts longwords, reaching 0 to 60 bytes above Rn.
    regs.ea = RN + (op & 15) * 4;
    WL(regs.ea, RM);
}
void sh3_device::MOVLL4(uint16_t op) {
    regs.ea = RM + (op & 15) * 4;
    RN = RL(regs.ea);
}

// --- group 0010 --------------------------------------------------------------

void sh3_device::MOVBS(uint16_t op) {
    regs.ea = RN;
    WB(regs.ea, RM & 0xFF);
}
void sh3_device::MOVWS(uint16_t op) {
    regs.ea = RN;
    WW(regs.ea, RM & 0xFFFF);
}
void sh3_device::MOVLS(uint16_t op) {
    regs.ea = RN;
    WL(regs.ea, RM);
}
// Pre-decrement stores take Rm before Rn moves (so m = n stores the old Rn).
void sh3_device::MOVBM(uint16_t op) {
    uint32_t v = RM;
    RN -= 1;
    WB(RN, v & 0xFF);
}
void sh3_device::MOVWM(uint16_t op) {
    uint32_t v = RM;
    RN -= 2;
    WW(RN, v & 0xFFFF);
}
void sh3_device::MOVLM(uint16_t op) {
    uint32_t v = RM;
    RN -= 4;
    WL(RN, v);
}
void sh3_device::DIV0S(uint16_t op) {
    uint32_t q = RN >> 31, m = RM >> 31;
    regs.sr &= ~(SH_Q | SH_M | SH_T);
    // q ^ m lands directly in T, bit 0. A negative dividend with a positive divisor gives Q = 1, M
    // = 0, T = 1.
    regs.sr |= (q ? SH_Q : 0) | (m ? SH_M : 0) | (q ^ m);
}
void sh3_device::TST(uint16_t op) { SET_T((RN & RM) == 0); }
void sh3_device::AND(uint16_t op) { RN &= RM; }
void sh3_device::XOR(uint16_t op) { RN ^= RM; }
void sh3_device::OR(uint16_t op) { RN |= RM; }
void sh3_device::CMPSTR(uint16_t op) {
    // Equal bytes become zero in the XOR, so T is set when at least one byte position matches:
    // 0x12345678 and 0xAA34BBCC share 0x34.
    uint32_t t = RN ^ RM;
    SET_T((t & 0xFF000000) == 0 || (t & 0x00FF0000) == 0 || (t & 0x0000FF00) == 0 ||
          (t & 0x000000FF) == 0);
}
// The middle 32 bits of the pair Rm:Rn: 0x11112222 and 0x33334444 give 0x22223333.
void sh3_device::XTRCT(uint16_t op) { RN = (RM << 16) | (RN >> 16); }
// The largest product, 0xFFFE0001, fits MACL, so MACH is left untouched.
void sh3_device::MULU(uint16_t op) { regs.macl = (RN & 0xFFFF) * (RM & 0xFFFF); }
void sh3_device::MULS(uint16_t op) {
    regs.macl = uint32_t(int32_t(int16_t(uint16_t(RN))) * int32_t(int16_t(uint16_t(RM))));
}

// --- group 0011 --------------------------------------------------------------

void sh3_device::CMPEQ(uint16_t op) { SET_T(RN == RM); }
void sh3_device::CMPHS(uint16_t op) { SET_T(RN >= RM); }
void sh3_device::CMPGE(uint16_t op) { SET_T(int32_t(RN) >= int32_t(RM)); }
void sh3_device::CMPHI(uint16_t op) { SET_T(RN > RM); }
void sh3_device::CMPGT(uint16_t op) { SET_T(int32_t(RN) > int32_t(RM)); }
// One step of a non-restoring division, on Q and M as DIV0U or DIV0S set them. T supplies the next
// dividend bit and receives the quotient bit. After DIV0U, Rn = 5 and Rm = 3: the shift gives 10,
// subtracting leaves 7 without borrow, Q stays 0 and T becomes 1.
void sh3_device::DIV1(uint16_t op) {
    uint32_t &rn = RN;
    // Copied before the shift, which would change the divisor too when n = m.
    uint32_t divisor = RM;
    uint32_t old_q = (regs.sr & SH_Q) ? 1 : 0;
    uint32_t m = (regs.sr & SH_M) ? 1 : 0;
    uint32_t q = rn >> 31;
    rn = (rn << 1) | T_;
    // Taken after the shift, since the carry or borrow belongs to the add or subtract alone.
    uint32_t before = rn, carry;
    if (old_q == m) {
        rn -= divisor;
        carry = rn > before;  // borrow
    } else {
        rn += divisor;
        carry = rn < before;
    }
    // New Q: the bit shifted out, the step's carry or borrow, and M.
    q = q ^ carry ^ m;
    regs.sr &= ~(SH_Q | SH_T);
    regs.sr |= (q ? SH_Q : 0) | (q == m ? SH_T : 0);
}
void sh3_device::DMULU(uint16_t op) {
    uint64_t p = uint64_t(RN) * uint64_t(RM);
    regs.mach = uint32_t(p >> 32);
    regs.macl = uint32_t(p);
    regs.icount--;
}
void sh3_device::DMULS(uint16_t op) {
    int64_t p = int64_t(int32_t(RN)) * int64_t(int32_t(RM));
    regs.mach = uint32_t(uint64_t(p) >> 32);
    regs.macl = uint32_t(uint64_t(p));
    regs.icount--;
}
void sh3_device::SUB(uint16_t op) { RN -= RM; }
void sh3_device::SUBC(uint16_t op) {
    uint32_t tmp1 = RN - RM;
    uint32_t tmp0 = RN;
    RN = tmp1 - T_;
    // Either subtraction may borrow. With 0 - 0 and T = 1 the first does not, but the second wraps
    // to 0xFFFFFFFF and sets T.
    SET_T(tmp0 < tmp1 || tmp1 < RN);
}
void sh3_device::SUBV(uint16_t op) {
    uint32_t a = RN, b = RM, r = a - b;
    RN = r;
    // Signed overflow needs operands of different sign and a result whose sign differs from the
    // first: 0x80000000 - 1 gives 0x7FFFFFFF and T = 1.
    SET_T(((a ^ b) & (a ^ r)) >> 31);
}
void sh3_device::ADD(uint16_t op) { RN += RM; }
void sh3_device::ADDC(uint16_t op) {
    uint32_t tmp1 = RN + RM;
    uint32_t tmp0 = RN;
    RN = tmp1 + T_;
    // Either addition may carry: 0xFFFFFFFF + 0 with T = 1 carries in the second one, leaving 0
    // and T = 1.
    SET_T(tmp0 > tmp1 || tmp1 > RN);
}
void sh3_device::ADDV(uint16_t op) {
    uint32_t a = RN, b = RM, r = a + b;
    RN = r;
    // Signed overflow needs operands of the same sign and a result of the other: 0x7FFFFFFF + 1
    // sets T.
    SET_T((~(a ^ b) & (a ^ r)) >> 31);
}

// --- group 0100 --------------------------------------------------------------

void sh3_device::SHAD(uint16_t op) {
    uint32_t s = RM;
    uint32_t &rn = RN;
    if (!(s & 0x80000000))
        rn <<= (s & 31);
    else if ((s & 31) == 0)
        rn = (rn & 0x80000000) ? 0xFFFFFFFF : 0;
    else
        rn = uint32_t(int32_t(rn) >> ((0 - s) & 31));
}
// The same choice of direction as SHAD, but with zeros shifted in, so Rm = 0xFFFFFFE0 clears Rn.
void sh3_device::SHLD(uint16_t op) {
    uint32_t s = RM;
    uint32_t &rn = RN;
    if (!(s & 0x80000000))
        rn <<= (s & 31);
    else if ((s & 31) == 0)
        rn = 0;
    else
        rn >>= ((0 - s) & 31);
}
void sh3_device::STCMSGR(uint16_t op) {
    store_predec(*this, op, regs.m_sgr);
}
void sh3_device::STCMSSR(uint16_t op) {
    store_predec(*this, op, regs.m_ssr);
}
void sh3_device::LDCMSSR(uint16_t op) {
    regs.m_ssr = load_postinc(*this, op);
}
void sh3_device::LDCSSR(uint16_t op) { regs.m_ssr = RN; }
void sh3_device::STCMSPC(uint16_t op) {
    store_predec(*this, op, regs.m_spc);
}
void sh3_device::LDCMSPC(uint16_t op) {
    regs.m_spc = load_postinc(*this, op);
}
void sh3_device::LDCSPC(uint16_t op) { regs.m_spc = RN; }
void sh3_device::STSMFPUL(uint16_t op) {
    store_predec(*this, op, regs.m_fpul);
}
void sh3_device::LDSMFPUL(uint16_t op) {
    regs.m_fpul = load_postinc(*this, op);
}
void sh3_device::LDSFPUL(uint16_t op) { regs.m_fpul = RN; }
void sh3_device::STSMFPSCR(uint16_t op) {
    store_predec(*this, op, regs.m_fpscr & SH_FPSCR_MASK);
}
// FPSCR goes through set_fpscr instead of a plain assignment, as it does in LDSFPSCR.
void sh3_device::LDSMFPSCR(uint16_t op) { set_fpscr(load_postinc(*this, op)); }
void sh3_device::LDSFPSCR(uint16_t op) { set_fpscr(RN); }
void sh3_device::STCMRBANK(uint16_t op) {
    // The address register comes from the live bank, the stored value from the other one.
    store_predec(*this, op, regs.m_rbnk[(regs.sr & SH_RB) ? 0 : 1][(op >> 4) & 7]);
    regs.icount--;
}
void sh3_device::LDCMRBANK(uint16_t op) {
    regs.m_rbnk[(regs.sr & SH_RB) ? 0 : 1][(op >> 4) & 7] = load_postinc(*this, op);
}
void sh3_device::LDCRBANK(uint16_t op) {
    regs.m_rbnk[(regs.sr & SH_RB) ? 0 : 1][(op >> 4) & 7] = RN;
}
void sh3_device::STCMDBR(uint16_t op) {
    store_predec(*this, op, regs.m_dbr);
}
void sh3_device::LDCMDBR(uint16_t op) {
    regs.m_dbr = load_postinc(*this, op);
}
void sh3_device::LDCDBR(uint16_t op) { regs.m_dbr = RN; }

void sh3_device::SHLL(uint16_t op) {
    // T takes the outgoing bit before the shift destroys it.
    SET_T(RN >> 31);
    RN <<= 1;
}
void sh3_device::SHAL(uint16_t op) { SHLL(op); }
void sh3_device::SHLR(uint16_t op) {
    SET_T(RN & 1);
    RN >>= 1;
}
void sh3_device::SHAR(uint16_t op) {
    SET_T(RN & 1);
    // The signed shift repeats the top bit: 0x80000001 becomes 0xC0000000 with T = 1.
    RN = uint32_t(int32_t(RN) >> 1);
}
void sh3_device::STSMMACH(uint16_t op) {
    store_predec(*this, op, regs.mach);
}
void sh3_device::STSMMACL(uint16_t op) {
    store_predec(*this, op, regs.macl);
}
void sh3_device::STSMPR(uint16_t op) {
    store_predec(*this, op, regs.pr);
}
void sh3_device::STCMSR(uint16_t op) {
    store_predec(*this, op, regs.sr);
    regs.icount--;
}
void sh3_device::STCMGBR(uint16_t op) {
    store_predec(*this, op, regs.gbr);
    regs.icount--;
}
void sh3_device::STCMVBR(uint16_t op) {
    store_predec(*this, op, regs.vbr);
    regs.icount--;
}
void sh3_device::ROTL(uint16_t op) {
    SET_T(RN >> 31);
    RN = (RN << 1) | (RN >> 31);
}
void sh3_device::ROTR(uint16_t op) {
    SET_T(RN & 1);
    RN = (RN >> 1) | (RN << 31);
}
void sh3_device::ROTCL(uint16_t op) {
    // Saved first because the old T is still needed for the vacated bit; SET_T comes last for the
    // same reason.
    uint32_t out = RN >> 31;
    RN = (RN << 1) | T_;
    SET_T(out);
}
void sh3_device::ROTCR(uint16_t op) {
    uint32_t out = RN & 1;
    RN = (RN >> 1) | (T_ << 31);
    SET_T(out);
}
void sh3_device::LDSMMACH(uint16_t op) {
    regs.mach = load_postinc(*this, op);
}
void sh3_device::LDSMMACL(uint16_t op) {
    regs.macl = load_postinc(*this, op);
}
void sh3_device::LDSMPR(uint16_t op) {
    regs.pr = load_postinc(*this, op);
}
void sh3_device::LDCMGBR(uint16_t op) {
    regs.gbr = load_postinc(*this, op);
    regs.icount -= 2;
}
void sh3_device::LDCMVBR(uint16_t op) {
    regs.vbr = load_postinc(*this, op);
    regs.icount -= 2;
}
void sh3_device::LDCMSR(uint16_t op) {
    int n = N_;
    regs.ea = regs.r[n];
    // The address comes from the bank that was live before the load, and the mask drops SR bits
    // that LDC may not set.
    uint32_t v = RL(regs.ea) & SH_SR_LDC_MASK;
    uint32_t old = regs.sr;
    regs.sr = v;
    if ((old ^ v) & SH_RB)
        switch_register_bank((v & SH_RB) ? 1 : 0);
    regs.r[n] += 4;  // after the switch: lands in the bank now live
    regs.icount -= 2;
    check_pending_irq();
}
void sh3_device::LDCSR(uint16_t op) {
    uint32_t v = RN;  // read before the switch
    if ((v ^ regs.sr) & SH_RB)
        switch_register_bank((v & SH_RB) ? 1 : 0);
    regs.sr = v & SH_SR_LDC_MASK;
    // The new SR can open the way for an interrupt already waiting.
    check_pending_irq();
}
void sh3_device::LDCGBR(uint16_t op) { regs.gbr = RN; }
void sh3_device::LDCVBR(uint16_t op) { regs.vbr = RN; }
void sh3_device::LDSMACH(uint16_t op) { regs.mach = RN; }
void sh3_device::LDSMACL(uint16_t op) { regs.macl = RN; }
void sh3_device::LDSPR(uint16_t op) { regs.pr = RN; }
void sh3_device::SHLL2(uint16_t op) { RN <<= 2; }
void sh3_device::SHLR2(uint16_t op) { RN >>= 2; }
void sh3_device::SHLL8(uint16_t op) { RN <<= 8; }
void sh3_device::SHLR8(uint16_t op) { RN >>= 8; }
void sh3_device::SHLL16(uint16_t op) { RN <<= 16; }
void sh3_device::SHLR16(uint16_t op) { RN >>= 16; }
void sh3_device::JSR(uint16_t op) {
    regs.pr = regs.pc + 2;
    // The target is read before the delay slot runs, so the slot may change Rn without redirecting
    // the call.
    regs.ea = regs.m_delay = RN;
    regs.icount--;
}
void sh3_device::JMP(uint16_t op) { regs.ea = regs.m_delay = RN; }
void sh3_device::MAC_W(uint16_t op) {
    int32_t a = int32_t(int16_t(uint16_t(RW(RN))));
    RN += 2;
    int32_t b = int32_t(int16_t(uint16_t(RW(RM))));
    RM += 2;
    // The bound is reached by -32768 * -32768, so the int multiplication cannot overflow.
    int32_t product = a * b;  // |a * b| <= 2^30
    if (regs.sr & SH_S) {
        uint32_t old = regs.macl;
        // Added as unsigned so that overflow wraps, then found by sign: two addends of one sign
        // and a sum of the other. 0x7FFFFFFF + 1 looks negative and clamps to 0x7FFFFFFF. MACH is
        // not changed in this mode.
        uint32_t sum = old + uint32_t(product);
        if (int32_t(old) >= 0 && product >= 0 && int32_t(sum) < 0)
            regs.macl = 0x7FFFFFFF;
        else if (int32_t(old) < 0 && product < 0 && int32_t(sum) >= 0)
            regs.macl = 0x80000000;
        else
            regs.macl = sum;
    } else {
        uint64_t acc = (uint64_t(regs.mach) << 32) | regs.macl;
        // Sign-extended to 64 bits first, so a negative product also lowers MACH.
        acc += uint64_t(int64_t(product));
        regs.mach = uint32_t(acc >> 32);
        regs.macl = uint32_t(acc);
    }
    regs.icount -= 2;
}
void sh3_device::DT(uint16_t op) {
    // A counter that starts at 0 wraps to 0xFFFFFFFF and leaves T clear.
    RN -= 1;
    SET_T(RN == 0);
}
void sh3_device::CMPPZ(uint16_t op) { SET_T(int32_t(RN) >= 0); }
void sh3_device::CMPPL(uint16_t op) { SET_T(int32_t(RN) > 0); }
void sh3_device::TAS(uint16_t op) {
    regs.ea = RN;
    uint32_t v = RB(regs.ea);
    // T reports the byte as it was before bit 7 is set. The loop scans for interrupts after the
    // handler, so none is taken between the read and the write.
    SET_T(v == 0);
    WB(regs.ea, (v | 0x80) & 0xFF);
    regs.icount -= 3;
}

// --- group 0110 --------------------------------------------------------------

void sh3_device::MOVBL(uint16_t op) {
    regs.ea = RM;
    RN = sext8(RB(regs.ea));
}
void sh3_device::MOVWL(uint16_t op) {
    regs.ea = RM;
    RN = sext16(RW(regs.ea));
}
void sh3_device::MOVLL(uint16_t op) {
    regs.ea = RM;
    RN = RL(regs.ea);
}
void sh3_device::MOV(uint16_t op) { RN = RM; }
// Post-increment loads: with m = n the loaded value stays in the register.
void sh3_device::MOVBP(uint16_t op) {
    RN = sext8(RB(RM));
    if (N_ != M_)
        RM += 1;
}
void sh3_device::MOVWP(uint16_t op) {
    RN = sext16(RW(RM));
    if (N_ != M_)
        RM += 2;
}
void sh3_device::MOVLP(uint16_t op) {
    RN = RL(RM);
    if (N_ != M_)
        RM += 4;
}
void sh3_device::NOT(uint16_t op) { RN = ~RM; }
void sh3_device::SWAPB(uint16_t op) {
    uint32_t v = RM;
    // The upper half stays and the two low bytes trade places: 0x11223344 becomes 0x11224433.
    RN = (v & 0xFFFF0000) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
}
void sh3_device::SWAPW(uint16_t op) {
    uint32_t v = RM;
    RN = (v << 16) | (v >> 16);
}
void sh3_device::NEGC(uint16_t op) {
    uint32_t temp = 0 - RM;
    RN = temp - T_;
    // Any nonzero Rm borrows from 0; the second test catches Rm = 0 with T = 1. Negating the
    // 64-bit value 1, low word first, gives 0xFFFFFFFF twice with T = 1 between.
    SET_T(0 < temp || temp < RN);
}
void sh3_device::NEG(uint16_t op) { RN = 0 - RM; }
void sh3_device::EXTUB(uint16_t op) { RN = RM & 0xFF; }
void sh3_device::EXTUW(uint16_t op) { RN = RM & 0xFFFF; }
void sh3_device::EXTSB(uint16_t op) { RN = sext8(RM); }
void sh3_device::EXTSW(uint16_t op) { RN = sext16(RM); }

// --- 0111, 1001 to 1011, 1101, 1110 --------------------------------------------

void sh3_device::ADDI(uint16_t op) { RN += sext8(op); }
// PC-relative forms use pc as the loop left it: the instruction's address + 2,
// or the branch target when the instruction sits in a delay slot.
void sh3_device::MOVWI(uint16_t op) {
    regs.ea = regs.pc + 2 + (op & 0xFF) * 2;
    RN = sext16(RW(regs.ea));
}
void sh3_device::MOVLI(uint16_t op) {
    // The base is rounded down to a longword: at 0x1002, pc + 2 is 0x1006, the base 0x1004, and
    // displacement 1 reads 0x1008.
    regs.ea = ((regs.pc + 2) & ~3u) + (op & 0xFF) * 4;
    RN = RL(regs.ea);
}
void sh3_device::BRA(uint16_t op) {
    // The displacement counts words from the instruction's address + 4: 0xFFE is -2, so the branch
    // goes to itself.
    regs.ea = regs.m_delay = regs.pc + 2 + sext12(op & 0xFFF) * 2;
    regs.icount--;
}
void sh3_device::BSR(uint16_t op) {
    regs.pr = regs.pc + 2;
    regs.ea = regs.m_delay = regs.pc + 2 + sext12(op & 0xFFF) * 2;
    regs.icount--;
}
void sh3_device::MOVI(uint16_t op) { RN = sext8(op); }

// --- group 1000 --------------------------------------------------------------

void sh3_device::MOVBS4(uint16_t op) {
    // In this form bits 7-4 hold the address register, and R0 is the implied data register.
    regs.ea = regs.r[M_] + (op & 15);
    WB(regs.ea, regs.r[0] & 0xFF);
}
void sh3_device::MOVWS4(uint16_t op) {
    regs.ea = regs.r[M_] + (op & 15) * 2;
    WW(regs.ea, regs.r[0] & 0xFFFF);
}
void sh3_device::MOVBL4(uint16_t op) {
    regs.ea = RM + (op & 15);
    regs.r[0] = sext8(RB(regs.ea));
}
void sh3_device::MOVWL4(uint16_t op) {
    regs.ea = RM + (op & 15) * 2;
    regs.r[0] = sext16(RW(regs.ea));
}
void sh3_device::CMPIM(uint16_t op) { SET_T(regs.r[0] == sext8(op)); }
void sh3_device::BT(uint16_t op) {
    if (T_) {
        // No delay slot: pc is changed at once and m_delay stays clear. Taken costs 3 cycles, not
        // taken 1.
        regs.pc = regs.ea = regs.pc + 2 + sext8(op) * 2;
        regs.icount -= 2;
    }
}
void sh3_device::BF(uint16_t op) {
    if (!T_) {
        regs.pc = regs.ea = regs.pc + 2 + sext8(op) * 2;
        regs.icount -= 2;
    }
}
void sh3_device::BTS(uint16_t op) {
    if (T_) {
        // Unlike BT, the target waits in m_delay while the next instruction runs. Not taken, that
        // instruction is an ordinary one.
        regs.ea = regs.m_delay = regs.pc + 2 + sext8(op) * 2;
        regs.icount--;
    }
}
void sh3_device::BFS(uint16_t op) {
    if (!T_) {
        regs.ea = regs.m_delay = regs.pc + 2 + sext8(op) * 2;
        regs.icount--;
    }
}

// --- group 1100 --------------------------------------------------------------

void sh3_device::MOVBSG(uint16_t op) {
    regs.ea = regs.gbr + (op & 0xFF);
    WB(regs.ea, regs.r[0] & 0xFF);
}
void sh3_device::MOVWSG(uint16_t op) {
    regs.ea = regs.gbr + (op & 0xFF) * 2;
    WW(regs.ea, regs.r[0] & 0xFFFF);
}
void sh3_device::MOVLSG(uint16_t op) {
    // The displacement is unsigned, so the longword form reaches 0 to 1020 bytes above GBR.
    regs.ea = regs.gbr + (op & 0xFF) * 4;
    WL(regs.ea, regs.r[0]);
}
void sh3_device::TRAPA(uint16_t op) {
    uint32_t imm = op & 0xFF;
    // TRAPA with immediate 0x20 stores 0x80.
    lower_internal_area[sh3_lower::TRA] = imm << 2;
    // pc is already past the TRAPA, so an RTE resumes at the following instruction.
    regs.m_spc = regs.pc;
    regs.m_ssr = regs.sr;
    regs.m_sgr = regs.r[15];
    uint32_t old = regs.sr;
    regs.sr |= SH_MD;
    if (!(old & SH_RB))
        switch_register_bank(1);
    // Built from the saved copy: privileged mode, bank 1 live, exceptions blocked. The pending
    // check must follow, as it depends on the SR now in force.
    regs.sr = old | SH_MD | SH_RB | SH_BL;
    check_pending_irq();
    lower_internal_area[sh3_lower::EXPEVT] = 0x160;
    regs.icount -= 7;
    // Written straight to pc, so no delay slot runs before the handler at VBR + 0x100.
    regs.pc = regs.vbr + 0x100;
}
void sh3_device::MOVBLG(uint16_t op) {
    regs.ea = regs.gbr + (op & 0xFF);
    regs.r[0] = sext8(RB(regs.ea));
}
void sh3_device::MOVWLG(uint16_t op) {
    regs.ea = regs.gbr + (op & 0xFF) * 2;
    regs.r[0] = sext16(RW(regs.ea));
}
void sh3_device::MOVLLG(uint16_t op) {
    regs.ea = regs.gbr + (op & 0xFF) * 4;
    regs.r[0] = RL(regs.ea);
}
void sh3_device::MOVA(uint16_t op) {
    regs.ea = ((regs.pc + 2) & ~3u) + (op & 0xFF) * 4;
    // The address itself is the result; memory is not read.
    regs.r[0] = regs.ea;
}
void sh3_device::TSTI(uint16_t op) { SET_T((regs.r[0] & (op & 0xFF)) == 0); }
void sh3_device::ANDI(uint16_t op) { regs.r[0] &= (op & 0xFF); }
void sh3_device::XORI(uint16_t op) { regs.r[0] ^= (op & 0xFF); }
void sh3_device::ORI(uint16_t op) { regs.r[0] |= (op & 0xFF); }
void sh3_device::TSTM(uint16_t op) {
    regs.ea = regs.gbr + regs.r[0];
    SET_T((RB(regs.ea) & (op & 0xFF)) == 0);
    regs.icount -= 2;
}
void sh3_device::ANDM(uint16_t op) {
    regs.ea = regs.gbr + regs.r[0];
    // The byte is read and written back at the same address, GBR + R0, for 3 cycles in total.
    WB(regs.ea, RB(regs.ea) & (op & 0xFF));
    regs.icount -= 2;
}
void sh3_device::XORM(uint16_t op) {
    regs.ea = regs.gbr + regs.r[0];
    WB(regs.ea, (RB(regs.ea) ^ (op & 0xFF)) & 0xFF);
    regs.icount -= 2;
}
void sh3_device::ORM(uint16_t op) {
    regs.ea = regs.gbr + regs.r[0];
    WB(regs.ea, (RB(regs.ea) | (op & 0xFF)) & 0xFF);
    regs.icount -= 2;
}

// --- PREF ----------------------------------------------------------------------

void sh3_device::pref(uint32_t address) {
    // Addresses outside 0xE0000000 to 0xE3FFFFFF make the prefetch a no-op.
    if (address < 0xE0000000 || address > 0xE3FFFFFF)
        return;
    if (!mmu_flag)
        core_fatal_error("m_cpu_type != CPU_TYPE_SH4 but access internal regs\n");
    // Rounded down to its 32-byte block, so 0xE0000025 starts at 0xE0000020; the loop then handles
    // four 8-byte pieces.
    uint32_t base = address & ~31u;
    for (uint32_t i = 0; i < 32; i += 8) {
        uint64_t v = program.read64(program.user, base + i);
        program.write64(program.user, base + i, v);
    }
}
