// The two on-chip register areas, the timer unit, the port data registers and
// the remaining on-chip timers.
#include <cstdio>
#include <cstdlib>

#include "cpu/sh3/sh3_device.h"

namespace {

// Peripheral clocks per count, indexed by the low three bits of TCR. The table has eight entries
// so that any such index is in range, and none is zero, as tmu_live_count divides by them.
const uint32_t tmu_divisors[8] = {4, 16, 64, 256, 1024, 1, 1, 1};

// Replaces just the bits set in mask: old 0x11223344, data 0xAABBCCDD and mask 0x0000FF00 give
// 0x1122CC44.
inline uint32_t merge(uint32_t old, uint32_t data, uint32_t mask) {
    return (data & mask) | (old & ~mask);
}

[[noreturn]] void irr_fatal_read(uint32_t pc, uint32_t mask) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "'%s' (%08x): unmapped internal read from %08x mask %08x (IRR0/1 unused bits)\n", ":maincpu",
                  pc & SH_AM, 0x04000004u, mask);
    core_fatal_error(message);
}

[[noreturn]] void irr_fatal_write(uint32_t pc, uint32_t data, uint32_t mask) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "'%s' (%08x): unmapped internal write to %08x = %08x & %08x (IRR0/1 unused bits)\n", ":maincpu",
                  pc & SH_AM, 0x04000004u, data, mask);
    core_fatal_error(message);
}

}  // namespace

// --- timer unit ----------------------------------------------------------------

uint32_t sh3_device::tmu_live_count(int ch, uint32_t tcr) const {
    // Turns the time left back into a count, undoing tmu_arm, which waits TCNT + 1 counts; hence
    // the final - 1. At 50 MHz with divisor 4, TCNT = 99 arms 8 microseconds; with 4 left, 50
    // counts remain and the result is 49. A channel without a timer has 0 left and reads
    // 0xFFFFFFFF.
    double r = tmu_timer[ch] ? tmu_timer[ch]->remaining().as_double() : 0.0;
    double v = r * double(peripheral_clock) / double(tmu_divisors[tcr & 7]) - 1.0;
    // Truncated toward zero; the low 32 bits are the count.
    int64_t i;
    // The comparisons are negated so that NaN is caught by the first. Clamping keeps the cast to
    // int64_t defined.
    if (!(v > -9.0e18))
        i = INT64_MIN;
    else if (!(v < 9.0e18))
        i = INT64_MAX;
    else
        i = int64_t(v);
    return uint32_t(uint64_t(i));
}

void sh3_device::tmu_arm(int ch) {
    uint32_t f = uint32_t(peripheral_clock);
    // The length of one peripheral clock. A rate of 1 needs its own case because a full second
    // belongs in the seconds field, and a rate of 0 or below zero must not reach the division in a
    // meaningful way, so 0 yields a time that does not arrive.
    emu_time p = f >= 2 ? emu_time{0, ATTOSECONDS_PER_SECOND / f} : f == 1 ? emu_time{1, 0} : emu_time_never;
    emu_time t = p;
    t.mul(tmu_divisors[tmu_tcr[ch] & 7]);
    emu_time d = t;
    d.mul(tmu_tcnt[ch]);
    // Adding one count separately avoids computing TCNT + 1 in 32 bits, which would wrap to 0 for
    // 0xFFFFFFFF.
    d = emu_time::add(d, t);  // (TCNT + 1) counts
    tmu_timer[ch]->adjust(d, ch, emu_time_never);
}

void sh3_device::tmu_underflow(void *device, int32_t ch) {
    sh3_device &d = *static_cast<sh3_device *>(device);
    if (ch < 0 || ch > 2)
        return;
    // The reload comes before tmu_arm, which takes its delay from tmu_tcnt.
    d.tmu_tcnt[ch] = d.tmu_tcor[ch];
    d.tmu_arm(ch);
    d.tmu_tcr[ch] |= 0x100;  // UNF
    // Bit 0x20 enables the interrupt. The pending test is needed because exception_request raises
    // m_pending_irq without checking, and a source counted twice would be taken off just once.
    if ((d.tmu_tcr[ch] & 0x20) && !d.exception_requested[SH3_SRC_TMU0 + ch])
        d.exception_request(SH3_SRC_TMU0 + ch);
}

void sh3_device::tstr_w(uint32_t data, uint32_t mask) {
    // Finds the channels whose start bit really flips, so a running channel is not restarted: with
    // TSTR = 1, writing 3 gives changed = 2 and arms channel 1 alone.
    uint32_t changed = mask & (data ^ tmu_tstr) & 0xFF;
    tmu_tstr ^= changed;
    for (int ch = 0; ch < 3; ch++) {
        if (!(changed & (1u << ch)))
            continue;
        if (tmu_tstr & (1u << ch)) {
            tmu_arm(ch);
        } else {
            // Freezes the count while the timer still knows the time left, so this must precede
            // the adjust that puts it off.
            tmu_tcnt[ch] = tmu_live_count(ch, tmu_tcr[ch]);
            tmu_timer[ch]->adjust(emu_time_never, 0, emu_time_never);
        }
    }
}

void sh3_device::tcr_w(int ch, uint32_t data, uint32_t mask) {
    uint32_t old = tmu_tcr[ch];
    tmu_tcr[ch] = merge(old, data & 0xFFFF, mask & 0xFFFF);
    if (tmu_tstr & (1u << ch)) {
        // The timer was armed with the old divisor, so the elapsed part is worked out with the old
        // TCR; tmu_arm then applies the new one to the remaining count.
        tmu_tcnt[ch] = tmu_live_count(ch, old);
        tmu_arm(ch);
    }
    int src = SH3_SRC_TMU0 + ch;
    // 0x120 is the underflow flag plus its enable bit. Once either is clear, the request is
    // withdrawn.
    if (exception_requested[src] && (tmu_tcr[ch] & 0x120) != 0x120)
        exception_unrequest(src);
}

void sh3_device::rtc_tick(void *, int32_t) {}
void sh3_device::refresh_tick(void *, int32_t) {}

// --- lower area: 0xFFFFD000-0xFFFFFFFF ------------------------------------------

uint32_t sh3_device::lower_internal_r(uint32_t word, uint32_t mask) {
    if (word >= uint32_t(SH3_LOWER_AREA_WORDS))
        return 0;
    switch (word) {
    case sh3_lower::CONST_84:
        return 0x84000000;
    case sh3_lower::TOCR_TSTR: {
        if (mask & 0x00FF00FF)
            core_fatal_error("SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n");
        uint32_t v = 0;
        // TOCR occupies bits 31-24 and TSTR bits 15-8; a byte outside the mask reads as zero.
        if (mask & 0xFF000000)
            v |= tmu_tocr << 24;
        if (mask & 0x0000FF00)
            v |= (tmu_tstr << 8) & 0xFFFF;
        return v;
    }
    case sh3_lower::TCPR2:
        return tmu_tcpr2;
    case sh3_lower::ICR0_IPRA:
        // The upper half comes from the stored word, the lower half from the value ipra_w
        // maintains.
        return (lower_internal_area[word] & 0xFFFF0000) | (intc_ipra & 0xFFFF);
    default:
        break;
    }
    // Three words per channel, in the order TCOR, TCNT, TCR. Offset 4 from TCOR0 gives channel 1
    // and remainder 1, its TCNT.
    if (word >= uint32_t(sh3_lower::TCOR0) && word <= uint32_t(sh3_lower::TCR0 + 6)) {
        int ch = int(word - sh3_lower::TCOR0) / 3;
        switch ((word - sh3_lower::TCOR0) % 3) {
        case 0: return tmu_tcor[ch];
        // While a channel runs, tmu_tcnt holds the count from when it was last armed, so the
        // current one is computed from the timer.
        case 1: return (tmu_tstr & (1u << ch)) ? tmu_live_count(ch, tmu_tcr[ch]) : tmu_tcnt[ch];
        default: return tmu_tcr[ch] << 16;
        }
    }
    return lower_internal_area[word];
}

void sh3_device::lower_internal_w(uint32_t word, uint32_t data, uint32_t mask) {
    if (word >= uint32_t(SH3_LOWER_AREA_WORDS))
        return;
    // The raw word is stored first, even for registers with their own variables, which the code
    // below then updates.
    lower_internal_area[word] = merge(lower_internal_area[word], data, mask);
    switch (word) {
    case sh3_lower::TOCR_TSTR:
        if (mask & 0xFF000000)
            tmu_tocr = merge(tmu_tocr, data >> 24, mask >> 24);
        if (mask & 0x0000FF00)
            tstr_w((data >> 8) & 0xFF, (mask >> 8) & 0xFF);
        if (mask & 0x00FF00FF)
            core_fatal_error("SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n");
        return;
    case sh3_lower::TCPR2:
        tmu_tcpr2 = merge(tmu_tcpr2, data, mask);
        return;
    case sh3_lower::ICR0_IPRA:
        if (mask & 0xFFFF)
            ipra_w(data & 0xFFFF, mask & 0xFFFF);
        return;
    default:
        break;
    }
    if (word >= uint32_t(sh3_lower::TCOR0) && word <= uint32_t(sh3_lower::TCR0 + 6)) {
        int ch = int(word - sh3_lower::TCOR0) / 3;
        switch ((word - sh3_lower::TCOR0) % 3) {
        // A new TCOR does not disturb a running count; tmu_underflow picks it up at the next
        // reload.
        case 0:
            tmu_tcor[ch] = merge(tmu_tcor[ch], data, mask);
            break;
        case 1:
            tmu_tcnt[ch] = merge(tmu_tcnt[ch], data, mask);
            // A running channel must be armed again to match the new count. A stopped one keeps
            // the value until tstr_w starts it.
            if (tmu_tstr & (1u << ch))
                tmu_arm(ch);
            break;
        default:
            tcr_w(ch, data >> 16, mask >> 16);
            break;
        }
    }
}

// --- upper area: 16 KB from 0x04000000 --------------------------------------------

uint32_t sh3_device::upper_internal_r(uint32_t word, uint32_t mask) {
    if (word > uint32_t(sh3_upper::LAST_READABLE))
        return 0;
    // Four words per channel, so offset 6 is channel 1, remainder 2: its DMATCR.
    if (word >= uint32_t(sh3_upper::DMAC_FIRST) && word < uint32_t(sh3_upper::DMAOR)) {
        int ch = int(word - sh3_upper::DMAC_FIRST) / 4;
        switch ((word - sh3_upper::DMAC_FIRST) % 4) {
        case 0: return dmac_sar[ch];
        case 1: return dmac_dar[ch];
        case 2: return dmac_dmatcr[ch];
        default: return dmac_chcr[ch];
        }
    }
    if (word >= uint32_t(sh3_upper::PORT_FIRST) && word < uint32_t(sh3_upper::PORT_D0)) {
        uint32_t k = word - sh3_upper::PORT_FIRST;
        // A mask above 0xFFFF touches the upper half, whose port byte goes to bits 31-24; the
        // lower half's byte goes to bits 15-8. For k = 1 the port addresses are 0x90 and 0x98.
        if (mask > 0xFFFF)
            return uint32_t(io.read64(io.user, 0x80 + 16 * k) & 0xFF) << 24;
        if (mask)
            return uint32_t(io.read64(io.user, 0x88 + 16 * k) & 0xFF) << 8;
        return 0;
    }
    const uint32_t stored = upper_internal_area[word];
    switch (word) {
    case sh3_upper::INTEVT2:
        return stored;
    case sh3_upper::IRR0_IRR1:
        if (mask & 0xFF00FF00)
            return stored;
        // Does not return, so control cannot run on into the DMAOR case.
        irr_fatal_read(regs.pc, mask);
    case sh3_upper::DMAOR:
        return dmac_dmaor << 16;
    case sh3_upper::PORT_D0:
        return mask > 0xFFFF ? uint32_t(io.read64(io.user, 0xD0) & 0xFF) << 24 : 0;
    case 84:
    case 85:
        return (mask & 0xFF00FF00) ? stored : 0;
    case 86:
        return (mask & 0xFFFFFF00) ? stored : 0;
    case 87:
        return (mask & 0xFF00FFFF) ? stored : 0;
    default:
        return 0;  // IPRC among them
    }
}

void sh3_device::upper_internal_w(uint32_t word, uint32_t data, uint32_t mask) {
    if (word >= uint32_t(SH3_UPPER_AREA_WORDS))
        return;
    upper_internal_area[word] = merge(upper_internal_area[word], data, mask);
    if (word >= uint32_t(sh3_upper::DMAC_FIRST) && word < uint32_t(sh3_upper::DMAOR)) {
        int ch = int(word - sh3_upper::DMAC_FIRST) / 4;
        switch ((word - sh3_upper::DMAC_FIRST) % 4) {
        case 0: dmac_sar[ch] = merge(dmac_sar[ch], data, mask); break;
        case 1: dmac_dar[ch] = merge(dmac_dar[ch], data, mask); break;
        case 2: dmac_dmatcr[ch] = merge(dmac_dmatcr[ch], data, mask); break;
        default:
            dmac_chcr[ch] = merge(dmac_chcr[ch], data, mask);
            // The check runs after the merge, so that it sees the new CHCR. Writes to the other
            // three registers do not prompt it.
            dma_check_channel(ch);
            break;
        }
        return;
    }
    if (word >= uint32_t(sh3_upper::PORT_FIRST) && word < uint32_t(sh3_upper::PORT_D0)) {
        uint32_t k = word - sh3_upper::PORT_FIRST;
        if (mask > 0xFFFF)
            io.write64(io.user, 0x80 + 16 * k, (data >> 24) & 0xFF);
        if (mask & 0xFFFF)
            io.write64(io.user, 0x88 + 16 * k, (data >> 8) & 0xFF);
        return;
    }
    switch (word) {
    case sh3_upper::IRR0_IRR1:
        if (mask & 0xFF000000)
            for (int line = 0; line < 4; line++)
                if (!(data & (1u << (24 + line))))
                    sh4_set_irq_line(line, 0);
        if (mask & 0x00FF00FF)
            irr_fatal_write(regs.pc, data, mask);
        return;
    case sh3_upper::IPRC:
        iprc_w(data, mask);
        return;
    case sh3_upper::DMAOR:
        // DMAOR sits in the upper half of its word, so data and mask are shifted down together,
        // matching the shift in the read.
        dmaor_w(data >> 16, mask >> 16);
        return;
    default:
        return;
    }
}
