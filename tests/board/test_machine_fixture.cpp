/*
 * Builds powered-on machines for the board tests and reads results back from them. The test
 * program's image is written to disk as a synthetic ROM set, loaded into memory once per process,
 * and copied into each new machine before power-on. Options go in on both sides of power-on:
 * translation and clock before it, idle address and mailbox words after it. A failure during this
 * setup aborts the process instead of returning an error.
 */
#include "test_machine_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "board/rom_set.h"
#include "core/compress.h"
#include "recomp/sh3_recompiler.h"
#include "tests/board/synthetic_set.h"

const std::string &test_set_path() {
    // One set per build and program image, shared by every test process
    // (ctest runs each case in a process of its own): written to a scratch
    // folder and renamed into place, so concurrent writers never clash.
    static std::string path = [] {
        std::vector<uint8_t> program;
        std::string image = std::string(TB77_BINARY_DIR) + "/tests/board/machine_prog.bin";
        if (!read_file_vec(image, program)) {
            std::fprintf(stderr, "cannot read %s\n", image.c_str());
            std::abort();
        }
        char name[64];
        // The CRC of the program image is part of the name, so a program with other contents gets
        // a folder of its own instead of reusing an older set.
        std::snprintf(name, sizeof name, "/tests/board/machine_set-%08X", tb_crc32(program.data(), program.size()));
        std::string folder = std::string(TB77_BINARY_DIR) + name;
        if (access(folder.c_str(), F_OK) == 0)
            return folder;  // renamed into place whole, so complete
        std::string scratch = make_temp_folder("tb77-machine-");
        std::string reason;
        if (!write_synthetic_folder(TEST_GAME, scratch, program, reason)) {
            std::fprintf(stderr, "cannot write the test set: %s\n", reason.c_str());
            std::abort();
        }
        if (std::rename(scratch.c_str(), folder.c_str()) != 0)
            return scratch;  // another process was first (or another file system): use ours
        return folder;
    }();
    return path;
}

void power_on_with(board_machine &m, const machine_options &opt, const uint8_t *eeprom, size_t eeprom_length,
                   const uint8_t *nand, size_t nand_length) {
    m.use_recompiler = opt.translate ? 1 : 0;
    m.time_source = synthetic_fixed_time;
    if (!m.power_on(eeprom, eeprom_length, nand, nand_length))
        std::abort();
    // Instructions sit at even addresses, so the program counter never equals this odd value and
    // the idle skip does not fire.
    if (!opt.idle_skip)
        m.idle_pc = 0xFFFFFFFF;
    set_mailbox(m, MB_SPRITES, opt.sprites);
    set_mailbox(m, MB_MODE, opt.mode);
    set_mailbox(m, MB_WORK, opt.work);
}

const rom_images &test_roms() {
    static rom_images roms = [] {
        rom_images r;
        std::string message;
        if (!rom_set_load(TEST_GAME, test_set_path().c_str(), r, message)) {
            std::fprintf(stderr, "rom_set_load: %s\n", message.c_str());
            std::abort();
        }
        return r;
    }();
    return roms;
}

std::unique_ptr<board_machine> make_machine(const machine_options &opt) {
    auto m = std::make_unique<board_machine>();
    // Verifying the set reads 150 MB: once per test binary, then copies.
    m->rom_images = test_roms();
    power_on_with(*m, opt);
    return m;
}

void run_frame_and_compile(board_machine &m) {
    m.run_frame();
    if (!m.recompiler || !m.recompiler->job)
        return;
    // The wait is bounded: after two minutes it returns without reporting anything, so callers
    // check for the translation themselves.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!m.recompiler->job_done.load() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

uint32_t mailbox(board_machine &m, uint32_t index) { return uint32_t(m.read32(0x0C010000 + 4 * index)); }

void set_mailbox(board_machine &m, uint32_t index, uint32_t value) { m.write32(0x0C010000 + 4 * index, value); }

uint32_t crc_of(const void *data, size_t size) { return tb_crc32(data, size); }

uint32_t frame_crc(const board_machine &m) { return crc_of(m.frame_buffer.data(), m.frame_buffer.size() * 4); }

// This hashes the 64-bit words as the host stores them, so compare the result only with others
// from the same host.
uint32_t ram_crc(const board_machine &m) { return crc_of(m.main_ram.get(), BOARD_MAIN_RAM_SIZE); }

uint32_t sprite_pixel(uint32_t f, uint32_t x, uint32_t y) {
    // Fields are 5 bits wide, so x and y must stay below 16 or they spill into the next one. With
    // f = 1, x = 3, y = 2 the parts 0x8000, 0x1800, 0x80 and 6 give 0x9886.
    uint16_t p = uint16_t(0x8000 | ((x * 2) << 10) | ((y * 2) << 5) | ((f + x + y) & 31));
    return ep1c12_upload_pixel(p) & 0x00FFFFFF;
}
