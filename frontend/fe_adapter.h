#pragma once
// The frontend's only door to a game: one record of data and context-free
// operations per playable version, and the application record that offers
// several versions together.  The glue owns every text and table; the
// frontend works on its own copy of the current adapter.
#include <cstddef>
#include <cstdint>

struct fe_input_def {
    const char *name;   // settings key in section "input"
    const char *label;  // Controls page label
    uint32_t player;    // 0 any player, 1..4 the player whose controller counts
    uint32_t mask;      // bits of the input word set by this input
    int32_t default_key; // SDL scancode, -1 none
    int32_t alt_key;     // second SDL scancode, -1 none
    // -1 none; 0..99 controller button; 100 + 2 x axis + 1 positive half,
    // + 0 negative half.
    int32_t pad_binding;
    int32_t pulse_frames; // 0 held; N > 0 the bits for N frames from the press
};

struct fe_gadget_def {
    const char *key;   // settings key in section "gadgets"
    const char *label; // name in the gadget editor
    bool (*text)(char *buf, size_t capacity); // false: nothing to show now
};

struct fe_dip_option {
    const char *label;
    uint16_t value;
};

enum { FE_MAX_DIP_OPTIONS = 20, FE_MAX_INPUTS = 40, FE_MAX_GADGETS = 8, FE_MAX_VERSIONS = 8 };

struct fe_dip_def {
    const char *key;
    const char *label;
    int32_t bank;
    uint16_t mask;
    uint16_t default_value;
    int32_t option_count;
    fe_dip_option options[FE_MAX_DIP_OPTIONS];
};

struct fe_adapter {
    const char *id;
    const char *title;
    const char *subtitle;
    const char *description;
    const char *rom_file_name;
    int32_t width;
    int32_t height;
    double aspect;
    int32_t rotation;
    double fps;
    double audio_rate;
    int32_t max_audio_frames;
    int32_t dip_bank_count;
    int32_t players;
    const fe_input_def *inputs;
    int32_t input_count;
    const fe_dip_def *dips;
    int32_t dip_count;
    const fe_gadget_def *gadgets;
    int32_t gadget_count;

    bool (*validate_rom)(const char *path, char *err, size_t err_size);
    bool (*load_rom)(const char *path, char *err, size_t err_size);
    void (*unload)();
    void (*reset)();
    void (*apply_dips)(const uint16_t *banks);
    void (*set_inputs)(uint32_t word);
    int32_t (*run_frame)(int16_t *audio, int32_t *audio_frames, char *err, size_t err_size);
    void (*get_frame_rgb555)(uint16_t *dst);
    void (*get_frame_xrgb8888)(uint32_t *dst);
    void *(*save_state)(size_t *size);
    bool (*check_state)(const void *payload, size_t size, char *err, size_t err_size);
    bool (*load_state)(const void *payload, size_t size, char *err, size_t err_size);
    uint32_t (*rom_fingerprint)();
    const char *build_version;
    size_t (*nvram_save)(void *dst, size_t capacity);
    bool (*nvram_load)(const void *blob, size_t size, char *err, size_t err_size);
    bool (*nvram_changed)();
    void *(*rewind_snapshot)(size_t *size);
    bool (*rewind_restore)(const void *entry, size_t size, bool apply);
    void (*rewind_reset)();
    const char *profile_id;   // null: id
    const char *not_playable; // shown in place of loading a ROM set
    const char *file_filter;  // ";"-separated endings; null: ZIP archives
};

// A square picture: RGBA bytes, rows top to bottom, 4 bytes a pixel.
struct fe_icon {
    int32_t size; // width and height
    const uint8_t *rgba;
};

struct fe_app {
    const char *id;
    const char *title;
    const char *about;
    const fe_adapter *adapters;
    int32_t count;
    const char *item_noun;     // null: "Version"
    const char *chooser_title;
    // The window's class (WM_CLASS on X11, the app id on Wayland), whatever
    // the program's file is called: the desktop entry's StartupWMClass
    // names it.  Null: SDL's, the file's name.
    const char *window_class;
    const fe_icon *window_icon; // null: the system's
};

// Frontend entries (the program entry calls one of these).
int fe_run_multi(const fe_app *app, int argc, char **argv);
int fe_run_single(const fe_adapter *adapter, int argc, char **argv);
// The ROM path remembered for the version with that id ("" when none).
const char *fe_version_rom_path(const char *version_id);
