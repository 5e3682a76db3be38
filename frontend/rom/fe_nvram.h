#pragma once
// NVRAM files ("%s-%08X.nv": version id and ROM fingerprint, in the nvram
// folder) and loading a ROM set with its NVRAM.
#include <cstddef>
#include <string>

// Room for the largest blob the game glue makes: 520 bytes of header and
// EEPROM plus every one of 1024 NAND blocks (4 + 135168 bytes each).
constexpr size_t FE_NVRAM_CAPACITY = 520 + size_t(1024) * 135172;

// The current game's NVRAM file; false (output empty) without an nvram
// folder or when the path would be cut.
bool fe_nvram_path(char *out, size_t capacity);
// The longest name of a version's NVRAM file below the nvram folder, at
// the widest ROM fingerprint.
std::string fe_nvram_widest_name(const char *id);
// Writes the current game's NVRAM file when it is missing or the adapter
// reports a change, recreating the nvram folder if need be.  A file the game
// refused or that could not be read at load is moved aside first (see
// fe_move_aside), never overwritten.  False when the game's NVRAM did not
// reach the file (said as every failed save is).
bool fe_nvram_save();
// Leaves the current game (its NVRAM saved first) and loads the ROM set at
// path (null: empty), restoring its NVRAM.  On false the reason is in
// g_fe.rom_status_text.
bool fe_load_rom(const char *path);
