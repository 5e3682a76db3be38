// Timed figures of the whole program headless on the busy board test
// program (1000 sprites and heavy CPU work a frame, patched into the image's
// defaults): frames per second of the main loop unpaced, and the latency the
// frontend adds from input to frame and from frame to audio in a paced run.
// Prints key=value lines.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_machine.h"
#include "core/safe_file.h"
#include "frontend/app/fe_app.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "game/game_glue.h"
#include "tests/board/heavy_set.h"
#include "tests/board/synthetic_set.h"

namespace {

uint64_t fake_ticks;
uint64_t fake_now() { return fake_ticks; }
void no_sleep(uint32_t) {}

uint64_t input_tick;
void (*game_set_inputs)(uint32_t);
void timed_set_inputs(uint32_t word)
{
    input_tick = SDL_GetPerformanceCounter();
    game_set_inputs(word);
}

double ms_between(uint64_t a, uint64_t b)
{
    return double(b - a) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

bool busy_set(const std::string &path, std::string &reason)
{
    std::vector<uint8_t> image;
    return sf_read_file(TB77_BINARY_DIR "/tests/board/machine_prog.bin", image, 1u << 24, reason) &&
           patch_prog_defaults(image, {1000, 20000}, reason) && // sprites, work rounds
           write_synthetic_zip(0, path, image, reason);
}

} // namespace

int main()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string home = make_temp_folder("fe_bench");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    const std::string set = home + "/vantrele.zip";
    std::string reason;
    if (!busy_set(set, reason)) {
        fprintf(stderr, "bench_app: cannot build the busy set from machine_prog.bin: %s\n", reason.c_str());
        return 1;
    }
    std::string a0 = "bench_app", a1 = "--rom", a2 = set, a3 = "--no-menu";
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    fe_app app = game_app();
    if (fe_startup_multi(&app, 4, argv) >= 0 || !g_fe.game_started) {
        fprintf(stderr, "bench_app: the game did not start\n");
        return 1;
    }
    game_set_inputs = g_fe.adapter_copy.set_inputs;
    g_fe.adapter_copy.set_inputs = timed_set_inputs;
    const double period_ticks = double(g_fe.perf_frequency) / g_fe.adapter->fps;

    // Unpaced: a fake clock that advances one period per pass, no sleeping;
    // every pass runs one frame step, fetch, upload, render and present.
    fe_clock_now = fake_now;
    fe_clock_sleep = no_sleep;
    fake_ticks = g_fe.last_tick;
    const int frames = 300;
    double input_to_present = 0;
    const uint64_t t0 = SDL_GetPerformanceCounter();
    const uint64_t f0 = g_fe.frame_counter;
    for (int i = 0; i < frames; i++) {
        fake_ticks += uint64_t(period_ticks + 1);
        fe_loop_pass();
        input_to_present += ms_between(input_tick, SDL_GetPerformanceCounter());
    }
    const double seconds = ms_between(t0, SDL_GetPerformanceCounter()) / 1000.0;
    const uint64_t stepped = g_fe.frame_counter - f0;
    printf("frames=%llu\n", (unsigned long long)stepped);
    printf("fps_unpaced=%.1f\n", stepped / seconds);
    printf("frame_ms_avg=%.2f\n", g_fe.frame_ms_avg);
    printf("input_to_present_ms=%.2f\n", input_to_present / frames);
    if (board_machine *m = glue_machine())
        printf("sprites_per_frame=%u\nwork_rounds=%u\n", uint32_t(m->read32(0x0C010000 + 4 * 2)),
               uint32_t(m->read32(0x0C010000 + 4 * 7)));

    // Paced on the real clock: what waits in the audio queue after each push.
    fe_clock_now = [] { return SDL_GetPerformanceCounter(); };
    fe_clock_sleep = [](uint32_t ms) { SDL_Delay(ms); };
    fe_audio_flush();
    g_fe.audio_drops = g_fe.audio_underruns = 0;
    g_fe.last_tick = SDL_GetPerformanceCounter();
    g_fe.pace_acc = 0;
    double queued_ms = 0;
    int samples = 0;
    const uint32_t byte_rate = uint32_t(g_fe.audio_spec.freq) * g_fe.audio_spec.channels * 2;
    for (int i = 0; i < 240; i++) {
        const uint64_t before = g_fe.frame_counter;
        fe_loop_pass();
        if (g_fe.frame_counter != before && g_fe.audio_device && byte_rate) {
            queued_ms += SDL_GetQueuedAudioSize(g_fe.audio_device) * 1000.0 / byte_rate;
            samples++;
        }
    }
    const double device_ms = g_fe.audio_spec.freq ? g_fe.audio_spec.samples * 1000.0 / g_fe.audio_spec.freq : 0;
    printf("frame_to_audio_ms=%.2f\n", samples ? queued_ms / samples + device_ms : 0.0);
    printf("audio_device_buffer_ms=%.2f\n", device_ms);
    printf("audio_drops=%u\naudio_underruns=%u\n", g_fe.audio_drops, g_fe.audio_underruns);
    fe_shutdown();
    glue_delete_machine();
    return 0;
}
