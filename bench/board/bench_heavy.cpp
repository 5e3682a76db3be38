// Heavy frames: frames per second of the benchmark sets translated and
// interpreted, and the blitter's host milliseconds a frame (mean and least),
// beside the least time of a memcpy of as many pixels in rows of the VRAM's
// stride measured in the same run.
// Prints key=value lines.
//   bench_heavy [FRAMES] [SET ...]   (sets: heavy heavy_no_idle heavy_mixed cpu_bound)
//
// The blitter's time is taken from outside the device: after a frame, the
// list it drew is run again on this thread (the snapshot still holds it) and
// timed.  Each list re-uploads its sprites and starts with an opaque layer
// over the window, so the second run does the same work; it runs on a
// machine of its own, so that the frame rates are those of plain runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/board/bench_frames.h"
#include "core/host_args.h"
#include "tests/board/heavy_set.h"

namespace {

using clock_type = bench_clock;

std::unique_ptr<board_machine> machine(const bench_set &set, bool translate) {
    std::string reason;
    auto m = make_bench_machine(set, translate, reason);
    if (!m) {
        std::fprintf(stderr, "bench_heavy: %s: %s\n", set.name, reason.c_str());
        std::exit(1);
    }
    return m;
}

void fps(const bench_set &set, bool translate, int frames) {
    auto m = machine(set, translate);
    std::printf("fps_%s_%s=%.1f\n", set.name, translate ? "translated" : "interpreted", frame_rate(*m, frames));
}

// Mean host ms of drawing one frame's list, and its ratio to the memcpy
// baseline.
void blitter(const bench_set &set, int frames, double copy_ms) {
    auto m = machine(set, true);
    for (int i = 0; i < 30; i++)
        m->run_frame();
    double total = 0, least = 1e9;
    for (int i = 0; i < frames; i++) {
        m->run_frame();
        m->blitter.wait_blit();
        auto t = clock_type::now();
        m->blitter.run_command_list();
        double s = seconds_since(t);
        total += s;
        least = std::min(least, s);
    }
    std::printf("blitter_ms_%s=%.3f\n", set.name, total * 1000 / frames);
    std::printf("blitter_ms_least_%s=%.3f\n", set.name, least * 1000);
    // The least times: the ones a busy machine disturbed least.
    std::printf("blitter_vs_memcpy_%s=%.1f\n", set.name, least * 1000 / copy_ms);
}

// A memcpy of the heavy frame's pixels: 2,000 rows of 16 x 16 and four of
// 320 x 240, row by row at the VRAM's 8192-pixel stride.
// The least time of `rounds`.
double memcpy_ms(int rounds) {
    const size_t stride = 8192;
    std::vector<uint32_t> src(stride * 300, 0x20123456u), dst(stride * 300, 0);
    double least = 1e9;
    for (int r = 0; r < rounds; r++) {
        auto t = clock_type::now();
        for (int s = 0; s < 2000; s++) {
            size_t at = size_t(s % 280) * stride + size_t(s * 16 % 8000);
            for (int y = 0; y < 16; y++)
                std::memcpy(&dst[at + y * stride], &src[at + y * stride], 16 * 4);
        }
        for (int l = 0; l < 4; l++)
            for (int y = 0; y < 240; y++)
                std::memcpy(&dst[size_t(y) * stride + l * 400], &src[size_t(y) * stride + l * 400], 320 * 4);
        asm volatile("" : : "r"(dst.data()) : "memory");
        least = std::min(least, seconds_since(t));
    }
    return least * 1000;
}

}  // namespace

int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    host_plain_stdio();
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    std::vector<const bench_set *> sets;
    for (int i = 2; i < argc; i++) {
        const bench_set *s = find_bench_set(argv[i]);
        if (!s) {
            std::fprintf(stderr, "bench_heavy: no set %s\n", argv[i]);
            return 2;
        }
        sets.push_back(s);
    }
    if (sets.empty())
        for (const bench_set &s : bench_sets())
            sets.push_back(&s);

    double copy = memcpy_ms(50);
    std::printf("memcpy_heavy_frame_ms=%.3f\n", copy);
    for (const bench_set *s : sets) {
        fps(*s, true, frames);
        // The interpreter is slower by about ten: fewer frames.
        fps(*s, false, std::max(10, frames / 5));
        // The blitter's time where every frame draws the same load (the
        // mixed set's window crosses the VRAM edges, which cut its draws).
        if (std::strncmp(s->image, "heavy", 5) == 0 && s->defaults[2] == 0)
            blitter(*s, std::max(10, frames / 3), copy);
    }
    double again = memcpy_ms(50);
    std::printf("memcpy_heavy_frame_ms_after=%.3f\n", again);
    return 0;
}
