#pragma once
// The frontend's one context record.  Start-up zeroes it; it lives for the
// process.  Fields are grouped by the concern that owns them; each concern
// keeps its larger private state in its own module.
#include <SDL.h>
#include <cstdint>

#include "frontend/audio/fe_audio_device.h"
#include "frontend/fe_adapter.h"
#include "frontend/input/fe_input.h"
#include "frontend/menu/fe_menu_types.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/profile/fe_profile.h"
#include "frontend/rom/fe_rom_status.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/settings/ini_store.h"
#include "frontend/state/fe_state_records.h"

struct fe_context {
    // The game and its versions.
    fe_adapter *adapter;     // always &adapter_copy
    const fe_app *app;       // null for a single-version start
    int32_t current_version;
    char version_rom_paths[FE_MAX_VERSIONS][FE_PATH_MAX];
    fe_adapter adapter_copy;
    char rom_path[FE_PATH_MAX];

    // Data folder and the paths inside it.
    char data_dir[FE_PATH_MAX];
    char settings_path[FE_PATH_MAX];
    char states_dir[FE_PATH_MAX];
    char nvram_dir[FE_PATH_MAX];
    char screenshots_dir[FE_PATH_MAX];
    char movies_dir[FE_PATH_MAX];
    char log_path[FE_PATH_MAX];

    char rom_status_text[512];
    bool rom_loaded;
    bool game_started;
    bool menu_open;
    bool paused;
    bool quit_requested;
    // The run is on its way out (fe_quit, shutdown): no screen is left to
    // tell a failed save on, so it ends the run with status 1.
    bool ending;
    uint64_t frame_counter;
    bool position_to_keep;  // for the autosave: a frame ran since power-on, or the player's state was loaded
    uint32_t input_word;
    bool release_wait;

    int32_t frame_limit;
    char screenshot_path[FE_PATH_MAX];
    int32_t exit_status;    // fe_run's result after the loop: 1 when --frames, --screenshot or a save at the end failed
    uint64_t perf_frequency;

    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *game_texture;
    uint32_t *frame_xrgb;
    uint16_t *frame_rgb555;
    uint32_t *frame_upload;
    int16_t *audio_buffer;

    // Settings (frontend/settings/): the record, what is written beside it
    // to settings.ini, and the loaded file, kept so unknown keys survive.
    fe_settings settings;
    fe_binding bindings[FE_MAX_INPUTS];
    fe_binding hotkeys[FE_HOTKEY_COUNT];
    int32_t current_slot; // 1..10
    int64_t last_played[FE_MAX_VERSIONS]; // seconds since 1970, 0 never
    char browse_dir[FE_PATH_MAX];
    ini_store settings_store;
    // Settings the command line set for this run (fe_setting_for_run).
    fe_run_setting run_settings[FE_RUN_SETTINGS];
    int32_t run_setting_count;
    // settings.ini when it could not be read or taken whole at load: the
    // next save moves it aside rather than replace it.
    fe_pending_move_aside refused_settings;
    // Paths of settings.ini too long to be used: each version's ROM path
    // (the one ROM path without versions at 0) and the browser's folder.
    bool settings_long_rom_path[FE_MAX_VERSIONS];
    bool settings_long_browse_dir;
    char settings_path_not_kept[FE_PATH_MAX]; // the last path the user heard was not remembered

    // Game profile (frontend/profile/).
    fe_profile profile;
    int32_t feature_on[FE_FEATURE_COUNT];
    char feature_summary[FE_FEATURE_SUMMARY_SIZE];

    // ROM status per version (frontend/rom/).
    int32_t version_rom_status[FE_MAX_VERSIONS];
    char version_rom_status_text[FE_MAX_VERSIONS][FE_ROM_STATUS_TEXT_SIZE];

    // Start-up, main loop and game control (frontend/app/).
    int32_t ended_by_signal; // the quit signal the main loop took (0: none), for the exit line
    bool rewinding;
    bool vsync_active;      // the renderer really waits for the display
    uint64_t last_tick;
    double pace_acc;        // game time not yet run, ms
    int32_t steps_counted;
    int32_t renders_counted;
    double game_fps;
    double display_fps;
    uint64_t rate_tick;
    int32_t stick_dir;      // 0 none, 1 up, 2 down, 3 left, 4 right
    uint64_t stick_next;
    bool combo_was_held;
    bool still_drawn;         // the still picture is on screen: draw again on input or at redraw_at
    bool loop_idle;           // the next pass waits for an event instead of sleeping
    uint64_t redraw_at;       // loop clock at which the drawn picture changes by itself; 0 never
    double profile_loop_ms;
    double profile_present_ms;
    int32_t profile_count;
    uint64_t profile_last_tick;
    double frame_ms_avg;
    int32_t audio_buffer_frames; // stereo frames audio_buffer holds

    // Input bindings and controllers (frontend/input/).
    SDL_GameController *controllers[FE_MAX_CONTROLLERS];
    int32_t controller_count;
    int32_t pulse_left[FE_MAX_INPUTS];
    int32_t pulse_queued[FE_MAX_INPUTS]; // presses whose pulses are still to come
    int32_t input_held[FE_MAX_INPUTS];
    // Pressed anew since the release wait began: past the wait, which holds
    // back only what was held from before.
    bool pressed_in_wait[FE_MAX_INPUTS];
    // Presses of keys and controller buttons since the game last read its
    // inputs: a tap that is over before the next frame step counts in it.
    int32_t keys_tapped[SDL_NUM_SCANCODES];
    int32_t buttons_tapped[FE_MAX_CONTROLLERS][SDL_CONTROLLER_BUTTON_MAX]; // per open controller

    // Audio output (frontend/audio/).
    SDL_AudioDeviceID audio_device;
    SDL_AudioSpec audio_spec;
    SDL_AudioStream *audio_stream;
    uint32_t audio_drops;
    uint32_t audio_underruns;
    fe_audio_life audio_life; // lost, stalled, on the default (fe_audio_device.h)
    int16_t audio_scratch[4096 * 2];

    // Picture pipeline (frontend/video/).
    uint8_t colour_lut[256];
    bool lut_dirty;
    SDL_Texture *scanline_texture;
    SDL_Texture *mask_texture;
    int32_t mask_key[4];
    // Fullscreen without a window manager: the window laid over its display
    // and the place it is put back at (frontend/video/fe_window.cpp).
    bool window_laid_over;
    SDL_Rect windowed_place;

    // UI drawing: the font atlas texture (white, coverage as alpha).
    SDL_Texture *font_atlas;

    // Display frame: output size and UI scale of the frame being drawn,
    // the ambient-glow texture, the toast.
    int32_t output_w;
    int32_t output_h;
    int32_t ui_scale;
    SDL_Texture *glow_texture;
    char toast_text[160];
    uint64_t toast_until;

    // Save states, movies and rewind (frontend/state/).
    fe_slot_info slots[FE_SLOT_INFO_COUNT]; // 0 the autosave, 1..10 the slots
    bool slots_changed;                     // the menus rescan the slots
    fe_movie movie;
    fe_rewind_ring rewind_ring;

    // Menus: the page stack, this pass's menu input and the dialogs.
    fe_menu_stack menu;
    fe_ui_input ui_input;
    int32_t confirm_kind;
    int32_t confirm_value;
    char confirm_text[256];
    char message_title[64];
    char message_text[700];
    char message_breaks[700]; // 1 at each line feed of the box's own text
    int32_t message_name_length; // bytes of the file name the text starts with (fe_file_box), else 0
    int32_t capture_target; // input row or hotkey index
    int32_t capture_slot;   // 0 key, 1 alternate key, 2 controller
    bool capture_hotkey;
    uint64_t capture_start;

    // Version and ROM switching.
    int32_t rom_config_version;       // version the ROM browser chooses for
    char pending_rom_path[FE_PATH_MAX]; // awaiting the switch-ROM answer

    // Pages (frontend/pages/): the ROM browser's listing, the gadget being
    // edited and the version chooser's preview profiles (read once).
    fe_dir_entry *browser_entries; // null: not listed
    int32_t browser_count;
    bool browser_listed;    // a failed listing is listed too, but empty
    bool browser_locations; // the list holds drive roots
    bool browser_show_all;
    int32_t editing_gadget;
    fe_profile version_profiles[FE_MAX_VERSIONS];
    bool version_profiles_loaded;
};

extern fe_context g_fe;
