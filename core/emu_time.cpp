/*
 * Computes with emulated time, carrying and borrowing between seconds and attoseconds by hand. In
 * add, sub and mul a left operand that is never stays never. The conversions from ticks and cycles
 * split the count by the rate and scale the remainder by 10^18 / rate; as the remainder is below
 * the rate, that product stays below 10^18.
 */
#include "core/emu_time.h"

emu_time emu_time::add(emu_time a, emu_time b) {
    if (a.is_never() || b.is_never())
        return emu_time_never;
    // Both parts are below 10^18, so the sum fits and one carry is enough: 0.6 s + 0.7 s gives 1 s
    // and 0.3 s.
    int64_t as = a.attoseconds + b.attoseconds;
    uint32_t s = uint32_t(a.seconds) + uint32_t(b.seconds);
    if (as >= ATTOSECONDS_PER_SECOND) {
        as -= ATTOSECONDS_PER_SECOND;
        s += 1;
    }
    if (int32_t(s) >= EMU_TIME_MAX_SECONDS)
        return emu_time_never;
    return emu_time{int32_t(s), as};
}

emu_time emu_time::sub(emu_time a, emu_time b) {
    if (a.is_never())
        return emu_time_never;
    uint32_t s = uint32_t(a.seconds) - uint32_t(b.seconds);
    int64_t as = int64_t(uint64_t(a.attoseconds) - uint64_t(b.attoseconds));
    // Borrows one second: 2.1 s - 0.3 s gives 2 s and -0.2 s, which becomes 1 s and 0.8 s.
    if (as < 0) {
        as = int64_t(uint64_t(as) + uint64_t(ATTOSECONDS_PER_SECOND));
        s -= 1;
    }
    return emu_time{int32_t(s), as};
}

void emu_time::mul(uint32_t factor) {
    if (is_never())
        return;
    if (factor == 0) {
        *this = emu_time_zero;
        return;
    }
    // attoseconds times a 32-bit factor can overflow 64 bits, so it is multiplied as two halves of
    // nine decimal digits. For 1.5 s times 3, hi is 500000000, q is 1500000000, c2 is 1 and r_hi
    // is 500000000; s is 3 + 1, giving 4.5 s.
    const uint64_t billion = 1000000000ULL;
    uint64_t hi = uint64_t(attoseconds) / billion;
    uint64_t lo = uint64_t(attoseconds) % billion;
    uint64_t p = lo * factor;
    uint64_t c1 = p / billion, r_lo = p % billion;
    uint64_t q = hi * factor + c1;
    uint64_t c2 = q / billion, r_hi = q % billion;
    // seconds is never negative in a value worth multiplying; a negative one
    // is taken as its two's complement and saturates.
    uint64_t s = uint64_t(uint32_t(seconds)) * factor + c2;
    if (s >= billion) {
        *this = emu_time_never;
        return;
    }
    *this = emu_time{int32_t(s), int64_t(r_hi * billion + r_lo)};
}

emu_time emu_time::from_hz(double hz) {
    if (hz > 1.0)
        return emu_time{0, int64_t(double(ATTOSECONDS_PER_SECOND) / hz)};
    if (hz > 0.0) {
        // At 0.4 Hz the period is 2.5, split into 2 whole seconds and a fraction of 0.5. Zero,
        // negative and NaN rates fail both tests and end as never.
        double period = 1.0 / hz;
        double ipart = double(int64_t(period));
        double frac = period - ipart;
        if (ipart >= double(EMU_TIME_MAX_SECONDS))
            return emu_time_never;
        return emu_time{int32_t(ipart), int64_t(frac * double(ATTOSECONDS_PER_SECOND))};
    }
    return emu_time_never;
}

emu_time emu_time::from_ticks(uint64_t ticks, uint32_t freq) {
    if (freq == 0)
        return emu_time_never;
    uint64_t per = uint64_t(ATTOSECONDS_PER_SECOND) / freq;
    if (ticks < freq)
        return emu_time{0, int64_t(ticks * per)};
    return emu_time{int32_t(uint32_t(ticks / freq)), int64_t((ticks % freq) * per)};
}

emu_time emu_time_from_cycles(uint64_t cycles, uint32_t clock) {
    if (clock == 0)
        return emu_time_never;
    uint64_t per = uint64_t(ATTOSECONDS_PER_SECOND) / clock;
    if (cycles < clock)
        return emu_time{0, int64_t(cycles * per)};
    uint64_t s = cycles / clock;
    // Compared in 64 bits, before the cast to int32_t could cut the quotient. 7 cycles at clock 2
    // give s = 3 and a remainder of 1, so 3.5 s.
    if (s >= uint64_t(EMU_TIME_MAX_SECONDS))
        return emu_time_never;
    return emu_time{int32_t(s), int64_t((cycles % clock) * per)};
}
