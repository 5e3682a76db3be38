// The three adapter records, built once from the board's game table, and
// the application record that offers them as versions.
#include <cstring>

#include "board/game_table.h"
#include "core/command_line.h"
#include "game/game_glue.h"
#include "game/game_inputs.h"
#include "game/window_icon.h"

namespace glue_ops {
bool validate(int game, const char *path, char *err, size_t err_size);
bool boot(int game, const char *path, char *err, size_t err_size);
void unload();
void reset();
void apply_dips(const uint16_t *banks);
void set_inputs(uint32_t word);
int32_t run_frame(int16_t *audio, int32_t *frames, char *err, size_t err_size);
void frame_xrgb(uint32_t *dst);
void *save_state(size_t *size);
bool check_state(const void *payload, size_t size, char *err, size_t err_size);
bool load_state(const void *payload, size_t size, char *err, size_t err_size);
uint32_t fingerprint();
size_t nvram_save(void *dst, size_t capacity);
bool nvram_load(const void *blob, size_t size, char *err, size_t err_size);
bool nvram_changed();
void *rewind_snapshot(size_t *size);
bool rewind_restore(const void *entry, size_t size, bool apply);
void rewind_reset();
bool gadget_version(char *buf, size_t capacity);
bool gadget_native(char *buf, size_t capacity);
} // namespace glue_ops

namespace {

// The adapter's ROM callbacks take no game number, so each game gets its own instance with the
// number fixed at compile time. The other glue_ops functions need none and are shared by the three
// records.
template <int K> bool validate_k(const char *path, char *err, size_t n) { return glue_ops::validate(K, path, err, n); }
template <int K> bool boot_k(const char *path, char *err, size_t n) { return glue_ops::boot(K, path, err, n); }

const fe_input_def inputs_vantr[] = {GAME_INPUTS("vantr_")};
const fe_input_def inputs_d15[] = {GAME_INPUTS("d15_")};
const fe_input_def inputs_dov[] = {GAME_INPUTS("dov_")};
// Indexed by the same game number as game_info, validators and booters. A new or moved game has to
// change in all of them together, or a record would mix two games.
const fe_input_def *const input_tables[GAME_COUNT] = {inputs_vantr, inputs_d15, inputs_dov};
// Counted on the first table but used for all three, which holds because the same macro builds
// each of them. The assertion stops the build when the number of rows changes.
constexpr int32_t INPUT_ROWS = sizeof inputs_vantr / sizeof inputs_vantr[0];
static_assert(INPUT_ROWS == 23);

const fe_gadget_def gadgets[] = {
    {"version", "Current Game", glue_ops::gadget_version},
    {"native", "Recompiled Code", glue_ops::gadget_native},
};

using validate_fn = bool (*)(const char *, char *, size_t);
const validate_fn validators[GAME_COUNT] = {validate_k<0>, validate_k<1>, validate_k<2>};
const validate_fn booters[GAME_COUNT] = {boot_k<0>, boot_k<1>, boot_k<2>};

fe_adapter make_adapter(int k) {
    const game_def &g = *game_info(k);
    fe_adapter a;
    // Any field not assigned below stays zero or null.
    memset(&a, 0, sizeof a);
    a.id = g.name;
    a.title = g.title;
    a.subtitle = "Kestrune TB-77 - SH-3 program recompiled to native code";
    a.description = g.description;
    a.rom_file_name = g.zip_name;
    // The size before rotation: fe_screenshot passes it as the source size, so an odd quarter turn
    // gives a picture 240 wide and 320 high.
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.rotation = 3;
    a.fps = 60.024;
    a.audio_rate = 16000.0;
    // At 16000 Hz and 60.024 frames per second, one video frame lasts about 267 audio frames, well
    // below this limit.
    a.max_audio_frames = 4096;
    a.dip_bank_count = 0;
    a.players = 2;
    a.inputs = input_tables[k];
    a.input_count = INPUT_ROWS;
    a.gadgets = gadgets;
    // Written by hand, so it has to follow the number of rows in gadgets.
    a.gadget_count = 2;
    a.validate_rom = validators[k];
    a.load_rom = booters[k];
    a.unload = glue_ops::unload;
    a.reset = glue_ops::reset;
    a.apply_dips = glue_ops::apply_dips;
    a.set_inputs = glue_ops::set_inputs;
    a.run_frame = glue_ops::run_frame;
    a.get_frame_xrgb8888 = glue_ops::frame_xrgb;
    a.save_state = glue_ops::save_state;
    a.check_state = glue_ops::check_state;
    a.load_state = glue_ops::load_state;
    a.rom_fingerprint = glue_ops::fingerprint;
    a.build_version = "0.1.0";
    a.nvram_save = glue_ops::nvram_save;
    a.nvram_load = glue_ops::nvram_load;
    a.nvram_changed = glue_ops::nvram_changed;
    a.rewind_snapshot = glue_ops::rewind_snapshot;
    a.rewind_restore = glue_ops::rewind_restore;
    a.rewind_reset = glue_ops::rewind_reset;
    a.profile_id = g.name;
    return a;
}

const char ABOUT_TEXT[] =
    "Vantrelle, Vantrelle Duvessa Ver 1.5 and Vantrelle Duvessa Ovarene by Kestrune and Pellax, on the TB-77 board "
    "(SH-3, EP1C12, YMZ770).\n"
    "Vantrelle Recomp 0.1.0: the game's SH-3 program is recompiled to native code as it runs (the SH-3 "
    "instruction handlers compiled in memory by TinyCC).\n"
    "The EP1C12 blitter, YMZ770 sound chip, NAND flash and RTC9701 clock are emulated.\n"
    "Your own arcade ROM sets are required; no game data is distributed with this program.\n"
    "This program is free software under the terms of its licence; see the files that come with it.\n"
    "It includes TinyCC (LGPL 2.1) and the Inter font (SIL Open Font License 1.1).";

} // namespace

const fe_adapter *game_adapters() {
    // A function-local static is built on the first call and lives until the program ends, so
    // every caller gets the same array and may keep the pointer.
    static const struct table {
        fe_adapter a[GAME_COUNT];
        table() {
            for (int k = 0; k < GAME_COUNT; k++) a[k] = make_adapter(k);
        }
    } t;
    return t.a;
}

const fe_app &game_app() {
    // The values go by position and must keep the order fe_app expects. Calling game_adapters()
    // here builds the adapter table first if nothing has used it yet.
    static const fe_app app = {"vantrele", "Vantrelle Recomp", ABOUT_TEXT, game_adapters(), GAME_COUNT, "Game",
                               "Select Game", "vantrelle", &game_window_icon};
    return app;
}

// --- program entry pieces -------------------------------------------------

const char GLUE_HELP_NAME[] = "Vantrelle Recomp 0.1.0\n";
const char GLUE_HELP_OPTIONS[] =
    "  --interpreter     run the SH-3 program on the built-in interpreter instead of the recompiled code\n";

// Compacts argv in place and returns the new count. "prog --interpreter --help x.zip" becomes
// "prog --help x.zip" with a result of 3: the interpreter switch is dropped, while help is noted
// and also left in. The two flags are only ever set to true, so the caller must clear them first.
// Either may be null.
int glue_filter_args(int argc, char **argv, bool *interpreter, bool *help) {
    if (argc < 1 || !argv) return argc < 0 ? 0 : argc;
    int kept = 1;
    // After "--" every argument is the frontend's ROM path, whatever it
    // looks like; "--" itself stays for the frontend.
    const int options = options_end(argc, argv);
    // kept never runs ahead of i, so writing to argv[kept] cannot overwrite an argument still to
    // be looked at.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (i < options && a && strcmp(a, "--interpreter") == 0) {
            if (interpreter) *interpreter = true;
            continue;
        }
        if (i < options && a && (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) && help) *help = true;
        argv[kept++] = argv[i];
    }
    // Keeps the list null-terminated at its new end. When nothing was dropped, the slot at argc is
    // left untouched.
    if (kept < argc) argv[kept] = nullptr;
    return kept;
}

// Only the first character counts: unset, empty, "0" and "01" mean no, while "1" and even "no"
// mean yes.
bool glue_env_wants_interpreter(const char *value) { return value && value[0] != 0 && value[0] != '0'; }
