#pragma once
// ROM-set sources (a zip archive or an unzipped folder), their verification
// against a game's file list, and loading into the machine's ROM images.
// Every failure comes back as false with one line of text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/game_table.h"
#include "board/image_bytes.h"
#include "core/compress.h"

// Largest file read_file_vec takes by default (512 MiB).
constexpr size_t ROM_READ_LIMIT = 0x20000000;
// Folder files above this size (256 MiB) are not offered as set members.
constexpr uint64_t ROM_FOLDER_FILE_LIMIT = 0x10000000;

// Reads a whole file; false (the vector untouched when the file cannot be
// opened) when it cannot be read or holds more than `limit` bytes.
bool read_file_vec(const std::string &path, std::vector<uint8_t> &out, size_t limit = ROM_READ_LIMIT);

struct rom_source_entry {
    std::string name;        // without any folder part
    uint64_t size = 0;       // full size: zip entries may pass 4 GiB
    uint32_t crc32 = 0;      // valid when crc_known
    int32_t zip_index = -1;  // -1 for folder files
    bool crc_known = false;
    // What makes a folder entry unusable ("Permission denied", "a folder",
    // "not a regular file", "larger than N bytes"); empty when it is usable.
    std::string unreadable;
};

// One opened set.  Holds the whole archive in memory while it lives.
struct rom_source {
    bool is_zip = false;
    bool opened = false;
    std::string folder;
    std::vector<uint8_t> zip_data;
    zip_reader zip;
    std::vector<rom_source_entry> entries;
    // Why the path is not `opened` when it exists but cannot be used ("it
    // cannot be read (...)", "archive too large ..."); empty otherwise.
    std::string error;
    bool not_zip = false;  // a readable file that is no zip archive

    rom_source() = default;
    rom_source(const rom_source &) = delete;
    rom_source &operator=(const rom_source &) = delete;

    // Opens a folder or a zip file; `opened` tells whether the path could be
    // used.  Null and empty paths stay unopened.  Only regular files (or
    // links to them) are opened: anything else in a folder is listed as
    // unusable, and never stands for a set file.
    bool open(const char *path);
    // The entry's CRC-32, computed (by reading it) at most once.  A folder
    // file that cannot be read counts as CRC-32 0.
    uint32_t entry_crc(size_t index);
    // All bytes of an entry, refusing more than `limit`.  `crc_mismatch` is
    // set when a zip entry's data does not match its directory CRC-32.
    bool read_entry(size_t index, std::vector<uint8_t> &out, uint64_t limit, bool &crc_mismatch);
    // Reads an entry of exactly `size` bytes straight into `dst`; false, with
    // the reason, when it cannot be read or holds another number of bytes.
    bool read_entry_into(size_t index, uint8_t *dst, uint64_t size, std::string &reason);
    // The entry that stands for `file`: the first usable one whose name
    // matches (ASCII letters case-insensitive), else the first with its
    // size and CRC-32.  -1 when none.  `by_name` tells which rule found it.
    int find(const rom_file &file, bool *by_name = nullptr);
    // An unusable entry under `file`'s name, for a file find() did not find.
    const rom_source_entry *unusable(const rom_file &file) const;
};

struct rom_images {
    int32_t game = 0;
    std::vector<uint64_t> program_words;  // 0x80000 big-endian words of the 4 MB program region
    image_bytes nand_image;               // 0x8400000 bytes, shared with the NAND contents
    std::vector<uint8_t> sound_rom;       // 0x800000 bytes
    uint32_t fingerprint = 0;             // CRC-32 of the program file; 0 when nothing is loaded

    void clear();
};

constexpr size_t ROM_PROGRAM_WORDS = ROM_PROGRAM_REGION_SIZE / 8;

// True when the set holds every file of the game with the right size and
// CRC-32; on false `message` is replaced by the reason (on true it is left
// alone).  When `identified` is given it is set to null and, on failure, to
// the first other game whose set the path satisfies.
bool rom_set_verify(int game, const char *path, std::string &message, const game_def **identified = nullptr);
// The same check over a source that is already open.
bool rom_set_verify_source(int game, rom_source &source, std::string &message,
                           const game_def **identified = nullptr);
// Verifies and loads.  On success the images are replaced and the message
// left alone; on failure the images are unchanged and the message holds the
// reason.
bool rom_set_load(int game, const char *path, rom_images &images, std::string &message);
// Whether `name` is the name of a file of any game's set, ASCII letters
// case-insensitive, as a folder set's files are looked up.
bool rom_set_file_name(const std::string &name);
// The first game, in game order, whose set the path satisfies; null if none.
const game_def *rom_set_identify(const char *path);
