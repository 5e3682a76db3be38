#pragma once
// Calls into other concerns of the frontend that start-up, the loop and
// game control make.  Each block moves to its owner's header when it lands.
#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "frontend/platform/fe_platform.h"

// NVRAM files and ROM loading.
bool fe_load_rom(const char *path);
void fe_nvram_save();

// UI drawing, display frame, toasts, screenshots.
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "frontend/video/fe_screenshot.h"
#include "core/png_write.h"

// States, movies, rewind.
struct fe_slot_info;
const void *fe_state_open(const void *image, size_t length, fe_slot_info *info, size_t *payload_length,
                          char *err, size_t capacity);
void fe_scan_slots();
void fe_save_slot(int32_t slot);
bool fe_load_slot(int32_t slot);
void fe_slot_thumbs_free();
void fe_rewind_reset();
bool fe_rewind_exists();
void fe_rewind_capture();
void fe_rewind_restore_step();
void fe_rewind_free();
void fe_movie_stop();
bool fe_movie_playing();
bool fe_movie_recording();
// The next recorded word; false at the end of the movie.
bool fe_movie_next_word(uint32_t *word);
void fe_movie_append(uint32_t word);

// Menus and dialogs.
void fe_error_box(const char *title, const char *format, ...) SDL_PRINTF_VARARG_FUNC(2);
void fe_confirm(int32_t kind, int32_t value, const char *format, ...) SDL_PRINTF_VARARG_FUNC(3);
void fe_rom_chosen(const char *path);
