/*
 * A CPU is run against plain host memory: the bus callbacks find the 64-bit host word behind an
 * address and shift the wanted lanes in or out, and an address with no such word goes on to the
 * on-chip registers as a masked 8-byte access. power_on() builds the scheduler, the execution
 * record and the CPU, and has to come before run(), save() and restore(), which follow those
 * pointers. run() hands control to the scheduler until a timer callback sets `stop`. The timers
 * are the scheduler's, so they are released before it is replaced or destroyed.
 */
#include "cpu/sh3/sh3_bare_board.h"

#include "core/safe_file.h"

#include <cstdio>
#include <cstring>

namespace {

// Where a physical address lands: a host word and nothing else.
inline uint64_t *host_word(sh3_bare_board &b, uint32_t a) {
    if (a < SH3_BARE_ROM_REGION)
        return &b.rom[a >> 3];
    // The subtraction is unsigned: an address below the base wraps to a huge value and fails, so
    // one comparison checks both ends.
    if (a - SH3_BARE_RAM_BASE < SH3_BARE_RAM_SIZE)
        return &b.ram[(a - SH3_BARE_RAM_BASE) >> 3];
    if (a - SH3_BARE_RAM2_BASE < SH3_BARE_RAM2_SIZE)
        return &b.ram2[(a - SH3_BARE_RAM2_BASE) >> 3];
    return nullptr;
}

// Lane position (bit shift) of an access of `size` bytes inside its 8-byte
// big-endian word.
inline unsigned lane_shift(uint32_t a, unsigned size) {
    // The lowest address is the top lane. A byte at offset 5 gives (8 - 1 - 5) * 8 = 16, a 16-bit
    // access at offset 2 gives 32. Address bits below the access size are masked off, so offset 3
    // with size 2 also gives 32.
    return (8 - size - (a & 7 & ~(size - 1))) * 8;
}
inline uint64_t lane_mask(unsigned size) {
    // Eight bytes are a case of their own because shifting a 64-bit value by 64 is undefined.
    return size == 8 ? ~uint64_t(0) : ((uint64_t(1) << (size * 8)) - 1);
}

template <unsigned size>
uint64_t bus_read(void *board, uint32_t a) {
    sh3_bare_board &b = *static_cast<sh3_bare_board *>(board);
    unsigned shift = lane_shift(a, size);
    uint64_t m = lane_mask(size);
    if (uint64_t *w = host_word(b, a))
        return (*w >> shift) & m;
    // The dispatcher wants the aligned address and the mask in lane position; its answer comes
    // back in the same lanes and is shifted down like a memory word.
    return (b.io_read(a & ~7u, m << shift) >> shift) & m;
}

template <unsigned size>
void bus_write(void *board, uint32_t a, uint64_t v) {
    sh3_bare_board &b = *static_cast<sh3_bare_board *>(board);
    unsigned shift = lane_shift(a, size);
    uint64_t m = lane_mask(size) << shift;
    // Has to come before host_word, which returns a writable pointer for ROM addresses too.
    if (a < SH3_BARE_ROM_REGION)
        return;  // ROM
    if (uint64_t *w = host_word(b, a)) {
        *w = (*w & ~m) | ((v << shift) & m);
        return;
    }
    b.io_write(a & ~7u, (v << shift) & m, m);
}

uint64_t port_read(void *board, uint32_t port, unsigned size) {
    sh3_bare_board &b = *static_cast<sh3_bare_board *>(board);
    // Only the low 8 bits of the port number choose the entry, so port 0x105 reads ports[5]. The
    // answer is one byte, zero-extended, for every access size.
    uint64_t v = b.ports[port & 0xFF];
    (void)size;
    return v;
}
void port_write(void *board, uint32_t port, uint64_t v) {
    // Writes are logged with the full port number and do not touch `ports`, so a later read does
    // not see them.
    static_cast<sh3_bare_board *>(board)->port_writes.push_back({port, v});
}

void board_run(void *ctx) { static_cast<sh3_bare_board *>(ctx)->cpu->sh4_execute(); }
void board_set_input(void *ctx, int32_t line, int32_t state) {
    static_cast<sh3_bare_board *>(ctx)->cpu->sh4_set_irq_line(line, state);
}
void board_reset(void *ctx) { static_cast<sh3_bare_board *>(ctx)->cpu->sh3_reset(); }
void board_trigger(void *ctx, int32_t param) { static_cast<sh3_bare_board *>(ctx)->unit.trigger(param); }
void board_nop(void *, int32_t) {}
void board_watch(void *ctx, int32_t) {
    sh3_bare_board &b = *static_cast<sh3_bare_board *>(ctx);
    // Both this callback and board_limit write `stop` only while it is none, so the first reason
    // to come up is the one run() returns.
    if (b.stop == sh3_stop::none && b.asleep_for_good())
        b.stop = sh3_stop::sleep;
}
void board_limit(void *ctx, int32_t) {
    sh3_bare_board &b = *static_cast<sh3_bare_board *>(ctx);
    if (b.stop == sh3_stop::none)
        b.stop = sh3_stop::limit;
}

}  // namespace

uint64_t sh3_bare_board::read8(void *b, uint32_t a) { return bus_read<1>(b, a); }
uint64_t sh3_bare_board::read16(void *b, uint32_t a) { return bus_read<2>(b, a); }
uint64_t sh3_bare_board::read32(void *b, uint32_t a) { return bus_read<4>(b, a); }
uint64_t sh3_bare_board::read64(void *b, uint32_t a) { return bus_read<8>(b, a); }
void sh3_bare_board::write8(void *b, uint32_t a, uint8_t v) { bus_write<1>(b, a, v); }
void sh3_bare_board::write16(void *b, uint32_t a, uint16_t v) { bus_write<2>(b, a, v); }
void sh3_bare_board::write32(void *b, uint32_t a, uint32_t v) { bus_write<4>(b, a, v); }
void sh3_bare_board::write64(void *b, uint32_t a, uint64_t v) { bus_write<8>(b, a, v); }

// The upper half of the 8-byte word is the register at the lower address: offset 8 in an area
// makes `word` 2, served by the high half, and register 3 by the low half. A half whose mask is
// zero is not asked for, so a narrow access reaches one register only. An address in neither area
// reads as zero.
uint64_t sh3_bare_board::io_read(uint32_t address, uint64_t mask) {
    uint32_t hi_mask = uint32_t(mask >> 32), lo_mask = uint32_t(mask);
    uint64_t hi = 0, lo = 0;
    if (address - SH3_UPPER_AREA_BASE < 0x04000000u) {
        uint32_t word = (address - SH3_UPPER_AREA_BASE) / 4;
        if (hi_mask)
            hi = cpu->upper_internal_r(word, hi_mask);
        if (lo_mask)
            lo = cpu->upper_internal_r(word + 1, lo_mask);
    } else if (address >= SH3_LOWER_AREA_BASE) {
        uint32_t word = (address - SH3_LOWER_AREA_BASE) / 4;
        if (hi_mask)
            hi = cpu->lower_internal_r(word, hi_mask);
        if (lo_mask)
            lo = cpu->lower_internal_r(word + 1, lo_mask);
    }
    return (hi << 32) | lo;
}

// Splits the word as io_read does. A half with a zero mask causes no register write, and a write
// outside both areas is dropped.
void sh3_bare_board::io_write(uint32_t address, uint64_t data, uint64_t mask) {
    uint32_t hi_mask = uint32_t(mask >> 32), lo_mask = uint32_t(mask);
    if (address - SH3_UPPER_AREA_BASE < 0x04000000u) {
        uint32_t word = (address - SH3_UPPER_AREA_BASE) / 4;
        if (hi_mask)
            cpu->upper_internal_w(word, uint32_t(data >> 32), hi_mask);
        if (lo_mask)
            cpu->upper_internal_w(word + 1, uint32_t(data), lo_mask);
    } else if (address >= SH3_LOWER_AREA_BASE) {
        uint32_t word = (address - SH3_LOWER_AREA_BASE) / 4;
        if (hi_mask)
            cpu->lower_internal_w(word, uint32_t(data >> 32), hi_mask);
        if (lo_mask)
            cpu->lower_internal_w(word + 1, uint32_t(data), lo_mask);
    }
}

sh3_bare_board::sh3_bare_board()
    : rom(SH3_BARE_ROM_REGION / 8, 0), ram(SH3_BARE_RAM_SIZE / 8, 0), ram2(SH3_BARE_RAM2_SIZE / 8, 0) {}

sh3_bare_board::~sh3_bare_board() {
    // The device's and the board's timers go back before the scheduler.
    if (sched)
        for (sched_timer *t : owned_timers())
            sched->release_timer(t);
}

// The order of this list is part of the snapshot format: save() stores timers by their position
// here and restore() matches them by the same position. Null timers are left out, so the positions
// depend on which timers exist.
std::vector<sched_timer *> sh3_bare_board::owned_timers() const {
    std::vector<sched_timer *> v;
    for (sched_timer *t : {audio_timer, spin_timer, watch_timer, limit_timer})
        if (t)
            v.push_back(t);
    if (cpu) {
        for (sched_timer *t : cpu->tmu_timer)
            if (t)
                v.push_back(t);
        for (sched_timer *t : cpu->dma_timer)
            if (t)
                v.push_back(t);
        for (sched_timer *t : {cpu->refresh_timer, cpu->rtc_timer})
            if (t)
                v.push_back(t);
    }
    return v;
}

bool sh3_bare_board::load_rom(const uint8_t *data, size_t size, std::string &reason) {
    if (size == 0) {
        reason = "image is empty";
        return false;
    }
    if (size > SH3_BARE_ROM_MAX) {
        reason = "image is larger than 2 MB";
        return false;
    }
    // The image fills a 2 MB chip from offset 0 (padded with zeros), and the
    // chip repeats through the 4 MB region.
    std::vector<uint8_t> bytes(SH3_BARE_ROM_REGION, 0);
    std::memcpy(&bytes[0], data, size);
    // The second copy fits because `size` was held to half the region. Code fetched at 0x200000
    // thus sees the same bytes as at 0.
    std::memcpy(&bytes[SH3_BARE_ROM_MAX], data, size);
    for (size_t i = 0; i < SH3_BARE_ROM_REGION; i++) {
        uint64_t &w = rom[i >> 3];
        // Agrees with lane_shift for single bytes: byte 0 goes to bits 56 to 63, and byte 9 to
        // word 1 at shift 48.
        unsigned shift = unsigned(7 - (i & 7)) * 8;
        w = (w & ~(uint64_t(0xFF) << shift)) | (uint64_t(bytes[i]) << shift);
    }
    return true;
}

bool sh3_bare_board::load_rom_file(const std::string &path, std::string &reason) {
    // Regular files only: a FIFO or a device would block or never end.
    std::vector<uint8_t> data;
    std::string why;
    if (!sf_read_file(path, data, SH3_BARE_ROM_MAX, why)) {
        if (why == "too large")
            reason = path + " is larger than 2 MB";
        else if (why == "not a regular file")
            reason = "cannot open " + path + ": not a regular file";
        else
            reason = "cannot open " + path + ": " + why.substr(why.find(':') + 2);
        return false;
    }
    // An image file holds SH-3 code, 16-bit instructions: half a word left
    // over means it is no program (or was cut).
    if (data.size() % 2) {
        reason = path + ": image is " + std::to_string(data.size()) + " bytes, not whole 16-bit words";
        return false;
    }
    if (!load_rom(data.data(), data.size(), reason)) {
        reason = path + ": " + reason;
        return false;
    }
    return true;
}

void sh3_bare_board::power_on() {
    // Tear down the previous configuration: timers first, then the scheduler.
    if (sched)
        for (sched_timer *t : owned_timers())
            sched->release_timer(t);
    // The CPU's own timers are found through `cpu`, so they had to be released above, before it is
    // destroyed below.
    audio_timer = spin_timer = watch_timer = limit_timer = nullptr;
    cpu.reset();
    sched = std::make_unique<scheduler>();
    if (powered) {  // freshly made RAM is zero already
        std::fill(ram.begin(), ram.end(), 0);
        std::fill(ram2.begin(), ram2.end(), 0);
    }
    powered = true;
    port_writes.clear();
    stop = sh3_stop::none;

    audio_timer = sched->timer_alloc(board_nop, this, TIMER_ID_BOARD_FIRST);
    // 0.02 s in attoseconds, as both first expiry and period. The callback does nothing; the timer
    // is there to expire.
    audio_timer->adjust(emu_time{0, 20000000000000000LL}, 0, emu_time{0, 20000000000000000LL});
    spin_timer = sched->timer_alloc(board_trigger, this, TIMER_ID_BOARD_FIRST + 1);

    unit = exec_state();
    unit.init(sched.get(), "maincpu", SH3_BARE_CLOCK);
    cpu = std::make_unique<sh3_device>();
    // Points into the CPU object, so the CPU must exist by now, and each power-on has to set it
    // again for the new one.
    unit.icount_ptr = &cpu->regs.icount;
    unit.run = board_run;
    unit.set_input = board_set_input;
    unit.reset = board_reset;
    unit.context = this;
    unit.spin_timer = spin_timer;

    sh3_space_ops program;
    // The bus functions cast their first argument back to the board, so this must be the board
    // itself.
    program.user = this;
    program.read8 = read8;
    program.read16 = read16;
    program.read32 = read32;
    program.read64 = read64;
    program.write8 = write8;
    program.write16 = write16;
    program.write32 = write32;
    program.write64 = write64;
    sh3_space_ops io;
    io.user = this;
    io.read8 = [](void *b, uint32_t p) { return port_read(b, p, 1); };
    io.read16 = [](void *b, uint32_t p) { return port_read(b, p, 2); };
    io.read32 = [](void *b, uint32_t p) { return port_read(b, p, 4); };
    io.read64 = [](void *b, uint32_t p) { return port_read(b, p, 8); };
    io.write8 = [](void *b, uint32_t p, uint8_t v) { port_write(b, p, v); };
    io.write16 = [](void *b, uint32_t p, uint16_t v) { port_write(b, p, v); };
    io.write32 = [](void *b, uint32_t p, uint32_t v) { port_write(b, p, v); };
    io.write64 = [](void *b, uint32_t p, uint64_t v) { port_write(b, p, v); };
    cpu->swap_program({program});
    cpu->io = io;
    cpu->exec = &unit;
    const int32_t pins[9] = {0, 0, 0, 0, 1, 0, 1, 0, 0};
    std::memcpy(cpu->md_pins, pins, sizeof pins);
    cpu->input_clock = int32_t(SH3_BARE_CLOCK);
    cpu->start();

    // These two are armed by run() and set back to never when it ends.
    watch_timer = sched->timer_alloc(board_watch, this, TIMER_ID_BOARD_FIRST + 4);
    limit_timer = sched->timer_alloc(board_limit, this, TIMER_ID_BOARD_FIRST + 5);

    sched->rebuild_execute_list();
    sched->add_scheduling_quantum(16666666666666666LL, emu_time_never);

    unit.post_reset();
    cpu->sh3_reset();
    unit.clear_input_vectors();
}

// Each wake source is ruled out in turn, and the first that could still act makes the answer
// false. It reads state only, so the watch timer may ask as often as it likes.
bool sh3_bare_board::asleep_for_good() const {
    const S_ &r = cpu->regs;
    if (r.sleep_mode != 1 || r.m_test_irq)
        return false;
    // With BL set interrupts are blocked whatever their level, so the sources need no look.
    if (r.sr & SH_BL)
        return true;
    // A source must be strictly above the mask: with a mask of 3, level 3 does not wake the CPU
    // and level 4 does.
    int mask = int((r.sr & SH_I) >> 4);
    auto level = [&](int src) { return (cpu->exception_priority[src] >> 8) & 0xFF; };
    // A timer channel counts only when it is started, has the tested control bit set and has a
    // level above the mask.
    for (int ch = 0; ch < 3; ch++)
        if ((cpu->tmu_tstr & (1u << ch)) && (cpu->tmu_tcr[ch] & 0x20) && level(SH3_SRC_TMU0 + ch) > mask)
            return false;
    // The channel's timer is looked at only after dma_timer_active says it is in use.
    for (int ch = 0; ch < 4; ch++)
        if (cpu->dma_timer_active[ch] && cpu->dma_timer[ch]->enabled && (cpu->dmac_chcr[ch] & 4) &&
            level(SH3_SRC_DMAC0 + ch) > mask)
            return false;
    // An input event still in a line's queue has yet to reach the CPU and may change the picture,
    // so it counts as a possible wake-up whatever the mask.
    for (int line = 0; line < 4; line++)
        if (unit.input[line].qindex > 0)
            return false;
    return true;
}

// The limit is a total since power-on, not a length for this call: after run(1000) has used its
// cycles, run(1500) goes on for about 500 more, and a second run(1000) returns at once without a
// timeslice.
sh3_stop sh3_bare_board::run(uint64_t max_cycles) {
    stop = sh3_stop::none;
    uint64_t done = unit.total_cycles;
    if (done >= max_cycles)
        return sh3_stop::limit;
    // One shot, as its period is never; the watch timer below repeats.
    limit_timer->adjust(emu_time_from_cycles(max_cycles - done, SH3_BARE_CLOCK), 0, emu_time_never);
    emu_time w = emu_time_from_cycles(watch_cycles, SH3_BARE_CLOCK);
    // With the default of 4096 cycles at 102.4 MHz the CPU is looked at every 40 microseconds of
    // emulated time, so a final sleep is noticed up to that much late.
    watch_timer->adjust(w, 0, w);
    // `stop` changes only in the two timer callbacks, which the scheduler calls from within a
    // timeslice.
    while (stop == sh3_stop::none)
        sched->timeslice();
    watch_timer->adjust(emu_time_never, 0, emu_time_never);
    limit_timer->adjust(emu_time_never, 0, emu_time_never);
    return stop;
}

// ROM, `ports` and the log of port writes are not kept, so a board that restores this needs the
// same image loaded.
sh3_bare_board::snapshot sh3_bare_board::save() const {
    snapshot s;
    cpu->save_state(s.cpu);
    s.ram = ram;
    s.ram2 = ram2;
    s.base_time = sched->base_time;
    s.unit = unit;
    std::vector<sched_timer *> timers = owned_timers();
    for (sched_timer *t : timers)
        s.timers.push_back(*t);
    // The active list is recorded as positions in owned_timers(), because the links inside the
    // copied timers point at this board's own objects.
    for (sched_timer *t = sched->active_timers; t; t = t->next)
        for (size_t i = 0; i < timers.size(); i++)
            if (timers[i] == t)
                s.active_order.push_back(int(i));
    return s;
}

bool sh3_bare_board::restore(const snapshot &s, std::string &reason) {
    state_reader in(s.cpu);
    if (!cpu->load_state(in, reason))
        return false;
    // A chunk longer than what the CPU reads does not match its layout, so it is refused and not
    // partly ignored.
    if (!in.at_end()) {
        reason = "CPU state has trailing bytes";
        return false;
    }
    ram = s.ram;
    ram2 = s.ram2;
    sched->base_time = s.base_time;
    // The execution record's run state; its links and callbacks stay.
    unit.suspend = s.unit.suspend;
    unit.next_suspend = s.unit.next_suspend;
    unit.eat_cycles = s.unit.eat_cycles;
    unit.next_eat_cycles = s.unit.next_eat_cycles;
    unit.total_cycles = s.unit.total_cycles;
    unit.local_time = s.unit.local_time;
    unit.cycles_running = s.unit.cycles_running;
    unit.cycles_stolen = s.unit.cycles_stolen;
    unit.trigger_id = s.unit.trigger_id;
    for (int i = 0; i < INPUT_LINE_COUNT; i++)
        unit.input[i] = s.unit.input[i];
    std::vector<sched_timer *> timers = owned_timers();
    if (timers.size() != s.timers.size()) {
        reason = "timer set differs";
        return false;
    }
    for (size_t i = 0; i < timers.size(); i++) {
        sched_timer *t = timers[i];
        // Every timer leaves the active list before its times change, and the loops below put them
        // back.
        sched->remove_timer(t);
        t->enabled = s.timers[i].enabled;
        t->param = s.timers[i].param;
        t->period = s.timers[i].period;
        t->start = s.timers[i].start;
        t->expire = s.timers[i].expire;
    }
    std::vector<bool> placed(timers.size(), false);
    // Inserting in the recorded order repeats the sequence the list had when it was saved.
    for (int i : s.active_order) {
        sched->insert_timer(timers[size_t(i)]);
        placed[size_t(i)] = true;
    }
    // Timers that were not in the saved list were removed above as well, so they go back too,
    // after the others.
    for (size_t i = 0; i < timers.size(); i++)
        if (!placed[i])
            sched->insert_timer(timers[i]);
    sched->rebuild_execute_list();
    return true;
}
