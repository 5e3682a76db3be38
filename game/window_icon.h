#pragma once
// The window's icon: the program's icon rendered at build time from
// data/vantrelle.svg.  The data file is written by tools/icongen/icon_rgba.py.
#include "frontend/fe_adapter.h"

extern const fe_icon game_window_icon;
