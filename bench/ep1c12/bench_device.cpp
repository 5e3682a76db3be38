// A synthetic game frame through the whole device: START (snapshot, cost
// walk, dirty tiles, hand-off), the list drawn inline or on the worker, and
// the vblank screen copy that waits for it.  The frame is a 320 x 240
// background plus 1000 transparent sprites, a third of them blended and a
// third tinted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/host_env.h"
#include "video/ep1c12/ep1c12_device.h"

namespace {

constexpr uint64_t RAM_SIZE = 0x800000;

struct frame_rig {
    scheduler sched;
    std::vector<uint64_t> ram = std::vector<uint64_t>(RAM_SIZE / 8);
    ep1c12_device dev;
    uint32_t addr = 0;
    std::vector<uint32_t> screen = std::vector<uint32_t>(320 * 240);
    bitmap32 frame{};

    explicit frame_rig(bool threaded) {
        if (threaded)
            host_unset_env("TB77_BLIT_THREAD");
        else
            host_set_env("TB77_BLIT_THREAD", "0");
        dev.ram_size = RAM_SIZE;
        dev.ram_mask = RAM_SIZE - 1;
        dev.start(sched);
        dev.reset();
        dev.ram = ram.data();
        dev.reset();
        host_unset_env("TB77_BLIT_THREAD");
        frame.pixels = screen.data();
        frame.width = 320;
        frame.height = 240;
        frame.stride = 320;
    }

    void w16(uint16_t v) {
        size_t i = size_t(((addr & (RAM_SIZE - 1)) >> 1) ^ 3);
        std::memcpy(reinterpret_cast<uint8_t *>(ram.data()) + i * 2, &v, 2);
        addr += 2;
    }
    void draw(uint16_t w0, uint32_t sa, uint32_t da, uint32_t sx, uint32_t sy, int32_t dx, int32_t dy, uint32_t w,
              uint32_t h, uint32_t tr, uint32_t tg, uint32_t tb) {
        w16(w0);
        w16(uint16_t(sa << 11 | da << 3));
        w16(uint16_t(sx));
        w16(uint16_t(sy));
        w16(uint16_t(dx));
        w16(uint16_t(dy));
        w16(uint16_t(w - 1));
        w16(uint16_t(h - 1));
        w16(uint16_t(tr << 2));
        w16(uint16_t(tg << 10 | tb << 2));
    }
    void start(uint32_t list, int32_t cx, int32_t cy) {
        dev.reg_write(EP1C12_REG_LIST_ADDR, list, 0xffffffff);
        dev.reg_write(EP1C12_REG_CLIP_X, uint32_t(cx), 0xffffffff);
        dev.reg_write(EP1C12_REG_CLIP_Y, uint32_t(cy), 0xffffffff);
        dev.reg_write(EP1C12_REG_START, 1, 0xffffffff);
    }
};

// Screen at (4096, 2048); sprite sheet and background in the VRAM's top-left.
constexpr int32_t SCREEN_X = 4096, SCREEN_Y = 2048;

void build_frame(frame_rig &r, uint32_t &sheet_list, uint32_t &frame_list) {
    std::mt19937 rng(77);
    // Sheet: a 320 x 240 background and 16 sprites of 32 x 32 with holes.
    sheet_list = r.addr;
    r.w16(0x2000), r.w16(0), r.w16(0), r.w16(0);
    r.w16(0), r.w16(0), r.w16(320 - 1), r.w16(240 - 1);
    for (int i = 0; i < 320 * 240; i++)
        r.w16(uint16_t(0x8000 | (rng() & 0x7fff)));
    r.w16(0x2000), r.w16(0), r.w16(0), r.w16(0);
    r.w16(0), r.w16(256), r.w16(512 - 1), r.w16(32 - 1);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 512; x++) {
            int cx = (x & 31) - 16, cy = y - 16;
            bool inside = cx * cx + cy * cy < 15 * 15;
            r.w16(uint16_t(inside ? 0x8000 | (rng() & 0x7fff) : 0));
        }
    r.w16(0);

    frame_list = r.addr = (r.addr + 0xff) & ~0xffu;
    r.w16(0xC000), r.w16(1);
    r.draw(0x1000, 31, 31, 0, 0, SCREEN_X, SCREEN_Y, 320, 240, 32, 32, 32);  // background, plain copy
    for (int i = 0; i < 1000; i++) {
        uint16_t w0 = 0x1100;  // transparent
        if (rng() & 1)
            w0 |= 0x0800;  // half of them mirrored
        uint32_t tr = 32, tg = 32, tb = 32, sa = 31, da = 31;
        switch (i % 3) {
        case 1:  // blended
            w0 |= uint16_t(0x0200 | (rng() % 7) << 4 | (rng() % 7));
            sa = rng() % 32;
            da = rng() % 32;
            break;
        case 2:  // tinted
            tr = rng() % 64, tg = rng() % 64, tb = rng() % 64;
            break;
        default:
            break;
        }
        int32_t dx = SCREEN_X - 16 + int32_t(rng() % 336);
        int32_t dy = SCREEN_Y - 16 + int32_t(rng() % 256);
        r.draw(w0, sa, da, (rng() % 16) * 32, 256, dx, dy, 32, 32, tr, tg, tb);
    }
    r.w16(0);
}

void run_frames(benchmark::State &state, bool threaded) {
    frame_rig r(threaded);
    uint32_t sheet = 0, list = 0;
    build_frame(r, sheet, list);
    r.start(sheet, 32, 32);
    r.dev.wait_blit();
    clip_rect all{};
    all.max_x = 319;
    all.max_y = 239;
    r.dev.reg_write(EP1C12_REG_ORIGIN_X, uint32_t(SCREEN_X), 0xffffffff);
    r.dev.reg_write(EP1C12_REG_ORIGIN_Y, uint32_t(SCREEN_Y), 0xffffffff);

    double start_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        r.start(list, SCREEN_X, SCREEN_Y);
        auto t1 = std::chrono::steady_clock::now();
        start_seconds += std::chrono::duration<double>(t1 - t0).count();
        r.dev.screen_update(r.frame, all);
        benchmark::DoNotOptimize(r.screen[0]);
        // Let the busy period end in emulated time.
        r.sched.base_time = emu_time::add(r.sched.base_time, emu_time{0, 20000000000000000LL});
        r.sched.execute_timers();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Sprite pixels covered per frame (background plus 1000 of 32 x 32).
    state.counters["Mpix/s"] = benchmark::Counter(double(state.iterations()) * (320 * 240 + 1000 * 32 * 32) / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.counters["start_us"] = start_seconds * 1e6 / double(state.iterations());
    state.counters["busy_us"] = double(r.dev.delay_ns) / 1000.0;
}

void BM_device_frame_inline(benchmark::State &state) { run_frames(state, false); }
void BM_device_frame_threaded(benchmark::State &state) { run_frames(state, true); }
BENCHMARK(BM_device_frame_inline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_device_frame_threaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// The threaded case as the board sees it: the CPU thread goes on emulating
// (here: a fixed spin of host work) while the worker draws, and waits only at
// vblank.
void BM_device_frame_threaded_overlap(benchmark::State &state) {
    frame_rig r(true);
    uint32_t sheet = 0, list = 0;
    build_frame(r, sheet, list);
    r.start(sheet, 32, 32);
    r.dev.wait_blit();
    clip_rect all{};
    all.max_x = 319;
    all.max_y = 239;
    for (auto _ : state) {
        r.start(list, SCREEN_X, SCREEN_Y);
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(state.range(0));
        uint64_t spins = 0;
        while (std::chrono::steady_clock::now() < until)
            benchmark::DoNotOptimize(++spins);
        r.dev.screen_update(r.frame, all);
        r.sched.base_time = emu_time::add(r.sched.base_time, emu_time{0, 20000000000000000LL});
        r.sched.execute_timers();
    }
}
BENCHMARK(BM_device_frame_threaded_overlap)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The vblank screen copy on its own, for the window inside VRAM and wrapping
// at its edges, next to a memcpy of the same 240 rows of 320 pixels.
void BM_screen_copy(benchmark::State &state) {
    frame_rig r(false);
    static const int32_t origins[4][2] = {{4096, 2048}, {8000, 2048}, {4096, 4000}, {8000, 4000}};
    r.dev.reg_write(EP1C12_REG_ORIGIN_X, uint32_t(origins[state.range(0)][0]), 0xffffffff);
    r.dev.reg_write(EP1C12_REG_ORIGIN_Y, uint32_t(origins[state.range(0)][1]), 0xffffffff);
    clip_rect all{};
    all.max_x = 319;
    all.max_y = 239;
    r.dev.screen_update(r.frame, all);  // the window's pages, touched once
    for (auto _ : state) {
        r.dev.screen_update(r.frame, all);
        benchmark::DoNotOptimize(r.screen[0]);
        benchmark::ClobberMemory();
    }
    static const char *names[4] = {"inside", "wraps right", "wraps bottom", "wraps both"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_screen_copy)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_screen_rows_memcpy(benchmark::State &state) {
    frame_rig r(false);
    const uint32_t *src = r.dev.vram.pixels + size_t(2048) * EP1C12_VRAM_WIDTH + 4096;
    for (int y = 0; y < 240; y++)
        std::memcpy(&r.screen[size_t(y) * 320], src + size_t(y) * EP1C12_VRAM_WIDTH, 320 * 4);
    for (auto _ : state) {
        for (int y = 0; y < 240; y++)
            std::memcpy(&r.screen[size_t(y) * 320], src + size_t(y) * EP1C12_VRAM_WIDTH, 320 * 4);
        benchmark::DoNotOptimize(r.screen[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_screen_rows_memcpy)->Unit(benchmark::kMicrosecond);

// START alone (snapshot, cost walk, dirty tiles, hand-off) for the frame's
// two lists: the sheet (two uploads, 93,000 pixel words) and the 1,000
// draws.  The worker draws each list outside the timed part.
void BM_list_start(benchmark::State &state) {
    frame_rig r(true);
    uint32_t sheet = 0, list = 0;
    build_frame(r, sheet, list);
    uint32_t which = state.range(0) == 0 ? sheet : list;
    for (auto _ : state) {
        r.dev.wait_blit();
        r.sched.base_time = emu_time::add(r.sched.base_time, emu_time{0, 20000000000000000LL});
        r.sched.execute_timers();
        auto t0 = std::chrono::steady_clock::now();
        r.start(which, SCREEN_X, SCREEN_Y);
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    r.dev.wait_blit();
    state.SetLabel(state.range(0) == 0 ? "uploads" : "1000 draws");
}
BENCHMARK(BM_list_start)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
