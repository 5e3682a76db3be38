// The frames and the sound of the benchmark sets, translated and
// interpreted, against pinned values: a faster draw routine, interpreter
// path, screen copy or power-on must not change a bit of either.  TB77_PINNED_PRINT=1 prints the table rows instead of
// checking them (for recording after a deliberate change).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/compress.h"
#include "tests/board/heavy_set.h"
#include "tests/support/test_sanitizer.h"

namespace {

// At frame `frame` of a fresh machine: the frame's CRC-32 (as tb77run
// prints it), a CRC-32 over every frame's CRC so far (each frame on the way
// counts), and the CRC-32 of the sound so far (the float samples' bytes)
// with its sample count.
struct pinned {
    const char *set;
    int frame;
    uint32_t frame_crc;
    uint32_t frames_crc;
    uint32_t audio_crc;
    uint64_t samples;
};

const pinned PINNED[] = {
    // Translated and interpreted runs give the same rows.
    // Frame 1 shows what the power-on set-up drew: the frame routine first
    // runs at the first vblank.
    // clang-format off
    {"heavy", 1, 0x20BFCEAE, 0x2B63BD20, 0x00000000, 0},
    {"heavy", 7, 0x384ED4FD, 0x44C4B387, 0xDCF70200, 1600},
    {"heavy", 60, 0xFD3524D9, 0x90A5B05D, 0x9E16F62D, 15680},
    {"heavy", 240, 0x36AA1640, 0xE6EFED9C, 0xBDD430F0, 63680},
    {"heavy_no_idle", 1, 0x20BFCEAE, 0x2B63BD20, 0x00000000, 0},
    {"heavy_no_idle", 7, 0x384ED4FD, 0x44C4B387, 0xDCF70200, 1600},
    {"heavy_no_idle", 60, 0xFD3524D9, 0x90A5B05D, 0x36C47985, 15680},
    {"heavy_mixed", 1, 0x2122AA88, 0xB588DAB8, 0x00000000, 0},
    {"heavy_mixed", 7, 0x1A46E16F, 0xB87C1FE8, 0xDCF70200, 1600},
    {"heavy_mixed", 60, 0x78A7CC00, 0x359767FC, 0x9E16F62D, 15680},
    {"heavy_mixed", 240, 0x701B4AA0, 0x5D536842, 0x90304BC6, 63680},
    {"cpu_bound", 1, 0x82ECC096, 0x147A6957, 0x00000000, 0},
    {"cpu_bound", 7, 0x858631B5, 0x0C8F0147, 0x5875A589, 1600},
    {"cpu_bound", 60, 0x651E1E3A, 0x036B9910, 0x9706F19A, 15680},
    {"cpu_bound", 240, 0x78FE8609, 0x5EE72412, 0x37452949, 63680},
    // clang-format on
};

void run_pinned(const bench_set &set, bool translate, int last_frame) {
    SCOPED_TRACE(std::string(set.name) + (translate ? " translated" : " interpreted"));
    std::string reason;
    auto m = make_bench_machine(set, translate, reason);
    ASSERT_NE(m, nullptr) << reason;
    const char *print_env = std::getenv("TB77_PINNED_PRINT");
    const bool print = print_env && print_env[0] == '1';
    uint32_t frames_crc = 0, audio_crc = 0;
    uint64_t samples = 0;
    int checked = 0;
    for (int f = 1; f <= last_frame; f++) {
        m->run_frame();
        uint32_t crc = m->frame_crc32();
        uint8_t b[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        frames_crc = tb_crc32(frames_crc, b, 4);
        audio_crc = tb_crc32(audio_crc, m->audio_queue.data(), m->audio_queue.size() * sizeof(float));
        samples += m->audio_queue.size();
        if (print && (f == 1 || f == 7 || f == 60 || f == 240)) {
            std::printf("    {\"%s\", %d, 0x%08X, 0x%08X, 0x%08X, %llu},\n", set.name, f, crc, frames_crc, audio_crc,
                        (unsigned long long)samples);
            continue;
        }
        for (const pinned &p : PINNED) {
            if (std::string(set.name) != p.set || p.frame != f)
                continue;
            SCOPED_TRACE("frame " + std::to_string(f));
            EXPECT_EQ(crc, p.frame_crc);
            EXPECT_EQ(frames_crc, p.frames_crc);
            EXPECT_EQ(audio_crc, p.audio_crc);
            EXPECT_EQ(samples, p.samples);
            checked++;
        }
    }
    if (translate) {
        // How much runs translated depends on the compile thread's pace;
        // the power-on's translation makes it more than nothing.
        EXPECT_TRUE(m->recompiler_error.empty()) << m->recompiler_error;
        EXPECT_GT(m->native_share(), 0.0);
    }
    if (!print) {
        EXPECT_GT(checked, 0);
    }
}

// Both ways on one set; the interpreter, slower where the CPU never idles,
// runs `interpreted` frames.  Under a sanitizer, where a set's load and
// power-on cost half a minute, only the mixed set runs (it reaches every
// draw routine and both VRAM edges), for 7 frames.
void run_both(const char *name, int translated, int interpreted) {
    const bench_set *set = find_bench_set(name);
    ASSERT_NE(set, nullptr);
    if (TEST_UNDER_ASAN || TEST_UNDER_TSAN) {
        if (std::string(name) != "heavy_mixed")
            GTEST_SKIP() << "the mixed set covers this under a sanitizer";
        translated = std::min(translated, 7);
        interpreted = std::min(interpreted, 7);
    }
    run_pinned(*set, true, translated);
    run_pinned(*set, false, interpreted);
}

}  // namespace

// 2,000 blended sprites over four layers, the CPU idle after its list.
TEST(PinnedFrames, Heavy) { run_both("heavy", 240, 240); }
// The same where the idle loop is not skipped: the CPU runs all frame long.
TEST(PinnedFrames, HeavyNoIdle) { run_both("heavy_no_idle", 60, 60); }
// Every draw routine, clipping at the VRAM edges and a wrapping screen copy.
TEST(PinnedFrames, Mixed) { run_both("heavy_mixed", 240, 240); }
// The board test program's CPU-bound load.
TEST(PinnedFrames, CpuBound) { run_both("cpu_bound", 240, 60); }
