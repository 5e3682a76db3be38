/*
 * Drives the scheduler and its execution units with a fake CPU and checks grants, timer order,
 * suspension and validation exactly to the cycle. The fixture registers callbacks on one unit, and
 * the scheduler writes a cycle grant into the shared icount before calling run. A test's step
 * function changes icount, arms timers or ends the slice, and the fixture records grants, input
 * changes, resets and timer firings for later comparison. Tests advance time with timeslice, or
 * call execute_timers to fire what is already due without running the CPU.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/scheduler.h"

namespace {

constexpr uint32_t CPU_CLOCK = 102400000;
// At CPU_CLOCK one cycle is 9765625000 attoseconds, so a millisecond is exactly 102400 cycles and
// the expected counts need no rounding.
constexpr int64_t MS = 1000000000000000LL;  // one millisecond in attoseconds

// A fake CPU: each run callback calls `step` (if set) with the unit, which
// may consume cycles, arm timers or abort the slice; by default it consumes
// the whole grant.
struct fake_cpu {
    scheduler sched;
    exec_state unit;
    int32_t icount = 0;
    std::function<void(fake_cpu &)> step;
    std::vector<int32_t> grants;
    std::vector<std::pair<int32_t, int32_t>> inputs;
    int resets = 0;
    std::vector<std::string> log;

    fake_cpu() {
        unit.init(&sched, "maincpu", CPU_CLOCK);
        unit.icount_ptr = &icount;
        // The callbacks are captureless lambdas, so they reach the fixture through this pointer.
        // The fixture must therefore stay at one address while the scheduler uses it.
        unit.context = this;
        unit.run = [](void *c) {
            fake_cpu &f = *static_cast<fake_cpu *>(c);
            // On entry icount still holds the whole grant, so it has to be recorded before step
            // changes it. What remains on return tells the scheduler how much ran: zero is all of
            // it, and a negative value is an overshoot.
            f.grants.push_back(f.icount);
            if (f.step)
                f.step(f);
            else
                f.icount = 0;
        };
        unit.set_input = [](void *c, int32_t line, int32_t state) {
            static_cast<fake_cpu *>(c)->inputs.push_back({line, state});
        };
        unit.reset = [](void *c) { static_cast<fake_cpu *>(c)->resets++; };
        sched.rebuild_execute_list();
        // This quantum is about 16.7 ms, longer than the 1 and 2 ms timers used below, so those
        // timers and not the quantum decide where the slices end.
        sched.add_scheduling_quantum(16666666666666666LL, emu_time_never);
    }

    sched_timer *logging_timer(const char *name, int32_t id = 10) {
        return sched.timer_alloc(
            [](void *p, int32_t param) {
                auto *entry = static_cast<std::pair<fake_cpu *, const char *> *>(p);
                entry->first->log.push_back(std::string(entry->second) + ":" + std::to_string(param));
            },
            new_entry(name), id);
    }
    // Timers keep raw pointers to these pairs. Each pair is allocated separately so that growth of
    // the vector does not move it.
    std::vector<std::unique_ptr<std::pair<fake_cpu *, const char *>>> entries;
    void *new_entry(const char *name) {
        entries.push_back(std::make_unique<std::pair<fake_cpu *, const char *>>(this, name));
        return entries.back().get();
    }
};

emu_time ms(int64_t n) { return emu_time_attoseconds(n * MS); }

TEST(Scheduler, OneSliceToTheFirstTimer) {
    fake_cpu f;
    sched_timer *t = f.logging_timer("t");
    // The slice has to stop at the timer: 1 ms is 102400 cycles, and the callback gets the 7
    // passed here.
    t->adjust(ms(1), 7);
    f.sched.timeslice();
    ASSERT_EQ(f.grants.size(), 1u);
    EXPECT_EQ(f.grants[0], 102400);
    EXPECT_EQ(f.sched.base_time, ms(1));
    EXPECT_EQ(f.log, std::vector<std::string>{"t:7"});
    EXPECT_EQ(f.unit.total_cycles, 102400u);
}

TEST(Scheduler, DivisorAndShift) {
    fake_cpu f;
    EXPECT_EQ(f.unit.attoseconds_per_cycle, 9765625000LL);
    // Halving 9765625000 three times gives 1220703125, which fits in 31 bits, while two halvings
    // leave 2441406250, which does not.
    EXPECT_EQ(f.unit.divshift, 3);
    EXPECT_EQ(f.unit.divisor, 1220703125u);
}

TEST(Scheduler, OvershootIsCreditedAndSkippedUntilCaughtUp) {
    fake_cpu f;
    sched_timer *t = f.logging_timer("t");
    t->adjust(ms(1), 0, ms(1));
    // Three cycles beyond the grant make 102403 in total and leave the unit's local time ahead of
    // the base time, which still stops at the timer.
    f.step = [](fake_cpu &c) { c.icount = -3; };
    f.sched.timeslice();
    EXPECT_EQ(f.unit.total_cycles, 102403u);
    EXPECT_GT(f.unit.local_time, f.sched.base_time);
    EXPECT_EQ(f.sched.base_time, ms(1));
    // the next slice grants the remaining cycles less the overshoot
    f.sched.timeslice();
    ASSERT_EQ(f.grants.size(), 2u);
    EXPECT_EQ(f.grants[1], 102400 - 3);
}

TEST(Scheduler, AbortedSlicePullsBaseTimeBack) {
    fake_cpu f;
    sched_timer *t = f.logging_timer("t");
    // The timer lies 5000 cycles ahead, so the first pass is granted 5000. It runs 1000 and
    // aborts, which leaves 4000 for the second pass within the same timeslice call.
    t->adjust(emu_time_from_cycles(5000, CPU_CLOCK));
    emu_time seen_base;
    f.step = [&seen_base](fake_cpu &c) {
        if (c.grants.size() == 1) {
            c.icount -= 1000;
            c.unit.abort_timeslice();
            EXPECT_EQ(c.unit.cycles_running, 1000);
            // Stolen cycles are the part of the grant given up: 5000 granted less 1000 run.
            EXPECT_EQ(c.unit.cycles_stolen, 4000);
        } else {
            // the second pass starts where the aborted one ended
            seen_base = c.sched.base_time;
            c.icount = 0;
        }
    };
    f.sched.timeslice();
    ASSERT_EQ(f.grants.size(), 2u);
    EXPECT_EQ(f.grants[1], 4000);
    // Had the base time stayed at the planned end of the first pass, it would read 5000 cycles
    // here and the timer would fire before the CPU had run that far.
    EXPECT_EQ(seen_base, emu_time_from_cycles(1000, CPU_CLOCK));
    EXPECT_EQ(f.log, std::vector<std::string>{"t:0"});
}

TEST(Scheduler, TimerArmedEarlierDuringSliceFiresAtItsTime) {
    fake_cpu f;
    sched_timer *late = f.logging_timer("late");
    sched_timer *early = f.logging_timer("early");
    late->adjust(ms(2));
    f.step = [early](fake_cpu &c) {
        // Only the first pass arms the timer; arming it again on a later pass would keep moving
        // its expiry.
        if (c.grants.size() == 1) {
            c.icount -= 100;
            // armed 500 cycles after the 100 already run: ends this slice
            early->adjust(emu_time_from_cycles(500, CPU_CLOCK), 1);
            // The cycles left over from the 2 ms grant are taken away at once, since running them
            // would carry the CPU past the new expiry.
            EXPECT_EQ(c.icount, 0);
        } else {
            c.icount = 0;
        }
    };
    f.sched.timeslice();
    EXPECT_EQ(f.log, std::vector<std::string>{"early:1"});
    // A duration counts from the CPU's position inside the slice, not from the slice's start: 100
    // cycles run plus 500 gives 600.
    EXPECT_EQ(f.sched.base_time, emu_time_from_cycles(600, CPU_CLOCK));
}

TEST(Scheduler, EqualExpiriesFireInArmingOrderAndTemporariesLast) {
    fake_cpu f;
    sched_timer *a = f.logging_timer("a");
    sched_timer *b = f.logging_timer("b");
    // b is armed before a although it was allocated after it, so the expected order can come only
    // from the arming.
    b->adjust(ms(1));
    a->adjust(ms(1));
    f.sched.timeslice();
    EXPECT_EQ(f.log, (std::vector<std::string>{"b:0", "a:0"}));

    // at base time T: a timer due at T armed first, then a temporary
    f.log.clear();
    a->adjust(emu_time_zero, 5);
    f.sched.synchronize(
        [](void *p, int32_t param) {
            static_cast<fake_cpu *>(p)->log.push_back("sync:" + std::to_string(param));
        },
        &f, 9, 99);
    b->adjust(emu_time_zero, 6);
    // All three are due at the current base time, so they fire without a timeslice, and the
    // temporary keeps its armed place between a and b.
    f.sched.execute_timers();
    EXPECT_EQ(f.log, (std::vector<std::string>{"a:5", "sync:9", "b:6"}));
    // The fired temporary goes back to the pool for reuse, while a and b stay allocated.
    EXPECT_EQ(f.sched.free_timers.size(), 1u);
}

TEST(Scheduler, NegativeAndNeverDurations) {
    fake_cpu f;
    sched_timer *t = f.logging_timer("t");
    // This is minus one attosecond: the seconds carry the sign and the fraction stays positive. A
    // negative duration is treated as zero, so the timer is due now.
    t->adjust(emu_time{-1, 999999999999999999LL});
    EXPECT_EQ(t->expire, f.sched.base_time);
    EXPECT_EQ(t->remaining(), emu_time_zero);
    // A duration of never disarms the timer, and remaining then reports never instead of a time.
    t->adjust(emu_time_never);
    EXPECT_EQ(t->active, 0);
    EXPECT_EQ(t->remaining(), emu_time_never);
}

TEST(Scheduler, RearmInsideCallbackIsKept) {
    fake_cpu f;
    struct ctx {
        sched_timer *t;
        int fired = 0;
    } c;
    c.t = f.sched.timer_alloc(
        [](void *p, int32_t) {
            auto *x = static_cast<ctx *>(p);
            x->fired++;
            // The periodic arming would put the next expiry at 2 ms. The callback runs at 1 ms and
            // asks for 3 ms more, so the expiry must be 4 ms.
            x->t->adjust(ms(3), 0, ms(1));
        },
        &c, 10);
    c.t->adjust(ms(1), 0, ms(1));
    f.sched.timeslice();
    EXPECT_EQ(c.fired, 1);
    EXPECT_EQ(c.t->expire, ms(4));  // the new arming, not start + period

    // a temporary timer re-armed inside its callback stays out of the pool
    struct tctx {
        scheduler *s;
        int fired = 0;
    } tc{&f.sched};
    f.sched.synchronize(
        [](void *p, int32_t) {
            auto *x = static_cast<tctx *>(p);
            x->fired++;
            if (x->fired == 1)
                x->s->callback_timer->adjust(ms(1));
        },
        &tc, 0, 1);
    // Read after synchronize has taken its timer, so a wrongly recycled timer would show up as one
    // more than this.
    size_t pooled = f.sched.free_timers.size();
    f.sched.execute_timers();
    // The second arming is 1 ms ahead of the base time, so execute_timers does not reach it.
    EXPECT_EQ(tc.fired, 1);
    EXPECT_EQ(f.sched.free_timers.size(), pooled);
}

TEST(Scheduler, QuantumSlots) {
    fake_cpu f;
    ASSERT_EQ(f.sched.quanta.size(), 1u);
    // The constructor already added this quantum with no expiry, so asking for 5 ms must neither
    // add a slot nor shorten the existing one.
    f.sched.add_scheduling_quantum(16666666666666666LL, ms(5));
    ASSERT_EQ(f.sched.quanta.size(), 1u);  // equal: only the expiry extends
    EXPECT_TRUE(f.sched.quanta[0].expire.is_never());

    // a smaller quantum governs the slices until it expires
    f.sched.add_scheduling_quantum(100 * 9765625000LL, ms(1));
    ASSERT_EQ(f.sched.quanta.size(), 2u);
    EXPECT_EQ(f.sched.quanta[0].requested, 100 * 9765625000LL);
    sched_timer *t = f.logging_timer("t");
    t->adjust(ms(2));
    f.sched.timeslice();
    EXPECT_EQ(f.grants.front(), 100);
    // the minimum bounds the actual quantum
    f.sched.add_scheduling_quantum(10, ms(1));
    EXPECT_EQ(f.sched.quanta[0].actual, f.sched.quantum_minimum);
}

TEST(ExecState, EventQueueAndHeldLines) {
    fake_cpu f;
    sched_timer *t = f.logging_timer("t");
    t->adjust(ms(1), 0, ms(1));
    // State 2 holds the line: the handler sees it as asserted (1), and the acknowledge below
    // clears it. The change is queued, so the handler is called during the timeslice and not here.
    f.unit.set_input_line(2, 2);
    f.sched.timeslice();
    ASSERT_EQ(f.inputs.size(), 1u);
    EXPECT_EQ(f.inputs[0], std::make_pair(2, 1));
    f.unit.acknowledge_irq(2);
    ASSERT_EQ(f.inputs.size(), 2u);
    EXPECT_EQ(f.inputs[1], std::make_pair(2, 0));
    // acknowledging an asserted (not held) line changes nothing
    f.unit.set_input_line(3, 1);
    f.sched.timeslice();
    size_t n = f.inputs.size();
    f.unit.acknowledge_irq(3);
    EXPECT_EQ(f.inputs.size(), n);
}

TEST(ExecState, ThirtyThirdEventAppliesTheFirstThirtyTwo) {
    fake_cpu f;
    for (int i = 0; i < 32; i++)
        f.unit.set_input_line(4, i & 1);
    EXPECT_TRUE(f.inputs.empty());
    // The queue takes 32 events. This one finds it full, so the queued ones are delivered
    // immediately, without a timeslice, and it becomes the sole entry left.
    f.unit.set_input_line(4, 1);
    EXPECT_EQ(f.inputs.size(), 32u);
    EXPECT_EQ(f.unit.input[4].qindex, 1);
}

TEST(ExecState, ResetAndHaltLines) {
    fake_cpu f;
    f.sched.timeslice();  // applies the initial suspend changes
    f.unit.set_input_line(INPUT_LINE_RESET, 0);  // release while not in reset
    // Line changes wait on a zero-delay timer, so execute_timers applies them without running the
    // CPU.
    f.sched.execute_timers();
    EXPECT_EQ(f.resets, 0);

    f.unit.set_input_line(INPUT_LINE_HALT, 1);
    // Asserting twice does not nest, as the single release below lifts the halt.
    f.unit.set_input_line(INPUT_LINE_HALT, 1);
    f.sched.execute_timers();
    EXPECT_TRUE(f.unit.next_suspend & SUSPEND_REASON_HALT);
    f.unit.set_input_line(INPUT_LINE_HALT, 0);
    f.sched.execute_timers();
    EXPECT_FALSE(f.unit.next_suspend & SUSPEND_REASON_HALT);

    f.unit.set_input_line(INPUT_LINE_RESET, 1);
    f.sched.execute_timers();
    EXPECT_TRUE(f.unit.next_suspend & SUSPEND_REASON_RESET);
    f.unit.set_input_line(INPUT_LINE_RESET, 0);
    f.sched.execute_timers();
    EXPECT_EQ(f.resets, 1);
    EXPECT_EQ(f.unit.next_suspend, 0u);
}

TEST(ExecState, SpinWaitAndTriggers) {
    fake_cpu f;
    f.unit.spin_timer = f.sched.timer_alloc(
        [](void *p, int32_t param) { static_cast<fake_cpu *>(p)->unit.trigger(param); }, &f, 11);
    sched_timer *frame = f.logging_timer("frame");
    frame->adjust(ms(1), 0, ms(1));
    // Starting at 255 makes the next spin wrap the counter to 0.
    spin_trigger_counter_set(255);
    bool spun = false;
    f.step = [&spun](fake_cpu &c) {
        c.icount -= 10;
        if (!spun) {
            spun = true;
            c.unit.spin_until_time(emu_time_attoseconds(10000000000000LL));
        }
    };
    f.sched.timeslice();  // up to the spin timer
    // The 10 us wait is 1024 cycles and starts after the 10 already run, so the slice ends at
    // cycle 1034.
    EXPECT_EQ(f.sched.base_time, emu_time_attoseconds(10000000000000LL + 10 * 9765625000LL));
    while (f.log.empty())
        f.sched.timeslice();
    EXPECT_EQ(spin_trigger_counter_get(), 0);  // wrapped
    EXPECT_EQ(f.unit.trigger_id, 0);  // the trigger arrived after 10 us
    EXPECT_FALSE(f.unit.next_suspend & SUSPEND_REASON_TRIGGER);
    // time kept pace while suspended: the frame timer fired at 1 ms
    EXPECT_EQ(f.log, std::vector<std::string>{"frame:0"});
    EXPECT_EQ(f.sched.base_time, ms(1));

    // a trigger with another id leaves the unit suspended
    f.unit.spin_until_time(emu_time_never);
    // No spin waits on this id, so the trigger must be ignored.
    f.unit.trigger(12345);
    EXPECT_TRUE(f.unit.next_suspend & SUSPEND_REASON_TRIGGER);
}

TEST(SchedulerLifetime, TimersAreFreedWithTheScheduler) {
    // Rebuilding at every power-on must not leak: run under ASan/LSan.
    for (int i = 0; i < 100; i++) {
        fake_cpu f;
        f.logging_timer("t")->adjust(ms(1), 0, ms(1));
        f.unit.set_input_line(2, 2);
        f.sched.timeslice();
        // This leaves an event queued and its timer unfired when the fixture is destroyed, along
        // with the periodic timer.
        f.unit.set_input_line(2, 0);  // a temporary left pending
    }
}

TEST(SchedulerValidate, RejectsValuesThatWouldHang) {
    fake_cpu f;
    std::string why;
    EXPECT_TRUE(f.sched.validate(why)) << why;
    EXPECT_TRUE(f.unit.validate(why)) << why;
    f.sched.quanta[0].actual = 0;
    EXPECT_FALSE(f.sched.validate(why));
    // Each broken value is put right before the next is tried, so that every rejection has a
    // single cause.
    f.sched.quanta[0].actual = f.sched.quanta[0].requested;
    f.sched.quantum_minimum = 0;
    EXPECT_FALSE(f.sched.validate(why));
    f.sched.quantum_minimum = 1000000;
    f.sched.base_time.attoseconds = -1;
    EXPECT_FALSE(f.sched.validate(why));
    f.sched.base_time = emu_time_zero;
    // The event queue holds 32 entries, so 33 is the first impossible index count.
    f.unit.input[5].qindex = 33;
    EXPECT_FALSE(f.unit.validate(why));
}

}  // namespace
