#pragma once
// Changing what the frontend is about to run: another version, or another
// ROM set for a version.  Neither starts a game.
#include <cstdint>

// Winds the current version down and makes `version` current, with its
// profile, settings, textures, audio and remembered ROM set.  The caller has
// ended the game in progress.
void fe_switch_version(int32_t version);
// A ROM set picked in the browser or dropped on the window, for the version
// in rom_config_version: validated, then loaded, asked about or remembered.
void fe_rom_chosen(const char *path);
// Yes of the switch-ROM question: ends the game and loads the pending path.
void fe_switch_rom();
