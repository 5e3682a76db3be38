#pragma once
// The board test program on a synthetic ROM set (written once per test
// binary), and small helpers over a powered-on machine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board_machine.h"
#include "tests/support/test_sanitizer.h"

// Mailbox words of the test program (main RAM, 0x0C010000 + 4 * index).
enum : uint32_t {
    MB_IRQS = 0,
    MB_FRAMES = 1,
    MB_SPRITES = 2,
    MB_MODE = 3,
    MB_EEPROM = 4,
    MB_NAND = 5,
    MB_SOUND = 6,
    MB_WORK = 7,
    MB_SUM = 8,
    MB_READY = 9,
    MB_INPUT = 10,
};

constexpr int TEST_GAME = 0;

constexpr int TEST_ORIGIN = 64;

// Folder of the synthetic set holding the test program (made on first use).
const std::string &test_set_path();

struct machine_options {
    bool translate = false;
    bool idle_skip = true;
    uint32_t sprites = 0;
    uint32_t mode = 0;
    uint32_t work = 0;
};

// The test set's images, loaded once.
const rom_images &test_roms();

// A machine with the test set loaded and powered on (fixed RTC time).
std::unique_ptr<board_machine> make_machine(const machine_options &opt = {});
// Powers on again and puts the options into the mailbox.
void power_on_with(board_machine &m, const machine_options &opt, const uint8_t *eeprom = nullptr,
                   size_t eeprom_length = 0, const uint8_t *nand = nullptr, size_t nand_length = 0);

// Runs a frame, then waits for the compile it left in flight: the compile
// thread may be starved on a busy host, so that how many frames a
// translation takes would otherwise depend on the host.
void run_frame_and_compile(board_machine &m);

uint32_t mailbox(board_machine &m, uint32_t index);
void set_mailbox(board_machine &m, uint32_t index, uint32_t value);

uint32_t crc_of(const void *data, size_t size);
uint32_t frame_crc(const board_machine &m);
uint32_t ram_crc(const board_machine &m);

// The screen pixel the program's sprite has at (x, y) of itself in frame f.
uint32_t sprite_pixel(uint32_t f, uint32_t x, uint32_t y);
