// Verify-and-load time of a whole ROM set (about 142 MiB unpacked), from a
// zip and from a folder, plus verification alone.  The sets are synthetic:
// written once into a temporary folder (the folder one written out in full,
// as a real set lies on disk) and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "board/rom_set.h"
#include "tests/board/synthetic_set.h"

namespace {

struct bench_sets {
    std::string root, folder, zip;
    bench_sets() {
        root = make_temp_folder("tb77-bench-romset");
        folder = root + "/vantrele";
        zip = root + "/vantrele.zip";
        std::string reason;
        if (root.empty() || !write_synthetic_folder(0, folder, {}, reason, true) ||
            !write_synthetic_zip(0, zip, {}, reason)) {
            std::fprintf(stderr, "cannot write the benchmark sets: %s\n", reason.c_str());
            std::abort();
        }
    }
    ~bench_sets() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

const bench_sets &sets() {
    static bench_sets s;
    return s;
}

void load(benchmark::State &state, const std::string &path) {
    for (auto _ : state) {
        rom_images images;
        std::string message;
        if (!rom_set_load(0, path.c_str(), images, message))
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(images.fingerprint);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (0x200000 + 0x8400000 + 0x800000));
}

void verify(benchmark::State &state, const std::string &path) {
    for (auto _ : state) {
        std::string message;
        if (!rom_set_verify(0, path.c_str(), message))
            state.SkipWithError(message.c_str());
    }
}

void BM_verify_and_load_zip(benchmark::State &state) { load(state, sets().zip); }
void BM_verify_and_load_folder(benchmark::State &state) { load(state, sets().folder); }
void BM_verify_zip(benchmark::State &state) { verify(state, sets().zip); }
void BM_verify_folder(benchmark::State &state) { verify(state, sets().folder); }

}  // namespace

BENCHMARK(BM_verify_and_load_zip)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_verify_and_load_folder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_verify_zip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_verify_folder)->Unit(benchmark::kMillisecond);
