#include "tests/board/synthetic_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "board/rom_set.h"
#include "core/compress.h"
#include "core/safe_file.h"
#include "tests/board/synthetic_paths.h"

namespace fs = std::filesystem;

namespace {

// Reflected CRC-32 table and, for each top byte, the table index holding it.
struct crc_tables {
    uint32_t table[256];
    uint8_t index_of_top[256];
    crc_tables() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            table[i] = c;
            index_of_top[c >> 24] = uint8_t(i);
        }
    }
};

const crc_tables &tables() {
    static const crc_tables t;
    return t;
}



}  // namespace

void crc_tail_bytes(uint32_t prefix_crc, uint32_t crc, uint8_t tail[4]) {
    const crc_tables &t = tables();
    // Walk back from the register the four bytes must lead to.  Each step
    // back is unique because every table entry has its own top byte; the
    // walk ends at the prefix register XOR the tail bytes.
    uint32_t prefix = ~prefix_crc;
    uint32_t reg = ~crc;
    for (int i = 0; i < 4; i++) {
        uint8_t k = t.index_of_top[reg >> 24];
        reg = ((reg ^ t.table[k]) << 8) | k;
    }
    uint32_t bytes = reg ^ prefix;
    for (int i = 0; i < 4; i++)
        tail[i] = uint8_t(bytes >> (8 * i));
}

void crc_force_tail(uint8_t *data, size_t size, uint32_t crc) {
    crc_tail_bytes(tb_crc32(data, size - 4), crc, data + size - 4);
}

uint8_t synthetic_pattern(int game, int file_index, size_t j) {
    return uint8_t((j * 31 + size_t(game) * 77 + size_t(file_index) * 13 + (j >> 8)) & 0xFF);
}

namespace {

// The start of a file as stored: the program image or the pattern, with
// pairs swapped where the chip is dumped that way.  Everything after it up
// to the four tail bytes is zero.
bool synthetic_head(int game, int file_index, const std::vector<uint8_t> &program, std::vector<uint8_t> &head,
                    const rom_file *&file, std::string &reason) {
    const game_def *def = game_info(game);
    if (!def || file_index < 0 || file_index >= game_rom_count(*def)) {
        reason = "no such game file";
        return false;
    }
    const rom_file &f = def->roms[file_index];
    file = &f;
    if (f.region == ROM_REGION_PROGRAM && !program.empty()) {
        head = program;
    } else {
        head.resize(std::min<size_t>(SYNTHETIC_PATTERN_BYTES, f.size - 4));
        for (size_t j = 0; j < head.size(); j++)
            head[j] = synthetic_pattern(game, file_index, j);
    }
    if (head.size() % 2)
        head.push_back(0);
    if (head.size() + 4 > f.size) {
        reason = "program image too large for " + std::string(f.name);
        return false;
    }
    if (f.swap16)
        for (size_t j = 0; j + 1 < head.size(); j += 2)
            std::swap(head[j], head[j + 1]);
    return true;
}

// CRC-32 of the head followed by zeros up to `length` bytes.
uint32_t head_and_zeros_crc(const std::vector<uint8_t> &head, uint64_t length) {
    static const std::vector<uint8_t> zeros(0x100000, 0);
    uint32_t crc = tb_crc32(head.data(), head.size());
    for (uint64_t left = length - head.size(); left;) {
        size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
        crc = tb_crc32(crc, zeros.data(), n);
        left -= n;
    }
    return crc;
}

}  // namespace

bool synthetic_file(int game, int file_index, const std::vector<uint8_t> &program, std::vector<uint8_t> &out,
                    std::string &reason) {
    std::vector<uint8_t> head;
    const rom_file *f = nullptr;
    if (!synthetic_head(game, file_index, program, head, f, reason))
        return false;
    out.assign(f->size, 0);
    std::copy(head.begin(), head.end(), out.begin());
    crc_force_tail(out.data(), out.size(), f->crc32);
    return true;
}

bool write_synthetic_folder(int game, const std::string &folder, const std::vector<uint8_t> &program,
                            std::string &reason, bool dense) {
    const game_def *def = game_info(game);
    if (!def) {
        reason = "no such game";
        return false;
    }
    std::error_code ec;
    fs::create_directories(utf8_path(folder), ec);
    for (int i = 0; i < game_rom_count(*def); i++) {
        std::vector<uint8_t> head;
        const rom_file *f = nullptr;
        if (!synthetic_head(game, i, program, head, f, reason))
            return false;
        uint8_t tail[4];
        crc_tail_bytes(head_and_zeros_crc(head, f->size - 4), f->crc32, tail);
        // The zeros are left as a hole: the file is sparse where the file
        // system allows it, so a whole set takes a few kilobytes.
        std::string path = folder + "/" + f->name;
        std::string tmp;
        int fd = sf_begin_atomic(path, tmp, reason);
        if (fd < 0)
            return false;
        bool ok = sf_write_all(fd, head.data(), head.size());
        if (dense) {
            static const std::vector<char> zeros(0x100000, 0);
            for (uint64_t left = f->size - 4 - head.size(); ok && left;) {
                size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
                ok = sf_write_all(fd, zeros.data(), n);
                left -= n;
            }
        }
        ok = ok && sf_write_all_at(fd, tail, 4, f->size - 4);
        if (!ok) {
            reason = "cannot write " + path + ": " + std::strerror(errno);
            sf_abort_atomic(fd, tmp);
            return false;
        }
        if (!sf_commit_atomic(fd, tmp, path, reason))
            return false;
    }
    return true;
}

bool write_synthetic_zip(int game, const std::string &zip_path, const std::vector<uint8_t> &program,
                         std::string &reason) {
    const game_def *def = game_info(game);
    if (!def) {
        reason = "no such game";
        return false;
    }
    // Made in a folder of its own and put in place whole: nothing beside the
    // target is touched, and a failure keeps the old target.
    std::string scratch = make_temp_folder("tb77-synthetic-zip");
    if (scratch.empty()) {
        reason = "cannot create a temporary folder";
        return false;
    }
    std::string made = scratch + "/set.zip";
    bool ok = write_synthetic_folder(game, scratch + "/files", program, reason);
    if (ok) {
        std::vector<std::string> names;
        for (int i = 0; i < game_rom_count(*def); i++)
            names.push_back(def->roms[i].name);
        ok = zip_files(scratch + "/files", names, made, 1, reason);
    }
    // The zip's work is checked before it replaces anything.
    std::string message;
    if (ok && !rom_set_verify(game, made.c_str(), message)) {
        reason = "the written set does not verify: " + message;
        ok = false;
    }
    // Mostly zeros: a set zips to a few hundred kilobytes.
    std::vector<uint8_t> bytes;
    ok = ok && sf_read_file(made, bytes, uint64_t(1) << 30, reason) &&
         sf_write_atomic(zip_path, bytes.data(), bytes.size(), reason);
    std::error_code ec;
    fs::remove_all(utf8_path(scratch), ec);
    return ok;
}

std::string make_temp_folder(const std::string &prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::random_device rd;
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path p = base / (prefix + "-" + std::to_string(rd()));
        if (fs::create_directory(p, ec))
            return utf8_string(p);
    }
    return {};
}

temp_folder::~temp_folder() {
    std::error_code ec;
    if (!path.empty())
        fs::remove_all(utf8_path(path), ec);
}

rtc_date_time synthetic_fixed_time(void *) {
    rtc_date_time t;
    t.year = 2024;
    t.month = 2;
    t.day = 28;
    t.weekday = 4;
    t.hour = 23;
    t.minute = 59;
    t.second = 50;
    return t;
}
