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
#include "tests/board/synthetic_set.h"
#include "tests/sound/sound_rom.h"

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
    bool ok = !dir.empty() && write_synthetic_folder(0, dir, program, reason);

    // u23 holds the first 4 MB of the sound ROM, each 16-bit pair swapped.
    int u23 = 0;
    while (game->roms[u23].name && std::string(game->roms[u23].name) != "u23")
        u23++;
    const rom_file &f = game->roms[u23];
    sound_rom rom(f.size);
    std::vector<int> blocks(20, 36);
    blocks.push_back(15); // a short frame ends the phrase
    rom.phrase(1, 0x1000);
    rom.frames(0x1000, blocks, 7, true);
    for (size_t j = 0; j + 1 < rom.bytes.size(); j += 2)
        std::swap(rom.bytes[j], rom.bytes[j + 1]);
    crc_force_tail(rom.bytes.data(), rom.bytes.size(), f.crc32);
    ok = ok && sf_write_atomic(dir + "/u23", rom.bytes.data(), rom.bytes.size(), reason);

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
