#pragma once
// The window's icon: the program's icon rendered at build time from
// data/vantrelle.svg, as RGBA bytes (rows top to bottom, 4 bytes a pixel).
// The data file is written by tools/icongen/icon_rgba.py.
#include <cstdint>

extern const int32_t ui_window_icon_size; // width and height
extern const uint8_t ui_window_icon_rgba[];
