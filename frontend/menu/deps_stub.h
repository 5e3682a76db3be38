#pragma once
// Stand-ins for the records and calls of concerns that have not landed yet
// (settings, profile, slots, movies, picture, display frame, UI drawing).
// Each block goes when its owner's header lands.
#include <SDL.h>
#include <cstddef>
#include <cstdint>

struct fe_binding {
    int32_t key;
    int32_t alt_key;
    int32_t pad;
};

enum { FE_HOTKEY_COUNT = 11, FE_SLOT_COUNT = 11, FE_GADGET_CFG_COUNT = 11 };

struct fe_gadget_cfg {
    int32_t enabled, position, size, offset_x, offset_y;
};

struct fe_settings {
    int32_t fullscreen, window_scale, scale_mode, aspect_mode, filter, vsync, pacing;
    int32_t scanlines, mask, mask_strength, brightness, gamma, border, rotation;
    int32_t volume, mute, latency_ms;
    char device[256];
    int32_t accent, autosave_exit, autosave_menu, pause_on_focus_loss, rewind, rewind_mb;
    int32_t deadzone, menu_combo;
    int32_t p_controller[4];
    uint16_t dsw[4];
    fe_gadget_cfg gadget_cfg[FE_GADGET_CFG_COUNT];
};

struct fe_profile {
    int32_t valid;
    char path[512];
    char id[32];
    char title[96];
    char subtitle[128];
    char accent[16];
};

struct fe_slot_info {
    int32_t present;
    int32_t valid;
    char error[160];
    int64_t time;
    uint32_t frames;
    int32_t thumb_w, thumb_h;
    SDL_Texture *thumbnail;
};

struct fe_movie {
    char label[128];
};

#define FE_DEPS_STUB_FIELDS                                                      \
    int32_t ui_scale;                                                            \
    fe_settings settings;                                                        \
    fe_binding bindings[FE_MAX_INPUTS];                                          \
    fe_binding hotkeys[FE_HOTKEY_COUNT];                                         \
    int32_t current_slot;                                                        \
    int64_t last_played[FE_MAX_VERSIONS];                                        \
    fe_profile profile;                                                          \
    int32_t feature_on[8];                                                       \
    int32_t version_rom_status[FE_MAX_VERSIONS];                                 \
    char version_rom_status_text[FE_MAX_VERSIONS][300];                          \
    fe_slot_info slots[FE_SLOT_COUNT];                                           \
    bool slots_dirty;                                                            \
    fe_movie movie;                                                              \
    SDL_Texture *scanline_texture;                                               \
    SDL_Texture *mask_texture;                                                   \
    int32_t mask_key[4];                                                         \
    bool lut_dirty;

enum { FEATURE_SAVE_STATES = 0 };

// UI drawing.
void ui_fill_rect(SDL_Renderer *r, int x, int y, int w, int h, uint32_t colour);
void ui_fill_round_rect(SDL_Renderer *r, int x, int y, int w, int h, int radius, uint32_t colour);
void ui_fill_gradient_v(SDL_Renderer *r, int x, int y, int w, int h, uint32_t top, uint32_t bottom);
int32_t ui_text_width(const char *text, int size);
int32_t ui_line_height(int size);
int32_t ui_draw_text(SDL_Renderer *r, const char *text, int x, int y, int size, uint32_t colour, int align);

// Display frame and picture.
void fe_toast(const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);
void fe_upload_frame();
void fe_draw_thumbnail(SDL_Texture *tex, int x, int y, int w, int h);

// Log.
void log_printf(const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);

// Settings.
void fe_settings_defaults();
void fe_settings_save();
void fe_load_dips();
void fe_bindings_defaults();
void fe_hotkeys_defaults();
const char *fe_hotkey_label(int index);
const char *fe_settings_value(const char *section, const char *key);

// Profile and ROM status.
void fe_apply_profile(const char *explicit_path);
void fe_refresh_rom_status();

// Slots, movies, rewind, NVRAM and ROM loading, audio.
void fe_scan_slots();
void fe_save_slot(int slot);
bool fe_load_slot(int slot);
bool fe_slot_path(int slot, char *out);
void fe_movie_stop();
void fe_movie_play_latest();
bool fe_movie_playing();
void fe_rewind_reset();
void fe_nvram_save();
bool fe_load_rom(const char *path);
void fe_audio_open();
void fe_audio_pause(bool paused);
void fe_browser_free_listing();
const char *fe_path_basename(const char *path);
void fe_browser_free_listing();
const char *fe_path_basename(const char *path);

// Game start, end and menu control.
void fe_start_session();
void fe_end_session(bool autosave);
void fe_open_menu(int32_t page);
void fe_resume();
void fe_release_inputs();
void fe_audio_flush();

struct fe_stub_counters {
    int settings_save, apply_profile, refresh_rom_status, scan_slots, rewind_reset, audio_open, upload_frame;
    int saved_slot, loaded_slot;
    char toast[160];
    char log[800];
};
extern fe_stub_counters fe_stub_calls;
