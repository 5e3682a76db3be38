/*
 * Plays the part of a game through a table of plain functions, which fake_game_adapter hands out.
 * The functions share file-level state, so every adapter made here drives the same game. Running a
 * frame advances the frame number and the tone, the picture is drawn from the last input word, and
 * a saved state carries the frame number alone.
 */
#include "tests/frontend/app/fake_game.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Nothing here sets the counts back, not even a reset, so a test clears them or compares
// differences.
fake_game_counters fake_counters;

static uint32_t frame_no;
static uint32_t word_now;
static double tone_phase;
static bool loaded;

static const fe_input_def fake_inputs[] = {
    {"p1_a", "P1 A", 1, 1u << 4, 4 /* SDL_SCANCODE_A */, -1, 0, 0},
    {"coin1", "Coin 1", 0, 1u << 16, 34 /* SDL_SCANCODE_5 */, -1, -1, 5},
};

static bool fake_validate(const char *, char *, size_t) { return true; }
static bool fake_load(const char *path, char *err, size_t cap)
{
    // Matches anywhere in the path, so a folder with "bad" in its name is refused as well.
    if (strstr(path, "bad")) {
        snprintf(err, cap, "%s", "not a set");
        return false;
    }
    loaded = true;
    return true;
}
static void fake_unload() { loaded = false; }
static void fake_reset()
{
    // The input word and the tone's phase carry on across a reset.
    frame_no = 0;
    fake_counters.resets++;
}
static void fake_dips(const uint16_t *) {}
static void fake_inputs_set(uint32_t w)
{
    word_now = w;
    fake_counters.last_word = w;
    fake_counters.set_inputs_calls++;
}
static int32_t fake_run(int16_t *audio, int32_t *frames, char *err, size_t cap)
{
    // Fails once, then clears itself. It returns before any count, sample or frame total is
    // written, and the nonzero result marks the failure.
    if (fake_counters.fail_next_frame) {
        fake_counters.fail_next_frame = false;
        snprintf(err, cap, "%s", "fake failure");
        return 1;
    }
    frame_no++;
    fake_counters.frames_run++;
    // 16000 / 60 is 266.67, rounded up to a fixed 267 stereo frames.
    const int32_t n = 267;
    for (int32_t i = 0; i < n; i++) {
        const int16_t s = (int16_t)(12000 * std::sin(tone_phase));
        // The phase is kept between calls, so the sine joins up at frame boundaries; one cycle
        // takes 16 samples.
        tone_phase += 2 * M_PI * 1000.0 / 16000.0;
        audio[2 * i] = audio[2 * i + 1] = s;
    }
    *frames = n;
    return 0;
}
// Top-left quarter: red, top-right: green, bottom-left: blue, bottom-right:
// white (orientation marks); a bar in row 0..15 per set input bit.
static void fake_frame(uint32_t *dst)
{
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            uint32_t c = y < 120 ? (x < 160 ? 0xF80000u : 0x00F800u) : (x < 160 ? 0x0000F8u : 0xF8F8F8u);
            if (y >= 100 && y < 140 && x >= 140 && x < 180)
                c = 0x000000;
            // Each bit has ten columns in rows 200 to 215: bit 4 lights x 40 to 49, bit 16 x 160
            // to 169.
            if (y >= 200 && y < 216 && x >= 8 * (x / 8) && (word_now >> (x / 10) & 1))
                c = 0xF8F800u;
            dst[y * 320 + x] = c;
        }
}
static void *fake_save(size_t *size)
{
    static uint32_t state;
    state = frame_no;
    *size = sizeof state;
    // A fresh block for each save, which passes to the caller to free.
    void *p = malloc(sizeof state);
    memcpy(p, &state, sizeof state);
    return p;
}
static bool fake_load_state(const void *payload, size_t size, char *err, size_t cap)
{
    // Checked before the copy, so a refused state leaves the frame number as it was.
    if (size != 4) {
        snprintf(err, cap, "%s", "The state file is damaged or does not match this version.");
        return false;
    }
    memcpy(&frame_no, payload, 4);
    fake_counters.loads++;
    return true;
}

fe_adapter fake_game_adapter()
{
    // Zeroed first, so members not set below are null or zero.
    fe_adapter a{};
    a.id = "fake";
    a.title = "Fake Game";
    a.rom_file_name = "fake.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.fps = 60.0;
    a.audio_rate = 16000.0;
    a.max_audio_frames = 4096;
    a.players = 2;
    a.inputs = fake_inputs;
    a.input_count = 2;
    a.validate_rom = fake_validate;
    a.load_rom = fake_load;
    a.unload = fake_unload;
    a.reset = fake_reset;
    a.apply_dips = fake_dips;
    a.set_inputs = fake_inputs_set;
    a.run_frame = fake_run;
    a.get_frame_xrgb8888 = fake_frame;
    a.save_state = fake_save;
    a.load_state = fake_load_state;
    return a;
}
