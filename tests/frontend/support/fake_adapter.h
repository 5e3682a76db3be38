#pragma once
// A stand-in game for the frontend's tests: no ROM set, no board.  It draws
// a test pattern that moves with the frame counter and shows the input
// word, plays a 1 kHz tone at the adapter's rate, keeps a tiny state and a
// 64-byte NVRAM, and has inputs shaped like the real games'.
//
// A "ROM set" is any regular file or folder.  A file whose bytes begin with
// "BAD" is refused ("Not a fake ROM set."); the fingerprint is the CRC-32 of
// the file's bytes (of the path for a folder), so two files are two ROM
// revisions.  Every operation is context-free, as the real glue's are.
#include <cstddef>
#include <cstdint>

#include "frontend/fe_adapter.h"

// What the frontend did to the fake game, for the tests to check.
struct fake_probe {
    int validate_calls = 0;
    int load_calls = 0;
    int unload_calls = 0;
    int reset_calls = 0;
    int apply_dips_calls = 0;
    int rewind_reset_calls = 0;
    int nvram_save_calls = 0;
    int nvram_load_calls = 0;
    uint16_t dips[4] = {0, 0, 0, 0};
    uint32_t last_inputs = 0;
    bool loaded = false;
    char loaded_path[2048] = {};
    int frames_run = 0; // run_frame calls that ran a frame
    // Switches a test may set to make operations fail.
    bool fail_save_state = false;
    bool fail_load_rom = false;
    bool fail_next_frame = false; // one run_frame fails with "fake failure"
};

// The probe and the fake game's state; fake_reset_all clears both (no game
// loaded).
fake_probe &fake_get_probe();
void fake_reset_all();

// The record (id "fake", title "Fake Game", 320 x 240, rotation 0, 60 fps,
// 16000 Hz audio, 23 inputs with prefix "fake_", one DIP bank with two
// settings, gadgets "frames" and "inputs").  Tests may copy it and clear
// operations to try the frontend's fallbacks.
const fe_adapter &fake_adapter();
// Two versions of one application ("fake" and "fake2", the second with key
// prefix "fake2_"), sharing the one fake game.
const fe_app &fake_app();

// The same game for the window tests, whose screen grabs need big flat
// colours: red, green, blue and white quarters with a black centre (which
// way up the picture is), and a yellow bar in rows 200..215 for each set
// input bit b at x 10b .. 10b+9.  Two inputs: P1 A (bit 4) on key A and a
// 5-frame Coin 1 pulse (bit 16) on key 5.
const fe_adapter &fake_marks_adapter();

// Frames run since the last load, reset or state load: the tiny state.
uint64_t fake_frame_counter();
// Changes one NVRAM byte as the game would (also done by every frame with
// P1 Button A held).
void fake_touch_nvram();
// Tone frequency in Hz; samples are sin(2 pi f n / rate) x FAKE_TONE_AMPLITUDE.
constexpr double FAKE_TONE_HZ = 1000.0;
constexpr int FAKE_TONE_AMPLITUDE = 8000;
constexpr size_t FAKE_NVRAM_SIZE = 64;
// The picture's pixel at (x, y) for a frame counter and input word.
uint32_t fake_pattern_pixel(int x, int y, uint64_t frame, uint32_t inputs);
// The marks record's pixel at (x, y) for an input word.
uint32_t fake_marks_pixel(int x, int y, uint32_t inputs);
