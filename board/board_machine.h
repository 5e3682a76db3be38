#pragma once
// The TB-77 board as one object: it owns the scheduler, the SH-3 and its
// execution record, the RTC9701, the NAND flash, the YMZ770, the EP1C12
// blitter, both RAMs and the ROM images, runs frame by frame, and saves and
// restores machine states and rewind deltas.
//
// Every board callback (accessors, timers, execution callbacks, the sound
// chip's stream callback, the blitter's read callback) ignores its context
// and reaches the machine through board_machine_current.  Main thread only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/nand.h"
#include "board/rom_set.h"
#include "board/rtc9701.h"
#include "core/emu_time.h"
#include "core/scheduler.h"
#include "core/state_io.h"
#include "cpu/sh3/sh3_device.h"
#include "sound/ymz770.h"
#include "video/ep1c12/ep1c12_device.h"

class sh3_recompiler;
struct board_machine;

extern board_machine *board_machine_current;

// Board timing and constants.
constexpr uint32_t BOARD_CPU_CLOCK = 102400000;
constexpr int64_t BOARD_FRAME_PERIOD = 16660002665600426LL;  // 60.024 Hz
constexpr int64_t BOARD_LINE_PERIOD = 32539067706250LL;      // frame / 512
constexpr int64_t BOARD_PIXEL_PERIOD = 63552866613LL;        // line / 512
constexpr int64_t BOARD_QUANTUM = 16666666666666666LL;       // 1/60 s
constexpr int64_t BOARD_AUDIO_PERIOD = 20000000000000000LL;  // 20 ms
constexpr int64_t BOARD_IDLE_SKIP = 10000000000000LL;        // 10 us
constexpr uint32_t BOARD_SAMPLE_RATE = 16000;
constexpr int64_t BOARD_SAMPLE_PERIOD = 62500000000000LL;    // 1/16000 s
constexpr int BOARD_SCREEN_WIDTH = 320;
constexpr int BOARD_SCREEN_HEIGHT = 240;
constexpr size_t BOARD_FRAME_PIXELS = size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT;
constexpr uint32_t BOARD_MAIN_RAM_BASE = 0x0C000000;
constexpr uint32_t BOARD_MAIN_RAM_SIZE = 0x800000;
constexpr size_t BOARD_MAIN_RAM_WORDS = BOARD_MAIN_RAM_SIZE / 8;
constexpr uint32_t BOARD_RAM16_BASE = 0xF0000000;
constexpr uint32_t BOARD_RAM16_SIZE = 0x1000000;
constexpr size_t BOARD_RAM16_WORDS = BOARD_RAM16_SIZE / 8;
constexpr size_t BOARD_TIMER_COUNT = 16;
// Suspend reasons that keep the vblank interrupt from being raised.
constexpr uint32_t BOARD_VBLANK_BLOCKING_SUSPEND = 0x53;

// Machine-state header.
constexpr uint32_t BOARD_STATE_VERSION = 1;
constexpr uint32_t BOARD_STATE_BUILD = 0x1E8C5519;
constexpr size_t BOARD_STATE_HEADER_BYTES = 20;

// Audio sample bookkeeping: `index` samples of emulated second `second` have
// been rendered.
struct sample_clock {
    uint32_t rate = 0;
    int64_t period = 0;  // attoseconds
    int32_t second = 0;
    uint32_t index = 0;
    int64_t total = 0;   // samples rendered since configuration

    void set_rate(uint32_t r);
    // Moves the clock up to `now`; the number of samples that became due.
    uint32_t advance(emu_time now);
};

// How a guarded state load went.
enum class state_load_result {
    ok,
    rejected,          // the payload was refused; the machine is as it was
    restore_failed,    // refused, and putting the old state back failed too
};

// The RAMs come from calloc, so their first power-on needs no clearing.
struct board_ram_free {
    void operator()(uint64_t *p) const { std::free(p); }
};

struct board_machine {
    using frame_callback_fn = void (*)(board_machine *machine, uint64_t user);

    // --- fields, in the record's order -------------------------------------
    uint8_t reload_guard = 0;
    std::vector<uint64_t> keyframe_ram;
    // The keyframe's VRAM, tile after tile: the tiles dirty since the last
    // capture as they were then (the blitter copies each one the moment it
    // becomes dirty); every other tile is as the live VRAM holds it.
    // Only the tiles ever copied take memory.
    ep1c12_zeroed_array<uint32_t> keyframe_vram;
    uint8_t keyframe_valid = 0;
    // The capture's working buffers, kept so that no capture allocates (and
    // page-faults) a megabyte of fresh memory.
    std::vector<uint8_t> rewind_body;
    std::vector<uint8_t> rewind_packed;
    // The same for states: main RAM packed or unpacked, and the guarded
    // load's snapshot.
    std::vector<uint8_t> state_ram_scratch;
    std::vector<uint8_t> guard_snapshot;
    std::vector<float> audio_queue;
    std::vector<uint32_t> frame_buffer;
    uint8_t render_screen = 1;
    frame_callback_fn frame_callback = nullptr;
    uint64_t frame_callback_user = 0;
    uint8_t use_recompiler = 1;
    std::unique_ptr<sh3_recompiler> recompiler;
    uint8_t recompiler_ready = 0;
    std::string recompiler_error;
    const uint8_t *code_map = nullptr;
    ::rom_images rom_images;
    ::scheduler scheduler;
    sh3_device cpu;
    exec_state cpu_exec;
    rtc9701_device rtc;
    nand_device nand;
    ymz770_device ymz;
    ep1c12_device blitter;
    std::unique_ptr<uint64_t[], board_ram_free> main_ram;  // calloc: zero from the start
    std::unique_ptr<uint64_t[], board_ram_free> ram16;
    uint32_t input_bits = 0;
    uint8_t dip_byte = 0;
    uint32_t rtc_latch = 0;
    uint8_t rtc_data_in = 0;
    uint8_t rtc_clock = 0;
    uint8_t rtc_deselect = 1;
    uint32_t nvram_change_count = 0;
    uint32_t idle_offset = 0;
    uint32_t idle_pc = 0;
    ::sample_clock sample_clock;
    sched_timer *audio_timer = nullptr;
    int64_t frame_period = 0;
    int64_t line_period = 0;
    int64_t pixel_period = 0;
    int64_t vblank_period = 0;
    emu_time vblank_start;
    emu_time vblank_end;
    sched_timer *vblank_timer = nullptr;
    sched_timer *spare_timer = nullptr;
    sched_timer *line272_timer = nullptr;
    uint64_t frame_count = 0;
    uint8_t frame_done = 0;
    std::vector<sched_timer *> timers;

    // The 320 x 240 picture the blitter copies into at every vblank: a view
    // of frame_buffer.
    bitmap32 screen{};
    // The first output of the sound chip, rendered and dropped.
    std::vector<float> audio_scratch;
    // Where power-on takes the RTC's time; the host clock unless a test
    // puts a fixed one here.
    rtc_time_source time_source = rtc_host_local_time;
    void *time_source_context = nullptr;

    // --- record, ROM set, configuration, power-on ----------------------------
    board_machine();
    ~board_machine();
    board_machine(const board_machine &) = delete;
    board_machine &operator=(const board_machine &) = delete;

    bool load_rom_set(int game, const char *path, std::string &message);
    bool rom_loaded() const { return !rom_images.program_words.empty(); }
    void configure(const uint8_t *eeprom, size_t eeprom_length);
    // False only when no ROM set is loaded (nothing is touched then).
    bool power_on(const uint8_t *eeprom = nullptr, size_t eeprom_length = 0, const uint8_t *nand_changes = nullptr,
                  size_t nand_changes_length = 0);
    void reset_devices();
    void export_ram_be(std::vector<uint8_t> &out) const;
    // The NVRAM pieces: the 512-byte EEPROM image and the NAND change list.
    void export_eeprom(std::vector<uint8_t> &out) const;
    void export_nand_changes(std::vector<uint8_t> &out) const;

    // --- frames ---------------------------------------------------------------
    void run_frame();
    void pump_recompiler();
    emu_time time_until_pos(int v, int h) const;
    void screen_update();
    void audio_update();
    void vblank();
    void line272_timer_fired();
    // Translated cycles over all cycles run since power-on (0 when none).
    double native_share() const;
    // The CRC-32 of frame_buffer as 0, R, G, B bytes a pixel: tb77run's
    // frame_crc32.
    uint32_t frame_crc32() const;

    // --- memory map, bus, ports -----------------------------------------------
    uint64_t read8(uint32_t a);
    uint64_t read16(uint32_t a);
    uint64_t read32(uint32_t a);
    uint64_t read64(uint32_t a);
    void write8(uint32_t a, uint8_t v);
    void write16(uint32_t a, uint16_t v);
    void write32(uint32_t a, uint32_t v);
    void write64(uint32_t a, uint64_t v);
    uint64_t io_read(uint32_t address, uint64_t mask);
    void io_write(uint32_t address, uint64_t value, uint64_t mask);
    uint64_t port_read(uint32_t port);
    void port_write(uint32_t port, uint64_t value);
    uint8_t port_c_value() const;
    uint8_t port_d_value() const;
    uint8_t port_l_value() const;
    uint8_t port_f_value() const;
    uint64_t idle_read();
    uint32_t nand_read(int byte_index);
    void nand_write(int byte_index, uint8_t value);
    uint32_t rtc_read(int byte_index) const;
    void rtc_write(int byte_index, uint8_t value);
    // The idle-skip test for a main-RAM read of the word at `aligned`: a
    // compare, then the rest out of line when the idle word is read.
    void idle_check(uint32_t aligned) {
        if ((aligned & ~7u) == BOARD_MAIN_RAM_BASE + idle_offset)
            idle_hit();
    }
    void idle_hit();
    // Hands the CPU the ROM and main-RAM images to read in place (after the
    // CPU is built and RAM allocated); clear_direct_regions takes them back.
    void set_direct_regions();
    void clear_direct_regions();
    // Reports a main-RAM write over translated code (after the store).
    void code_map_test(uint32_t address, uint32_t aligned, unsigned width);

    // --- machine states -------------------------------------------------------
    // `ram_level` packs main RAM in a full state: 1 for states that are kept,
    // 0 (stored, a plain copy) for the guarded load's own snapshot.
    void save_state(std::vector<uint8_t> &out, bool rewind = false, int ram_level = 1);
    void save_state_to(std::vector<uint8_t> &out);
    bool state_header_ok(const uint8_t *data, size_t length) const;
    // On false the machine is partly overwritten; `reason` says what failed.
    bool read_state(state_reader &in, bool rewind, std::string *reason = nullptr);
    bool load_state(const uint8_t *data, size_t length);
    // The guarded load with its outcome told apart (and the reason).
    state_load_result load_state_checked(const uint8_t *data, size_t length, std::string *reason = nullptr);

    // --- rewind ---------------------------------------------------------------
    // Takes the keyframe and capture buffers once, touched, at power-on: a
    // first capture that had to fault in megabytes of fresh memory would
    // cost several frames.
    void rewind_prepare();
    void rewind_keyframe();
    void capture_rewind_delta(std::vector<uint8_t> &out);
    bool rewind_apply(const uint8_t *delta, size_t length, bool apply);

    // RAM word of a main-RAM address (any alignment inside the 8 MB).
    uint64_t &main_ram_word(uint32_t a) { return main_ram[(a - BOARD_MAIN_RAM_BASE) >> 3]; }
};

// Program-space accessors (the CPU's program block).
uint64_t board_read8(void *ctx, uint32_t a);
uint64_t board_read16(void *ctx, uint32_t a);
uint64_t board_read32(void *ctx, uint32_t a);
uint64_t board_read64(void *ctx, uint32_t a);
void board_write8(void *ctx, uint32_t a, uint8_t v);
void board_write16(void *ctx, uint32_t a, uint16_t v);
void board_write32(void *ctx, uint32_t a, uint32_t v);
void board_write64(void *ctx, uint32_t a, uint64_t v);

// I/O-port accessors (the CPU's io block).
uint64_t board_port_read8(void *ctx, uint32_t port);
uint64_t board_port_read16(void *ctx, uint32_t port);
uint64_t board_port_read32(void *ctx, uint32_t port);
uint64_t board_port_read64(void *ctx, uint32_t port);
void board_port_write8(void *ctx, uint32_t port, uint8_t v);
void board_port_write16(void *ctx, uint32_t port, uint16_t v);
void board_port_write32(void *ctx, uint32_t port, uint32_t v);
void board_port_write64(void *ctx, uint32_t port, uint64_t v);

// Timer and execution callbacks.
void board_audio_timer(void *ctx, int32_t param);
void board_cpu_trigger_timer(void *ctx, int32_t param);
void board_rtc_tick(void *ctx, int32_t param);
void board_vblank(void *ctx, int32_t param);
void board_timer_nop(void *ctx, int32_t param);
void board_line272_timer(void *ctx, int32_t param);
void board_cpu_execute(void *ctx);
void board_cpu_set_input(void *ctx, int32_t line, int32_t state);
void board_cpu_reset(void *ctx);
sh3_native_code board_recompiler_lookup(void *recompiler, uint32_t pc, int32_t *k, S_ *regs);
uint32_t board_dip_read(void *ctx);
void board_audio_stream_update(void *ctx);

// The blitter's part of a machine state (registers, latches, FPGA port and,
// in full states, the non-empty VRAM tiles).
void ep1c12_save_state(ep1c12_device &dev, std::vector<uint8_t> &out, bool full);
void ep1c12_load_state(ep1c12_device &dev, state_reader &in, bool full);
