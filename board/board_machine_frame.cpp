// The frame loop: timeslices until the vblank, the screen timing model, the
// picture copy, the audio update, the recompiler's per-frame pump and the
// small callbacks that tie the execution record and the timers to devices.
#include <algorithm>

#include "board/board_machine.h"
#include "core/compress.h"
#include "core/no_coverage.h"
#include "recomp/sh3_recompiler.h"

void board_machine::run_frame() {
    board_machine_current = this;
    frame_done = 0;
    audio_queue.clear();
    // Without a power-on there is no vblank timer to end the frame.
    if (!vblank_timer)
        return;
    while (!frame_done)
        scheduler.timeslice();
    pump_recompiler();
}

void board_machine::pump_recompiler() {
    if (!cpu.native_lookup || !recompiler)
        return;
    if (recompiler->misses.empty() && !recompiler->job)
        return;
    std::string message;
    if (!recompiler->translate_misses(message)) {
        recompiler_error = message;
        recompiler_ready = 0;
        use_recompiler = 0;
        // The code map stays: writes over formerly translated code still
        // reach the recompiler, which only marks modules dead.
        cpu.native_lookup = nullptr;
        cpu.native_context = nullptr;
    }
}

emu_time board_machine::time_until_pos(int v, int h) const {
    int64_t target = int64_t((v + 272) % 512) * line_period + int64_t(h) * pixel_period;
    emu_time d = emu_time::sub(scheduler.time(), vblank_start);
    int64_t elapsed;
    if (d.seconds == 0)
        elapsed = d.attoseconds;
    else if (d.seconds == -1)
        elapsed = d.attoseconds - ATTOSECONDS_PER_SECOND;
    else if (d.seconds > 0)
        elapsed = ATTOSECONDS_PER_SECOND;
    else
        elapsed = -ATTOSECONDS_PER_SECOND;
    if (target <= elapsed + pixel_period / 2)
        target += frame_period;
    while (target <= elapsed)
        target += frame_period;
    return emu_time{0, target - elapsed};
}

TB_NO_COVERAGE void board_machine::screen_update() {
    // The screen bitmap is a view of the frame buffer: the blitter copies the
    // window straight into it and the top bytes are cleared in place, one
    // pass over the frame instead of a copy through a second bitmap.
    if (frame_buffer.size() != BOARD_FRAME_PIXELS)
        frame_buffer.assign(BOARD_FRAME_PIXELS, 0);
    screen.pixels = frame_buffer.data();
    screen.width = BOARD_SCREEN_WIDTH;
    screen.height = BOARD_SCREEN_HEIGHT;
    screen.stride = BOARD_SCREEN_WIDTH;
    clip_rect rect;
    rect.min_x = 0;
    rect.max_x = BOARD_SCREEN_WIDTH - 1;
    rect.min_y = 0;
    rect.max_y = BOARD_SCREEN_HEIGHT - 1;
    blitter.screen_update(screen, rect);
    uint32_t *dst = frame_buffer.data();
    for (size_t i = 0; i < BOARD_FRAME_PIXELS; i++)
        dst[i] &= 0x00FFFFFF;
}

uint32_t sample_clock::advance(emu_time now) {
    int32_t s = now.seconds;
    int64_t a = now.attoseconds;
    if (s < second)
        return 0;
    if (s == second && int64_t(index) * period >= a)
        return 0;
    uint32_t due = uint32_t(int64_t((period + a - 1) / period));
    if (s == second && index >= due)
        return 0;
    int64_t old_pos = int64_t(second) * rate + index;
    second = s;
    index = due;
    if (index >= rate) {
        second = s + 1;
        index -= rate;
    }
    int64_t new_pos = int64_t(second) * rate + index;
    total += new_pos - old_pos;
    return uint32_t(new_pos - old_pos);
}

void sample_clock::set_rate(uint32_t r) {
    if (r == rate)
        return;
    int64_t new_period = r ? (ATTOSECONDS_PER_SECOND + r - 1) / r : ATTOSECONDS_PER_SECOND;
    if (new_period > 0)
        index = uint32_t(int64_t(index) * period / new_period);
    rate = r;
    period = new_period;
}

void board_machine::audio_update() {
    uint32_t n = sample_clock.advance(scheduler.time());
    if (n == 0)
        return;
    size_t start = audio_queue.size();
    audio_scratch.assign(n, 0.0f);
    audio_queue.resize(start + n, 0.0f);
    // The second output (each slot weighted by its pan) is the one kept.
    ymz.render(audio_scratch.data(), audio_queue.data() + start, int(n));
}

void board_machine::vblank() {
    vblank_start = scheduler.time();
    vblank_end = emu_time::add(vblank_start, emu_time_attoseconds(vblank_period));
    frame_count++;
    if (render_screen)
        screen_update();
    if (frame_callback)
        frame_callback(this, frame_callback_user);
    if (!(cpu_exec.next_suspend & BOARD_VBLANK_BLOCKING_SUSPEND))
        cpu_exec.set_input_line(2, 2);
    vblank_timer->adjust(time_until_pos(240, 0), 0, emu_time_never);
    frame_done = 1;
}

void board_machine::line272_timer_fired() { line272_timer->adjust(time_until_pos(0, 0), 0, emu_time_never); }

// ------------------------------------------------------------ callbacks

void board_audio_timer(void *, int32_t) { board_machine_current->audio_update(); }

void board_cpu_trigger_timer(void *, int32_t param) { board_machine_current->cpu_exec.trigger(param); }

void board_rtc_tick(void *, int32_t) { board_machine_current->rtc.tick(); }

void board_vblank(void *, int32_t) { board_machine_current->vblank(); }

void board_timer_nop(void *, int32_t) {}

void board_line272_timer(void *, int32_t) { board_machine_current->line272_timer_fired(); }

void board_cpu_execute(void *) { board_machine_current->cpu.sh4_execute(); }

void board_cpu_set_input(void *, int32_t line, int32_t state) { board_machine_current->cpu.sh4_set_irq_line(line, state); }

void board_cpu_reset(void *) { board_machine_current->cpu.sh3_reset(); }

sh3_native_code board_recompiler_lookup(void *recompiler, uint32_t pc, int32_t *k, S_ *) {
    return static_cast<sh3_recompiler *>(recompiler)->lookup(pc, *k);
}

uint32_t board_dip_read(void *) { return board_machine_current->dip_byte; }

void board_audio_stream_update(void *) { board_machine_current->audio_update(); }

uint32_t board_machine::frame_crc32() const {
    uint32_t crc = 0;
    uint8_t bytes[1024];
    for (size_t at = 0; at < frame_buffer.size();) {
        size_t n = 0;
        for (; n < sizeof bytes && at < frame_buffer.size(); at++) {
            uint32_t p = frame_buffer[at];
            bytes[n++] = 0;
            bytes[n++] = uint8_t(p >> 16);
            bytes[n++] = uint8_t(p >> 8);
            bytes[n++] = uint8_t(p);
        }
        crc = tb_crc32(crc, bytes, n);
    }
    return crc;
}
