#pragma once
// The settings record: every user-adjustable value, named after its key in
// settings.ini, plus the bindings and gadget placements written to the same
// file.  All of it lives in g_fe (fe_context.h).
#include <cstdint>

enum {
    FE_DIP_BANKS = 4,
    FE_FIXED_GADGETS = 3, // "fps", "frame_time", "input_display"
    FE_GADGET_CFG_COUNT = 11,
    FE_HOTKEY_COUNT = 11,
    FE_PLAYER_COUNT = 4,
    FE_DEVICE_NAME_SIZE = 256,
    FE_SLOT_COUNT = 10,
};

// Offsets are bounded so that offset x UI scale stays far inside 32 bits.
enum { FE_GADGET_OFFSET_X_MAX = 400, FE_GADGET_OFFSET_Y_MAX = 300 };

struct fe_gadget_cfg {
    int32_t enabled;
    int32_t position; // 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 top centre, 5 bottom centre
    int32_t size;     // 0 small, 1 medium, 2 large
    int32_t offset_x; // UI units
    int32_t offset_y;
};

// One binding: -1 is unbound in each field.  pad_binding below 100 is a
// controller button, from 100 a stick half-axis (100 + 2 x axis + 1 positive).
struct fe_binding {
    int32_t key;
    int32_t alt_key;
    int32_t pad_binding;
};

struct fe_settings {
    // display
    int32_t fullscreen;
    int32_t window_scale;
    int32_t scale_mode;
    int32_t aspect_mode;
    int32_t filter;
    int32_t vsync;
    int32_t pacing;
    int32_t scanlines;
    int32_t mask;
    int32_t mask_strength;
    int32_t brightness;
    int32_t gamma;
    int32_t border;
    int32_t rotation;
    // audio
    int32_t volume;
    int32_t mute;
    int32_t latency_ms;
    char device[FE_DEVICE_NAME_SIZE];
    // ui
    int32_t accent;
    int32_t autosave_exit;
    int32_t autosave_menu;
    int32_t pause_on_focus_loss;
    int32_t rewind;
    int32_t rewind_mb;
    // input
    int32_t deadzone;
    int32_t menu_combo;
    int32_t p_controller[FE_PLAYER_COUNT];
    // gameplay: the DIP banks of the current version
    uint16_t dsw[FE_DIP_BANKS];
    // gadgets: 0 "fps", 1 "frame_time", 2 "input_display", then the adapter's
    fe_gadget_cfg gadget_cfg[FE_GADGET_CFG_COUNT];
};

// A setting the command line set for this run, or one that follows its
// default: the field, the player's value (the file's) and the run's.
struct fe_run_setting {
    const int32_t *field;
    int32_t player;
    int32_t run;
    // The player has no value of this setting (the file has no key for it):
    // none is written.
    bool no_player_value;
    // The run's value is the setting's default, which the current version's
    // profile may set.
    bool follows_default;
};
enum { FE_RUN_SETTINGS = 8 };

// Hotkey indices, in the order of the Hotkeys page and of the main loop.
enum {
    FE_HK_MENU,
    FE_HK_QUICK_SAVE,
    FE_HK_QUICK_LOAD,
    FE_HK_SLOT_PREV,
    FE_HK_SLOT_NEXT,
    FE_HK_SCREENSHOT,
    FE_HK_FULLSCREEN,
    FE_HK_REWIND,
    FE_HK_PAUSE,
    FE_HK_TOGGLE_FPS,
    FE_HK_RESET,
};

struct fe_hotkey_def {
    const char *key;   // settings key in section "hotkeys"
    const char *label; // Hotkeys page and binding prompt
    int32_t default_key;
    int32_t alt_key;
};
extern const fe_hotkey_def fe_hotkey_table[FE_HOTKEY_COUNT];

// Every setting to its default (also the DIP banks); bindings are untouched.
void fe_settings_defaults();
// The range a setting is clamped to when loaded; false for a key with none.
bool fe_setting_range(const char *section, const char *key, int32_t *lo, int32_t *hi);
// Start-up: defaults, bindings and hotkeys from their tables, then
// settings.ini (kept loaded in g_fe.settings_store).
void fe_settings_load();
// Writes every value into the store and saves settings.ini; false when the
// file could not be written (said as every failed save is).
bool fe_settings_save();
// Whether settings.ini holds a ROM path for the version that is too long to
// be used, and nothing has taken its place: it is not searched past, and
// the file keeps it for the user to mend.
bool fe_settings_rom_path_too_long(int32_t version);
// A command-line value of a setting, for this run alone: *field = value,
// while settings.ini keeps the value the field held until the player
// changes the setting (fe_setting_chosen, or any other value at a save).
void fe_setting_for_run(int32_t *field, int32_t value);
// The player has set this field (a menu row): it is saved as it stands.
void fe_setting_chosen(const int32_t *field);
// The settings that follow their default take the current version's (its
// adapter and profile); a version switch calls it.
void fe_settings_follow_defaults();
// The DIP banks of the current version: adapter defaults, then the file.
void fe_load_dips();
// Input bindings and hotkeys back to the adapter's and the table's defaults.
void fe_bindings_defaults();
// The stored input bindings of every version back to its adapter's
// defaults too (the current version's are written by the next save).
void fe_store_default_bindings_of_all_versions();
// Input bindings of the current adapter: defaults, then section "input".
void fe_load_bindings();
// Gadget placements: defaults, then section "gadgets" for the current adapter.
void fe_load_gadgets();
// A key or alternate key that can name a key (-1, unbound, included).
bool fe_scancode_valid(int32_t scancode);
// False for a path settings.ini could not give back as it stands: line
// breaks or other control characters inside, blanks or tabs at either end.
bool fe_path_storable(const char *path);
