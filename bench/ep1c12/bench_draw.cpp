// Draw-routine throughput: pixels per second for representative routines,
// sprite sizes from 8 x 8 to 320 x 240 and sources 0, 50 and 100 percent
// transparent. Source and destination never overlap here.
//
// Each case also times, in the same run, a memcpy of the same rows (the same
// 8192-pixel stride) and the tables path's routine: "x_memcpy" is the
// draw's time over the copy's, "x_tables" the tables path's time over the
// draw's (how many times faster the path in use is than the table look-ups).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/host_args.h"
#include "video/ep1c12/ep1c12_draw_paths.h"

namespace {

struct bench_vram {
    bitmap32 bm;
    int filled_percent = -1;
    bench_vram() {
        bm.pixels = static_cast<uint32_t *>(std::calloc(size_t(8192) * 4096, 4));
        bm.width = 8192;
        bm.height = 4096;
        bm.stride = 8192;
        ep1c12_build_tables();
        // Destination area: opaque, varied colours.
        for (uint32_t y = 1000; y < 1300; ++y)
            for (uint32_t x = 1000; x < 1400; ++x)
                bm.pixels[y * 8192 + x] = 0x20000000u | ((x * 7u) & 31) << 19 | ((y * 5u) & 31) << 11 | ((x ^ y) & 31) << 3;
    }
    // The 320 x 240 source at (0, 0) with `percent` of its pixels transparent,
    // scattered (not in runs, so the opaque-flag test is unpredictable).
    void source(int percent) {
        if (percent == filled_percent)
            return;
        filled_percent = percent;
        uint32_t h = 12345;
        for (uint32_t y = 0; y < 240; ++y)
            for (uint32_t x = 0; x < 320; ++x) {
                h = h * 1103515245u + 12345u;
                const bool opaque = (h >> 16) % 100 >= uint32_t(percent);
                bm.pixels[y * 8192 + x] =
                    (opaque ? 0x20000000u : 0u) | ((h >> 3) & 31) << 19 | ((h >> 9) & 31) << 11 | ((h >> 21) & 31) << 3;
            }
    }
};

bench_vram &vram() {
    static bench_vram v;
    return v;
}

const clip_rect whole{0, 8191, 0, 4095};
const uint8_t tint[3] = {20, 40, 50};

// The rows a draw of w x h reads and writes, copied with memcpy.
void copy_rows(bench_vram &v, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(v.bm.pixels + size_t(1000 + y) * 8192 + 1000, v.bm.pixels + size_t(y) * 8192, w * 4);
}

// Seconds a call of `body` takes, over about `budget` seconds.
template <class F>
double seconds_per_call(F body, double budget) {
    using clock = std::chrono::steady_clock;
    uint64_t calls = 0;
    const auto t0 = clock::now();
    double spent = 0;
    for (uint64_t batch = 1; spent < budget; batch *= 2) {
        for (uint64_t i = 0; i < batch; ++i) {
            body();
            benchmark::ClobberMemory();
        }
        calls += batch;
        spent = std::chrono::duration<double>(clock::now() - t0).count();
    }
    return spent / double(calls);
}

void run(benchmark::State &state, const char *name) {
    const ep1c12_draw_routine fn = ep1c12_routine_named(ep1c12_active_path(), name);
    const ep1c12_draw_routine tables = ep1c12_routine_named(ep1c12_path_tables, name);
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    bench_vram &v = vram();
    v.source(int(state.range(2)));
    const auto draw = [&](ep1c12_draw_routine f) {
        f(v.bm, whole, v.bm.pixels, 0, 0, 1000, 1000, w, h, false, 16, 16, tint);
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw(fn);
        benchmark::ClobberMemory();
    }
    const double drawn = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                         double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    const double copied = seconds_per_call([&] { copy_rows(v, w, h); }, 0.2);
    const double looked_up = seconds_per_call([&] { draw(tables); }, 0.2);
    state.counters["x_memcpy"] = drawn / copied;
    state.counters["x_tables"] = looked_up / drawn;
}

// The memcpy of the rows alone, for the absolute figure.
void BM_memcpy_rows(benchmark::State &state) {
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    bench_vram &v = vram();
    v.source(int(state.range(2)));
    for (auto _ : state) {
        copy_rows(v, w, h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void sizes(benchmark::internal::Benchmark *b) {
    const int64_t dims[][2] = {{8, 8}, {16, 16}, {32, 32}, {64, 64}, {320, 240}};
    for (const auto &d : dims)
        for (int64_t transparent : {0, 50, 100})
            b->Args({d[0], d[1], transparent});
    b->ArgNames({"w", "h", "transparent%"});
}

#define EP1C12_BENCH(fn) BENCHMARK_CAPTURE(run, fn, #fn)->Apply(sizes)

BENCHMARK(BM_memcpy_rows)->Apply(sizes);

EP1C12_BENCH(ep1c12_copy_fwd_opaque_raw);
EP1C12_BENCH(ep1c12_copy_fwd_trans_raw);
EP1C12_BENCH(ep1c12_copy_flipx_trans_raw);
EP1C12_BENCH(ep1c12_copy_fwd_trans_tinted);
EP1C12_BENCH(ep1c12_copy_flipx_opaque_tinted);
EP1C12_BENCH(ep1c12_draw_fwd_trans_plain_s3_d3);
EP1C12_BENCH(ep1c12_draw_fwd_trans_plain_s0_d4);
EP1C12_BENCH(ep1c12_draw_flipx_opaque_plain_s2_d6);
EP1C12_BENCH(ep1c12_draw_fwd_trans_tinted_s0_d4);
EP1C12_BENCH(ep1c12_draw_flipx_trans_tinted_s5_d1);

}  // namespace

// The path in use heads the output.
int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    host_plain_stdio();
    benchmark::AddCustomContext("ep1c12_draw_path", ep1c12_active_path().name);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
