// Interpreter speed: each shared C test program runs from reset to its final
// SLEEP on the stand-in board; the counter MIPS is interpreted instructions
// per host second, in millions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/sh3/sh3_bare_board.h"

namespace {

void run_program(benchmark::State &state, const char *name) {
    sh3_bare_board board;
    std::string reason;
    if (!board.load_rom_file(std::string(TB77_SH3PROGS_DIR) + "/" + name + ".bin", reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    // The board looks for the final sleep every 4,096 cycles, so a few
    // thousand SLEEP passes at the end are counted too.
    uint64_t insns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        board.power_on();
        state.ResumeTiming();
        if (board.run(4000000000ULL) != sh3_stop::sleep) {
            state.SkipWithError("program did not reach SLEEP");
            return;
        }
        insns += board.cpu->interp_insns;
    }
    state.counters["MIPS"] = benchmark::Counter(double(insns) / 1e6, benchmark::Counter::kIsRate);
    state.counters["insns"] = double(board.cpu->interp_insns);
}

}  // namespace

BENCHMARK_CAPTURE(run_program, crc32, "crc32")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_program, sort, "sort")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_program, bytecode, "bytecode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_program, mul64, "mul64")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_program, divide, "divide")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_program, float, "float")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
