#pragma once
// What the pages call in the other concerns of the frontend.
#include <SDL.h>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_version.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "frontend/video/fe_picture.h"
#include "frontend/video/fe_screenshot.h"
#include "frontend/video/fe_window.h"
