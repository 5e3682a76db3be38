#pragma once
// The game glue: the three adapter records over one board machine, and the
// pieces of the program entry.  The operations take no context, so the glue
// keeps its state in process-wide variables.  Main thread only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/fe_adapter.h"

struct board_machine;

// Set by --interpreter or VANTR_INTERPRETER; read by every boot.
extern bool use_interpreter;

// The application record over the three adapter records (built once).
const fe_app &game_app();
const fe_adapter *game_adapters();

// Deletes the machine the glue holds, if any (the running flag is left).
void glue_delete_machine();
// The machine the glue holds (null when none); for tests and tools.
board_machine *glue_machine();

// --- program entry --------------------------------------------------------
// The help: the program's name line, the frontend's usage, then the glue's
// own option lines.
extern const char GLUE_HELP_NAME[];
extern const char GLUE_HELP_OPTIONS[];
// Removes every "--interpreter" (setting *interpreter), keeps the rest in
// order, and sets *help when "--help" or "-h" is among them; only before a
// "--", which ends the options and stays for the frontend.
// Returns the new argument count (program name included).
int glue_filter_args(int argc, char **argv, bool *interpreter, bool *help);
// Whether VANTR_INTERPRETER's value asks for the interpreter: set, and its
// first character neither "0" nor the end.
bool glue_env_wants_interpreter(const char *value);

// --- pieces of the operations, for their tests --------------------------
// Clears both bits of every opposite direction pair that is fully set.
uint32_t glue_mask_opposites(uint32_t word);
// One float sample as int16: x 32768 in single precision, clamped,
// truncated toward zero.
int16_t glue_sample_i16(float s);

// The audio FIFO's hand-out rule: how many of the `queued` samples to hand
// out this frame (before the 4096 cap), updating primed and carry.
struct glue_fifo_clock {
    bool primed = false;
    double carry = 0;
};
int64_t glue_fifo_take(glue_fifo_clock &clock, size_t queued);

// NVRAM blob "VNTN": magic, 512-byte EEPROM, u32 block count, then per
// block (ascending, index below `block_count`) u32 index and 135168 bytes.
constexpr size_t GLUE_NVRAM_HEADER = 520;
constexpr size_t GLUE_NAND_BLOCK_BYTES = 135168;
constexpr uint32_t GLUE_NAND_BLOCKS = 1024;
constexpr size_t GLUE_NVRAM_MAX = GLUE_NVRAM_HEADER + size_t(GLUE_NAND_BLOCKS) * (4 + GLUE_NAND_BLOCK_BYTES);
// True when the blob is whole and well formed; else false with a reason.
// 516 bytes (no block count) stand for an empty change list.
bool glue_nvram_blob_ok(const uint8_t *blob, size_t length, uint32_t block_count, std::string &reason);
