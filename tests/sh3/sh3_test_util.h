#pragma once
// A powered-on stand-in board with helpers to place code and data in main
// RAM and to run the CPU one loop pass at a time.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cpu/sh3/sh3_bare_board.h"

constexpr uint32_t TEST_CODE = 0x0C010000;  // where test code is placed
constexpr uint32_t TEST_DATA = 0x0C020000;  // scratch data

struct sh3_rig {
    std::unique_ptr<sh3_bare_board> board;
    sh3_device &cpu() { return *board->cpu; }
    S_ &regs() { return board->cpu->regs; }

    // A board with an empty ROM (or the given image), powered on.
    explicit sh3_rig(const std::vector<uint8_t> &rom = {});

    void put8(uint32_t a, uint32_t v) { sh3_bare_board::write8(board.get(), sh3_device::bus_address(a), uint8_t(v)); }
    void put16(uint32_t a, uint32_t v) { sh3_bare_board::write16(board.get(), sh3_device::bus_address(a), uint16_t(v)); }
    void put32(uint32_t a, uint32_t v) { sh3_bare_board::write32(board.get(), sh3_device::bus_address(a), v); }
    uint32_t get8(uint32_t a) { return uint32_t(sh3_bare_board::read8(board.get(), sh3_device::bus_address(a))); }
    uint32_t get16(uint32_t a) { return uint32_t(sh3_bare_board::read16(board.get(), sh3_device::bus_address(a))); }
    uint32_t get32(uint32_t a) { return uint32_t(sh3_bare_board::read32(board.get(), sh3_device::bus_address(a))); }

    // Writes opcodes from `at` and points the CPU there with no branch pending
    // and interrupts unblocked (SR = sr).
    void code(std::initializer_list<uint16_t> ops, uint32_t at = TEST_CODE, uint32_t sr = 0x40000000);
    // One pass of the run loop (one interpreted instruction and any interrupt
    // acceptance after it); returns the cycles it charged.
    int step();
};

// The bytes of an image file built from tests/sh3progs.
std::vector<uint8_t> read_sh3prog(const std::string &name);
