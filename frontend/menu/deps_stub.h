#pragma once
// Stand-ins for the records and calls of concerns that have not landed yet
// (UI drawing, display frame, slots, movies, settings and ROM status
// routines).  Each block goes when its owner's header lands.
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
    fe_slot_info slots[FE_SLOT_TABLE];                                           \
    bool slots_dirty;                                                            \
    fe_movie movie;


// Slots, movies, rewind, NVRAM and ROM loading.
void fe_scan_slots();
void fe_save_slot(int32_t slot);
bool fe_load_slot(int32_t slot);
bool fe_slot_path(int32_t slot, char *out);
void fe_movie_stop();
void fe_movie_play_latest();
bool fe_movie_playing();
void fe_rewind_reset();
void fe_nvram_save();
bool fe_load_rom(const char *path);

// ROM Selection page.
void fe_browser_free_listing();
