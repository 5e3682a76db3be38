// sound_set: writes Vantrelle's synthetic ROM set with a program image and a
// sound ROM whose phrase 1 is 20 full frames of noise and a short last frame
// (about 1.5 s), for the sound test's game to loop.
//   sound_set PROGRAM OUTPUT.zip
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/game_table.h"
#include "core/safe_file.h"
#include "tests/board/sounding_set.h"
#include "tests/board/synthetic_set.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound_set PROGRAM OUTPUT.zip\n");
        return 2;
    }
    const game_def *game = game_info(0);
    std::string reason;
    std::vector<uint8_t> program;
    if (!sf_read_file(argv[1], program, game->roms[0].size, reason)) {
        std::fprintf(stderr, "sound_set: %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    const std::string dir = make_temp_folder("tb77-sound-set");
    bool ok = !dir.empty() && write_sounding_folder(0, dir, program, reason);

    std::vector<std::string> names;
    for (int i = 0; i < game_rom_count(*game); i++)
        names.push_back(game->roms[i].name);
    ok = ok && zip_files(dir, names, argv[2], 1, reason);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok) {
        std::fprintf(stderr, "sound_set: %s\n", reason.c_str());
        return 1;
    }
    return 0;
}
