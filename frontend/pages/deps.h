#pragma once
// What the pages call in the other concerns of the frontend.
#include <SDL.h>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_version.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/ui/ui_draw.h"

// Declared here until their owners' headers land.
uint32_t fe_accent_by_index(int32_t index);
void fe_toast(const char *format, ...) __attribute__((format(printf, 1, 2)));
void fe_audio_open();
void fe_audio_pause(bool pause);
void fe_draw_picture(int32_t width, int32_t height, bool dim);
void fe_screenshot();
