// mkromset: writes a synthetic ROM set for one of the board's games, as a
// folder or a zip, for testing without the real data.
//   mkromset [--zip] [--program IMAGE] GAME OUTPUT
// GAME is a set name ("vantrele") or a game number; IMAGE is a raw SH-3
// image in CPU byte order placed at the start of the program file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/rom_set.h"
#include "core/number_text.h"
#include "core/safe_file.h"
#include "tests/board/synthetic_set.h"

static int usage() {
    std::fprintf(stderr, "usage: mkromset [--zip] [--program IMAGE] GAME OUTPUT\n"
                         "GAME: vantrele, duvess15, duvessov or 0, 1, 2\n");
    return 2;
}

int main(int argc, char **argv) {
    bool as_zip = false;
    const char *program_path = nullptr;
    std::vector<const char *> args;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--zip"))
            as_zip = true;
        else if (!std::strcmp(argv[i], "--program") && i + 1 < argc && argv[i + 1][0])
            program_path = argv[++i];
        else if (argv[i][0] == '-')
            return usage();
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2)
        return usage();
    const game_def *game = game_info_by_set(args[0]);
    uint64_t number = 0;
    if (!game && parse_number(args[0], 0, GAME_COUNT - 1, number))
        game = game_info(int(number));
    if (!game) {
        std::fprintf(stderr, "mkromset: unknown game %s\n", args[0]);
        return usage();
    }
    if (!*args[1]) {
        std::fprintf(stderr, "mkromset: empty output name\n");
        return usage();
    }
    std::string reason;
    std::vector<uint8_t> program;
    // The program image fills at most the 2 MB program file.
    if (program_path && !sf_read_file(program_path, program, game->roms[0].size, reason)) {
        std::fprintf(stderr, "mkromset: cannot read %s: %s\n", program_path, reason.c_str());
        return 1;
    }
    if (as_zip && !sf_check_writable(args[1], reason)) {
        std::fprintf(stderr, "mkromset: %s\n", reason.c_str());
        return 1;
    }
    bool ok = as_zip ? write_synthetic_zip(game->index, args[1], program, reason)
                     : write_synthetic_folder(game->index, args[1], program, reason);
    if (!ok) {
        std::fprintf(stderr, "mkromset: %s\n", reason.c_str());
        return 1;
    }
    std::string message;
    if (!rom_set_verify(game->index, args[1], message)) {
        std::fprintf(stderr, "mkromset: the written set does not verify: %s\n", message.c_str());
        return 1;
    }
    std::printf("%s set for %s written to %s\n", as_zip ? "zip" : "folder", game->title, args[1]);
    return 0;
}
