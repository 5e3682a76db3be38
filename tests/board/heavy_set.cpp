/*
 * Turns a named benchmark set into a powered-on machine. The set's program image is read from the
 * build tree, its default words are patched, and the result goes into a ROM set folder that is
 * made once and found again by name and checksum. The loaded images then stay in memory for the
 * rest of the process, so further machines of the same set skip both the folder and the load.
 * Failures travel up as false, an empty string or null.
 */
#include "tests/board/heavy_set.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "board/rom_set.h"
#include "core/compress.h"
#include "core/safe_file.h"
#include "tests/board/synthetic_set.h"
#include "tests/board/sounding_set.h"

// Patches after the first match of the tag, in place, so the image keeps its length. The word
// 150000 is 0x000249F0 and is stored as 00 02 49 F0.
bool patch_prog_defaults(std::vector<uint8_t> &image, const std::vector<uint32_t> &words, std::string &reason) {
    static const uint8_t tag[4] = {'P', 'R', 'G', 'D'};
    auto at = std::search(image.begin(), image.end(), tag, tag + 4);
    if (at == image.end()) {
        reason = "the image has no PRGD tag";
        return false;
    }
    size_t pos = size_t(at - image.begin()) + 4;
    // The whole tag was found, so pos is at most image.size() and the subtraction cannot wrap.
    // Checking before the loop leaves a short image unchanged.
    if (image.size() - pos < 4 * words.size()) {
        reason = "the image ends inside its defaults";
        return false;
    }
    for (uint32_t w : words)
        for (int b = 0; b < 4; b++)
            image[pos++] = uint8_t(w >> (24 - 8 * b));
    return true;
}

const std::vector<bench_set> &bench_sets() {
    static const std::vector<bench_set> sets = {
        {"heavy", 0, "heavy_prog.bin", {2000, 4, 0}},
        {"heavy_no_idle", 1, "heavy_prog.bin", {2000, 4, 0}},
        {"heavy_mixed", 0, "heavy_prog.bin", {2000, 4, 1}},
        {"cpu_bound", 0, "machine_prog.bin", {1000, 150000}},
    };
    return sets;
}

const bench_set *find_bench_set(const std::string &name) {
    for (const bench_set &s : bench_sets())
        if (name == s.name)
            return &s;
    return nullptr;
}

std::string bench_set_path(const bench_set &set, std::string &reason) {
    std::vector<uint8_t> program;
    std::string image = std::string(TB77_BINARY_DIR) + "/tests/board/" + set.image;
    if (!read_file_vec(image, program)) {
        reason = "cannot read " + image;
        return {};
    }
    if (!patch_prog_defaults(program, set.defaults, reason))
        return {};
    // One folder per set and image: a rebuilt program gets a set of its own.
    char name[96];
    // The checksum is taken after patching, so changed defaults lead to a new folder just as a
    // rebuilt program does.
    std::snprintf(name, sizeof name, "/tests/board/bench_set-%s-%08X", set.name,
                  tb_crc32(program.data(), program.size()));
    std::string folder = std::string(TB77_BINARY_DIR) + name;
    if (access(folder.c_str(), F_OK) == 0)
        return folder;  // renamed into place whole, so complete
    std::string scratch = make_temp_folder("tb77-bench-set");
    if (scratch.empty() || !write_sounding_folder(set.game, scratch, program, reason)) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
        return {};
    }
    if (std::rename(scratch.c_str(), folder.c_str()) != 0) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
        // A rename onto a folder that already holds files fails. The name carries the checksum, so
        // the folder found there serves equally.
        if (access(folder.c_str(), F_OK) == 0)
            return folder;  // another process was first
        reason = "cannot move the set into " + folder;
        return {};
    }
    return folder;
}

std::unique_ptr<board_machine> make_bench_machine(const bench_set &set, bool translate, std::string &reason) {
    // Verifying a set reads 150 MB: once per set and process, then copies.
    static std::map<std::string, rom_images> loaded;
    // Only a successful load is stored, so a set that failed is tried again on the next call.
    auto it = loaded.find(set.name);
    if (it == loaded.end()) {
        std::string path = bench_set_path(set, reason);
        rom_images images;
        if (path.empty() || !rom_set_load(set.game, path.c_str(), images, reason))
            return nullptr;
        it = loaded.emplace(set.name, std::move(images)).first;
    }
    auto m = std::make_unique<board_machine>();
    m->rom_images = it->second;
    m->use_recompiler = translate ? 1 : 0;
    m->time_source = synthetic_fixed_time;
    if (!m->power_on()) {
        reason = "power-on failed";
        return nullptr;
    }
    return m;
}

