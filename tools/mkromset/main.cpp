// mkromset: writes a synthetic ROM set for one of the board's games, as a
// folder or a zip, for testing without the real data.
//   mkromset [--zip] [--program IMAGE] [--] GAME OUTPUT
// GAME is a set name ("vantrele") or a game number; IMAGE is a raw SH-3
// image in CPU byte order placed at the start of the program file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/rom_set.h"
#include "core/command_line.h"
#include "core/host_args.h"
#include "core/number_text.h"
#include "core/safe_file.h"
#include "core/shown_text.h"
#include "tests/board/synthetic_set.h"

static void print_usage(FILE *to) {
    const char *text = "Usage: mkromset [--zip] [--program IMAGE] [--] GAME OUTPUT\n"
                       "GAME: vantrele, duvess15, duvessov or 0, 1, 2\n"
                       "After --, OUTPUT is the output's path even when it starts with -.\n";
    if (to == stderr)
        stderr_lines(text);
    else
        std::fputs(text, to);
}

static int usage() {
    print_usage(stderr);
    return 2;
}

int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    host_plain_stdio();
    bool as_zip = false;
    const char *program_path = nullptr;
    std::vector<const char *> args;
    command_line line(argc, argv);
    while (const char *a = line.next()) {
        if (line.operand()) {
            args.push_back(a);
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            print_usage(stdout);
            return 0;
        } else if (!std::strcmp(a, "--zip")) {
            as_zip = true;
        } else if (!std::strcmp(a, "--program")) {
            program_path = line.value();
            if (!program_path || !program_path[0]) {
                stderr_line("mkromset: --program needs an image file");
                return usage();
            }
        } else {
            stderr_line("mkromset: unknown option %s", a);
            return usage();
        }
    }
    if (args.size() != 2) {
        stderr_line("mkromset: %s", args.empty()       ? "no game or output given"
                                    : args.size() == 1 ? "no output given"
                                                       : "more than one output given");
        return usage();
    }
    const game_def *game = game_info_by_set(args[0]);
    uint64_t number = 0;
    if (!game && parse_number(args[0], 0, GAME_COUNT - 1, number))
        game = game_info(int(number));
    if (!game) {
        stderr_line("mkromset: unknown game %s", args[0]);
        return usage();
    }
    if (!*args[1]) {
        stderr_line("mkromset: empty output name");
        return usage();
    }
    std::string clash =
        sf_output_clash({{"--program", program_path ? program_path : ""}}, {{"the output", args[1], !as_zip}},
                        rom_set_file_name);
    if (!clash.empty()) {
        stderr_line("mkromset: %s", clash.c_str());
        return 2;
    }
    std::string reason;
    std::vector<uint8_t> program;
    // The program image fills at most the 2 MB program file.
    if (program_path && !sf_read_file(program_path, program, game->roms[0].size, reason)) {
        stderr_line("mkromset: cannot read %s: %s", program_path, reason.c_str());
        return 1;
    }
    // SH-3 code is 16-bit instructions: no image, or half a word, is no program.
    if (program_path && (program.empty() || program.size() % 2)) {
        std::string why = program.empty()
                              ? "image is empty"
                              : "image is " + std::to_string(program.size()) + " bytes, not whole 16-bit words";
        stderr_line("mkromset: %s: %s", program_path, why.c_str());
        return 1;
    }
    if (as_zip && !sf_check_writable(args[1], reason)) {
        stderr_line("mkromset: %s", reason.c_str());
        return 1;
    }
    // The zip is verified before it replaces the target; a folder is written
    // file by file and checked once it is whole.
    bool ok = as_zip ? write_synthetic_zip(game->index, args[1], program, reason)
                     : write_synthetic_folder(game->index, args[1], program, reason);
    if (ok && !as_zip && !rom_set_verify(game->index, args[1], reason)) {
        reason = "the written set does not verify: " + reason;
        ok = false;
    }
    if (!ok) {
        stderr_line("mkromset: %s", reason.c_str());
        return 1;
    }
    std::printf("%s set for %s written to %s\n", as_zip ? "zip" : "folder", game->title, shown_text(args[1]).c_str());
    return 0;
}
