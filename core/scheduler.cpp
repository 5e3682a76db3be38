/*
 * Advances emulated time by running each unit for short slices and firing timers when they fall
 * due. timeslice() picks a target from the smallest quantum and the first active timer, runs the
 * units up to it, moves base_time forward, then hands due timers to execute_timers(). Suspend
 * requests and input events are not acted on at once: they are stored, cut the current slice short
 * and take effect between slices or in a zero-delay timer. Timers sit on a sorted active list or
 * an unsorted inactive one. At least one quantum must exist before timeslice() has slices to run.
 */
#include "core/scheduler.h"

#include <algorithm>

namespace {
// With the counter in 0..255, spin_until_time() forms ids from -4000 to -3745 and then starts
// over.
int32_t spin_trigger_counter = 0;

// Time of `n` cycles at `clock` added to `base` (saturating to never).
emu_time advance_by_cycles(emu_time base, uint64_t n, uint32_t clock) {
    return emu_time::add(base, emu_time_from_cycles(n, clock));
}
}  // namespace

int32_t spin_trigger_counter_get() { return spin_trigger_counter; }
void spin_trigger_counter_set(int32_t value) { spin_trigger_counter = value; }

// ---------------------------------------------------------------- timers

void sched_timer::adjust(emu_time duration, int32_t new_param, emu_time new_period) {
    scheduler &s = *sched;
    // Tells execute_timers() that the callback set its own schedule; otherwise the periodic update
    // there would overwrite it.
    if (s.callback_timer == this)
        s.callback_timer_modified = 1;
    param = new_param;
    enabled = 1;
    // A negative delay would place expire before start, so it becomes "due now".
    if (duration.seconds < 0)
        duration = emu_time_zero;
    start = s.time();
    expire = emu_time::add(start, duration);
    period = new_period;
    s.remove_timer(this);
    s.insert_timer(this);
    // The running slice was sized for the old first timer. If this one now leads the list, the
    // slice must end early or the unit would run past the new expiry.
    if (s.active_timers == this && s.executing)
        s.executing->abort_timeslice();
}

// An expiry already reached gives zero, so callers never see a negative remainder.
emu_time sched_timer::remaining() const {
    emu_time now = sched->time();
    if (now >= expire)
        return emu_time_zero;
    if (expire.is_never())
        return emu_time_never;
    return emu_time::sub(expire, now);
}

emu_time sched_timer::elapsed() const {
    emu_time now = sched->time();
    if (now.is_never())
        return emu_time_never;
    return emu_time::sub(now, start);
}

// ------------------------------------------------------------- scheduler

scheduler::scheduler() = default;

scheduler::~scheduler() = default;

// Each timer is its own allocation owned by timer_storage, so the returned pointer stays valid
// when the vector grows.
sched_timer *scheduler::new_timer() {
    timer_storage.push_back(std::make_unique<sched_timer>());
    return timer_storage.back().get();
}

// Source of "now", most specific first: the expiry of the timer being fired, then the position
// inside the running slice, then the start of the next slice.
emu_time scheduler::time() const {
    if (callback_timer)
        return callback_timer_expire;
    if (executing)
        return executing_time();
    return base_time;
}

emu_time scheduler::executing_time() const {
    if (!executing)
        return base_time;
    const exec_state &u = *executing;
    if (u.clock == 0)
        return emu_time_never;
    // Cycles used so far are those granted minus those left: 100 granted with 40 left puts the
    // unit 60 cycles past local_time. abort_timeslice() lowers both numbers equally, so the result
    // does not jump.
    int32_t left = u.icount_ptr ? *u.icount_ptr : 0;
    int64_t n = int64_t(u.cycles_running) - left;
    if (n < 0)
        n = 0;
    return advance_by_cycles(u.local_time, uint64_t(n), u.clock);
}

// The new timer is disabled and goes to the front of the inactive list; it cannot fire until
// adjust() arms it.
sched_timer *scheduler::timer_alloc(sched_timer_cb cb, void *ptr, int32_t id) {
    sched_timer *t = new_timer();
    t->sched = this;
    t->callback = cb;
    t->ptr = ptr;
    t->id = id;
    t->period = emu_time_never;
    t->expire = emu_time_never;
    t->start = time();
    t->next = inactive_timers;
    if (inactive_timers)
        inactive_timers->prev = t;
    inactive_timers = t;
    return t;
}

// Drops each pointer the scheduler keeps to the timer before the last line destroys it; unlinking
// later would read freed memory.
void scheduler::release_timer(sched_timer *timer) {
    if (!timer)
        return;
    if (timer->sched == this)
        remove_timer(timer);
    if (callback_timer == timer)
        callback_timer = nullptr;
    std::erase(free_timers, timer);
    std::erase_if(timer_storage, [timer](const std::unique_ptr<sched_timer> &p) { return p.get() == timer; });
}

// Pooled timers remain owned by timer_storage; free_timers merely lists those ready for reuse. The
// result is on no list, so the caller must fill it in and insert it.
sched_timer *scheduler::take_temporary() {
    sched_timer *t;
    if (!free_timers.empty()) {
        t = free_timers.back();
        free_timers.pop_back();
        *t = sched_timer{};
    } else {
        t = new_timer();
    }
    t->sched = this;
    t->temporary = 1;
    t->period = emu_time_never;
    t->expire = emu_time_never;
    return t;
}

// Queues a callback for the current moment. It runs from execute_timers() once the slice has
// ended, not inside this call.
sched_timer *scheduler::synchronize(sched_timer_cb cb, void *ptr, int32_t param, int32_t id) {
    sched_timer *t = take_temporary();
    t->callback = cb;
    t->ptr = ptr;
    t->param = param;
    t->id = id;
    t->start = t->expire = time();
    t->enabled = t->expire.is_never() ? 0 : 1;
    insert_timer(t);
    // Ending the slice here keeps the executing unit from running on before the callback.
    if (active_timers == t && executing)
        executing->abort_timeslice();
    return t;
}

// The timer must be off both lists on entry, since its links are overwritten. Disabled timers and
// those that never expire go to the front of the inactive list, which has no order.
void scheduler::insert_timer(sched_timer *t) {
    if (!t->enabled || t->expire.is_never()) {
        t->active = 0;
        t->prev = nullptr;
        t->next = inactive_timers;
        if (inactive_timers)
            inactive_timers->prev = t;
        inactive_timers = t;
        return;
    }
    t->active = 1;
    sched_timer *prev = nullptr;
    sched_timer *cur = active_timers;
    // Equal expiries are passed over, so ties fire in insertion order: adding 7 to 5, 7, 9 puts it
    // after the existing 7.
    while (cur && !(t->expire < cur->expire)) {
        prev = cur;
        cur = cur->next;
    }
    t->prev = prev;
    t->next = cur;
    if (cur)
        cur->prev = t;
    if (prev)
        prev->next = t;
    else
        active_timers = t;
}

// A timer without prev is either the head of one list or on no list, so both heads are compared.
// One on no list leaves both unchanged.
void scheduler::remove_timer(sched_timer *t) {
    if (t->prev)
        t->prev->next = t->next;
    else if (active_timers == t)
        active_timers = t->next;
    else if (inactive_timers == t)
        inactive_timers = t->next;
    if (t->next)
        t->next->prev = t->prev;
    t->next = t->prev = nullptr;
}

size_t scheduler::active_count() const {
    size_t n = 0;
    for (sched_timer *t = active_timers; t; t = t->next)
        n++;
    return n;
}

// Links runnable units first and suspended ones after, each group in the order of units. With A
// suspended, units A, B, C become B, C, A.
void scheduler::rebuild_execute_list() {
    exec_state *head = nullptr;
    exec_state **tail = &head;
    for (int pass = 0; pass < 2; pass++) {
        for (exec_state *u : units) {
            if ((u->suspend == 0) == (pass == 0)) {
                *tail = u;
                tail = &u->next;
            }
        }
    }
    *tail = nullptr;
    execute_list = head;
}

// Makes the requested suspend state current. This happens between slices, so a unit's state holds
// still while the list is walked.
void scheduler::apply_suspend_changes() {
    bool changed = false;
    for (exec_state *u = execute_list; u; u = u->next) {
        if (u->suspend != u->next_suspend)
            changed = true;
        u->suspend = u->next_suspend;
        // This bit lasts for one application: next_suspend 0x20 gives suspend 0x20 now and 0 on
        // the following call.
        u->next_suspend &= ~uint32_t(SUSPEND_ANY_ONE_APPLICATION);
        u->eat_cycles = u->next_eat_cycles;
    }
    // After a change the pending flag stays set, so the next slice calls this again and can drop a
    // one-application bit. The flag clears on a call that finds nothing changed.
    if (changed)
        rebuild_execute_list();
    else
        suspend_changes_pending = 0;
}

// Keeps quanta sorted by requested size, as timeslice() takes the first slot as the shortest.
// Expired slots are removed on the way.
void scheduler::add_scheduling_quantum(int64_t quantum, emu_time duration) {
    emu_time now = time();
    emu_time expire = emu_time::add(now, duration);
    int remembered = -1;
    for (size_t i = 0; i < quanta.size();) {
        if (quanta[i].expire <= now) {
            quanta.erase(quanta.begin() + ptrdiff_t(i));
            continue;
        }
        if (quanta[i].requested <= quantum)
            remembered = int(i);
        i++;
    }
    // A repeated size extends the existing slot instead of adding a duplicate, and never shortens
    // it.
    if (remembered >= 0 && quanta[size_t(remembered)].requested == quantum) {
        quantum_slot &q = quanta[size_t(remembered)];
        if (expire > q.expire)
            q.expire = expire;
        return;
    }
    quantum_slot slot{quantum, std::max(quantum, quantum_minimum), expire};
    // Inserting after the last slot not larger keeps the order: 20 added to 10, 30 lands at index
    // 1, and with no smaller slot it goes to the front.
    quanta.insert(quanta.begin() + (remembered + 1), slot);
}

// Runs until base_time reaches the first active timer, then fires what is due. With no active
// timer the loop is skipped and time stands still.
void scheduler::timeslice() {
    if (!execute_list)
        rebuild_execute_list();
    // The last slot is kept even when expired, because the loop below reads quanta.front().
    while (quanta.size() > 1 && quanta.front().expire <= base_time)
        quanta.erase(quanta.begin());

    // The head is read again on each pass, since a unit may have armed an earlier timer while it
    // ran.
    while (active_timers && base_time < active_timers->expire) {
        emu_time target;
        if (base_time.is_never()) {
            target = emu_time_never;
        } else {
            int64_t as = base_time.attoseconds + quanta.front().actual;
            int64_t s = base_time.seconds;
            // actual may exceed a second in principle; carry as often as needed
            s += as / ATTOSECONDS_PER_SECOND;
            as %= ATTOSECONDS_PER_SECOND;
            target = s >= EMU_TIME_MAX_SECONDS ? emu_time_never : emu_time{int32_t(s), as};
        }
        if (active_timers->expire < target)
            target = active_timers->expire;
        if (suspend_changes_pending)
            apply_suspend_changes();

        for (exec_state *u = execute_list; u; u = u->next) {
            // Without eat_cycles a suspended unit's local_time stays put; with it, the cycles
            // below count as used although no code runs.
            if (u->suspend != 0 && u->eat_cycles == 0)
                continue;
            if (u->local_time.seconds > target.seconds)
                continue;
            int64_t delta = target.attoseconds - u->local_time.attoseconds;
            // Borrows a second when the target lies in the next one: from 0.9 s to 1.1 s gives 0.1
            // - 0.9 + 1 = 0.2 s.
            if (delta < 0 && u->local_time.seconds < target.seconds)
                delta += ATTOSECONDS_PER_SECOND;
            if (u->attoseconds_per_cycle == 0) {
                u->local_time = target;
                continue;
            }
            // Covers units less than one cycle behind as well as those already ahead in the same
            // second, whose delta is negative. Skipping them here also keeps them from pulling the
            // target back below.
            if (delta < u->attoseconds_per_cycle)
                continue;
            uint64_t cycles = (uint64_t(delta) >> u->divshift) / u->divisor;
            u->cycles_running = int32_t(uint32_t(cycles));
            uint32_t ran;
            if (u->suspend == 0) {
                u->cycles_stolen = 0;
                executing = u;
                *u->icount_ptr = u->cycles_running;
                u->run(u->context);
                // Stolen cycles were granted but given up by abort_timeslice(). If 100 were
                // granted and 40 taken back, icount is 0 and ran is 100 - 0 - 40 = 60.
                ran = uint32_t(cycles) - uint32_t(*u->icount_ptr) - uint32_t(u->cycles_stolen);
            } else {
                ran = uint32_t(cycles);
            }
            u->total_cycles += ran;
            u->local_time = advance_by_cycles(u->local_time, ran, u->cycles_per_second);
            // A unit that stopped short lowers the target for the units after it and for
            // base_time, so they do not run ahead of it. The lower bound keeps base_time from
            // moving backwards.
            if (u->local_time < target)
                target = std::max(u->local_time, base_time);
        }
        executing = nullptr;
        base_time = target;
    }
    execute_timers();
}

void scheduler::execute_timers() {
    while (active_timers && active_timers->expire <= base_time) {
        sched_timer *t = active_timers;
        uint8_t was_enabled = t->enabled;
        // One-shot timers are disabled before the callback, so an adjust() made inside it can
        // enable them again.
        if (t->period.is_zero() || t->period.is_never())
            t->enabled = 0;
        callback_timer_modified = 0;
        callback_timer = t;
        callback_timer_expire = t->expire;
        if (was_enabled && t->callback) {
            t->callback(t->ptr, t->param);
            if (callback_timer_modified)
                continue;
        }
        // Temporary timers return to the pool after firing; a pointer kept from synchronize() may
        // later refer to a different request.
        if (t->temporary) {
            remove_timer(t);
            t->callback = nullptr;
            t->active = 0;
            free_timers.push_back(t);
        } else {
            // The next expiry counts from the scheduled one, so lateness does not add up: with
            // period 10, a timer due at 20 but fired at base_time 25 is next due at 30. Disabled
            // one-shots land on the inactive list.
            t->start = t->expire;
            t->expire = emu_time::add(t->start, t->period);
            remove_timer(t);
            insert_timer(t);
        }
    }
    callback_timer = nullptr;
}

// Stops at the first failed check and names it in reason, which is left untouched on success.
bool scheduler::validate(std::string &reason) const {
    if (!base_time.is_valid() || base_time.is_never() || base_time.seconds < 0) {
        reason = "scheduler base time out of range";
        return false;
    }
    if (quantum_minimum <= 0) {
        reason = "scheduler quantum minimum is not positive";
        return false;
    }
    if (quanta.empty()) {
        reason = "scheduler has no quantum";
        return false;
    }
    for (size_t i = 0; i < quanta.size(); i++) {
        const quantum_slot &q = quanta[i];
        if (q.requested <= 0 || q.actual <= 0 || q.actual < q.requested || !q.expire.is_valid()) {
            reason = "scheduler quantum out of range";
            return false;
        }
        if (i > 0 && quanta[i - 1].requested > q.requested) {
            reason = "scheduler quanta out of order";
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ exec_state

void exec_state::init(scheduler *s, const char *unit_tag, uint32_t unit_clock) {
    sched = s;
    tag = unit_tag;
    clock = cycles_per_second = unit_clock;
    attoseconds_per_cycle = ATTOSECONDS_PER_SECOND / int64_t(unit_clock);
    int64_t a = attoseconds_per_cycle;
    uint8_t shift = 0;
    // Scales the cycle length to fit 32 bits, with the shift kept for timeslice(). At 1 MHz a
    // cycle is 10^12 attoseconds, giving divshift 9 and divisor 1953125000; a delta of 10^14 then
    // yields 100 cycles.
    while (a >= (int64_t(1) << 31)) {
        a >>= 1;
        shift++;
    }
    divisor = uint32_t(a);
    divshift = shift;
    suspend = SUSPEND_REASON_RESET;
    for (int i = 0; i < INPUT_LINE_COUNT; i++)
        input[i].line = i;
    s->units.push_back(this);
}

// Changes the requested state alone; the unit stops when apply_suspend_changes() next runs, and
// the slice is cut so that this comes soon.
void exec_state::suspend_unit(uint32_t reason, uint8_t eat) {
    next_suspend |= reason;
    next_eat_cycles = eat;
    sched->suspend_changes_pending = 1;
    abort_timeslice();
}

// Clears just the given reasons. A unit held by halt and reset (0x03) stays suspended for reset
// (0x02) after the halt is lifted.
void exec_state::resume(uint32_t reason) {
    next_suspend &= ~reason;
    sched->suspend_changes_pending = 1;
    abort_timeslice();
}

// Moves the unused cycles from cycles_running to cycles_stolen and leaves none to run. Does
// nothing unless this unit is the one executing.
void exec_state::abort_timeslice() {
    if (sched->executing != this || !icount_ptr)
        return;
    int32_t d = *icount_ptr;
    cycles_running = int32_t(uint32_t(cycles_running) - uint32_t(d));
    cycles_stolen = int32_t(uint32_t(cycles_stolen) + uint32_t(d));
    *icount_ptr = 0;
}

void exec_state::post_reset() {
    total_cycles = 0;
    if (disabled) {
        suspend_unit(SUSPEND_REASON_DISABLE, 1);
    } else if (clock != 0) {
        // Drops all suspend reasons at once, including a halt or a spin wait.
        next_suspend = 0;
        sched->suspend_changes_pending = 1;
        abort_timeslice();
    }
}

void exec_state::clear_input_vectors() {
    for (input_line_state &l : input)
        l.stored_vector = l.cur_vector = 0;
}

// Queues the change and lets a zero-delay timer deliver it, so it reaches the unit outside its
// running slice.
void exec_state::set_input_line(int32_t line, int32_t state) {
    if (line < 0 || line >= INPUT_LINE_COUNT)
        return;
    input_line_state &l = input[line];
    // A full queue is delivered at once to make room, so no event is lost.
    if (l.qindex >= 32)
        empty_event_queue(line);
    bool was_empty = l.qindex == 0;
    // Packs vector and state into one entry: vector 0x40 with state 1 is stored as 0x4001 and
    // split again when drained.
    l.queue[l.qindex++] = int32_t((uint32_t(l.stored_vector) << 8) | uint32_t(state & 0xFF));
    // One callback drains the whole queue, so later events join the one already scheduled.
    if (was_empty)
        sched->synchronize(&exec_state::empty_event_queue_callback, this, line, TIMER_ID_INPUT_DRAIN);
}

void exec_state::empty_event_queue_callback(void *unit, int32_t line) {
    static_cast<exec_state *>(unit)->empty_event_queue(line);
}

void exec_state::empty_event_queue(int32_t line) {
    if (line < 0 || line >= INPUT_LINE_COUNT)
        return;
    input_line_state &l = input[line];
    int32_t n = std::clamp(l.qindex, 0, 32);
    for (int32_t i = 0; i < n; i++) {
        int32_t ev = l.queue[i];
        l.cur_vector = ev >> 8;
        l.cur_state = uint8_t(ev & 0xFF);
        int32_t st = l.cur_state;
        if (line == INPUT_LINE_RESET) {
            if (st == 1) {
                // Holding reset eats cycles, so the unit's local time keeps up with the others.
                suspend_unit(SUSPEND_REASON_RESET, 1);
            } else if (next_suspend & SUSPEND_REASON_RESET) {
                total_cycles = 0;
                if (disabled) {
                    suspend_unit(SUSPEND_REASON_DISABLE, 1);
                } else if (clock != 0) {
                    next_suspend = 0;
                    sched->suspend_changes_pending = 1;
                    abort_timeslice();
                }
                if (reset)
                    reset(context);
                for (input_line_state &x : input)
                    x.stored_vector = x.cur_vector = 0;
                resume(SUSPEND_REASON_RESET);
            }
        } else if (line == INPUT_LINE_HALT) {
            if (st == 1)
                suspend_unit(SUSPEND_REASON_HALT, 1);
            else if (st == 0)
                resume(SUSPEND_REASON_HALT);
        } else {
            if (st == 0)
                set_input(context, line, 0);
            else if (st == 1 || st == 2)
                set_input(context, line, 1);
        }
    }
    l.qindex = 0;
}

// State 2 ends with the acknowledge, while state 1 stays raised until a state 0 event arrives. An
// out-of-range line returns vector 0.
int32_t exec_state::acknowledge_irq(int32_t line) {
    if (line < 0 || line >= INPUT_LINE_COUNT)
        return 0;
    input_line_state &l = input[line];
    if (l.cur_state == 2) {
        set_input(context, line, 0);
        l.cur_state = 0;
    }
    return l.cur_vector;
}

// Suspends the unit under a fresh id and gives the same id to spin_timer as its param. spin_timer
// must have been allocated beforehand.
void exec_state::spin_until_time(emu_time duration) {
    int32_t c = spin_trigger_counter;
    int32_t id = c - 4000;
    suspend_unit(SUSPEND_REASON_TRIGGER, 1);
    trigger_id = id;
    spin_timer->adjust(duration, id, emu_time_never);
    spin_trigger_counter = (c + 1) % 256;
}

void exec_state::trigger(int32_t id) {
    abort_timeslice();
    // The id must match the current wait, so a late trigger from an earlier spin cannot end a
    // newer one.
    if ((next_suspend & SUSPEND_REASON_TRIGGER) && trigger_id == id) {
        next_suspend &= ~uint32_t(SUSPEND_REASON_TRIGGER);
        sched->suspend_changes_pending = 1;
        abort_timeslice();
        trigger_id = 0;
    }
}

bool exec_state::validate(std::string &reason) const {
    if (!local_time.is_valid() || local_time.seconds < 0) {
        reason = "CPU local time out of range";
        return false;
    }
    for (int i = 0; i < INPUT_LINE_COUNT; i++) {
        const input_line_state &l = input[i];
        // An index of 32 is valid: it marks a full queue, which set_input_line() drains before
        // adding more.
        if (l.line != i || l.qindex < 0 || l.qindex > 32) {
            reason = "input line queue out of range";
            return false;
        }
    }
    return true;
}
