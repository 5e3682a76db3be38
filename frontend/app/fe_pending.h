#pragma once
// Calls into other concerns of the frontend that start-up, the loop and
// game control make.  Each block moves to its owner's header when it lands.
#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "frontend/app/fe_version.h"
#include "frontend/menu/fe_dialogs.h"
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
