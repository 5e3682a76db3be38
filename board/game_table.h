#pragma once
// The three games the board runs: their ROM sets, the texts shown to the
// user and the values of each game's idle-loop skip.  Constant data.
#include <cstdint>

// Where a ROM file is loaded.
enum : uint32_t {
    ROM_REGION_PROGRAM = 0,
    ROM_REGION_NAND = 1,
    ROM_REGION_SOUND = 2,  // also every other value
};

constexpr uint32_t ROM_PROGRAM_REGION_SIZE = 0x400000;
constexpr uint32_t ROM_NAND_REGION_SIZE = 0x8400000;
constexpr uint32_t ROM_SOUND_REGION_SIZE = 0x800000;

struct rom_file {
    const char *name;  // file name inside the set; null ends the list
    uint32_t size;
    uint32_t crc32;    // zlib CRC-32 of the file's bytes
    uint32_t region;
    uint32_t offset;   // byte offset inside the region
    uint8_t swap16;    // the file stores each 16-bit pair byte-swapped
};

struct game_def {
    int32_t index;
    const char *name;       // ROM-set short name
    const char *set_name;   // quoted in verification messages
    const char *title;
    const char *description;
    const char *zip_name;
    const rom_file *roms;   // ended by a row whose name is null
    uint32_t idle_offset;   // main-RAM offset of the word the idle loop polls
    uint32_t idle_pc;       // address of the polling instruction
};

constexpr int GAME_COUNT = 3;

// The row of game `index` (0 to GAME_COUNT - 1); null for any other number.
const game_def *game_info(int index);
// The row whose name equals `set_name` exactly; null for null or no match.
const game_def *game_info_by_set(const char *set_name);
// Number of files in a row's list.
int game_rom_count(const game_def &game);
