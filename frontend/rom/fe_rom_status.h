#pragma once
// Which ROM set each version would use, and whether it is usable.
#include <cstddef>
#include <cstdint>

enum {
    FE_ROM_UNKNOWN = 0,
    FE_ROM_READY = 1,
    FE_ROM_NOT_SET = 2,
    FE_ROM_NOT_USABLE = 3,
    FE_ROM_NOT_PLAYABLE = 4,
};
enum { FE_ROM_STATUS_TEXT_SIZE = 300 };

// Leaves a path that names an existing file or folder alone; otherwise
// replaces it by the first file called expected_name in the usual folders.
// path is a 2048-byte buffer.
void fe_find_rom(const char *expected_name, char *path);
// When the set at path is not the current version's but another's: a text
// that names that version and the "--version ID" that starts it.
bool fe_rom_other_version(const char *path, char *text, size_t capacity);
// Recomputes version_rom_status and version_rom_status_text of every version.
void fe_refresh_rom_status();
// The current version's status from the load just done, so that the pages
// show it at once without validating every set again.
void fe_rom_status_after_load();
