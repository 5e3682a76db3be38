// Emulated MIPS of the interpreter, of translated code in steady state and
// of the same C compiled for the host, on each C test program in one run;
// the power-on translation time and the compile time per module.
//
// Each program runs from reset to its final SLEEP, again and again for at
// least a fixed host time; the instruction count of one run is the
// interpreter's, so all three figures count the same instructions.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cpu/sh3/sh3_bare_board.h"
#include "recomp/recomp_bus_tap.h"
#include "recomp/recomp_bare_memory.h"
#include "recomp/sh3_recompiler.h"

extern "C" {
#define X(p) uint32_t recomp_native_##p(void);
#include "recomp_bench_programs.h"
#undef X
uint32_t sh3prog_results[257];
}

namespace {

using clock_type = std::chrono::steady_clock;
constexpr double MIN_SECONDS = 0.3;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

struct program {
    const char *name;
    uint32_t (*native)();
};

const program programs[] = {
#define X(p) {#p, recomp_native_##p},
#include "recomp_bench_programs.h"
#undef X
};


// Runs the program from reset to its SLEEP; false if it did not end.
bool run_once(sh3_bare_board &b) {
    b.cpu->sh3_reset();
    return b.run(b.cycles() + 200000000) == sh3_stop::sleep;
}

// Pumps until nothing is queued or compiling.
void pump_all(sh3_recompiler &rec) {
    std::string error;
    for (int i = 0; i < 100 && (rec.job || !rec.misses.empty()); i++) {
        rec.translate_misses(error);
        while (rec.job && !rec.job_done.load())
            ;
        rec.translate_misses(error);
    }
}

void put16(sh3_bare_board &b, uint32_t a, uint16_t v) {
    uint64_t &w = b.ram[(a - SH3_BARE_RAM_BASE) / 8];
    unsigned shift = (3 - ((a / 2) & 3)) * 16;
    w = (w & ~(uint64_t(0xFFFF) << shift)) | (uint64_t(v) << shift);
}

// A tight loop in RAM (add, load, store, decrement and branch) run straight
// through the CPU loop, with and without translation: the speed of the code
// itself, without the scheduler.
void loop_kernel() {
    const uint32_t at = 0x0C100000;
    const uint16_t code[] = {0x7101, 0x6322, 0x7301, 0x2232, 0x4410, 0x8BFA, 0x0009, 0x001B};
    double mips[2];
    for (int translated = 0; translated < 2; translated++) {
        sh3_bare_board b;
        std::string why;
        const uint8_t img[] = {0xA0, 0x02, 0x00, 0x09, 0x0C, 0x7F, 0xFF, 0xF0, 0x00, 0x1B};
        b.load_rom(img, sizeof img, why);
        b.power_on();
        for (int i = 0; i < 8; i++)
            put16(b, at + 2 * uint32_t(i), code[i]);
        sh3_recompiler rec;
        if (translated) {
            rec.attach(bare_board_memory(b));
            rec.translate({at}, why);
            rec.hook_cpu(b.cpu.get(), nullptr);
        }
        const uint32_t iterations = 20000000;
        b.cpu->regs.pc = at;
        b.cpu->regs.sr = 0x40000000;
        b.cpu->regs.r[2] = 0x0C200000;
        b.cpu->regs.r[4] = iterations;
        b.cpu->regs.icount = int32_t(7 * iterations);  // five instructions and a taken BF
        auto t0 = clock_type::now();
        b.cpu->sh4_execute();
        double secs = seconds_since(t0);
        mips[translated] = 5.0 * iterations / secs / 1e6;
    }
    std::printf("loop kernel: interpreter %.1f MIPS, translated %.1f MIPS (%.1fx)\n", mips[0], mips[1],
                mips[1] / mips[0]);
}

}  // namespace

int main() {
    loop_kernel();
    std::printf("%-10s %12s %12s %12s %10s %10s %10s %12s\n", "program", "insns/run", "interp MIPS", "transl MIPS",
                "host C MIPS", "trans/int", "host/trans", "power-on ms");
    double compile_ms = 0;
    uint32_t modules = 0;
    for (const program &p : programs) {
        std::string path = std::string(TB77_SH3PROGS_DIR) + "/" + p.name + ".bin";
        std::string why;

        // The interpreter.
        sh3_bare_board bi;
        if (!bi.load_rom_file(path, why)) {
            std::printf("%-10s cannot load: %s\n", p.name, why.c_str());
            continue;
        }
        bi.power_on();
        if (bi.run(200000000) != sh3_stop::sleep) {
            std::printf("%-10s does not end in SLEEP\n", p.name);
            continue;
        }
        uint64_t insns = bi.cpu->interp_insns;
        int runs = 0;
        auto t0 = clock_type::now();
        do {
            run_once(bi);
            runs++;
        } while (seconds_since(t0) < MIN_SECONDS);
        double interp_mips = double(insns) * runs / seconds_since(t0) / 1e6;

        // Translated: power-on translation, a warm-up run, then steady state.
        sh3_bare_board bt;
        bt.load_rom_file(path, why);
        bt.power_on();
        sh3_recompiler rec;
        recomp_bus_tap tap;
        auto tp = clock_type::now();
        rec.attach(bare_board_memory(bt));
        std::string error;
        if (!rec.translate({0xA0000000}, error)) {
            std::printf("%-10s translation failed: %s\n", p.name, error.c_str());
            continue;
        }
        double power_on_ms = seconds_since(tp) * 1000;
        rec.hook_cpu(bt.cpu.get(), nullptr);
        tap.install(bt.cpu.get(), &rec);
        for (int warm = 0; warm < 3; warm++) {
            bt.run(bt.cycles() + 200000000);
            pump_all(rec);
            bt.cpu->sh3_reset();
        }
        uint64_t n0 = bt.cpu->native_cycles, i0 = bt.cpu->interp_cycles, c0 = bt.cpu->native_blocks;
        runs = 0;
        t0 = clock_type::now();
        do {
            run_once(bt);
            runs++;
        } while (seconds_since(t0) < MIN_SECONDS);
        double trans_mips = double(insns) * runs / seconds_since(t0) / 1e6;
        double frac = double(bt.cpu->native_cycles - n0) /
                      double(bt.cpu->native_cycles - n0 + bt.cpu->interp_cycles - i0);
        double per_call = double(bt.cpu->native_cycles - n0) / double(bt.cpu->native_blocks - c0 + 1);
        compile_ms += rec.compile_ms;
        modules += rec.modules_installed;
        tap.remove();

        // The same C on the host.
        runs = 0;
        volatile uint32_t sink = 0;
        t0 = clock_type::now();
        do {
            sink = sink + p.native();
            runs++;
        } while (seconds_since(t0) < MIN_SECONDS);
        double host_mips = double(insns) * runs / seconds_since(t0) / 1e6;

        std::printf("%-10s %12llu %12.1f %12.1f %12.1f %9.1fx %9.1fx %12.2f  (%.1f%% translated, %.0f cycles per call)\n", p.name,
                    (unsigned long long)insns, interp_mips, trans_mips, host_mips, trans_mips / interp_mips,
                    host_mips / trans_mips, power_on_ms, 100 * frac, per_call);
    }
    if (modules)
        std::printf("compile time per module: %.2f ms (%u modules)\n", compile_ms / modules, modules);
    return 0;
}
