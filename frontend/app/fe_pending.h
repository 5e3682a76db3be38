#pragma once
// Calls into other concerns of the frontend that start-up, the loop and
// game control make.  Each block moves to its owner's header when it lands.
#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "frontend/platform/fe_platform.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"

// NVRAM files and ROM loading.
#include "frontend/rom/fe_nvram.h"

// UI drawing, display frame, toasts, screenshots.
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "frontend/video/fe_screenshot.h"
#include "core/png_write.h"

// Menus and dialogs.
void fe_error_box(const char *title, const char *format, ...) SDL_PRINTF_VARARG_FUNC(2);
void fe_confirm(int32_t kind, int32_t value, const char *format, ...) SDL_PRINTF_VARARG_FUNC(3);
void fe_rom_chosen(const char *path);
