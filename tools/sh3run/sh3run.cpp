// sh3run: runs a bare SH-3 image on the stand-in board and prints the CPU's
// final state as key=value lines.
//
//   sh3run [--interpreter] [--max-cycles N] [--] IMAGE
//
// The image runs translated unless --interpreter is given.
// Exit status: 0 when the program ends in SLEEP, 1 when the cycle limit was
// reached, 2 on bad usage or an image that cannot be loaded, 3
// (CORE_FATAL_STATUS) when the image reaches a state the core cannot handle.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/command_line.h"
#include "core/host_args.h"
#include "core/number_text.h"
#include "core/shown_text.h"
#include "cpu/sh3/sh3_bare_board.h"
#include "recomp/recomp_bare_memory.h"
#include "recomp/recomp_bus_tap.h"
#include "recomp/sh3_recompiler.h"

namespace {

const char *usage = "(usage: sh3run [--interpreter] [--max-cycles N] [--] IMAGE)";
const char *help = "Usage: sh3run [--interpreter] [--max-cycles N] [--] IMAGE\n"
                   "Runs a bare SH-3 image from reset until SLEEP or N cycles (default 10000000000).\n"
                   "After --, IMAGE is the image's path even when it starts with -.\n";

void print_state(const sh3_bare_board &b, sh3_stop stop, double host_seconds, const sh3_recompiler *rec) {
    const sh3_device &c = *b.cpu;
    const S_ &r = c.regs;
    std::printf("stop=%s\n", stop == sh3_stop::sleep ? "sleep" : "limit");
    std::printf("pc=%08x\n", r.pc);
    for (int i = 0; i < 16; i++)
        std::printf("r%d=%08x\n", i, r.r[i]);
    std::printf("sr=%08x\npr=%08x\ngbr=%08x\nvbr=%08x\nmach=%08x\nmacl=%08x\n", r.sr, r.pr, r.gbr, r.vbr,
                r.mach, r.macl);
    std::printf("cycles=%llu\n", (unsigned long long)b.cycles());
    std::printf("interp_cycles=%llu\n", (unsigned long long)c.interp_cycles);
    std::printf("native_cycles=%llu\n", (unsigned long long)c.native_cycles);
    std::printf("insns_translated=%u\n", rec ? rec->insns_translated : 0u);
    std::printf("native_blocks=%llu\n", (unsigned long long)c.native_blocks);
    std::printf("host_seconds=%.6f\n", host_seconds);
    // Cycles, the one count both the interpreter and translated code keep.
    std::printf("emulated_mhz=%.2f\n", host_seconds > 0 ? double(b.cycles()) / host_seconds / 1e6 : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    host_plain_stdio();
    bool interpreter = false;
    uint64_t max_cycles = 10000000000ULL;
    const char *image = nullptr;
    command_line line(argc, argv);
    while (const char *a = line.next()) {
        if (line.operand()) {
            if (image) {
                stderr_line("sh3run: more than one image %s", usage);
                return 2;
            }
            image = a;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(help, stdout);
            return 0;
        } else if (!std::strcmp(a, "--interpreter")) {
            interpreter = true;
        } else if (!std::strcmp(a, "--max-cycles")) {
            // No cycle to run is no run: its registers would be the reset's.
            const char *v = line.number_value();
            if (!v || !parse_number(v, 1, UINT64_MAX, max_cycles)) {
                stderr_line("sh3run: %s %s", number_error("--max-cycles", v ? v : "", 1, UINT64_MAX).c_str(), usage);
                return 2;
            }
        } else {
            stderr_line("sh3run: unknown option %s %s", a, usage);
            return 2;
        }
    }
    if (!image) {
        stderr_line("sh3run: no image %s", usage);
        return 2;
    }
    sh3_bare_board board;
    std::string reason;
    if (!board.load_rom_file(image, reason)) {
        stderr_line("sh3run: %s", reason.c_str());
        return 2;
    }
    board.power_on();

    auto t0 = std::chrono::steady_clock::now();
    // Translation, as the board does it: from the reset vector at power-on,
    // then the misses of each 1/60 s of emulated time.  A failure is
    // reported and the run goes on on the interpreter.
    std::unique_ptr<sh3_recompiler> rec;
    recomp_bus_tap tap;
    bool translating = false;
    if (!interpreter) {
        rec = std::make_unique<sh3_recompiler>();
        rec->attach(bare_board_memory(board));  // no idle loop here
        std::string error;
        translating = rec->translate({0xA0000000}, error);
        if (translating) {
            rec->hook_cpu(board.cpu.get(), nullptr);
            tap.install(board.cpu.get(), rec.get());
        } else {
            stderr_line("sh3run: translation failed, running on the interpreter: %s", error.c_str());
        }
    }
    const uint64_t frame = SH3_BARE_CLOCK / 60;
    sh3_stop stop = sh3_stop::limit;
    for (uint64_t to = 0; to < max_cycles;) {
        to = translating ? std::min(max_cycles, board.cycles() + frame) : max_cycles;
        stop = board.run(to);
        if (stop == sh3_stop::sleep)
            break;
        std::string error;
        if (translating && !rec->translate_misses(error)) {
            stderr_line("sh3run: translation failed, running on the interpreter: %s", error.c_str());
            translating = false;
            tap.remove();
            rec->unhook_cpu();
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    print_state(board, stop, secs, rec.get());
    tap.remove();
    return stop == sh3_stop::sleep ? 0 : 1;
}
