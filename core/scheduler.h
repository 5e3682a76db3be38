#pragma once
// Scheduler timers, the scheduler that slices emulated time between execution
// units and timer callbacks, and the per-CPU execution record with its input
// lines.  Everything here runs on the emulation thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/emu_time.h"

struct scheduler;
struct exec_state;

using sched_timer_cb = void (*)(void *ptr, int32_t param);

// Timer ids in use on the board.
enum : int32_t {
    TIMER_ID_INPUT_DRAIN = 1,
    TIMER_ID_BOARD_FIRST = 10,   // 10..15: the board's timers
    TIMER_ID_CPU_FIRST = 100,    // 100..108: the CPU's on-chip timers
    TIMER_ID_BLITTER_BUSY = 200,
};

struct sched_timer {
    scheduler *sched = nullptr;
    sched_timer *next = nullptr;
    sched_timer *prev = nullptr;
    sched_timer_cb callback = nullptr;
    void *ptr = nullptr;
    int32_t param = 0;
    uint8_t enabled = 0;
    uint8_t temporary = 0;
    uint8_t active = 0;
    emu_time period = emu_time_never;
    emu_time start;
    emu_time expire = emu_time_never;
    int32_t id = 0;

    // Arms the timer: fires after `duration`, then every `period` (zero or
    // never: once).
    void adjust(emu_time duration, int32_t param = 0, emu_time period = emu_time_never);
    emu_time remaining() const;
    emu_time elapsed() const;
};

struct quantum_slot {
    int64_t requested = 0;  // attoseconds
    int64_t actual = 0;     // max(requested, quantum_minimum)
    emu_time expire;
};

// The process-wide counter from which spin waits form their trigger ids.
int32_t spin_trigger_counter_get();
void spin_trigger_counter_set(int32_t value);

struct scheduler {
    emu_time base_time;
    sched_timer *active_timers = nullptr;
    sched_timer *inactive_timers = nullptr;
    sched_timer *callback_timer = nullptr;
    uint8_t callback_timer_modified = 0;
    emu_time callback_timer_expire;
    uint8_t suspend_changes_pending = 1;
    exec_state *execute_list = nullptr;
    exec_state *executing = nullptr;
    std::vector<exec_state *> units;
    std::vector<quantum_slot> quanta;
    int64_t quantum_minimum = 1000000;  // attoseconds
    std::vector<sched_timer *> free_timers;
    // Storage of every timer this scheduler made (device and temporary).
    std::vector<std::unique_ptr<sched_timer>> timer_storage;

    scheduler();
    // Frees every timer it made: the devices that hold timers are rebuilt
    // with the scheduler, so they drop their pointers with it and never free
    // a timer themselves (release_timer frees one earlier, while the
    // scheduler lives).
    ~scheduler();
    scheduler(const scheduler &) = delete;
    scheduler &operator=(const scheduler &) = delete;

    emu_time time() const;
    emu_time executing_time() const;

    sched_timer *timer_alloc(sched_timer_cb callback, void *ptr, int32_t id);
    // Unlinks and frees a timer made by timer_alloc, before the scheduler
    // itself goes.
    void release_timer(sched_timer *timer);
    sched_timer *synchronize(sched_timer_cb callback, void *ptr, int32_t param, int32_t id);

    void insert_timer(sched_timer *timer);
    void remove_timer(sched_timer *timer);

    void rebuild_execute_list();
    void apply_suspend_changes();
    void add_scheduling_quantum(int64_t quantum, emu_time duration);
    void timeslice();
    void execute_timers();

    // Takes a temporary timer from the pool (or makes one), cleared; used by
    // synchronize and by the state loader to re-create pending temporaries.
    sched_timer *take_temporary();
    sched_timer *new_timer();
    // Checks values a machine state would restore here: quanta positive and
    // ordered, quantum_minimum positive, base time finite and well formed.
    bool validate(std::string &reason) const;
    // Number of timers on the active list (for tests and state writers).
    size_t active_count() const;
};

struct input_line_state {
    int32_t line = 0;
    int32_t stored_vector = 0;
    int32_t cur_vector = 0;
    uint8_t cur_state = 0;
    int32_t qindex = 0;
    int32_t queue[32] = {};
};

constexpr int INPUT_LINE_COUNT = 35;
constexpr int INPUT_LINE_RESET = 33;
constexpr int INPUT_LINE_HALT = 34;

enum : uint32_t {
    SUSPEND_REASON_HALT = 0x01,
    SUSPEND_REASON_RESET = 0x02,
    SUSPEND_REASON_TRIGGER = 0x08,
    SUSPEND_REASON_DISABLE = 0x10,
    SUSPEND_ANY_ONE_APPLICATION = 0x20,
};

struct exec_state {
    scheduler *sched = nullptr;
    exec_state *next = nullptr;
    const char *tag = "";
    uint32_t clock = 0;
    uint32_t suspend = 0;
    uint32_t next_suspend = 0;
    uint8_t eat_cycles = 0;
    uint8_t next_eat_cycles = 0;
    int32_t *icount_ptr = nullptr;
    int32_t cycles_running = 0;
    int32_t cycles_stolen = 0;
    uint64_t total_cycles = 0;
    emu_time local_time;
    uint32_t divisor = 0;
    uint8_t divshift = 0;
    uint32_t cycles_per_second = 0;
    int64_t attoseconds_per_cycle = 0;
    uint8_t disabled = 0;
    input_line_state input[INPUT_LINE_COUNT];
    int32_t trigger_id = 0;
    sched_timer *spin_timer = nullptr;
    void (*run)(void *context) = nullptr;
    void (*set_input)(void *context, int32_t line, int32_t state) = nullptr;
    void (*reset)(void *context) = nullptr;
    void *context = nullptr;

    void init(scheduler *sched, const char *tag, uint32_t clock);
    void suspend_unit(uint32_t reason, uint8_t eat);  // the text's "suspend"
    void resume(uint32_t reason);
    void abort_timeslice();
    void post_reset();
    void clear_input_vectors();
    void set_input_line(int32_t line, int32_t state);
    static void empty_event_queue_callback(void *unit, int32_t line);
    void empty_event_queue(int32_t line);
    int32_t acknowledge_irq(int32_t line);
    void spin_until_time(emu_time duration);
    void trigger(int32_t id);

    // Checks values a machine state would restore here: every queue index
    // within 0..32, line numbers in place, local time well formed.
    bool validate(std::string &reason) const;
};
