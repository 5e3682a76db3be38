// Floating-point instructions.
//
// Storage: architectural FRi lives in element i ^ m_fpu_pr of m_fr (XFi of
// m_xf).  With PR = 1 the words of every pair are exchanged, so elements 2k
// and 2k+1 hold DR2k as a host-order double (low word in element 2k).  Every
// access below stays inside the arrays and every 64-bit access starts at an
// even element.
#include <bit>
#include <cmath>
#include <cstring>

#include "cpu/sh3/sh3_device.h"
#include "cpu/sh3/sh3_fsca.h"

namespace {

// Registers are kept as raw 32-bit words, so these casts reinterpret bits and convert nothing:
// 0x3F800000 becomes 1.0f.
inline float as_float(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

// The pair at even element k as a double.
inline double get_pair(const uint32_t *bank, int k) {
    // The low word comes from element k and the high word from k + 1. For 1.0, whose bits are
    // 0x3FF0000000000000, element k holds 0 and element k + 1 holds 0x3FF00000.
    uint64_t v = uint64_t(bank[k]) | (uint64_t(bank[k + 1]) << 32);
    return std::bit_cast<double>(v);
}
inline void set_pair(uint32_t *bank, int k, double d) {
    uint64_t v = std::bit_cast<uint64_t>(d);
    bank[k] = uint32_t(v);
    bank[k + 1] = uint32_t(v >> 32);
}

// Truncation toward zero; NaN and values outside the signed 32-bit range
// give 0x80000000.
inline uint32_t trunc_to_s32(double d) {
    // The test is negated so that a NaN, which fails both comparisons, takes the early return. The
    // lower bound lies one below INT32_MIN because -2147483648.5 still truncates to a value that
    // fits; without the range test the cast below would be undefined.
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return 0x80000000u;
    return uint32_t(int32_t(d));
}

inline int fn(uint16_t op) { return (op >> 8) & 15; }
inline int fm(uint16_t op) { return (op >> 4) & 15; }

}  // namespace

// Usable on either side of an assignment. With PR = 1, FR(4) is element 5, the high word of DR4;
// with PR = 0 the exclusive-or changes nothing.
#define FR(i) regs.m_fr[(i) ^ regs.m_fpu_pr]
#define PR (regs.m_fpu_pr)
#define SZ (regs.m_fpu_sz)

// Exchanges the two banks whole, so that m_fr stays the bank the instructions work on. Both banks
// keep their pairs in the same word order, so no pair needs reordering here.
void sh3_device::swap_fp_banks() {
    uint32_t tmp[16];
    std::memcpy(tmp, regs.m_fr, sizeof tmp);
    std::memcpy(regs.m_fr, regs.m_xf, sizeof tmp);
    std::memcpy(regs.m_xf, tmp, sizeof tmp);
}

// Its own inverse, which is why set_fpscr calls it for a change of PR in either direction. Both
// banks are converted, since a later bank swap relies on them sharing one layout.
void sh3_device::swap_fp_pairs() {
    for (int k = 0; k < 16; k += 2) {
        std::swap(regs.m_fr[k], regs.m_fr[k + 1]);
        std::swap(regs.m_xf[k], regs.m_xf[k + 1]);
    }
}

// Swaps storage just for the mode bits that differ between the old and new values; rewriting the
// same FPSCR moves nothing. The two swaps can run in either order because the pair swap covers
// both banks.
void sh3_device::set_fpscr(uint32_t value) {
    uint32_t nv = value & SH_FPSCR_MASK;
    uint32_t old = regs.m_fpscr;
    regs.m_fpscr = nv;
    if ((old ^ nv) & SH_FPSCR_FR)
        swap_fp_banks();
    if ((old ^ nv) & SH_FPSCR_PR)
        swap_fp_pairs();
    // The cached flag has to change along with the pair swap above: FR() uses it to find a
    // register, and a stale flag would select the other word of the pair.
    regs.m_fpu_pr = (nv & SH_FPSCR_PR) ? 1 : 0;
    regs.m_fpu_sz = (nv & SH_FPSCR_SZ) ? 1 : 0;
}

// --- arithmetic ------------------------------------------------------------------
// With PR = 1 the register numbers lose their low bit (bits 8 and 4 ignored).

void sh3_device::FADD(uint16_t op) {
    // With PR = 1, opcode 0xF350 has fields 3 and 5, which become 2 and 4, so DR2 receives DR2 +
    // DR4.
    if (PR)
        set_pair(regs.m_fr, fn(op) & 0xE, get_pair(regs.m_fr, fn(op) & 0xE) + get_pair(regs.m_fr, fm(op) & 0xE));
    else
        FR(fn(op)) = float_bits(as_float(FR(fn(op))) + as_float(FR(fm(op))));
}
void sh3_device::FSUB(uint16_t op) {
    if (PR)
        set_pair(regs.m_fr, fn(op) & 0xE, get_pair(regs.m_fr, fn(op) & 0xE) - get_pair(regs.m_fr, fm(op) & 0xE));
    else
        FR(fn(op)) = float_bits(as_float(FR(fn(op))) - as_float(FR(fm(op))));
}
void sh3_device::FMUL(uint16_t op) {
    if (PR)
        set_pair(regs.m_fr, fn(op) & 0xE, get_pair(regs.m_fr, fn(op) & 0xE) * get_pair(regs.m_fr, fm(op) & 0xE));
    else
        FR(fn(op)) = float_bits(as_float(FR(fn(op))) * as_float(FR(fm(op))));
}
// A zero divisor leaves the destination as it was.
void sh3_device::FDIV(uint16_t op) {
    if (PR) {
        double d = get_pair(regs.m_fr, fm(op) & 0xE);
        // Negative zero compares equal to zero and is skipped too. A NaN divisor passes the test,
        // and the quotient is then NaN.
        if (d != 0.0)
            set_pair(regs.m_fr, fn(op) & 0xE, get_pair(regs.m_fr, fn(op) & 0xE) / d);
    } else {
        float d = as_float(FR(fm(op)));
        if (d != 0.0f)
            FR(fn(op)) = float_bits(as_float(FR(fn(op))) / d);
    }
}
void sh3_device::FCMP_EQ(uint16_t op) {
    // A NaN on either side compares unequal and clears T, while +0 and -0 compare equal and set
    // it.
    bool t = PR ? get_pair(regs.m_fr, fn(op) & 0xE) == get_pair(regs.m_fr, fm(op) & 0xE)
                : as_float(FR(fn(op))) == as_float(FR(fm(op)));
    regs.sr = t ? (regs.sr | SH_T) : (regs.sr & ~SH_T);
}
void sh3_device::FCMP_GT(uint16_t op) {
    // The order is register n greater than register m. A NaN operand makes the comparison false,
    // so T is cleared.
    bool t = PR ? get_pair(regs.m_fr, fn(op) & 0xE) > get_pair(regs.m_fr, fm(op) & 0xE)
                : as_float(FR(fn(op))) > as_float(FR(fm(op)));
    regs.sr = t ? (regs.sr | SH_T) : (regs.sr & ~SH_T);
}
// Multiply rounded to single, then the add rounded to single: no fused step.
void sh3_device::FMAC(uint16_t op) {
    if (PR)
        return;
    // FR0 is the fixed factor. The product is taken before the destination is written, so n = 0
    // still multiplies by the old FR0.
    float product = as_float(FR(0)) * as_float(FR(fm(op)));
    FR(fn(op)) = float_bits(product + as_float(FR(fn(op))));
}
// A negative operand leaves the register as it was.
void sh3_device::FSQRT(uint16_t op) {
    if (PR) {
        int k = fn(op) & 0xE;
        double x = get_pair(regs.m_fr, k);
        // Written as "not below zero" so that NaN and -0.0 go through to sqrt, which returns them
        // as NaN and -0.0.
        if (!(x < 0.0))
            set_pair(regs.m_fr, k, std::sqrt(x));
    } else {
        float x = as_float(FR(fn(op)));
        if (!(x < 0.0f))
            FR(fn(op)) = float_bits(std::sqrt(x));
    }
}
void sh3_device::FSRRA(uint16_t op) {
    int n = fn(op);
    float x = as_float(regs.m_fr[n]);
    // Zero is not caught here: its root is zero and the division below gives infinity, with the
    // sign of the zero. The result is rounded twice, once for the root and once for the
    // reciprocal; 4.0 gives 2.0 and then 0.5.
    if (x < 0.0f)
        return;
    float root = std::sqrt(x);
    regs.m_fr[n] = float_bits(1.0f / root);
}
// With PR = 1 both act on the sign of DR(n & 0xE), held in element n | 1.
void sh3_device::FNEG(uint16_t op) {
    // Flipping the sign bit as an integer also works for zeros and NaNs, with no rounding.
    if (PR)
        regs.m_fr[fn(op) | 1] ^= 0x80000000u;
    else
        regs.m_fr[fn(op)] ^= 0x80000000u;
}
void sh3_device::FABS(uint16_t op) {
    if (PR)
        regs.m_fr[fn(op) | 1] &= 0x7FFFFFFFu;
    else
        regs.m_fr[fn(op)] &= 0x7FFFFFFFu;
}
void sh3_device::FLDI0(uint16_t op) { FR(fn(op)) = 0x00000000; }
void sh3_device::FLDI1(uint16_t op) { FR(fn(op)) = 0x3F800000; }
// Copies bits without conversion; FLOAT is the form that converts an integer in FPUL.
void sh3_device::FSTS(uint16_t op) { FR(fn(op)) = regs.m_fpul; }
void sh3_device::FLDS(uint16_t op) { regs.m_fpul = FR(fn(op)); }

// --- conversions -------------------------------------------------------------------

void sh3_device::FLOAT(uint16_t op) {
    int n = fn(op);
    if (PR) {
        // A double starts at an even element, so an odd n is reported as fatal. The value goes in
        // by address, hence the local copy.
        if (n & 1) {
            uint32_t v = uint32_t(n);
            core_fatal_error_fmt("SH-4: FLOAT opcode used with n %d", &v);
        }
        set_pair(regs.m_fr, n, double(int32_t(regs.m_fpul)));
    } else {
        // A float has 24 significant bits, so large integers are rounded: 16777217 becomes
        // 16777216.0f. The double case above holds any 32-bit integer exactly.
        FR(n) = float_bits(float(int32_t(regs.m_fpul)));
    }
}
void sh3_device::FTRC(uint16_t op) {
    int m = fn(op);
    if (PR) {
        if (m & 1) {
            uint32_t v = uint32_t(m);
            core_fatal_error_fmt("SH-4: FTRC opcode used with n %d", &v);
        }
        regs.m_fpul = trunc_to_s32(get_pair(regs.m_fr, m));
    } else {
        // Widening to double is exact, so one range check serves both precisions.
        regs.m_fpul = trunc_to_s32(double(as_float(FR(m))));
    }
}
void sh3_device::FCNVSD(uint16_t op) {
    if (!PR)
        return;
    set_pair(regs.m_fr, fn(op) & 0xE, double(as_float(regs.m_fpul)));
}
// A rounding mode other than 0 truncates the source register itself first.
void sh3_device::FCNVDS(uint16_t op) {
    if (!PR)
        return;
    int k = fn(op) & 0xE;
    // A double has 52 fraction bits and a float 23, so clearing the low 29 bits drops what a float
    // cannot hold. For values in the normal float range the conversion below then has nothing left
    // to round.
    if (regs.m_fpscr & SH_FPSCR_RM)
        regs.m_fr[k] &= ~0x1FFFFFFFu;
    regs.m_fpul = float_bits(float(get_pair(regs.m_fr, k)));
}

// --- moves -------------------------------------------------------------------------
// With SZ = 1 a register field names a pair: low bit 0 the DR of m_fr, 1 the XD
// of m_xf; the lower address holds the pair's first (even, high) register.

namespace {
inline uint32_t *pair_bank(S_ &s, int field) { return (field & 1) ? s.m_xf : s.m_fr; }
}  // namespace

// The address is evaluated once, but field several times, so it must have no side effects. In pair
// form the word at the lower address goes to the even register: field 5 selects m_xf with k_ = 4,
// filling elements 4 then 5 when PR = 0, and 5 then 4 when PR = 1.
#define FP_LOAD(addr, field)                                               \
    do {                                                                   \
        uint32_t a_ = (addr);                                              \
        regs.ea = a_;                                                      \
        if (SZ) {                                                          \
            uint32_t *b_ = pair_bank(regs, (field));                       \
            int k_ = (field) & 0xE;                                        \
            b_[k_ ^ PR] = RL(a_);                                          \
            b_[(k_ + 1) ^ PR] = RL(a_ + 4);                                \
        } else {                                                           \
            FR(field) = RL(a_);                                            \
        }                                                                  \
    } while (0)

// Mirror of FP_LOAD with the same element order, so a pair stored and loaded back under the same
// modes returns to its place.
#define FP_STORE(addr, field)                                              \
    do {                                                                   \
        uint32_t a_ = (addr);                                              \
        regs.ea = a_;                                                      \
        if (SZ) {                                                          \
            uint32_t *b_ = pair_bank(regs, (field));                       \
            int k_ = (field) & 0xE;                                        \
            WL(a_, b_[k_ ^ PR]);                                           \
            WL(a_ + 4, b_[(k_ + 1) ^ PR]);                                 \
        } else {                                                           \
            WL(a_, FR(field));                                             \
        }                                                                  \
    } while (0)

void sh3_device::FMOVS0FR(uint16_t op) { FP_LOAD(regs.r[0] + regs.r[fm(op)], fn(op)); }
void sh3_device::FMOVFRS0(uint16_t op) { FP_STORE(regs.r[0] + regs.r[fn(op)], fm(op)); }
void sh3_device::FMOVMRFR(uint16_t op) { FP_LOAD(regs.r[fm(op)], fn(op)); }
void sh3_device::FMOVMRIFR(uint16_t op) {
    FP_LOAD(regs.r[fm(op)], fn(op));
    // The step comes after the load, which needs the old address, and is 8 when a pair of words
    // was moved.
    regs.r[fm(op)] += SZ ? 8 : 4;
}
void sh3_device::FMOVFRMR(uint16_t op) { FP_STORE(regs.r[fn(op)], fm(op)); }
void sh3_device::FMOVFRMDR(uint16_t op) {
    // The register is lowered first, and the store then uses the new address.
    regs.r[fn(op)] -= SZ ? 8 : 4;
    FP_STORE(regs.r[fn(op)], fm(op));
}
void sh3_device::FMOVFR(uint16_t op) {
    int n = fn(op), m = fm(op);
    if (SZ) {
        uint32_t *src = pair_bank(regs, m);
        uint32_t *dst = pair_bank(regs, n);
        // Both words are read before either is written. No PR adjustment is needed, as both banks
        // share one word order; m = 4 and n = 3 copy DR4 to XD2.
        uint32_t lo = src[m & 0xE], hi = src[(m & 0xE) + 1];
        dst[n & 0xE] = lo;
        dst[(n & 0xE) + 1] = hi;
    } else {
        FR(n) = FR(m);
    }
}

// --- vector, trigonometric and mode forms (elements addressed directly) -------------

void sh3_device::FIPR(uint16_t op) {
    // Two-bit fields pick groups of four: 0xF9ED has n = 2 and m = 1, so elements 8 to 11 are
    // multiplied by 4 to 7 and the sum lands in element 11.
    int m = ((op >> 8) & 3) * 4, n = ((op >> 10) & 3) * 4;
    float p[4];
    for (int i = 0; i < 4; i++)
        p[i] = as_float(regs.m_fr[m + i]) * as_float(regs.m_fr[n + i]);
    // The products are added from left to right in single precision; another order could round to
    // different bits.
    float sum = p[0] + p[1];
    sum = sum + p[2];
    sum = sum + p[3];
    regs.m_fr[n + 3] = float_bits(sum);
}
void sh3_device::FTRV(uint16_t op) {
    int n = ((op >> 10) & 3) * 4;
    float v[4], out[4];
    // The vector is copied and the results are collected in out, so no element is overwritten
    // while it is still needed.
    for (int i = 0; i < 4; i++)
        v[i] = as_float(regs.m_fr[n + i]);
    for (int i = 0; i < 4; i++) {
        float acc = 0.0f;
        for (int j = 0; j < 4; j++) {
            // The matrix lies column by column: result 0 uses elements 0, 4, 8 and 12 of m_xf.
            float p = as_float(regs.m_xf[4 * j + i]) * v[j];
            acc = acc + p;
        }
        out[i] = acc;
    }
    for (int i = 0; i < 4; i++)
        regs.m_fr[n + i] = float_bits(out[i]);
}
void sh3_device::FSSCA(uint16_t op) {
    // The mask makes n even, so the sine and cosine fill one pair. Just the low 16 bits of FPUL
    // count; 0x4000 is a quarter turn.
    int n = (op >> 8) & 0xE;
    const sh3_fsca_result r = sh3_fsca(uint16_t(regs.m_fpul & 0xFFFF));
    regs.m_fr[n] = r.sine;
    regs.m_fr[n + 1] = r.cosine;
}
void sh3_device::FSCHG(uint16_t) {
    regs.m_fpscr ^= SH_FPSCR_SZ;
    // Loads and stores test the cached flag, so it must follow the FPSCR bit.
    regs.m_fpu_sz = (regs.m_fpscr & SH_FPSCR_SZ) ? 1 : 0;
}
void sh3_device::FRCHG(uint16_t) {
    regs.m_fpscr ^= SH_FPSCR_FR;
    // The same pairing of bit and swap as in set_fpscr; PR does not change, so the pairs stay as
    // they are.
    swap_fp_banks();
}
