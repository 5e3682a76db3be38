#include "tests/game/glue_sets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "board/game_table.h"
#include "board/rom_set.h"
#include "core/compress.h"
#include "tests/board/synthetic_set.h"

namespace {

// The test program polls game 0's idle flag from game 0's idle address;
// its literal pools hold both as longwords.
constexpr uint32_t PROG_IDLE_FLAG = 0x0C0024D8;
constexpr uint32_t PROG_IDLE_COPY = 0x0C04A2A8; // two bytes before the polling load

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void put_be32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

std::vector<uint8_t> program_for(int game) {
    std::vector<uint8_t> program;
    std::string image = std::string(TB77_BINARY_DIR) + "/tests/board/machine_prog.bin";
    if (!read_file_vec(image, program)) {
        std::fprintf(stderr, "cannot read %s\n", image.c_str());
        std::abort();
    }
    const game_def *g = game_info(game);
    uint32_t flag = 0x0C000000 + g->idle_offset;
    uint32_t copy = g->idle_pc - 2;
    int flags = 0, copies = 0;
    for (size_t i = 0; i + 4 <= program.size(); i += 4) {
        uint32_t v = be32(&program[i]);
        if (v == PROG_IDLE_FLAG) {
            put_be32(&program[i], flag);
            flags++;
        } else if (v == PROG_IDLE_COPY) {
            put_be32(&program[i], copy);
            copies++;
        }
    }
    if (flags == 0 || copies == 0) {
        std::fprintf(stderr, "test program without its idle addresses (%d, %d)\n", flags, copies);
        std::abort();
    }
    return program;
}

} // namespace

const std::string &glue_set_path(int game) {
    static std::string paths[GAME_COUNT];
    std::string &path = paths[game];
    if (!path.empty()) return path;
    std::vector<uint8_t> program = program_for(game);
    char name[96];
    std::snprintf(name, sizeof name, "/tests/game/glue_set-%d-%08X", game, tb_crc32(program.data(), program.size()));
    std::string folder = std::string(TB77_BINARY_DIR) + name;
    if (access(folder.c_str(), F_OK) == 0) return path = folder;
    // Made beside its place, so that the rename never crosses file systems;
    // when another test process put its set there first, that one is used.
    std::string scratch = folder + ".tmp-" + std::to_string(getpid());
    std::string reason;
    if (!write_synthetic_folder(game, scratch, program, reason)) {
        std::fprintf(stderr, "cannot write the glue set: %s\n", reason.c_str());
        std::abort();
    }
    if (std::rename(scratch.c_str(), folder.c_str()) != 0) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
        if (access(folder.c_str(), F_OK) != 0) {
            std::fprintf(stderr, "cannot put the glue set in %s\n", folder.c_str());
            std::abort();
        }
    }
    return path = folder;
}
