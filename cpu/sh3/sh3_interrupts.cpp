// Exception sources, acceptance, exception entry, the IRQ input lines and the
// interrupt priority registers.
#include "cpu/sh3/sh3_device.h"

namespace {

// INTEVT2 code of a source, -1 for none.
int32_t intevt2_code(int index) {
    // Codes rise by 0x20 per source: index 24 gives 0x200 and index 38 gives 0x3C0.
    if (index >= 24 && index <= 38)
        return 0x200 + 0x20 * (index - 24);
    if (index >= 39 && index <= 42)
        return 0x600 + 0x20 * (index - 39);
    if (index >= 45 && index <= 48)
        return 0x800 + 0x20 * (index - 45);
    if (index >= 56 && index <= 59)
        return 0x400 + 0x20 * (index - 56);
    switch (index) {
    case 0: return 0x000;
    case 1: return 0x020;
    case 21: return 0x160;
    case 23: return 0x1C0;
    default: return -1;
    }
}

// The sources 39 to 42 and 45 to 48 have codes of their own here; the others share their INTEVT2
// code. accept_interrupt tests for the -1 of a source without a code before it calls this.
uint32_t expevt_code(int index) {
    static const uint32_t irq_codes[4] = {0x240, 0x2A0, 0x300, 0x360};
    if (index >= 39 && index <= 42)
        return irq_codes[index - 39];
    if (index >= 45 && index <= 48)
        return 0x640 + 0x20 * uint32_t(index - 45);
    return uint32_t(intevt2_code(index));
}

// The level sits in bits 15-8. interrupt_scan compares the whole priority value, so the remaining
// bits settle ties between equal levels.
inline int source_level(int32_t priority) { return (priority >> 8) & 0xFF; }

}  // namespace

void sh3_device::check_pending_irq() {
    // Recomputed from scratch, so this must run after a change to the requests, the priorities or
    // the mask and block bits of SR.
    regs.m_test_irq = 0;
    if (regs.m_pending_irq == 0)
        return;
    if ((regs.sr & SH_BL) && !exception_requested[SH3_SRC_NMI])
        return;
    int mask = int((regs.sr & SH_I) >> 4);
    for (int i = 0; i < SH3_EXCEPTION_COUNT; i++) {
        // The level must exceed the mask: level 5 is held back by mask 5.
        if (exception_requested[i] && source_level(exception_priority[i]) > mask) {
            regs.m_test_irq = 1;
            return;
        }
    }
}

// Counts without looking at the flag, so the caller must know that the source is not already
// pending, as tmu_underflow does.
void sh3_device::exception_request(int index) {
    exception_requested[index] = 1;
    regs.m_pending_irq++;
    check_pending_irq();
}

void sh3_device::exception_unrequest(int index) {
    // Makes a repeated withdrawal harmless to the count of pending sources.
    if (!exception_requested[index])
        return;
    exception_requested[index] = 0;
    regs.m_pending_irq--;
    check_pending_irq();
}

void sh3_device::interrupt_scan(const char *tag) {
    exception_taken = 0;
    int best = -1;
    // The strict comparison leaves the lowest index as winner among equal priorities.
    for (int i = 0; i < SH3_EXCEPTION_COUNT; i++)
        if (exception_requested[i] && (best < 0 || exception_priority[i] > exception_priority[best]))
            best = i;
    if (best >= 0)
        accept_interrupt(tag, best);
}

void sh3_device::accept_interrupt(const char *, int index) {
    if (index < SH3_SRC_IRL15)
        return;
    if (regs.sr & SH_BL)
        return;
    int level = source_level(exception_priority[index]);
    if (int((regs.sr & SH_I) >> 4) >= level)
        return;
    // IRQ sources are acknowledged by line number, 0 to 3, and other sources as 4.
    if (exec)
        exec->acknowledge_irq((index >= SH3_SRC_IRQ0 && index <= SH3_SRC_IRQ0 + 3) ? index - SH3_SRC_IRQ0 : 4);
    int32_t code = intevt2_code(index);
    if (code < 0) {
        uint32_t idx = uint32_t(index);
        core_fatal_error_fmt("sh3_intevt2_exception_codes unpopulated for exception %02x\n", &idx);
    }
    upper_internal_area[sh3_upper::INTEVT2] = uint32_t(code);
    lower_internal_area[sh3_lower::EXPEVT] = expevt_code(index);
    // Codes from 0x600 up are replaced by one derived from the level: level 15 gives 16 << 5 =
    // 0x200, level 1 gives 0x3C0.
    lower_internal_area[sh3_lower::INTEVT] = code < 0x600 ? uint32_t(code) : uint32_t((31 - level) << 5);
    exception_take(index, 0x600);
}

void sh3_device::exception_take(int index, uint32_t vector_offset) {
    // These sources are dropped on acceptance; others stay pending until something withdraws them.
    if (index == SH3_SRC_NMI || (index >= SH3_SRC_DMAC0 && index <= SH3_SRC_DMAC0 + 3))
        exception_unrequest(index);
    // The return state is saved before SR and PC are changed below.
    regs.m_sgr = regs.r[15];
    regs.m_spc = regs.pc;
    regs.m_ssr = regs.sr;
    uint32_t old = regs.sr;
    regs.sr |= SH_MD;
    // If RB was already set, bank 1 is in place and a second switch is not wanted.
    if (!(old & SH_RB))
        switch_register_bank(1);
    regs.sr = old | SH_MD | SH_RB | SH_BL;
    check_pending_irq();  // with the block bit set only NMI could be taken
    regs.pc = regs.vbr + vector_offset;
    exception_taken = 1;
    if (regs.sleep_mode == 1)
        regs.sleep_mode = 2;
}

void sh3_device::sh4_set_irq_line(int line, int state) {
    if (line == 32)
        core_fatal_error("SH3 NMI Unimplemented\n");
    if (line < 0 || line >= int(sizeof irq_line_state))
        return;  // outside the model
    if (state == irq_line_state[line])
        return;
    irq_line_state[line] = int8_t(state);
    int src = SH3_SRC_IRQ0 + line;
    bool changed = false;
    // Flag and count move together here, and the priority check is run once afterwards if
    // something changed.
    if (state != 0) {
        if (!exception_requested[src]) {
            exception_requested[src] = 1;
            regs.m_pending_irq++;
            changed = true;
        }
    } else if (exception_requested[src]) {
        exception_requested[src] = 0;
        regs.m_pending_irq--;
        changed = true;
    }
    if (changed)
        check_pending_irq();
}

// Just the low four bits of level count, so callers can pass a shifted register unmasked: 0x0543
// sets level 3.
static void set_level(int32_t &priority, uint32_t level) {
    priority = int32_t((uint32_t(priority) & ~0xFF00u) | ((level & 15) << 8));
}

void sh3_device::ipra_w(uint32_t data, uint32_t mask) {
    intc_ipra = (data & mask) | (intc_ipra & ~mask);
    // For IPRA = 0x5430, timer channels 0, 1 and 2 get levels 5, 4 and 3, and the RTC sources get
    // 0.
    set_level(exception_priority[SH3_SRC_TMU0], intc_ipra >> 12);
    set_level(exception_priority[SH3_SRC_TMU0 + 1], intc_ipra >> 8);
    set_level(exception_priority[SH3_SRC_TMU0 + 2], intc_ipra >> 4);
    set_level(exception_priority[SH3_SRC_TMU2_IC], intc_ipra >> 4);
    for (int i = 0; i < 3; i++)
        set_level(exception_priority[SH3_SRC_RTC_FIRST + i], intc_ipra);
    // A raised level can make a source that is already pending acceptable, and a lowered one can
    // hold it back.
    check_pending_irq();
}

void sh3_device::iprc_w(uint32_t data, uint32_t mask) {
    data &= 0xFFFF;
    mask &= 0xFFFF;
    intc_iprc = (data & mask) | (intc_iprc & ~mask);
    // The nibbles run upward from the low end, the reverse of IPRA: 0x4321 gives IRQ0 level 1 and
    // IRQ3 level 4.
    set_level(exception_priority[SH3_SRC_IRQ0], intc_iprc);
    set_level(exception_priority[SH3_SRC_IRQ0 + 1], intc_iprc >> 4);
    set_level(exception_priority[SH3_SRC_IRQ0 + 2], intc_iprc >> 8);
    set_level(exception_priority[SH3_SRC_IRQ0 + 3], intc_iprc >> 12);
    check_pending_irq();
}
