// The machine record: construction, ROM set, configuration, power-on, device
// reset, NVRAM pieces.
#include "board/board_machine.h"

#include <cstring>
#include <new>

#include "board/game_table.h"
#include "recomp/sh3_recompiler.h"

board_machine *board_machine_current = nullptr;

namespace {

uint64_t *ram_alloc(size_t words) {
    void *p = std::calloc(words, sizeof(uint64_t));
    if (!p)
        throw std::bad_alloc();
    return static_cast<uint64_t *>(p);
}

}  // namespace

board_machine::board_machine() {
    ymz.rate = BOARD_SAMPLE_RATE;
    board_machine_current = this;
}

board_machine::~board_machine() {
    if (board_machine_current == this)
        board_machine_current = nullptr;
    // The worker reads VRAM and the list snapshot; it goes before anything.
    blitter.worker.reset();
    // The recompiler clears the CPU hook and the code map it handed out, so
    // it goes while the CPU still exists (it also joins a running compile).
    recompiler.reset();
    code_map = nullptr;
    timers.clear();
}

bool board_machine::load_rom_set(int game, const char *path, std::string &message) {
    // The hook and the code map point into the recompiler: they go with it.
    if (recompiler) {
        recompiler->unhook_cpu();
        recompiler.reset();
    }
    cpu.native_lookup = nullptr;
    cpu.native_context = nullptr;
    code_map = nullptr;
    recompiler_ready = 0;
    // The CPU reads the program image in place: it may be replaced below.
    clear_direct_regions();
    return rom_set_load(game, path, rom_images, message);
}

void board_machine::configure(const uint8_t *eeprom, size_t eeprom_length) {
    board_machine_current = this;

    // The old blitter's worker and busy timer, and the CPU's on-chip timers,
    // belong to the scheduler that is replaced below: the devices holding
    // them are rebuilt idle first, so nothing refers to a freed timer.
    blitter.~ep1c12_device();
    new (&blitter) ep1c12_device();

    scheduler.~scheduler();
    new (&scheduler) ::scheduler();
    timers.clear();

    audio_timer = scheduler.timer_alloc(board_audio_timer, this, 10);
    timers.push_back(audio_timer);
    emu_time audio_period = emu_time_attoseconds(BOARD_AUDIO_PERIOD);
    audio_timer->adjust(audio_period, 0, audio_period);

    // A fresh record: no input-line events of an earlier scheduler survive.
    cpu_exec = exec_state{};
    cpu_exec.init(&scheduler, "maincpu", BOARD_CPU_CLOCK);
    cpu_exec.icount_ptr = &cpu.regs.icount;
    cpu_exec.run = board_cpu_execute;
    cpu_exec.set_input = board_cpu_set_input;
    cpu_exec.reset = board_cpu_reset;
    cpu_exec.context = nullptr;

    sched_timer *trigger = scheduler.timer_alloc(board_cpu_trigger_timer, this, 11);
    timers.push_back(trigger);
    cpu_exec.spin_timer = trigger;

    cpu.~sh3_device();
    new (&cpu) sh3_device();
    cpu.exec = &cpu_exec;
    cpu_exec.icount_ptr = &cpu.regs.icount;
    cpu.swap_program({sh3_space_ops{nullptr, board_read8, board_read16, board_read32, board_read64, board_write8,
                                    board_write16, board_write32, board_write64}});
    cpu.io = sh3_space_ops{nullptr,           board_port_read8,  board_port_read16,  board_port_read32,
                           board_port_read64, board_port_write8, board_port_write16, board_port_write32,
                           board_port_write64};
    static constexpr int32_t pins[9] = {0, 0, 0, 0, 0, 1, 0, 1, 0};
    std::memcpy(cpu.md_pins, pins, sizeof pins);
    cpu.input_clock = int32_t(BOARD_CPU_CLOCK);
    cpu.start();
    for (sched_timer *t : cpu.tmu_timer)
        timers.push_back(t);
    for (sched_timer *t : cpu.dma_timer)
        timers.push_back(t);
    timers.push_back(cpu.refresh_timer);
    timers.push_back(cpu.rtc_timer);

    rtc = rtc9701_device{};
    sched_timer *tick = scheduler.timer_alloc(board_rtc_tick, this, 12);
    timers.push_back(tick);
    rtc.start(tick, 32768);
    rtc.load_nvram(eeprom, eeprom_length);

    // The 132 MB contents are a copy-on-write view of the image's pages, kept
    // across power-ons: a later power-on only drops the pages written since.
    image_bytes contents = std::move(nand.data);
    nand.clear();
    nand.set_geometry();
    nand.data = std::move(contents);
    nand.load_contents(rom_images.nand_image);

    frame_period = BOARD_FRAME_PERIOD;
    line_period = BOARD_LINE_PERIOD;
    pixel_period = BOARD_PIXEL_PERIOD;
    vblank_period = 0;

    vblank_timer = scheduler.timer_alloc(board_vblank, this, 13);
    spare_timer = scheduler.timer_alloc(board_timer_nop, this, 14);
    line272_timer = scheduler.timer_alloc(board_line272_timer, this, 15);
    timers.push_back(vblank_timer);
    timers.push_back(spare_timer);
    timers.push_back(line272_timer);

    vblank_start = emu_time_zero;
    vblank_timer->adjust(time_until_pos(240, 0), 0, emu_time_never);
    line272_timer->adjust(time_until_pos(0, 0), 0, emu_time_never);
    vblank_start = emu_time_zero;
    vblank_end = emu_time::add(vblank_start, emu_time_attoseconds(vblank_period));

    ymz.free_decoders();
    ymz = ymz770_device{};
    ymz.stream_update_in_use = &ymz.stream_update;
    ymz.rate = BOARD_SAMPLE_RATE;
    ymz.stream_update.func = board_audio_stream_update;
    ymz.stream_update.user = this;
    ymz.set_rom(rom_images.sound_rom.data(), rom_images.sound_rom.size());

    sample_clock = ::sample_clock{};
    sample_clock.rate = BOARD_SAMPLE_RATE;
    sample_clock.period = BOARD_SAMPLE_PERIOD;

    blitter.read_cb = board_dip_read;
    blitter.read_ctx = this;
    blitter.ram_size = BOARD_MAIN_RAM_SIZE;
    blitter.ram_mask = BOARD_MAIN_RAM_SIZE - 1;
    blitter.start(scheduler);
    timers.push_back(blitter.busy_timer);

    scheduler.rebuild_execute_list();
    scheduler.add_scheduling_quantum(BOARD_QUANTUM, emu_time_never);
}

bool board_machine::power_on(const uint8_t *eeprom, size_t eeprom_length, const uint8_t *nand_changes,
                             size_t nand_changes_length) {
    // ROM reads index the program image: without a set there is nothing to run.
    if (!rom_loaded())
        return false;

    // Cleared at every power-on; a fresh allocation is zero already.
    if (main_ram)
        std::memset(main_ram.get(), 0, BOARD_MAIN_RAM_SIZE);
    else
        main_ram.reset(ram_alloc(BOARD_MAIN_RAM_WORDS));
    if (ram16)
        std::memset(ram16.get(), 0, BOARD_RAM16_SIZE);
    else
        ram16.reset(ram_alloc(BOARD_RAM16_WORDS));

    frame_count = 0;
    nvram_change_count = 0;
    rtc_latch = 0;
    rtc_data_in = 0;
    rtc_clock = 0;
    rtc_deselect = 1;

    const game_def *g = game_info(rom_images.game);
    idle_offset = g ? g->idle_offset : 0;
    idle_pc = g ? g->idle_pc : 0;

    frame_buffer.assign(BOARD_FRAME_PIXELS, 0);
    spin_trigger_counter_set(0);

    // The keyframe describes RAM and VRAM of a machine that is gone now.
    keyframe_valid = 0;
    rewind_prepare();

    configure(eeprom, eeprom_length);

    if (nand_changes && nand_changes_length >= 4) {
        std::string reason;
        nand.apply_changes(nand_changes, nand_changes_length, reason);
    }

    rtc.set_time(time_source(time_source_context));

    reset_devices();

    if (recompiler)
        recompiler->unhook_cpu();
    cpu.native_lookup = nullptr;
    cpu.native_context = nullptr;
    code_map = nullptr;

    if (use_recompiler) {
        if (!recompiler_ready) {
            if (!recompiler)
                recompiler = std::make_unique<sh3_recompiler>();
            recompiler_error.clear();
        } else if (!recompiler) {
            recompiler = std::make_unique<sh3_recompiler>();
        }
        recomp_memory mem;
        mem.rom_words = rom_images.program_words.data();
        mem.rom_size = ROM_PROGRAM_REGION_SIZE;
        mem.ram_words = main_ram.get();
        mem.ram_base = BOARD_MAIN_RAM_BASE;
        mem.ram_size = BOARD_MAIN_RAM_SIZE;
        mem.idle_addr = BOARD_MAIN_RAM_BASE + idle_offset;
        recompiler->attach(mem);
        recompiler_ready = recompiler->translate({0xA0000000u}, recompiler_error) ? 1 : 0;
    }

    if (use_recompiler && recompiler_ready) {
        recompiler->hook_cpu(&cpu, &code_map);
        cpu.native_lookup = board_recompiler_lookup;
        cpu.native_context = recompiler.get();
        code_map = recompiler->codemap.data();
    }
    return true;
}

void board_machine::reset_devices() {
    cpu_exec.post_reset();
    cpu.sh3_reset();
    cpu_exec.clear_input_vectors();
    rtc.reset();
    nand.reset();
    ymz.reset();
    blitter.reset();
    blitter.ram = main_ram.get();
    blitter.reset();
    set_direct_regions();
}

void board_machine::export_ram_be(std::vector<uint8_t> &out) const {
    out.assign(BOARD_MAIN_RAM_SIZE, 0);
    if (!main_ram)
        return;
    for (size_t w = 0; w < BOARD_MAIN_RAM_WORDS; w++) {
        uint64_t v = main_ram[w];
        for (int b = 0; b < 8; b++)
            out[w * 8 + size_t(b)] = uint8_t(v >> (56 - 8 * b));
    }
}

void board_machine::export_eeprom(std::vector<uint8_t> &out) const { rtc.save_nvram(out); }

void board_machine::export_nand_changes(std::vector<uint8_t> &out) const { nand.export_changes(out); }

double board_machine::native_share() const {
    double n = double(cpu.native_cycles);
    double all = n + double(cpu.interp_cycles);
    return all > 0 ? n / all : 0.0;
}
