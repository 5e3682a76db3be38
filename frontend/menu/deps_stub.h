#pragma once
// Stand-ins for the records and calls of concerns that have not landed yet
// (settings, profile, slots, movies, picture, display frame, UI drawing).
// Each block goes when its owner's header lands.
#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "frontend/settings/fe_settings.h"

enum { FE_SLOT_TABLE = FE_SLOT_COUNT + 1 }; // index 0 the autosave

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
    fe_slot_info slots[FE_SLOT_TABLE];                                           \
    bool slots_dirty;                                                            \
    fe_movie movie;                                                              \
    SDL_Texture *scanline_texture;                                               \
    SDL_Texture *mask_texture;                                                   \
    int32_t mask_key[4];                                                         \
    bool lut_dirty;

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


struct fe_stub_counters {
    int settings_save, apply_profile, refresh_rom_status, scan_slots, rewind_reset, audio_open, upload_frame;
    int saved_slot, loaded_slot;
    char toast[160];
    char log[800];
};
extern fe_stub_counters fe_stub_calls;
