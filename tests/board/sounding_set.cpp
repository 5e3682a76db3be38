/*
 * Writes a full synthetic set, then replaces its u23 file with a sound ROM holding one phrase,
 * keeping the size and CRC-32 listed in the game table.
 */
#include "tests/board/sounding_set.h"

#include <algorithm>
#include <cstring>

#include "board/game_table.h"
#include "core/safe_file.h"
#include "tests/board/synthetic_set.h"
#include "tests/sound/sound_rom.h"

bool write_sounding_folder(int game, const std::string &folder, const std::vector<uint8_t> &program,
                           std::string &reason) {
    if (!write_synthetic_folder(game, folder, program, reason))
        return false;
    const game_def *def = game_info(game);
    int u23 = 0;
    // A null name ends the table. def is not null here, as write_synthetic_folder has already
    // refused an unknown game.
    while (def->roms[u23].name && std::strcmp(def->roms[u23].name, "u23") != 0)
        u23++;
    const rom_file &f = def->roms[u23];
    if (!f.name) {
        reason = "the game has no u23";
        return false;
    }
    sound_rom rom(f.size);
    std::vector<int> blocks(20, 36);
    blocks.push_back(15);  // a short frame ends the phrase
    rom.phrase(1, 0x1000);
    rom.frames(0x1000, blocks, 7, true);
    // Stored as the chip is dumped: each 16-bit pair swapped.
    for (size_t j = 0; j + 1 < rom.bytes.size(); j += 2)
        std::swap(rom.bytes[j], rom.bytes[j + 1]);
    // Comes after the swap, since the CRC covers the bytes as stored and swapping later would
    // disturb the forced tail.
    crc_force_tail(rom.bytes.data(), rom.bytes.size(), f.crc32);
    return sf_write_atomic(folder + "/" + f.name, rom.bytes.data(), rom.bytes.size(), reason);
}
