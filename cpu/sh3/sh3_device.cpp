// Construction, start, clocks, reset, register banks, default exception
// priorities and the CPU state chunk.
#include <cstring>

#include "cpu/sh3/sh3_device.h"

// Brings the CPU record up, puts it in its reset state and moves it to and from a flat byte chunk.
// start comes before the first reset: it clears regs, so running it afterwards would wipe the
// reset pc, stack pointer and SR. Both paths rebuild the priority table that the interrupt scan
// compares. Saving and loading walk one field list through a writer or a reader object. Two rules
// link reset and loading: m_pending_irq equals the number of set request flags, and m_fpu_pr and
// m_fpu_sz repeat the FPSCR mode bits.
sh3_device::sh3_device() = default;

void sh3_device::start() {
    regs = S_{};
    scheduler *sched = exec->sched;
    for (int ch = 0; ch < 3; ch++)
        tmu_timer[ch] = sched->timer_alloc(tmu_underflow, this, TIMER_ID_CPU_FIRST + ch);
    for (int ch = 0; ch < 4; ch++)
        dma_timer[ch] = sched->timer_alloc(dma_channel_end, this, TIMER_ID_CPU_FIRST + 3 + ch);
    refresh_timer = sched->timer_alloc(refresh_tick, this, TIMER_ID_CPU_FIRST + 7);
    rtc_timer = sched->timer_alloc(rtc_tick, this, TIMER_ID_CPU_FIRST + 8);
    // Each timer is parked with its channel number as the parameter, which is how the shared
    // callbacks tmu_underflow and dma_channel_end tell the channels apart. Re-arming a timer has
    // to pass the same number.
    for (int ch = 0; ch < 3; ch++)
        tmu_timer[ch]->adjust(emu_time_never, ch, emu_time_never);
    for (int ch = 0; ch < 4; ch++)
        dma_timer[ch]->adjust(emu_time_never, ch, emu_time_never);
    refresh_timer->adjust(emu_time_never, 0, emu_time_never);
    rtc_timer->adjust(emu_time_never, 0, emu_time_never);
    refresh_timer_base = 0;
    recompute_clocks();
    init_exception_priorities();
    irl = 15;
    regs.m_test_irq = 0;
}

// Derives the three clocks from input_clock and the mode pins with integer division, so fractions
// of a hertz are dropped. Reset leaves these values alone, so a change of md_pins or input_clock
// takes effect only when this is called again.
void sh3_device::recompute_clocks() {
    int32_t c = input_clock;
    // Without a usable input clock the pins are ignored, and fixed rates keep the clock fields
    // nonzero.
    if (c <= 0) {
        cpu_clock = 200000000;
        bus_clock = 100000000;
        peripheral_clock = 50000000;
        slave_flag = 0;
        return;
    }
    // MD2 is the high bit. Pins MD2=1, MD1=0, MD0=0 give mode 4: a 32,000,000 Hz input then yields
    // 32 MHz CPU, 16 MHz bus and 8 MHz peripheral clocks.
    int mode = (md_pins[2] & 1) * 4 + (md_pins[1] & 1) * 2 + (md_pins[0] & 1);
    switch (mode) {
    case 0: cpu_clock = c; bus_clock = c / 4; peripheral_clock = c / 4; break;
    case 1: cpu_clock = c; bus_clock = c / 6; peripheral_clock = c / 6; break;
    case 2:
    case 3: cpu_clock = c; bus_clock = c / 3; peripheral_clock = c / 6; break;
    case 4:
    case 5: cpu_clock = c; bus_clock = c / 2; peripheral_clock = c / 4; break;
    default: break;  // 6, 7: unchanged
    }
    // The pin is inverted: a high pin 7 gives 0, a low one gives 1.
    slave_flag = 1 - (md_pins[7] & 1);
}

// Clears registers, peripherals and transfer state first, then writes the nonzero reset values
// over them, so the order of the two halves matters. Clocks, pins, accessor blocks and the run
// counters are kept. The program accessor must already be set, because the stack pointer is read
// through it.
void sh3_device::sh4_reset() {
    std::memset(regs.r, 0, sizeof regs.r);
    regs.m_spc = regs.m_ssr = regs.gbr = regs.vbr = regs.pr = regs.sr = 0;
    regs.mach = regs.macl = 0;
    std::memset(regs.m_rbnk, 0, sizeof regs.m_rbnk);
    regs.m_sgr = 0;
    std::memset(regs.m_fr, 0, sizeof regs.m_fr);
    std::memset(regs.m_xf, 0, sizeof regs.m_xf);
    // The pending count goes to zero together with the exception_requested flags below; clearing
    // only one would break the match that load_state checks.
    regs.ea = regs.m_delay = regs.m_cpu_off = regs.m_pending_irq = regs.m_test_irq = 0;
    regs.m_frt_input = 0;

    std::memset(exception_priority, 0, sizeof exception_priority);
    std::memset(exception_requested, 0, sizeof exception_requested);
    std::memset(m_m, 0, sizeof m_m);
    std::memset(lower_internal_area, 0, sizeof lower_internal_area);
    std::memset(upper_internal_area, 0, sizeof upper_internal_area);
    std::memset(irq_line_state, 0, sizeof irq_line_state);
    tmu_tstr = 0;
    for (int ch = 0; ch < 3; ch++)
        tmu_tcnt[ch] = tmu_tcr[ch] = tmu_tcor[ch] = 0;
    tmu_tocr = tmu_tcpr2 = intc_ipra = intc_iprc = 0;
    for (int ch = 0; ch < 4; ch++)
        dmac_sar[ch] = dmac_dar[ch] = dmac_chcr[ch] = dmac_dmatcr[ch] = 0;
    dmac_dmaor = 0;
    nmi_line_state = 0;
    reserved1 = 0;

    // The null checks let a reset run before start has allocated the timers.
    for (int ch = 0; ch < 3; ch++)
        if (tmu_timer[ch])
            tmu_timer[ch]->adjust(emu_time_never, ch, emu_time_never);
    for (int ch = 0; ch < 4; ch++)
        if (dma_timer[ch])
            dma_timer[ch]->adjust(emu_time_never, ch, emu_time_never);
    if (refresh_timer)
        refresh_timer->adjust(emu_time_never, 0, emu_time_never);
    refresh_timer_base = 0;

    // The table was zeroed above; without this call every source would tie at priority 0 and the
    // scan would go by index alone.
    init_exception_priorities();
    for (int ch = 0; ch < 4; ch++) {
        dma_timer_active[ch] = dma_source[ch] = dma_destination[ch] = dma_count[ch] = 0;
        dma_size[ch] = dma_src_mode[ch] = dma_dst_mode[ch] = dma_mode[ch] = 0;
    }
    std::memset(reserved_words, 0, sizeof reserved_words);

    if (rtc_timer)  // fires once, 1/128 s after reset
        rtc_timer->adjust(emu_time{0, 7812500000000000LL}, 0, emu_time_never);

    // fetch masks pc to 29 bits, so the first opcode comes from bus address 0.
    regs.pc = 0xA0000000;
    regs.m_ppc = 0;
    // Must come after regs.r is cleared, or the loaded stack pointer would be lost. The read calls
    // the accessor directly and does not go through the direct regions.
    regs.r[15] = uint32_t(program.read32(program.user, 4));

    regs.sr = SH_MD | SH_RB | SH_BL | SH_I;
    // These copies must change together with FPSCR; load_state rejects a state in which they
    // differ from its PR and SZ bits.
    regs.m_fpu_sz = regs.m_fpu_pr = 0;
    regs.m_fpscr = 0x00040001;
    regs.m_fpul = 0;
    regs.m_dbr = 0;
    irl = 15;
    reserved0 = -1;
    regs.sleep_mode = 0;
    mmu_flag = 0;
}

// The common reset zeroes the timer counters and reload values, so the all-ones values have to be
// written after it.
void sh3_device::sh3_reset() {
    sh4_reset();
    for (int ch = 0; ch < 3; ch++)
        tmu_tcnt[ch] = tmu_tcor[ch] = 0xFFFFFFFF;
}

// Exchanges r0..r7 with the stored bank; r8..r15 are common to both. With to_bank1 = 1, the live
// registers go to m_rbnk[0] and m_rbnk[1] is loaded. Call it only when the bank really changes:
// asking for the bank that is already live would overwrite the other bank's saved values and load
// a stale copy.
void sh3_device::switch_register_bank(int to_bank1) {
    int live = to_bank1 ? 0 : 1;  // the bank that stops being live
    int next = to_bank1 ? 1 : 0;
    std::memcpy(regs.m_rbnk[live], regs.r, 8 * sizeof(uint32_t));
    std::memcpy(regs.r, regs.m_rbnk[next], 8 * sizeof(uint32_t));
}

// Refreshes the stored copy only; regs.r stays live. The bank must be 0 or 1.
void sh3_device::store_register_bank(int bank) {
    std::memcpy(regs.m_rbnk[bank], regs.r, 8 * sizeof(uint32_t));
}

// Fills the table with words built so that a plain integer comparison ranks the sources: class
// first, then rank, then level.
void sh3_device::init_exception_priorities() {
    static const int8_t class2_rank[18] = {15, 14, 13, 12, 11, 11, 11, 11, 10,
                                           10, 9,  9,  8,  8,  7,  6,  11, 5};
    static const int8_t class3_rank[5] = {14, 13, 14, 12, 11};
    static const int8_t irq_level[4] = {13, 10, 7, 4};
    for (int i = 0; i < SH3_EXCEPTION_COUNT; i++) {
        int cls = 0, rank = 13, level = 0;
        if (i <= 4) {
            cls = 3;
            rank = class3_rank[i];
        } else if (i <= 22) {
            cls = 2;
            rank = class2_rank[i - 5];
        } else if (i == SH3_SRC_NMI) {
            cls = 1;
            rank = 15;
            level = 16;
        } else if (i <= 38) {
            level = 39 - i;
        } else if (i <= 42) {
            level = irq_level[i - SH3_SRC_IRQ0];
        }
        // The low byte falls as the index rises, so the lower index wins an otherwise equal
        // contest. NMI (23) gives 0x010F10E8, and IRL15 (24), with level 39 - 24 = 15, gives
        // 0x000D0FE7. Class 3 is the highest, so the word stays positive, as load_state requires.
        exception_priority[i] = (cls << 24) | (rank << 16) | (level << 8) | (255 - i);
    }
    for (int i = SH3_EXCEPTION_COUNT; i < SH3_EXCEPTION_TABLE_SIZE; i++)
        exception_priority[i] = 0;
}

// --- state chunk ------------------------------------------------------------
//
// One field list serves both directions.  The chunk is made of pieces (the
// register record, each table, each area); the reader takes each piece whole
// with the bounded reader's rule, and once the input has run short every later
// piece reads as zeros.

namespace {

// The saving side of the visitor. Pieces mean nothing here; the methods only have to emit exactly
// as many bytes as their chunk_reader counterparts consume.
struct chunk_writer {
    state_writer w;
    explicit chunk_writer(std::vector<uint8_t> &out) : w(out) {}
    void begin_piece(size_t) {}
    void end_piece() {}
    void u32(uint32_t &v) { w.write_u32(v); }
    void s32(int32_t &v) { w.write_s32(v); }
    void u8_padded(uint8_t &v) {  // one byte and three zero bytes
        w.write_u8(v);
        w.write_u8(0);
        w.write_u8(0);
        w.write_u8(0);
    }
    void s8(int8_t &v) { w.write_u8(uint8_t(v)); }
    void s8_word(int8_t &v) { w.write_s32(v); }
    void u8_word(uint8_t &v) { w.write_u32(v); }
};

// The loading side. Each piece is fetched whole into a buffer and then decoded byte by byte as
// little-endian, so neither host alignment nor byte order matters.
struct chunk_reader {
    state_reader &in;
    std::vector<uint8_t> piece;
    size_t at = 0;
    explicit chunk_reader(state_reader &r) : in(r) {}
    // The size must cover every field visited before the next piece, since take32 and s8 index the
    // buffer without a bounds check.
    void begin_piece(size_t n) {
        piece.assign(n, 0);
        at = 0;
        if (!in.error)
            in.read_bytes(piece.data(), n);  // zero-filled when short
    }
    void end_piece() {}
    uint32_t take32() {
        const uint8_t *b = piece.data() + at;
        at += 4;
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
               (uint32_t(b[3]) << 24);
    }
    void u32(uint32_t &v) { v = take32(); }
    void s32(int32_t &v) { v = int32_t(take32()); }
    void u8_padded(uint8_t &v) { v = uint8_t(take32() & 0xFF); }
    void s8(int8_t &v) { v = int8_t(piece[at++]); }
    void s8_word(int8_t &v) { v = int8_t(take32() & 0xFF); }
    // Any nonzero word becomes 1, so the flag holds only 0 or 1 after a load.
    void u8_word(uint8_t &v) { v = take32() != 0 ? 1 : 0; }
};

// Passes elements as raw 32-bit patterns with no numeric conversion, so T must be a 4-byte type.
template <class V, class T>
void visit_u32s(V &v, T *p, size_t n) {
    for (size_t i = 0; i < n; i++)
        v.u32(reinterpret_cast<uint32_t &>(p[i]));
}

template <class V>
void visit_s32s(V &v, int32_t *p, size_t n) {
    for (size_t i = 0; i < n; i++)
        v.s32(p[i]);
}

}  // namespace

// Defines the chunk layout for both directions: reordering, adding or resizing a field changes the
// saved format. The piece sizes add up to SH3_STATE_CHUNK_SIZE, 95,949 bytes. Scheduler timers,
// mode pins, the input clock and the run counters are not part of it.
template <class V>
static void visit_cpu_state(sh3_device &d, V &v) {
    S_ &s = d.regs;
    // 97 fields of 4 bytes each, the padded sleep_mode included. A field added here needs the size
    // raised by 4.
    v.begin_piece(388);
    v.u32(s.pc); v.u32(s.pr); v.u32(s.sr); v.u32(s.mach); v.u32(s.macl);
    visit_u32s(v, s.r, 16);
    v.u32(s.ea); v.u32(s.pending_irq); v.u32(s.pending_nmi); v.s32(s.irqline);
    v.u32(s.evec); v.u32(s.irqsr); v.u32(s.target); v.s32(s.internal_irq_level);
    v.s32(s.icount); v.u8_padded(s.sleep_mode); v.u32(s.arg0); v.u32(s.arg1);
    v.u32(s.gbr); v.u32(s.vbr); v.u32(s.m_delay); v.u32(s.m_ppc); v.u32(s.m_spc);
    v.u32(s.m_ssr);
    visit_u32s(v, &s.m_rbnk[0][0], 16);
    v.u32(s.m_sgr);
    visit_u32s(v, s.m_fr, 16);
    visit_u32s(v, s.m_xf, 16);
    v.u32(s.m_cpu_off); v.u32(s.m_pending_irq); v.u32(s.m_test_irq); v.u32(s.m_fpscr);
    v.u32(s.m_fpul); v.u32(s.m_dbr); v.s32(s.m_frt_input); v.s32(s.m_fpu_sz);
    v.s32(s.m_fpu_pr);
    v.end_piece();

    v.begin_piece(512);
    visit_s32s(v, d.exception_priority, SH3_EXCEPTION_TABLE_SIZE);
    v.end_piece();
    v.begin_piece(512);
    visit_s32s(v, d.exception_requested, SH3_EXCEPTION_TABLE_SIZE);
    v.end_piece();
    // One byte per line, so the pieces after this one start at offsets that are not multiples of
    // 4.
    v.begin_piece(17);
    for (int8_t &b : d.irq_line_state)
        v.s8(b);
    v.end_piece();
    v.begin_piece(sizeof d.m_m);
    visit_u32s(v, d.m_m, 16384);
    v.end_piece();

    v.begin_piece(128);
    v.u32(d.tmu_tstr);
    visit_u32s(v, d.tmu_tcnt, 3);
    visit_u32s(v, d.tmu_tcr, 3);
    visit_u32s(v, d.tmu_tcor, 3);
    v.u32(d.tmu_tocr); v.u32(d.tmu_tcpr2); v.u32(d.intc_ipra); v.u32(d.intc_iprc);
    visit_u32s(v, d.dmac_sar, 4);
    visit_u32s(v, d.dmac_dar, 4);
    visit_u32s(v, d.dmac_chcr, 4);
    visit_u32s(v, d.dmac_dmatcr, 4);
    v.u32(d.dmac_dmaor);
    v.u32(d.refresh_timer_base);
    v.end_piece();

    v.begin_piece(56);
    v.s8_word(d.nmi_line_state); v.s32(d.irl); v.s32(d.reserved0); v.s32(d.reserved1);
    v.s32(d.slave_flag); v.s32(d.cpu_clock); v.s32(d.bus_clock); v.s32(d.peripheral_clock);
    visit_u32s(v, d.reserved_words, 4);
    v.u32(d.exception_taken);
    v.u8_word(d.mmu_flag);
    v.end_piece();

    v.begin_piece(128);
    visit_u32s(v, d.dma_timer_active, 4);
    visit_u32s(v, d.dma_source, 4);
    visit_u32s(v, d.dma_destination, 4);
    visit_u32s(v, d.dma_count, 4);
    visit_u32s(v, d.dma_size, 4);
    visit_u32s(v, d.dma_src_mode, 4);
    visit_u32s(v, d.dma_dst_mode, 4);
    visit_u32s(v, d.dma_mode, 4);
    v.end_piece();

    v.begin_piece(sizeof d.lower_internal_area);
    visit_u32s(v, d.lower_internal_area, SH3_LOWER_AREA_WORDS);
    v.end_piece();
    v.begin_piece(sizeof d.upper_internal_area);
    visit_u32s(v, d.upper_internal_area, SH3_UPPER_AREA_WORDS);
    v.end_piece();
}

void sh3_device::save_state(std::vector<uint8_t> &out) const {
    chunk_writer w(out);
    // The cast only satisfies the shared visitor's signature; chunk_writer reads the fields and
    // changes none.
    visit_cpu_state(const_cast<sh3_device &>(*this), w);
}

// Decodes straight into the live device and checks afterwards, so the old state is gone even when
// false is returned.
bool sh3_device::load_state(state_reader &in, std::string &reason) {
    chunk_reader r(in);
    visit_cpu_state(*this, r);
    if (in.error) {
        reason = "CPU state is cut short";
        return false;
    }

    // Values the CPU indexes with or relies on being consistent.
    const char *bad = nullptr;
    uint32_t pr = (regs.m_fpscr & SH_FPSCR_PR) ? 1 : 0;
    uint32_t sz = (regs.m_fpscr & SH_FPSCR_SZ) ? 1 : 0;
    int requested = 0;
    for (int i = 0; i < SH3_EXCEPTION_TABLE_SIZE; i++) {
        // A flag must be 0 or 1, and the slots from 74 up, which have no source, must be 0. Each
        // later failure replaces the message, so the reason names the last one found.
        if (exception_requested[i] != 0 && (exception_requested[i] != 1 || i >= SH3_EXCEPTION_COUNT))
            bad = "CPU state has an invalid exception request flag";
        if (exception_priority[i] < 0)
            bad = "CPU state has a negative exception priority";
        if (i < SH3_EXCEPTION_COUNT && exception_requested[i] == 1)
            requested++;
    }
    if (regs.m_fpscr & ~SH_FPSCR_MASK)
        bad = "CPU state has FPSCR bits outside the register";
    else if (regs.m_fpu_pr != int32_t(pr) || regs.m_fpu_sz != int32_t(sz))
        bad = "CPU state FPU mode copies disagree with FPSCR";
    else if (regs.sleep_mode > 2)
        bad = "CPU state sleep mode is out of range";
    else if (regs.m_pending_irq != uint32_t(requested))
        bad = "CPU state pending-request count disagrees with the request flags";
    if (!bad)
        return true;

    // Leave nothing the CPU could index out of range with; the caller
    // restores its previous state anyway.
    regs.m_fpscr &= SH_FPSCR_MASK;
    // Derived again after the mask, so the copies match the FPSCR value that is kept.
    regs.m_fpu_pr = (regs.m_fpscr & SH_FPSCR_PR) ? 1 : 0;
    regs.m_fpu_sz = (regs.m_fpscr & SH_FPSCR_SZ) ? 1 : 0;
    if (regs.sleep_mode > 2)
        regs.sleep_mode = 0;
    requested = 0;
    for (int i = 0; i < SH3_EXCEPTION_TABLE_SIZE; i++) {
        // Anything other than a valid 1 is dropped and the count is rebuilt from what remains:
        // flags 1, 5, 1 become 1, 0, 1 with a count of 2.
        exception_requested[i] = (i < SH3_EXCEPTION_COUNT && exception_requested[i] == 1) ? 1 : 0;
        requested += exception_requested[i];
        if (exception_priority[i] < 0)
            exception_priority[i] = 0;
    }
    regs.m_pending_irq = uint32_t(requested);
    check_pending_irq();
    in.error = true;
    reason = bad;
    return false;
}
