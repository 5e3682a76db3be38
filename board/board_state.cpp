// Machine states: the payload writer, the header check, the reader and the
// guarded load.  A payload comes from a file and is untrusted: every count,
// index and length is checked (in 64 bits) before it is used, and every value
// the scheduler or a device could not run with is refused.
#include <algorithm>
#include <cstring>

#include "board/board_machine.h"
#include "core/compress.h"
#include "core/no_coverage.h"
#include "recomp/sh3_recompiler.h"

namespace {

// These four bytes open the payload; state_header_ok compares them byte by byte with memcmp, so
// they need no terminator.
constexpr uint8_t STATE_TAG[4] = {'T', 'B', '7', '7'};
// Bounds the quantum count before read_state resizes the list to it, so a huge count cannot ask
// for a huge allocation.
constexpr uint32_t MAX_QUANTA = 64;
// Bounds the active list the same way, ahead of the reserve in read_state.
constexpr uint32_t MAX_ACTIVE = 4096;
// A page is also 8192 words of 64 bits, the unit in which used_ram16_pages scans it.
constexpr size_t RAM16_PAGE = 65536;
constexpr size_t RAM16_PAGES = BOARD_RAM16_SIZE / RAM16_PAGE;  // 256

// Positions in the timer list of the timers that must be running: audio,
// RTC tick, vblank and line 272 (without the vblank no frame would end).
constexpr size_t REQUIRED_TIMERS[] = {0, 11, 12, 14};

// Holding area for one timer's saved values. read_state fills one for each timer and copies them
// over only once the whole active list has passed.
struct timer_fields {
    uint8_t enabled;
    int32_t param;
    emu_time period, start, expire;
};

// A finite time in range, or never.
bool time_ok(emu_time t) { return t.is_never() || (t.seconds >= 0 && t.attoseconds >= 0 && t.attoseconds < ATTOSECONDS_PER_SECOND); }
// For moments that must really come or have come: time_ok alone lets never through.
bool finite_time_ok(emu_time t) { return !t.is_never() && time_ok(t); }
// Canonical never, so that a re-save gives the same bytes.
bool period_ok(emu_time t) { return t == emu_time_never || (finite_time_ok(t) && !t.is_zero()); }

constexpr int CPU_NMI_LINE = 32;
// Counted in attoseconds, like the quantum values it is compared with: 10^12 of them make a
// microsecond.
constexpr int64_t MIN_QUANTUM = 1000000000000LL;  // 1 us

// |a - b| at most one second.
bool within_second(emu_time a, emu_time b) {
    // Ordering the two first keeps the difference from going negative, so one comparison covers
    // both directions.
    emu_time lo = a < b ? a : b, hi = a < b ? b : a;
    return emu_time::sub(hi, lo) <= emu_time{1, 0};
}

// The 16 MB RAM's pages holding something.
TB_NO_COVERAGE void used_ram16_pages(const uint64_t *ram16, std::vector<uint32_t> &pages) {
    for (size_t p = 0; p < RAM16_PAGES; p++) {
        // A plain loop (no early exit: it vectorises, and no library call
        // brings its own coverage counters in).
        const uint64_t *words = ram16 + p * (RAM16_PAGE / 8);
        uint64_t acc = 0;
        for (size_t i = 0; i < RAM16_PAGE / 8; i++)
            acc |= words[i];
        // Pages are found in rising order, and read_state depends on that: it refuses an index
        // that is not above the one before.
        if (acc != 0)
            pages.push_back(uint32_t(p));
    }
}

// Returns false so that a check can end with "return fail(...)". The first reason stays, a later
// one does not replace it, and a null reason is allowed.
bool fail(std::string *reason, const char *text) {
    if (reason && reason->empty())
        *reason = text;
    return false;
}

}  // namespace

// ------------------------------------------------------------ writer

void board_machine::save_state(std::vector<uint8_t> &out, bool rewind, int ram_level) {
    // The blitter is waited for before any field is read, so the registers and the VRAM are taken
    // from the same moment.
    blitter.wait_blit();
    state_writer w(out);

    // These five header fields keep the order state_header_ok reads them in. read_state skips them
    // as one block of BOARD_STATE_HEADER_BYTES, so a field added here has to change that constant
    // and the check too.
    w.write_bytes(STATE_TAG, 4);
    w.write_u32(BOARD_STATE_VERSION);
    w.write_u32(BOARD_STATE_BUILD);
    w.write_u32(uint32_t(rom_images.game));
    w.write_u32(rom_images.fingerprint);

    // Scheduler.
    w.write_time(scheduler.base_time);
    w.write_u8(scheduler.suspend_changes_pending);
    w.write_s64(scheduler.quantum_minimum);
    // The count goes first because the reader sizes its list from it; it accepts 1 to 64.
    w.write_u32(uint32_t(scheduler.quanta.size()));
    for (const quantum_slot &q : scheduler.quanta) {
        w.write_s64(q.requested);
        w.write_s64(q.actual);
        w.write_time(q.expire);
    }

    // Execution record.
    w.write_u32(cpu_exec.suspend);
    w.write_u32(cpu_exec.next_suspend);
    w.write_u8(cpu_exec.eat_cycles);
    w.write_u8(cpu_exec.next_eat_cycles);
    w.write_u64(cpu_exec.total_cycles);
    w.write_time(cpu_exec.local_time);
    w.write_s32(cpu_exec.cycles_running);
    w.write_s32(cpu_exec.cycles_stolen);
    w.write_s32(cpu_exec.trigger_id);
    for (const input_line_state &l : cpu_exec.input) {
        w.write_u32(uint32_t(l.stored_vector));
        w.write_u32(uint32_t(l.cur_vector));
        w.write_u8(l.cur_state);
        w.write_s32(l.qindex);
        // The whole queue is written whatever qindex says, which keeps the record of a line at a
        // fixed size.
        for (int32_t e : l.queue)
            w.write_u32(uint32_t(e));
    }

    w.write_u32(uint32_t(spin_trigger_counter_get()));

    // Timers, then the active list in expiry order.
    w.write_u32(uint32_t(timers.size()));
    // A timer's position in this list is its identity in the payload: the active list below refers
    // to it by that number.
    for (const sched_timer *t : timers) {
        w.write_u8(t->enabled);
        w.write_s32(t->param);
        w.write_time(t->period);
        w.write_time(t->start);
        w.write_time(t->expire);
    }
    // Must equal the number of entries the walk below writes, since the reader has no other mark
    // for the end of the list.
    w.write_u32(uint32_t(scheduler.active_count()));
    for (const sched_timer *t = scheduler.active_timers; t; t = t->next) {
        // A pointer means nothing in another run, so the timer is looked up and its position saved
        // instead. Its values are already in the table above.
        auto it = std::find(timers.begin(), timers.end(), t);
        if (it != timers.end()) {
            w.write_s32(int32_t(it - timers.begin()));
            continue;
        }
        // -1 marks a temporary timer, which has no place in the table, so its own fields follow.
        // The period is left out. The callback is not saved either; the reader binds it again from
        // the id.
        w.write_s32(-1);
        w.write_s32(t->id);
        w.write_s32(t->param);
        w.write_time(t->start);
        w.write_time(t->expire);
        w.write_u8(t->enabled);
    }

    // Each device appends to the same buffer, so the order of these calls is part of the format,
    // and read_state loads them in this order.
    cpu.save_state(out);
    rtc.save_state(out);
    nand.save_state(out);
    ymz.save_state(out);
    // The last argument asks for a full state; a rewind state passes false and carries no VRAM.
    ep1c12_save_state(blitter, out, !rewind);

    // Rewind states leave out main RAM as well, and a reader called with rewind set does not look
    // for it, so both sides must be given the same flag.
    if (!rewind) {
        std::vector<uint8_t> &packed = state_ram_scratch;
        if (main_ram && tb_compress(packed, main_ram.get(), BOARD_MAIN_RAM_SIZE, ram_level)) {
            w.write_u32(uint32_t(packed.size()));
            w.write_bytes(packed.data(), packed.size());
        } else {
            // A length of zero stands for "no RAM block". read_state refuses it, so such a payload
            // does not load.
            w.write_u32(0);
        }
    }

    // 16 MB RAM: only the pages holding something.
    std::vector<uint32_t> pages;
    // Without the RAM the list stays empty and a count of 0 is written.
    if (ram16)
        used_ram16_pages(ram16.get(), pages);
    w.write_u32(uint32_t(pages.size()));
    for (uint32_t p : pages) {
        // Each page is its index followed by its 65536 bytes; with pages 0 and 3 in use, the count
        // is 2 and only those two are stored.
        w.write_u32(p);
        w.write_bytes(reinterpret_cast<const uint8_t *>(ram16.get()) + size_t(p) * RAM16_PAGE, RAM16_PAGE);
    }

    // From here to the end the fields have a fixed size, and read_state reads them back in the
    // same order.
    w.write_u32(input_bits);
    w.write_u8(dip_byte);
    w.write_u32(rtc_latch);
    w.write_u8(rtc_data_in);
    w.write_u8(rtc_clock);
    w.write_u8(rtc_deselect);
    w.write_u32(nvram_change_count);
    w.write_u32(sample_clock.rate);
    w.write_s64(sample_clock.period);
    w.write_s32(sample_clock.second);
    w.write_u32(sample_clock.index);
    w.write_s64(sample_clock.total);
    w.write_time(vblank_start);
    w.write_time(vblank_end);
    w.write_u64(frame_count);
}

void board_machine::save_state_to(std::vector<uint8_t> &out) {
    // save_state appends to what it is given. A new vector puts the header at offset 0, and the
    // caller's buffer is replaced only when the state is complete.
    std::vector<uint8_t> fresh;
    save_state(fresh, false);
    out = std::move(fresh);
}

bool board_machine::state_header_ok(const uint8_t *data, size_t length) const {
    // With the length known to cover the header, the reads below cannot run past the end.
    if (!data || length < BOARD_STATE_HEADER_BYTES)
        return false;
    state_reader r(data, length);
    uint8_t tag[4];
    r.read_bytes(tag, 4);
    uint32_t version = r.read_u32();
    uint32_t build = r.read_u32();
    uint32_t game = r.read_u32();
    uint32_t fingerprint = r.read_u32();
    // Nothing in the machine has been touched yet, so a mismatch here can be refused without
    // restoring anything.
    return std::memcmp(tag, STATE_TAG, 4) == 0 && version == BOARD_STATE_VERSION && build == BOARD_STATE_BUILD &&
           game == uint32_t(rom_images.game) && fingerprint == rom_images.fingerprint;
}

// ------------------------------------------------------------ reader

bool board_machine::read_state(state_reader &in, bool rewind, std::string *reason) {
    // The timer count matters further down: the fields and named arrays hold BOARD_TIMER_COUNT
    // entries and are indexed by position in timers.
    if (!main_ram || !ram16 || timers.size() != BOARD_TIMER_COUNT)
        return fail(reason, "the machine is not powered on");
    blitter.wait_blit();

    // Skips the header without comparing it; load_state_checked has state_header_ok do that before
    // it calls here.
    in.take(BOARD_STATE_HEADER_BYTES);

    // Scheduler.
    scheduler.base_time = in.read_time();
    scheduler.suspend_changes_pending = in.read_u8();
    scheduler.quantum_minimum = in.read_s64();
    uint32_t nq = in.read_u32();
    // The error flag is tested along with the range because the count may come from a read that
    // ran past the end; the resize below relies on both.
    if (in.error || nq < 1 || nq > MAX_QUANTA)
        return fail(reason, "bad scheduling quantum count");
    scheduler.quanta.resize(nq);
    for (quantum_slot &q : scheduler.quanta) {
        q.requested = in.read_s64();
        q.actual = in.read_s64();
        q.expire = in.read_time();
        if (!time_ok(q.expire))
            return fail(reason, "scheduling quantum expiry out of range");
    }
    if (!finite_time_ok(scheduler.base_time))
        return fail(reason, "scheduler time out of range");
    // A slice far shorter than a CPU cycle would make a frame take forever.
    for (const quantum_slot &q : scheduler.quanta)
        if (q.actual < MIN_QUANTUM || q.actual < scheduler.quantum_minimum)
            return fail(reason, "scheduling quantum out of range");
    {
        // validate gives its own text, which is passed on only if no earlier reason is set.
        std::string why;
        if (!in.error && !scheduler.validate(why)) {
            if (reason && reason->empty())
                *reason = why;
            return false;
        }
    }

    // Execution record.
    cpu_exec.suspend = in.read_u32();
    cpu_exec.next_suspend = in.read_u32();
    cpu_exec.eat_cycles = in.read_u8();
    cpu_exec.next_eat_cycles = in.read_u8();
    cpu_exec.total_cycles = in.read_u64();
    cpu_exec.local_time = in.read_time();
    cpu_exec.cycles_running = in.read_s32();
    cpu_exec.cycles_stolen = in.read_s32();
    cpu_exec.trigger_id = in.read_s32();
    bool queue_ok = true;
    for (input_line_state &l : cpu_exec.input) {
        l.stored_vector = int32_t(in.read_u32());
        l.cur_vector = int32_t(in.read_u32());
        l.cur_state = in.read_u8();
        l.qindex = in.read_s32();
        // 0 to 32 is accepted, both ends included. A value such as -1 or 33 is replaced by 0 at
        // once, so no bad index stays in the record, and the load is refused after the loop.
        if (l.qindex < 0 || l.qindex > 32) {
            l.qindex = 0;
            queue_ok = false;
        }
        for (int32_t &e : l.queue)
            e = int32_t(in.read_u32());
    }
    if (!queue_ok)
        return fail(reason, "input line queue index out of range");
    // The board never raises the NMI line, and the CPU cannot take it (an
    // NMI event would end the program).
    if (cpu_exec.input[CPU_NMI_LINE].qindex != 0)
        return fail(reason, "input line event on the NMI line");
    // With a base time of 10 s, a local time from 9 s to 11 s passes, both ends included.
    if (!finite_time_ok(cpu_exec.local_time) || !within_second(cpu_exec.local_time, scheduler.base_time))
        return fail(reason, "CPU local time out of range");

    // Keeps the counter within 0 to 255: a saved 0x1FF becomes 0xFF.
    spin_trigger_counter_set(int32_t(in.read_u32() & 0xFF));

    // Timers: read and check every value before any timer changes.
    uint32_t nt = in.read_u32();
    if (in.error || nt != timers.size())
        return fail(reason, "bad timer count");
    timer_fields fields[BOARD_TIMER_COUNT];
    for (timer_fields &f : fields) {
        f.enabled = in.read_u8();
        f.param = in.read_s32();
        f.period = in.read_time();
        f.start = in.read_time();
        f.expire = in.read_time();
        if (in.error)
            return fail(reason, "timer section cut short");
        // A start must be finite, while an expiry may also be never, but only in the exact form of
        // emu_time_never. The enabled byte must be 0 or 1.
        if (!period_ok(f.period) || !time_ok(f.start) || f.start.is_never() || !time_ok(f.expire) ||
            (f.expire.is_never() && !(f.expire == emu_time_never)) || f.enabled > 1)
            return fail(reason, "timer value out of range");
    }
    // Every timer of this board has a fixed period (20 ms, one second or
    // none); any other one could fire without end.
    for (size_t i = 0; i < timers.size(); i++)
        if (!(fields[i].period == timers[i]->period))
            return fail(reason, "timer period out of range");

    struct active_entry {
        int32_t index;  // into timers, or -1
        int32_t id, param;
        emu_time start, expire;
        uint8_t enabled;
    };
    uint32_t na = in.read_u32();
    if (in.error || na > MAX_ACTIVE)
        return fail(reason, "bad active timer count");
    std::vector<active_entry> active;
    active.reserve(na);
    // Marks the timers the active list names. It catches duplicates, proves the required timers
    // are present, and later tells which timers go on the inactive list.
    bool named[BOARD_TIMER_COUNT] = {};
    for (uint32_t i = 0; i < na && !in.error; i++) {
        active_entry e{};
        e.index = in.read_s32();
        if (e.index >= 0) {
            if (uint32_t(e.index) >= timers.size())
                return fail(reason, "active timer index out of range");
            if (named[e.index])
                return fail(reason, "active timer listed twice");
            named[e.index] = true;
            const timer_fields &f = fields[e.index];
            // The list entry carries only the index, so the expiry for the order check below comes
            // from the timer table.
            e.expire = f.expire;
            if (!f.enabled || f.expire.is_never())
                return fail(reason, "active timer is not armed");
        } else {
            // Any negative index is taken as a temporary timer and brought to -1.
            e.index = -1;
            e.id = in.read_s32();
            e.param = in.read_s32();
            e.start = in.read_time();
            e.expire = in.read_time();
            e.enabled = in.read_u8();
            if (in.error)
                break;
            // Only the input-line drain can be bound again.
            if (e.id != TIMER_ID_INPUT_DRAIN)
                return fail(reason, "temporary timer cannot be restored");
            if (e.param < 0 || e.param >= INPUT_LINE_COUNT || e.param == CPU_NMI_LINE)
                return fail(reason, "temporary timer names no input line");
            if (!finite_time_ok(e.start) || !finite_time_ok(e.expire) || e.enabled != 1)
                return fail(reason, "temporary timer value out of range");
        }
        // Equal expiries are fine: 5, 5, 7 passes and 5, 7, 6 does not. The list is relinked in
        // payload order without sorting, so the order has to be right here.
        if (!active.empty() && e.expire < active.back().expire)
            return fail(reason, "active timers out of order");
        // Whatever was due at the save has fired; an older expiry is forged.
        if (e.expire < scheduler.base_time)
            return fail(reason, "active timer expired before the saved time");
        active.push_back(e);
    }
    // The loop above also ends quietly on a read error; this turns that into a refusal before any
    // list is changed.
    if (in.error)
        return fail(reason, "active timer list cut short");
    for (size_t k : REQUIRED_TIMERS)
        if (!named[k])
            return fail(reason, "a board timer is not running");

    // Every value checked: relink the lists.
    for (sched_timer *t = scheduler.active_timers; t;) {
        // Taken first, because a temporary timer has its link cleared below.
        sched_timer *next = t->next;
        // Temporary timers go back to the free list, where they can be used again. The board's own
        // timers stay in the timers list and are only relinked.
        if (t->temporary) {
            t->callback = nullptr;
            t->active = 0;
            t->next = t->prev = nullptr;
            scheduler.free_timers.push_back(t);
        }
        t = next;
    }
    scheduler.active_timers = nullptr;
    scheduler.inactive_timers = nullptr;
    for (size_t i = 0; i < timers.size(); i++) {
        sched_timer *t = timers[i];
        t->enabled = fields[i].enabled;
        t->param = fields[i].param;
        t->period = fields[i].period;
        t->start = fields[i].start;
        t->expire = fields[i].expire;
        // Old links must go before the lists are rebuilt: the first timer put on the inactive list
        // relies on its next and prev being null or set below.
        t->next = t->prev = nullptr;
    }
    for (size_t i = 0; i < timers.size(); i++) {
        if (named[i])
            continue;
        sched_timer *t = timers[i];
        t->active = 0;
        // Each timer goes in at the head, so the list ends up in reverse: timers 3 and 5 give 5,
        // then 3.
        t->next = scheduler.inactive_timers;
        if (scheduler.inactive_timers)
            scheduler.inactive_timers->prev = t;
        scheduler.inactive_timers = t;
    }
    // Appending at the tail keeps the expiry order checked above; the first entry becomes the
    // head.
    sched_timer *tail = nullptr;
    for (const active_entry &e : active) {
        sched_timer *t;
        if (e.index >= 0) {
            t = timers[size_t(e.index)];
        } else {
            // The callback and its object are set by hand, which is why only TIMER_ID_INPUT_DRAIN
            // was let through above. param is the input line to drain.
            t = scheduler.take_temporary();
            t->callback = &exec_state::empty_event_queue_callback;
            t->ptr = &cpu_exec;
            t->id = e.id;
            t->param = e.param;
            t->start = e.start;
            t->expire = e.expire;
            t->enabled = e.enabled;
        }
        t->active = 1;
        t->prev = tail;
        t->next = nullptr;
        if (tail)
            tail->next = t;
        else
            scheduler.active_timers = t;
        tail = t;
    }

    // Devices.
    {
        std::string why;
        if (!cpu.load_state(in, why))
            return fail(reason, why.empty() ? "bad CPU state" : why.c_str());
    }
    rtc.load_state(in);
    // Blocks changed since the ROM image was loaded go back to it first, so that changes made
    // after the save do not outlive the load.
    nand.revert_dirty_blocks(rom_images.nand_image.data(), rom_images.nand_image.size());
    nand.load_state(in);
    if (in.error)
        return fail(reason, "bad NAND or RTC state");
    {
        std::string why;
        if (!ymz.load_state(in, why))
            return fail(reason, why.empty() ? "bad sound chip state" : why.c_str());
    }
    // This call returns nothing; it reports trouble through in.error, which is tested below
    // together with validate.
    ep1c12_load_state(blitter, in, !rewind);
    {
        std::string why;
        if (in.error || !blitter.validate(why))
            return fail(reason, why.empty() ? "bad blitter state" : why.c_str());
    }

    if (!rewind) {
        uint32_t packed = in.read_u32();
        if (in.error || packed == 0 || uint64_t(packed) > in.remaining())
            return fail(reason, "main RAM block cut short");
        const uint8_t *p = in.take(packed);
        std::vector<uint8_t> &ram = state_ram_scratch;
        // Unpacks into the scratch buffer and checks the exact size before the copy, so a damaged
        // block leaves main RAM as it was.
        if (!p || !tb_uncompress(ram, p, packed, BOARD_MAIN_RAM_SIZE) || ram.size() != BOARD_MAIN_RAM_SIZE)
            return fail(reason, "main RAM block damaged");
        std::memcpy(main_ram.get(), ram.data(), BOARD_MAIN_RAM_SIZE);
    }

    // The payload lists only pages that held something, so the rest must become zero here or old
    // contents would remain.
    std::memset(ram16.get(), 0, BOARD_RAM16_SIZE);
    uint32_t pages = in.read_u32();
    if (!in.error && pages > RAM16_PAGES)
        return fail(reason, "too many 16 MB RAM pages");
    // Starts at -1 so that page 0 can come first. It is signed and 64 bits wide because an
    // unsigned comparison would turn -1 into a huge value.
    int64_t previous = -1;
    for (uint32_t i = 0; i < pages && !in.error; i++) {
        uint32_t index = in.read_u32();
        if (in.error)
            break;
        // Indices must rise strictly: 0, 3, 7 passes, while 0, 3, 3 is refused, so no page is
        // written twice.
        if (index >= RAM16_PAGES || int64_t(index) <= previous)
            return fail(reason, "16 MB RAM page index out of range");
        previous = index;
        in.read_bytes(reinterpret_cast<uint8_t *>(ram16.get()) + size_t(index) * RAM16_PAGE, RAM16_PAGE);
    }
    if (in.error)
        return fail(reason, "16 MB RAM block cut short");

    input_bits = in.read_u32();
    dip_byte = in.read_u8();
    rtc_latch = in.read_u32();
    rtc_data_in = in.read_u8();
    rtc_clock = in.read_u8();
    rtc_deselect = in.read_u8();
    nvram_change_count = in.read_u32();
    sample_clock.rate = in.read_u32();
    sample_clock.period = in.read_s64();
    sample_clock.second = in.read_s32();
    sample_clock.index = in.read_u32();
    sample_clock.total = in.read_s64();
    vblank_start = in.read_time();
    vblank_end = in.read_time();
    frame_count = in.read_u64();
    if (in.error)
        return fail(reason, "board section cut short");
    // Any other clock would render a number of samples the chip never makes.
    if (sample_clock.rate != BOARD_SAMPLE_RATE || sample_clock.period != BOARD_SAMPLE_PERIOD ||
        sample_clock.index >= sample_clock.rate || sample_clock.second < 0 || sample_clock.total < 0)
        return fail(reason, "audio sample clock out of range");
    if (rtc_data_in > 1 || rtc_clock > 1 || rtc_deselect > 1 || rtc_latch > 0xFF)
        return fail(reason, "RTC pin levels out of range");
    // The last vblank must have started at or before the base time, and no more than one frame
    // period earlier.
    if (!finite_time_ok(vblank_start) || !finite_time_ok(vblank_end) || scheduler.base_time < vblank_start ||
        emu_time::sub(scheduler.base_time, vblank_start) > emu_time_attoseconds(frame_period))
        return fail(reason, "vblank time out of range");
    {
        // The sample clock trails the scheduler by at most one update.
        int64_t pos = int64_t(sample_clock.second) * BOARD_SAMPLE_RATE + sample_clock.index;
        int64_t now = int64_t(scheduler.base_time.seconds) * BOARD_SAMPLE_RATE;
        // now counts whole seconds only. At a base time of 10.9 s it stands for 10 s, and
        // positions from 9 s to 12 s are accepted; the wider upper side makes room for the dropped
        // fraction.
        if (pos < now - int64_t(BOARD_SAMPLE_RATE) || pos > now + 2 * int64_t(BOARD_SAMPLE_RATE))
            return fail(reason, "audio sample clock out of range");
    }

    // The execute list is not in the payload; it is rebuilt, and the pointers to a running device
    // or timer are cleared because they belong to the run before the load.
    scheduler.execute_list = nullptr;
    scheduler.rebuild_execute_list();
    scheduler.executing = nullptr;
    scheduler.callback_timer = nullptr;

    // Only a full load demands that the payload end here. It has also replaced main RAM, so the
    // recompiler has to check its translated code again.
    if (!rewind) {
        if (!in.at_end())
            return fail(reason, "payload has bytes past its end");
        blitter.change_count++;
        if (recompiler)
            recompiler->revalidate();
    }
    return true;
}

// ------------------------------------------------------------ guarded load

state_load_result board_machine::load_state_checked(const uint8_t *data, size_t length, std::string *reason) {
    if (!state_header_ok(data, length)) {
        if (reason)
            *reason = "the state belongs to another game, ROM revision or build";
        return state_load_result::rejected;
    }
    if (!main_ram || timers.size() != BOARD_TIMER_COUNT) {
        if (reason)
            *reason = "the machine is not powered on";
        return state_load_result::rejected;
    }
    // Only this load reads the snapshot back: its RAM is stored, not packed,
    // which makes it a copy instead of 8 MB of deflate.
    std::vector<uint8_t> &snapshot = guard_snapshot;
    // read_state changes the machine while it is still checking, so the way back must be saved
    // first. With reload_guard set no snapshot is taken, and a failure below returns without a
    // restore.
    if (!reload_guard) {
        snapshot.clear();
        save_state(snapshot, false, 0);
    }
    state_reader in(data, length);
    std::string why;
    if (read_state(in, false, &why)) {
        // Marks the rewind keyframe as no longer valid, since it describes the machine before this
        // load.
        keyframe_valid = 0;
        // As after a rewind step: the loaded VRAM is the frame on show.
        if (render_screen)
            screen_update();
        return state_load_result::ok;
    }
    if (reason)
        *reason = why;
    if (reload_guard)
        return state_load_result::rejected;
    // Set for the length of the restore and cleared whatever its outcome. The snapshot goes
    // directly to read_state, as this machine has just written its header.
    reload_guard = 1;
    state_reader back(snapshot);
    bool restored = read_state(back, false, nullptr);
    reload_guard = 0;
    // rejected means the earlier state is back; restore_failed means that the restore was refused
    // too, so the machine may hold a mixture.
    return restored ? state_load_result::rejected : state_load_result::restore_failed;
}

bool board_machine::load_state(const uint8_t *data, size_t length) {
    // Both kinds of failure become false here; a caller that must tell them apart needs
    // load_state_checked.
    return load_state_checked(data, length, nullptr) == state_load_result::ok;
}
