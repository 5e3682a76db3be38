#pragma once
// Synthetic ROM sets for tests and tools: every file of a game's set at its
// listed size, its last four bytes chosen so that its CRC-32 equals the
// listed value.  The program file holds a given SH-3 image, stored the way
// the chips are dumped (each 16-bit pair byte-swapped).  The rest of a file
// is a short pattern followed by zeros, so sets are quick to write and zip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/game_table.h"
#include "board/rtc9701.h"

// Bytes at the start of each non-program file that carry a pattern.
constexpr size_t SYNTHETIC_PATTERN_BYTES = 4096;

// The four bytes that, appended to data whose CRC-32 is `prefix_crc`, make
// the CRC-32 of the whole `crc`.
void crc_tail_bytes(uint32_t prefix_crc, uint32_t crc, uint8_t tail[4]);
// Sets the last four bytes of `data` so its CRC-32 becomes `crc`
// (size must be at least 4).
void crc_force_tail(uint8_t *data, size_t size, uint32_t crc);

// The pattern byte j of file `file_index` of game `game`.
uint8_t synthetic_pattern(int game, int file_index, size_t j);

// The whole contents of one file of the set.  `program` is an SH-3 image in
// CPU byte order (big-endian halfwords); it must leave the last four bytes
// of the program file free.
bool synthetic_file(int game, int file_index, const std::vector<uint8_t> &program, std::vector<uint8_t> &out,
                    std::string &reason);

// Writes the set into `folder` (created if needed) under the table's names.
// The zeros are left as holes (sparse files) unless `dense`, which writes
// them out like a real set on disk.
bool write_synthetic_folder(int game, const std::string &folder, const std::vector<uint8_t> &program,
                            std::string &reason, bool dense = false);

// Zips files of `dir` into `zip_path` with the zip command (libzip on
// Windows, which has none), storing the names as given (relative to `dir`,
// folders kept).  level 0 stores; `options` go to the zip command as they
// are (e.g. "-n u23" to store u23), and Windows takes none.
bool zip_files(const std::string &dir, const std::vector<std::string> &names, const std::string &zip_path,
               int level, std::string &reason, const std::string &options = "");

// Renames entries of a zip in place (zipnote; libzip on Windows); each pair
// is {old, new}.
bool rename_zip_entries(const std::string &zip_path, const std::vector<std::pair<std::string, std::string>> &renames,
                        std::string &reason);

// Writes the set as a zip (made by zip_files in a temporary folder
// of its own, verified there, then written over `zip_path` atomically).
bool write_synthetic_zip(int game, const std::string &zip_path, const std::vector<uint8_t> &program,
                         std::string &reason);

// The RTC time test and benchmark machines run at (2024-02-28 23:59:50),
// so that their runs repeat.
rtc_date_time synthetic_fixed_time(void *context);

// A fresh empty folder under the system's temporary folder.
std::string make_temp_folder(const std::string &prefix);

// A make_temp_folder folder removed, with all it holds, when this goes out
// of scope (a failed assertion included).
struct temp_folder {
    explicit temp_folder(const std::string &prefix) : path(make_temp_folder(prefix)) {}
    ~temp_folder();
    temp_folder(const temp_folder &) = delete;
    temp_folder &operator=(const temp_folder &) = delete;
    std::string path;
};
