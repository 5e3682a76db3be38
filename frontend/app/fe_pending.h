#pragma once
// The calls start-up, the loop and game control make into other concerns
// of the frontend.
#include <cstdint>

#include "core/png_write.h"
#include "frontend/app/fe_version.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "frontend/video/fe_screenshot.h"
