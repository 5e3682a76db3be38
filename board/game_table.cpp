/*
 * Holds constant tables of ROM files and one row per game that points at its file list, and
 * answers lookups by position or by short name. File lists carry no length: a null name ends them,
 * and the loops that count or load files rely on that row. Lookups hand out pointers into static
 * storage, so callers must not free them.
 */
#include "board/game_table.h"

#include <cstring>

namespace {

// The program file fills half of its 0x400000-byte region, while u23 and u24 sit back to back and
// fill the 0x800000-byte sound region.
const rom_file vantrele_roms[] = {
    {"vantrele_u4", 0x200000, 0x15321B30, ROM_REGION_PROGRAM, 0, 1},
    {"vantrele_u2", 0x8400000, 0x4F0A842A, ROM_REGION_NAND, 0, 0},
    {"u23", 0x400000, 0x138E2050, ROM_REGION_SOUND, 0, 1},
    {"u24", 0x400000, 0xE3D05C9F, ROM_REGION_SOUND, 0x400000, 1},
    {nullptr, 0, 0, 0, 0, 0},
};

const rom_file duvess15_roms[] = {
    {"duvess15_u4", 0x200000, 0xE8C5F128, ROM_REGION_PROGRAM, 0, 1},
    {"duvess15_u2", 0x8400000, 0xB9EAE1FC, ROM_REGION_NAND, 0, 0},
    {"u23", 0x400000, 0x39F1E1F4, ROM_REGION_SOUND, 0, 1},
    {"u24", 0x400000, 0xC631A766, ROM_REGION_SOUND, 0x400000, 1},
    {nullptr, 0, 0, 0, 0, 0},
};

const rom_file duvessov_roms[] = {
    {"duvessovi_u4", 0x200000, 0x1971DD16, ROM_REGION_PROGRAM, 0, 1},
    {"duvessovk_u2", 0x8400000, 0x08C6FD62, ROM_REGION_NAND, 0, 0},
    {"u23", 0x400000, 0x39F1E1F4, ROM_REGION_SOUND, 0, 1},
    {"u24", 0x400000, 0xC631A766, ROM_REGION_SOUND, 0x400000, 1},
    {nullptr, 0, 0, 0, 0, 0},
};

// Row order matters: game_info picks the row by position, so each row's index must equal its place
// here.
const game_def games[GAME_COUNT] = {
    {0, "vantrele", "vantrele", "Vantrelle", "Vantrelle (2004/10/12.MASTER VER.)", "vantrele.zip",
     vantrele_roms, 0x24D8, 0x0C04A2AA},
    {1, "duvess15", "duvess15", "Vantrelle Duvessa Ver 1.5",
     "Vantrelle Duvessa Ver 1.5 (2006/12/8.MASTER VER. 1.54.)", "duvess15.zip", duvess15_roms, 0x2310,
     0x0C05176A},
    {2, "duvessov", "duvessov", "Vantrelle Duvessa Ovarene",
     "Vantrelle Duvessa Ovarene - Another Ver (2009/11/27 INTERNATIONAL OVN)", "duvessov.zip", duvessov_roms,
     0x2310, 0x0C05176A},
};

}  // namespace

const game_def *game_info(int index) {
    if (index < 0 || index >= GAME_COUNT)
        return nullptr;
    return &games[index];
}

const game_def *game_info_by_set(const char *set_name) {
    if (!set_name)
        return nullptr;
    for (const game_def &g : games)
        if (std::strcmp(g.name, set_name) == 0)
            return &g;
    return nullptr;
}

int game_rom_count(const game_def &game) {
    int n = 0;
    while (game.roms[n].name)
        n++;
    return n;
}
