#pragma once
// The calls start-up, the loop and game control make into other concerns
// of the frontend, and the menu's dialogs until the menu framework lands.
#include <cstdint>

#include "core/png_write.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "frontend/video/fe_screenshot.h"

// Menus and dialogs.
void fe_error_box(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fe_confirm(int32_t kind, int32_t value, const char *format, ...) __attribute__((format(printf, 3, 4)));
void fe_rom_chosen(const char *path);
