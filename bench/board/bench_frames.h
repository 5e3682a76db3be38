#pragma once
// Timing shared by the machine's benchmark tools.
#include <chrono>

#include "board/board_machine.h"

using bench_clock = std::chrono::steady_clock;

inline double seconds_since(bench_clock::time_point t) {
    return std::chrono::duration<double>(bench_clock::now() - t).count();
}

// Frames per second of `frames` frames, after 30 frames of warm-up (the
// translation of the misses, the first blits).
inline double frame_rate(board_machine &m, int frames) {
    for (int i = 0; i < 30; i++)
        m.run_frame();
    auto t = bench_clock::now();
    for (int i = 0; i < frames; i++)
        m.run_frame();
    return frames / seconds_since(t);
}
