#pragma once
// A small stand-in for the TB-77 board around the CPU, for running bare SH-3
// images: the program ROM (at most 2 MB, mirrored through the 4 MB region at
// 0), 8 MB of main RAM at 0x0C000000, 16 MB of RAM at 0xF0000000, and the
// on-chip register areas reached through an I/O dispatcher that widens each
// access to its 8-byte word, as the board does.  The scheduler and the
// execution record are wired as the board wires them (timers 10 and 11, the
// 1/60 s quantum).  Both RAMs hold big-endian data in 64-bit host words (byte
// a at host byte a ^ 7).
//
// The I/O ports answer with the bytes in `ports` and log every write.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/scheduler.h"
#include "cpu/sh3/sh3_device.h"

constexpr uint32_t SH3_BARE_ROM_REGION = 0x400000;   // 4 MB, the chip repeated
constexpr uint32_t SH3_BARE_ROM_MAX = 0x200000;      // 2 MB
constexpr uint32_t SH3_BARE_RAM_BASE = 0x0C000000;
constexpr uint32_t SH3_BARE_RAM_SIZE = 0x800000;
constexpr uint32_t SH3_BARE_RAM2_BASE = 0xF0000000;
constexpr uint32_t SH3_BARE_RAM2_SIZE = 0x1000000;
constexpr uint32_t SH3_BARE_CLOCK = 102400000;

struct sh3_port_write {
    uint32_t port;
    uint64_t value;
};

enum class sh3_stop { none, sleep, limit };

struct sh3_bare_board {
    std::vector<uint64_t> rom;   // the 4 MB region
    std::vector<uint64_t> ram;   // main RAM
    std::vector<uint64_t> ram2;  // the 16 MB RAM
    std::unique_ptr<scheduler> sched;
    exec_state unit;
    std::unique_ptr<sh3_device> cpu;
    sched_timer *audio_timer = nullptr;  // id 10: periodic, keeps a timer armed
    sched_timer *spin_timer = nullptr;   // id 11: delivers spin triggers
    sched_timer *watch_timer = nullptr;  // id 14: lets run() look at the CPU
    sched_timer *limit_timer = nullptr;  // id 15: ends run() at its cycle limit
    uint8_t ports[256] = {};
    std::vector<sh3_port_write> port_writes;
    sh3_stop stop = sh3_stop::none;
    uint32_t watch_cycles = 4096;  // how often run() checks for a final sleep
    bool powered = false;

    sh3_bare_board();
    ~sh3_bare_board();
    sh3_bare_board(const sh3_bare_board &) = delete;
    sh3_bare_board &operator=(const sh3_bare_board &) = delete;

    // Puts an image of at most 2 MB at offset 0 of the 2 MB chip (the rest
    // zero), which repeats through the 4 MB region.
    bool load_rom(const uint8_t *data, size_t size, std::string &reason);
    bool load_rom_file(const std::string &path, std::string &reason);

    // Builds the scheduler, execution record and CPU, then resets as a
    // power-on does; RAM is cleared.
    void power_on();

    // Runs timeslices until the CPU sleeps with nothing left to wake it, or
    // until max_cycles have run (counted from the last power-on).
    sh3_stop run(uint64_t max_cycles);
    // True while the CPU sleeps and no interrupt can come to wake it.
    bool asleep_for_good() const;
    uint64_t cycles() const { return unit.total_cycles; }

    // Whole-board snapshot for tests (CPU chunk, RAMs, time and timers).
    struct snapshot {
        std::vector<uint8_t> cpu;
        std::vector<uint64_t> ram, ram2;
        emu_time base_time;
        exec_state unit;
        std::vector<sched_timer> timers;
        std::vector<int> active_order;
    };
    snapshot save() const;
    bool restore(const snapshot &s, std::string &reason);

    // Bus access as the CPU sees it (29-bit physical or on-chip addresses).
    static uint64_t read8(void *board, uint32_t a);
    static uint64_t read16(void *board, uint32_t a);
    static uint64_t read32(void *board, uint32_t a);
    static uint64_t read64(void *board, uint32_t a);
    static void write8(void *board, uint32_t a, uint8_t v);
    static void write16(void *board, uint32_t a, uint16_t v);
    static void write32(void *board, uint32_t a, uint32_t v);
    static void write64(void *board, uint32_t a, uint64_t v);

    // The I/O dispatcher: the access widened to its aligned 8-byte word with
    // a 64-bit lane mask.
    uint64_t io_read(uint32_t address, uint64_t mask);
    void io_write(uint32_t address, uint64_t data, uint64_t mask);

private:
    std::vector<sched_timer *> owned_timers() const;
};
