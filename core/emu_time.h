#pragma once
// Emulated time: whole seconds plus attoseconds (10^18 per second).  Any value
// whose seconds exceed 999,999,999 means "never"; every operation that makes
// never makes exactly emu_time_never.  Arithmetic that may wrap is done in
// unsigned types.
#include <cstdint>

constexpr int64_t ATTOSECONDS_PER_SECOND = 1000000000000000000LL;
constexpr int32_t EMU_TIME_MAX_SECONDS = 1000000000;

struct emu_time {
    int32_t seconds = 0;
    int64_t attoseconds = 0;

    constexpr bool is_never() const { return seconds >= EMU_TIME_MAX_SECONDS; }
    constexpr bool is_zero() const { return seconds == 0 && attoseconds == 0; }
    // Finite values keep 0 <= attoseconds < 10^18; never is always valid.
    constexpr bool is_valid() const {
        return is_never() || (attoseconds >= 0 && attoseconds < ATTOSECONDS_PER_SECOND);
    }

    static emu_time add(emu_time a, emu_time b);
    static emu_time sub(emu_time a, emu_time b);
    void add_assign(emu_time b) { *this = add(*this, b); }
    void sub_assign(emu_time b) { *this = sub(*this, b); }
    void mul(uint32_t factor);
    static emu_time from_hz(double hz);
    static emu_time from_ticks(uint64_t ticks, uint32_t freq);
    // Seconds as a double (for reports and the sample clock).
    double as_double() const {
        return double(seconds) + double(attoseconds) * 1e-18;
    }
};

constexpr emu_time emu_time_never{EMU_TIME_MAX_SECONDS, 0};
constexpr emu_time emu_time_zero{0, 0};

constexpr bool operator==(emu_time a, emu_time b) {
    return a.seconds == b.seconds && a.attoseconds == b.attoseconds;
}
constexpr bool operator<(emu_time a, emu_time b) {
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.attoseconds < b.attoseconds);
}
constexpr bool operator>(emu_time a, emu_time b) { return b < a; }
constexpr bool operator<=(emu_time a, emu_time b) { return !(b < a); }
constexpr bool operator>=(emu_time a, emu_time b) { return !(a < b); }

inline emu_time emu_time_attoseconds(int64_t as) {
    return emu_time{int32_t(as / ATTOSECONDS_PER_SECOND), as % ATTOSECONDS_PER_SECOND};
}

// Cycles at a clock as time: quotient and remainder against the clock, the
// remainder times 10^18 / clock attoseconds.  Clock 0 or a quotient past the
// range gives never.
emu_time emu_time_from_cycles(uint64_t cycles, uint32_t clock);
