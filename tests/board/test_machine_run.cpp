// The board test program run headless: picture, interrupts, vblank times,
// audio totals, NVRAM pieces, and the same results translated, interpreted,
// with and without the idle skip.
#include <chrono>
#include <cstdio>
#include <thread>
#include <gtest/gtest.h>

#include "recomp/sh3_recompiler.h"
#include "tests/support/test_process.h"
#include "test_machine_fixture.h"

namespace {

constexpr int FRAMES = TEST_UNDER_TSAN ? 16 : 40;

struct run_result {
    uint32_t frame = 0, ram = 0, frames_run = 0, irqs = 0;
    uint64_t samples = 0;
};

run_result run(const machine_options &opt, int frames, std::string *translation = nullptr) {
    auto m = make_machine(opt);
    run_result r;
    for (int i = 0; i < frames; i++) {
        m->run_frame();
        r.samples += m->audio_queue.size();
    }
    r.frame = frame_crc(*m);
    r.ram = ram_crc(*m);
    r.frames_run = mailbox(*m, MB_FRAMES);
    r.irqs = mailbox(*m, MB_IRQS);
    if (translation)
        *translation = m->recompiler_error;
    return r;
}

}  // namespace

TEST(MachineRun, FramesInterruptsVblankTimesAndAudio) {
    auto m = make_machine();
    uint64_t queued = 0;
    for (int n = 1; n <= FRAMES; n++) {
        m->run_frame();
        queued += m->audio_queue.size();
        // The n-th frame ends exactly at n frame periods.
        EXPECT_EQ(m->vblank_start, emu_time_attoseconds(int64_t(n) * BOARD_FRAME_PERIOD)) << n;
        EXPECT_EQ(m->scheduler.time(), m->vblank_start);
        EXPECT_EQ(m->frame_count, uint64_t(n));
    }
    // Each vblank is taken by the CPU in the following frame; the last one is
    // raised and held.
    EXPECT_EQ(mailbox(*m, MB_IRQS), uint32_t(FRAMES - 1));
    EXPECT_EQ(m->cpu.exception_requested[SH3_SRC_IRQ0 + 2], 1);
    EXPECT_EQ(mailbox(*m, MB_FRAMES), uint32_t(FRAMES - 1));
    // Audio is rendered up to the last 20 ms update before the frame's end.
    int64_t end = int64_t(FRAMES) * BOARD_FRAME_PERIOD;
    int64_t updates = end / BOARD_AUDIO_PERIOD;
    EXPECT_EQ(m->sample_clock.total, updates * 320);
    EXPECT_EQ(queued, uint64_t(m->sample_clock.total));
    EXPECT_EQ(m->ymz.channels[0].phrase, 1);
}

TEST(MachineRun, PictureShowsTheSprite) {
    auto m = make_machine();
    for (int i = 0; i < 12; i++)
        m->run_frame();
    uint32_t f = mailbox(*m, MB_FRAMES);
    ASSERT_GT(f, 0u);
    uint32_t sx = (f * 3) % 300, sy = f % 220;
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 16; x++)
            ASSERT_EQ(m->frame_buffer[(sy + y) * 320 + sx + x], sprite_pixel(f, x, y)) << x << "," << y;
    // Bit 29 (the opaque bit) and the top byte never reach the frame.
    for (uint32_t p : m->frame_buffer)
        ASSERT_EQ(p & 0xFF000000u, 0u);
    // Outside the sprites drawn so far the picture is empty.
    EXPECT_EQ(m->frame_buffer[239 * 320 + 319], 0u);
}

TEST(MachineRun, TranslatedInterpretedAndIdleSkipAgree) {
    machine_options interp;
    interp.sprites = 20;
    interp.work = 2000;
    run_result a = run(interp, FRAMES);
    machine_options translated = interp;
    translated.translate = true;
    std::string error;
    run_result b = run(translated, FRAMES, &error);
    EXPECT_EQ(error, "");
    machine_options no_skip = interp;
    no_skip.idle_skip = false;
    run_result c = run(no_skip, FRAMES);
    machine_options translated_no_skip = translated;
    translated_no_skip.idle_skip = false;
    run_result d = run(translated_no_skip, FRAMES);
    for (const run_result *r : {&b, &c, &d}) {
        EXPECT_EQ(r->frame, a.frame);
        EXPECT_EQ(r->ram, a.ram);
        EXPECT_EQ(r->frames_run, a.frames_run);
        EXPECT_EQ(r->irqs, a.irqs);
        EXPECT_EQ(r->samples, a.samples);
    }
}

TEST(MachineRun, TranslationRunsNativeCode) {
    machine_options opt;
    opt.translate = true;
    opt.work = 5000;
    auto m = make_machine(opt);
    ASSERT_TRUE(m->recompiler_ready) << m->recompiler_error;
    EXPECT_NE(m->cpu.native_lookup, nullptr);
    EXPECT_NE(m->code_map, nullptr);
    // Misses compile on the compile thread, so how many frames that takes
    // depends on the host: wait until nothing is queued or compiling.
    int quiet = 0;
    for (int i = 0; i < 3000 && quiet < 3; i++) {
        run_frame_and_compile(*m);
        quiet = m->recompiler->misses.empty() && !m->recompiler->job ? quiet + 1 : 0;
    }
    ASSERT_EQ(quiet, 3);
    uint64_t native = m->cpu.native_cycles, interp = m->cpu.interp_cycles;
    for (int i = 0; i < 20; i++)
        m->run_frame();
    double n = double(m->cpu.native_cycles - native), all = n + double(m->cpu.interp_cycles - interp);
    EXPECT_GT(n / all, 0.9);
    EXPECT_GT(m->recompiler->insns_translated, 50u);
    EXPECT_EQ(m->recompiler_error, "");
}

TEST(MachineRun, NvramPiecesComeBackAfterPowerOn) {
    auto m = make_machine();
    for (int i = 0; i < 4; i++)
        m->run_frame();
    ASSERT_EQ(mailbox(*m, MB_EEPROM), 1u);
    ASSERT_EQ(mailbox(*m, MB_NAND), 1u);
    EXPECT_GT(m->nvram_change_count, 0u);
    std::vector<uint8_t> eeprom, nand;
    m->export_eeprom(eeprom);
    m->export_nand_changes(nand);
    ASSERT_EQ(eeprom.size(), 512u);
    EXPECT_EQ(eeprom[6] | (eeprom[7] << 8), 0xBEEF);
    EXPECT_EQ(eeprom[400] | (eeprom[401] << 8), 0x1234);
    ASSERT_GE(nand.size(), 4u);
    EXPECT_EQ(nand[0], 2);  // blocks 5 and 9

    auto fresh = std::make_unique<board_machine>();
    std::string message;
    ASSERT_TRUE(fresh->load_rom_set(TEST_GAME, test_set_path().c_str(), message)) << message;
    power_on_with(*fresh, {}, eeprom.data(), eeprom.size(), nand.data(), nand.size());
    EXPECT_EQ(fresh->rtc.eeprom[3], 0xBEEF);
    EXPECT_EQ(fresh->rtc.eeprom[200], 0x1234);
    size_t block = fresh->nand.block_bytes();
    const uint8_t *page = &fresh->nand.data[0] + 5 * block + 3 * fresh->nand.page_size;
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(page[i], 0xA0 + i);
    EXPECT_EQ(page[16], 0xFF);
    EXPECT_EQ(fresh->nand.data[9 * block + 100], 0xFF);
    std::vector<uint8_t> again;
    fresh->export_nand_changes(again);
    EXPECT_EQ(again, nand);

    // Booting without NVRAM: EEPROM erased, NAND as the image.
    power_on_with(*fresh, {});
    EXPECT_EQ(fresh->rtc.eeprom[3], 0xFFFF);
    EXPECT_EQ(fresh->nand.data[5 * block + 3 * fresh->nand.page_size], fresh->rom_images.nand_image[5 * block + 3 * 2112]);
    EXPECT_EQ(fresh->frame_count, 0u);
}

// Power-on, again, a reset with the NVRAM pieces, again without: the NAND
// contents and the whole machine state after each step and after frames
// there, against the values of a board that copies the whole NAND image at
// every power-on.
TEST(MachineRun, PowerOnSequenceMatchesAWholeNandCopy) {
    struct step {
        const char *what;
        uint32_t nand, state, frames_state;
    };
    const step expect[] = {
        {"first power-on", 0x4F0A842A, 0xDF157847, 0xB18BA9F0},
        {"second power-on", 0x4F0A842A, 0xDF157847, 0xB18BA9F0},
        {"power-on with NVRAM", 0x42319DCE, 0xDE28F6D0, 0xB18BA9F0},
        {"reset with NVRAM", 0x42319DCE, 0xDE28F6D0, 0xB18BA9F0},
        {"power-on without NVRAM", 0x4F0A842A, 0xDF157847, 0xB18BA9F0},
    };
    auto m = make_machine();
    std::vector<uint8_t> eeprom, nand, state;
    for (size_t i = 0; i < sizeof expect / sizeof expect[0]; i++) {
        SCOPED_TRACE(expect[i].what);
        if (i == 1 || i == 4)
            power_on_with(*m, {});
        else if (i >= 2)
            power_on_with(*m, {}, eeprom.data(), eeprom.size(), nand.data(), nand.size());
        uint32_t nand_crc = crc_of(m->nand.data.data(), m->nand.data.size());
        m->save_state_to(state);
        uint32_t state_crc = crc_of(state.data(), state.size());
        for (int f = 0; f < 4; f++)
            m->run_frame();
        if (i == 0) {
            m->export_eeprom(eeprom);
            m->export_nand_changes(nand);
        }
        m->save_state_to(state);
        uint32_t frames_crc = crc_of(state.data(), state.size());
        EXPECT_EQ(nand_crc, expect[i].nand);
        EXPECT_EQ(state_crc, expect[i].state);
        EXPECT_EQ(frames_crc, expect[i].frames_state);
    }
}

TEST(MachineRun, PowerOnRebuildsInPlace) {
    auto m = make_machine();
    int threads = test_steady_thread_count();
    std::vector<int32_t> ids;
    for (sched_timer *t : m->timers)
        ids.push_back(t->id);
    const std::vector<int32_t> expected = {10, 11, 100, 101, 102, 103, 104, 105, 106, 107, 108, 12, 13, 14, 15, 200};
    EXPECT_EQ(ids, expected);
    for (int i = 0; i < (TEST_UNDER_TSAN ? 20 : 100); i++) {
        if (i % 10 == 0)
            m->run_frame();
        power_on_with(*m, {});
    }
    std::vector<int32_t> after;
    for (sched_timer *t : m->timers)
        after.push_back(t->id);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(test_settled_thread_count(threads), threads);  // still a single blit worker
    EXPECT_EQ(m->scheduler.timer_storage.size(), m->timers.size());
    m->run_frame();
    EXPECT_EQ(m->vblank_start, emu_time_attoseconds(BOARD_FRAME_PERIOD));
}

TEST(MachineRun, PowerOnAfterAFrameWithPendingInterruptTakesIrqAgain) {
    auto m = make_machine();
    for (int i = 0; i < 5; i++)
        m->run_frame();
    // A line event queued but not drained belongs to the old scheduler.
    m->cpu_exec.set_input_line(2, 2);
    power_on_with(*m, {});
    for (int i = 0; i < 5; i++)
        m->run_frame();
    EXPECT_EQ(mailbox(*m, MB_IRQS), 4u);
}

TEST(MachineRun, RomSetRequiredAndRecompilerDroppedWithIt) {
    board_machine empty;
    EXPECT_FALSE(empty.power_on());
    empty.run_frame();  // nothing to run, returns at once

    machine_options opt;
    opt.translate = true;
    auto m = make_machine(opt);
    ASSERT_NE(m->cpu.native_lookup, nullptr);
    std::string message;
    ASSERT_TRUE(m->load_rom_set(TEST_GAME, test_set_path().c_str(), message)) << message;
    EXPECT_EQ(m->recompiler, nullptr);
    EXPECT_EQ(m->cpu.native_lookup, nullptr);
    EXPECT_EQ(m->cpu.native_context, nullptr);
    EXPECT_EQ(m->code_map, nullptr);
    EXPECT_FALSE(m->load_rom_set(TEST_GAME, "/nonexistent/set", message));
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(m->rom_loaded());
}

TEST(MachineRun, InterpreterOnlyMakesNoRecompiler) {
    auto m = make_machine();
    EXPECT_EQ(m->recompiler, nullptr);
    EXPECT_EQ(m->cpu.native_lookup, nullptr);
    EXPECT_EQ(m->code_map, nullptr);
}

TEST(MachineRun, StatesAndRewindBetweenBusyFrames) {
    // The blit worker draws while the CPU runs; every save, load, capture and
    // apply first waits for it.
    machine_options opt;
    opt.sprites = 300;
    opt.mode = 1;
    auto m = make_machine(opt);
    std::vector<uint8_t> state, delta;
    m->run_frame();
    m->save_state_to(state);
    for (int i = 0; i < 4; i++) {
        m->run_frame();
        m->capture_rewind_delta(delta);
    }
    m->run_frame();
    EXPECT_TRUE(m->rewind_apply(delta.data(), delta.size(), true));
    m->run_frame();
    EXPECT_TRUE(m->load_state(state.data(), state.size()));
    m->run_frame();
    EXPECT_EQ(m->frame_count, 2u);
}

TEST(MachineRun, VblankRaisesNoInterruptForADisabledCpu) {
    auto m = make_machine();
    for (int i = 0; i < 3; i++)
        m->run_frame();
    m->cpu_exec.acknowledge_irq(2);
    ASSERT_EQ(m->cpu.exception_requested[SH3_SRC_IRQ0 + 2], 0);
    m->cpu_exec.suspend_unit(SUSPEND_REASON_DISABLE, 1);
    m->run_frame();
    EXPECT_EQ(m->frame_count, 4u);  // the frame still ends
    EXPECT_EQ(m->cpu.exception_requested[SH3_SRC_IRQ0 + 2], 0);
    // A CPU that only waits for a spin trigger still gets it.
    m->cpu_exec.resume(SUSPEND_REASON_DISABLE);
    m->cpu_exec.suspend_unit(SUSPEND_REASON_TRIGGER, 1);
    m->run_frame();
    EXPECT_EQ(m->cpu.exception_requested[SH3_SRC_IRQ0 + 2], 1);
}

TEST(MachineRun, TranslationFailureFallsBackToTheInterpreter) {
    static bool (*const real_probe)() = recomp_exec_memory_probe;
    machine_options opt;
    opt.translate = true;
    recomp_exec_memory_probe = [] { return false; };
    auto m = make_machine(opt);
    EXPECT_FALSE(m->recompiler_ready);
    EXPECT_NE(m->recompiler_error, "");
    EXPECT_EQ(m->cpu.native_lookup, nullptr);
    EXPECT_EQ(m->code_map, nullptr);
    EXPECT_TRUE(m->use_recompiler);
    for (int i = 0; i < 3; i++)
        m->run_frame();
    EXPECT_EQ(mailbox(*m, MB_FRAMES), 2u);

    // The next power-on clears the old reason and tries again.
    recomp_exec_memory_probe = real_probe;
    power_on_with(*m, opt);
    ASSERT_TRUE(m->recompiler_ready) << m->recompiler_error;
    EXPECT_EQ(m->recompiler_error, "");
    EXPECT_NE(m->cpu.native_lookup, nullptr);

    // A failure of a later batch turns translation off for good, however
    // long the compile thread takes to report it.
    recomp_exec_memory_probe = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return false;
    };
    for (int i = 0; i < 200 && m->recompiler_error.empty(); i++)
        run_frame_and_compile(*m);
    recomp_exec_memory_probe = real_probe;
    ASSERT_NE(m->recompiler_error, "");
    EXPECT_FALSE(m->use_recompiler);
    EXPECT_EQ(m->cpu.native_lookup, nullptr);
    EXPECT_NE(m->code_map, nullptr);  // writes still reach the recompiler
    uint32_t frames = mailbox(*m, MB_FRAMES);
    m->run_frame();
    EXPECT_EQ(mailbox(*m, MB_FRAMES), frames + 1);
    m->power_on();
    EXPECT_EQ(m->cpu.native_lookup, nullptr);
    EXPECT_EQ(m->code_map, nullptr);
}

// The program reads the input word back through the port registers and
// shows it: each set bit draws a square along the bottom of the picture.
TEST(MachineRun, ProgramReadsTheInputWordFromThePorts) {
    auto m = make_machine();
    for (uint32_t word : {0x00000001u, 0x00000090u, 0x00008100u, 0x003F0000u, 0x00400000u, 0x007FFFFFu}) {
        m->input_bits = word;
        m->run_frame();
        m->run_frame();
        EXPECT_EQ(mailbox(*m, MB_INPUT), word) << std::hex << word;
    }
    m->input_bits = 0;
    m->run_frame();
    m->run_frame();
    EXPECT_EQ(mailbox(*m, MB_INPUT), 0u);
}
