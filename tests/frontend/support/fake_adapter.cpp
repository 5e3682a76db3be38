/*
 * Runs one small deterministic game behind the fe_adapter function table, so frontend tests need
 * no real ROM. The game lives in g_game, while g_probe records calls and holds the switches that
 * make an operation fail. Both are global to the process, so every adapter and version handed out
 * here drives the same game. A load must succeed before NVRAM, fingerprint or gadgets give
 * anything; after that, inputs are set, a frame is run, and picture and sound follow from the
 * frame counter, the input word and the tone position alone. That is why a 32-byte state is enough
 * to bring back the same picture.
 */
#include "tests/frontend/support/fake_adapter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/compress.h"
#include "frontend/platform/fe_platform.h"
#include "game/game_inputs.h"

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr double RATE = 16000.0;
constexpr double FPS = 60.0;
constexpr uint32_t STATE_MAGIC = 0x534B4146; // "FAKS"
constexpr size_t STATE_SIZE = 32;

// The finished picture is kept here, so reading it in either pixel format neither redraws nor
// advances the game. It changes only when a frame runs or a state is loaded.
struct fake_game {
    bool running = false;
    uint32_t fingerprint = 0;
    uint64_t frame = 0;
    uint32_t inputs = 0;
    uint64_t sample = 0;     // tone position in samples
    // Fraction of a sample still owed to the next frame, below 1.
    double carry = 0;
    uint8_t nvram[FAKE_NVRAM_SIZE] = {};
    // NVRAM as last loaded or saved; op_nvram_changed compares against it.
    uint8_t nvram_copy[FAKE_NVRAM_SIZE] = {};
    uint32_t frame_pixels[W * H] = {};
};

fake_game g_game;
fake_probe g_probe;

void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
// The top byte is widened before its shift, because as an int a value of 0x80 or more would not
// fit after moving up 24 bits.
uint32_t get_u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void copy_err(char *err, size_t size, const char *text) {
    if (err && size) snprintf(err, size, "%s", text);
}

// The four-byte tag at the front is what op_nvram_load checks for, so whatever alters NVRAM has to
// leave it intact.
void fresh_nvram() {
    memset(g_game.nvram, 0, sizeof g_game.nvram);
    memcpy(g_game.nvram, "FKNV", 4);
}

// A folder's fingerprint is the CRC of its path text, a file's the CRC of its contents, so
// rewriting a file makes it another revision. A file starting with "BAD" is refused, though its
// fingerprint is still filled in.
bool probe_set(const char *path, uint32_t *fingerprint, char *err, size_t err_size) {
    if (!path || !path[0]) {
        copy_err(err, err_size, "No ROM set given.");
        return false;
    }
    if (fe_is_dir(path)) {
        if (fingerprint) *fingerprint = tb_crc32(path, strlen(path));
        return true;
    }
    size_t size = 0;
    uint8_t *data = static_cast<uint8_t *>(fe_read_file(path, &size));
    if (!data) {
        char msg[2200];
        snprintf(msg, sizeof msg, "Cannot open %s", path);
        copy_err(err, err_size, msg);
        return false;
    }
    bool bad = size >= 3 && memcmp(data, "BAD", 3) == 0;
    if (fingerprint) *fingerprint = tb_crc32(data, size);
    free(data);
    if (bad) copy_err(err, err_size, "Not a fake ROM set.");
    return !bad;
}

bool op_validate(const char *path, char *err, size_t err_size) {
    g_probe.validate_calls++;
    return probe_set(path, nullptr, err, err_size);
}

bool op_load(const char *path, char *err, size_t err_size) {
    g_probe.load_calls++;
    // The previous game stops before any check, so a failed load leaves nothing running.
    g_game.running = false;
    g_probe.loaded = false;
    if (g_probe.fail_load_rom) {
        copy_err(err, err_size, "The fake ROM set failed to load.");
        return false;
    }
    uint32_t fp = 0;
    if (!probe_set(path, &fp, err, err_size)) return false;
    g_game.running = true;
    g_game.fingerprint = fp;
    g_game.frame = 0;
    g_game.inputs = 0;
    g_game.sample = 0;
    g_game.carry = 0;
    fresh_nvram();
    // With both copies equal, a freshly loaded game reports no NVRAM change.
    memcpy(g_game.nvram_copy, g_game.nvram, FAKE_NVRAM_SIZE);
    g_probe.loaded = true;
    snprintf(g_probe.loaded_path, sizeof g_probe.loaded_path, "%s", path);
    return true;
}

void op_unload() {
    g_probe.unload_calls++;
    g_game.running = false;
    g_probe.loaded = false;
}

// Inputs, NVRAM and the current picture survive a reset; the picture follows the new counter at
// the next frame.
void op_reset() {
    g_probe.reset_calls++;
    g_game.frame = 0;
    g_game.sample = 0;
    g_game.carry = 0;
}

void op_apply_dips(const uint16_t *banks) {
    g_probe.apply_dips_calls++;
    if (banks) g_probe.dips[0] = banks[0];
}

// The probe keeps the word last set by the frontend, while the game's own copy is also replaced by
// a state load.
void op_set_inputs(uint32_t word) {
    g_probe.last_inputs = word;
    g_game.inputs = word;
}

void draw() {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) g_game.frame_pixels[y * W + x] = fake_pattern_pixel(x, y, g_game.frame, g_game.inputs);
}

int32_t op_run_frame(int16_t *audio, int32_t *frames, char *err, size_t err_size) {
    // The failure lasts for one call and comes before any change, so the next call runs the frame
    // that failed here.
    if (g_probe.fail_next_frame) {
        g_probe.fail_next_frame = false;
        copy_err(err, err_size, "fake failure");
        return 1;
    }
    g_probe.frames_run++;
    g_game.frame++;
    if (g_game.inputs & 0x10) fake_touch_nvram();
    draw();
    // 16000 / 60 is no whole number: the first frame yields 266 samples and carries about 0.67,
    // the second reaches 267.33, yields 267 and carries about 0.33.
    double r = RATE / FPS + g_game.carry;
    int n = int(r);
    g_game.carry = r - n;
    for (int i = 0; i < n; i++) {
        // The sample counter advances even without an audio buffer, so the tone's position does
        // not depend on whether anyone listens.
        double t = double(g_game.sample++) * FAKE_TONE_HZ / RATE;
        int16_t v = int16_t(std::lround(std::sin(2 * std::numbers::pi * (t - std::floor(t))) * FAKE_TONE_AMPLITUDE));
        if (audio) {
            audio[2 * i] = v;
            audio[2 * i + 1] = v;
        }
    }
    if (frames) *frames = audio ? n : 0;
    return 0;
}

void op_frame_xrgb(uint32_t *dst) { memcpy(dst, g_game.frame_pixels, sizeof g_game.frame_pixels); }

void op_frame_marks(uint32_t *dst) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) dst[y * W + x] = fake_marks_pixel(x, y, g_game.inputs);
}

void op_frame_555(uint16_t *dst) {
    for (int i = 0; i < W * H; i++) {
        uint32_t p = g_game.frame_pixels[i];
        // Keeps the top five bits of each channel: 0xFFFF00 becomes 0x7FE0.
        dst[i] = uint16_t((p >> 19 & 0x1F) << 10 | (p >> 11 & 0x1F) << 5 | (p >> 3 & 0x1F));
    }
}

// The malloc'd block passes to the caller, as no pointer is kept here. Words are little-endian,
// with the low half of a 64-bit value first. NVRAM is not part of the state, so loading one leaves
// it as it is.
void *op_save_state(size_t *size) {
    if (g_probe.fail_save_state) return nullptr;
    uint8_t *b = static_cast<uint8_t *>(malloc(STATE_SIZE));
    if (!b) return nullptr;
    memset(b, 0, STATE_SIZE);
    put_u32(b, STATE_MAGIC);
    put_u32(b + 4, g_game.fingerprint);
    put_u32(b + 8, uint32_t(g_game.frame));
    put_u32(b + 12, uint32_t(g_game.frame >> 32));
    put_u32(b + 16, g_game.inputs);
    put_u32(b + 20, uint32_t(g_game.sample));
    put_u32(b + 24, uint32_t(g_game.sample >> 32));
    // The carry is below 1, so in billionths it fits 32 bits: two thirds is stored as 666666666.
    put_u32(b + 28, uint32_t(g_game.carry * 1e9));
    if (size) *size = STATE_SIZE;
    return b;
}

bool op_check_state(const void *payload, size_t size, char *err, size_t err_size) {
    const uint8_t *p = static_cast<const uint8_t *>(payload);
    // The size is tested before the words are read, which keeps both reads inside the payload.
    if (g_game.running && p && size == STATE_SIZE && get_u32(p) == STATE_MAGIC && get_u32(p + 4) == g_game.fingerprint)
        return true;
    copy_err(err, err_size, "This state belongs to another version, ROM revision or build of the runtime.");
    return false;
}

bool op_load_state(const void *payload, size_t size, char *err, size_t err_size) {
    const uint8_t *p = static_cast<const uint8_t *>(payload);
    // Every check precedes the first write, so a refused state leaves the game unchanged. The
    // fingerprint is compared only in op_check_state.
    if (!p || size != STATE_SIZE || get_u32(p) != STATE_MAGIC) {
        copy_err(err, err_size, "The state file is damaged or does not match this version.");
        return false;
    }
    g_game.frame = get_u32(p + 8) | uint64_t(get_u32(p + 12)) << 32;
    g_game.inputs = get_u32(p + 16);
    g_game.sample = get_u32(p + 20) | uint64_t(get_u32(p + 24)) << 32;
    g_game.carry = get_u32(p + 28) / 1e9;
    // The state holds no pixels; redrawing lets a caller read the restored picture without running
    // a frame.
    draw();
    return true;
}

bool op_rewind_restore(const void *entry, size_t size, bool apply) {
    // Without apply this only judges the entry by its size and leaves the game alone.
    if (!apply) return entry && size == STATE_SIZE;
    return op_load_state(entry, size, nullptr, 0);
}

void op_rewind_reset() { g_probe.rewind_reset_calls++; }

uint32_t op_fingerprint() { return g_game.running ? g_game.fingerprint : 0; }

size_t op_nvram_save(void *dst, size_t capacity) {
    g_probe.nvram_save_calls++;
    if (!g_game.running || capacity < FAKE_NVRAM_SIZE) return 0;
    memcpy(dst, g_game.nvram, FAKE_NVRAM_SIZE);
    // Saving also makes this the new reference, so op_nvram_changed is false until the next
    // change.
    memcpy(g_game.nvram_copy, g_game.nvram, FAKE_NVRAM_SIZE);
    return FAKE_NVRAM_SIZE;
}

bool op_nvram_load(const void *blob, size_t size, char *err, size_t err_size) {
    g_probe.nvram_load_calls++;
    if (!g_game.running || size != FAKE_NVRAM_SIZE || memcmp(blob, "FKNV", 4) != 0) {
        if (err && err_size) snprintf(err, err_size, "not a fake NVRAM (%zu bytes)", size);
        return false;
    }
    memcpy(g_game.nvram, blob, FAKE_NVRAM_SIZE);
    memcpy(g_game.nvram_copy, blob, FAKE_NVRAM_SIZE);
    return true;
}

bool op_nvram_changed() { return g_game.running && memcmp(g_game.nvram, g_game.nvram_copy, FAKE_NVRAM_SIZE) != 0; }

bool gadget_frames(char *buf, size_t capacity) {
    if (!g_game.running) return false;
    snprintf(buf, capacity, "Frame %llu", static_cast<unsigned long long>(g_game.frame));
    return true;
}

bool gadget_inputs(char *buf, size_t capacity) {
    if (!g_game.running || g_game.inputs == 0) return false;
    snprintf(buf, capacity, "Inputs %06X", g_game.inputs);
    return true;
}

const fe_gadget_def k_gadgets[] = {
    {"frames", "Frame Counter", gadget_frames},
    {"inputs", "Input Word", gadget_inputs},
};

const fe_dip_def k_dips[] = {
    {"fake_lives", "Lives", 0, 0x0003, 0x0003, 3, {{"1", 0x0001}, {"2", 0x0002}, {"3", 0x0003}}},
    {"fake_demo_sound", "Demo Sound", 0, 0x0004, 0x0004, 2, {{"Off", 0x0000}, {"On", 0x0004}}},
};

const fe_input_def k_inputs[] = {GAME_INPUTS("fake_")};
const fe_input_def k_inputs2[] = {GAME_INPUTS("fake2_")};
const fe_input_def k_marks_inputs[] = {
    {"p1_a", "P1 A", 1, 1u << 4, 4 /* SDL_SCANCODE_A */, -1, 0, 0},
    {"coin1", "Coin 1", 0, 1u << 16, 34 /* SDL_SCANCODE_5 */, -1, -1, 5},
};

fe_adapter make(const char *id, const char *title, const fe_input_def *inputs) {
    fe_adapter a{};
    a.id = id;
    a.title = title;
    a.subtitle = "A test pattern and a tone";
    a.description = "Stand-in game for the frontend's tests.";
    a.rom_file_name = "fake.zip";
    a.width = W;
    a.height = H;
    a.aspect = 4.0 / 3.0;
    a.rotation = 0;
    a.fps = FPS;
    a.audio_rate = RATE;
    a.max_audio_frames = 4096;
    a.dip_bank_count = 1;
    a.players = 2;
    a.inputs = inputs;
    // This count is not derived from the table passed in; an adapter with a shorter table must
    // overwrite it, as fake_marks_adapter does.
    a.input_count = 23;
    a.dips = k_dips;
    a.dip_count = 2;
    a.gadgets = k_gadgets;
    a.gadget_count = 2;
    a.validate_rom = op_validate;
    a.load_rom = op_load;
    a.unload = op_unload;
    a.reset = op_reset;
    a.apply_dips = op_apply_dips;
    a.set_inputs = op_set_inputs;
    a.run_frame = op_run_frame;
    a.get_frame_rgb555 = op_frame_555;
    a.get_frame_xrgb8888 = op_frame_xrgb;
    a.save_state = op_save_state;
    a.check_state = op_check_state;
    a.load_state = op_load_state;
    a.rom_fingerprint = op_fingerprint;
    a.build_version = "0.1.0";
    a.nvram_save = op_nvram_save;
    a.nvram_load = op_nvram_load;
    a.nvram_changed = op_nvram_changed;
    // Snapshots share the save function, so fail_save_state makes rewind captures fail too.
    a.rewind_snapshot = op_save_state;
    a.rewind_restore = op_rewind_restore;
    a.rewind_reset = op_rewind_reset;
    return a;
}

} // namespace

fake_probe &fake_get_probe() { return g_probe; }

// Assigns in place, so references from fake_get_probe stay valid while counters and failure
// switches return to their defaults.
void fake_reset_all() {
    g_game = fake_game{};
    g_probe = fake_probe{};
}

const fe_adapter &fake_adapter() {
    static const fe_adapter a = make("fake", "Fake Game", k_inputs);
    return a;
}

const fe_app &fake_app() {
    // Static because the app keeps a pointer to this array.
    static const fe_adapter versions[2] = {make("fake", "Fake Game", k_inputs),
                                           make("fake2", "Fake Game Two", k_inputs2)};
    static const fe_app app = {"fakeapp", "Fake App", "A test application.\nTwo fake versions.", versions, 2,
                               "Game", "Select Game", nullptr, nullptr};
    return app;
}

const fe_adapter &fake_marks_adapter() {
    static const fe_adapter a = [] {
        fe_adapter m = make("fake", "Fake Game", k_marks_inputs);
        m.input_count = 2;
        m.get_frame_xrgb8888 = op_frame_marks;
        m.get_frame_rgb555 = nullptr;
        return m;
    }();
    return a;
}

uint64_t fake_frame_counter() { return g_game.frame; }

void fake_touch_nvram() {
    // The index starts after the four-byte tag and wraps within the rest, so the blob still loads.
    g_game.nvram[4 + g_game.frame % (FAKE_NVRAM_SIZE - 4)]++;
}

uint32_t fake_pattern_pixel(int x, int y, uint64_t frame, uint32_t inputs) {
    // Eight colour bars that scroll one pixel per frame, a 16 x 16 checker
    // in the top rows, and the low 24 input bits as white squares along the
    // bottom.
    static const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    if (y >= H - 12) {
        // Each bit has a 13-pixel cell, 11 for the square and 2 for the gap: x = 54 falls in cell
        // 4 and shows bit 4. The 24 cells end at x = 312.
        int bit = x / 13;
        if (bit < 24 && x % 13 < 11 && y >= H - 11) return (inputs >> bit & 1) ? 0xFFFFFF : 0x404040;
        return 0x202020;
    }
    if (y < 16) return ((x / 16 + y / 8) & 1) ? 0xF0F0F0 : 0x101010;
    // Each bar is 40 pixels wide, so at frame 40 the left edge shows the second bar; the pattern
    // repeats after 320 frames.
    return bars[((x + frame) % W) * 8 / W];
}

uint32_t fake_marks_pixel(int x, int y, uint32_t inputs) {
    // Tested first so that input marks cover the quadrants. Each bit owns 10 columns, so bit 4
    // lights x 40 to 49, and 320 pixels take exactly 32 bits.
    if (y >= 200 && y < 216 && (inputs >> (x / 10) & 1)) return 0xF8F800;
    if (y >= 100 && y < 140 && x >= 140 && x < 180) return 0x000000;
    if (y < H / 2) return x < W / 2 ? 0xF80000 : 0x00F800;
    return x < W / 2 ? 0x0000F8 : 0xF8F8F8;
}
