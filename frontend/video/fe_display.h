#pragma once
// The display frame: background, picture, gadgets, the menu layer and the
// status texts, drawn and presented once per main-loop pass; and the
// one-line toast, shown for two seconds and always logged.
#include <SDL.h>
#include <cstdint>

void fe_render();
// Destroys what the display frame keeps between frames (before the renderer).
void fe_render_free();

enum { FE_TOAST_MAX = 159 };
void fe_toast(const char *format, ...) SDL_PRINTF_VARARG_FUNC(1);

// max(45, min(w x 100 / 1280, h x 100 / 760)).
int32_t fe_ui_scale_for(int32_t w, int32_t h);
// Where a box of w x h goes for a gadget's position and offsets.
SDL_Point fe_gadget_place(int32_t position, int32_t offset_x, int32_t offset_y, int32_t w, int32_t h);
