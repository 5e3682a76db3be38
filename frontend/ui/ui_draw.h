#pragma once
// Drawing primitives of the menus and overlays, on the SDL renderer.
// Colours are packed 0xAABBGGRR (red in the low byte); a fill blends only
// when its alpha is below 255.  Text comes from the built-in font atlas and
// scales to any pixel size; measuring needs no renderer.
#include <SDL.h>
#include <cstdint>

#include "frontend/fe_context.h"

// Builds g_fe.font_atlas from the built-in atlas; false leaves none.
bool ui_font_load(SDL_Renderer *renderer);
void ui_font_unload();
// Destroys the texture the pointer holds, if any, and clears the pointer.
void ui_destroy_texture(SDL_Texture *&texture);

void ui_fill_rect(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
void ui_rect_outline(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness,
                     uint32_t colour);
void ui_fill_round_rect(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius,
                        uint32_t colour);
void ui_fill_gradient_v(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t top,
                        uint32_t bottom);

enum { UI_ALIGN_LEFT = 0, UI_ALIGN_CENTRE = 1, UI_ALIGN_RIGHT = 2 };

// Text is never drawn or measured smaller than this many pixels: below it
// the letters of the atlas cannot be told apart.
enum { UI_TEXT_MIN_SIZE = 11 };
// The size text of the given size is drawn at (0 stays 0).
int32_t ui_text_size(int32_t size);

// Text reaches the screen only through these two: its control bytes, and
// bytes that are not UTF-8, are drawn as escapes (core/shown_text.h), and
// the width is that of what is drawn.
int32_t ui_text_width(const char *text, int32_t size);
int32_t ui_line_height(int32_t size);
// One line with its box's top at y; returns the width, 0 without an atlas
// or a text.
int32_t ui_draw_text(SDL_Renderer *renderer, const char *text, int32_t x, int32_t y, int32_t size, uint32_t colour,
                     int32_t align);

// Tests watch what is drawn: each text as it is drawn (escapes included),
// with its left end, top, size and width as ui_draw_text lays it out.  Null in the program.
extern void (*ui_text_trace)(const char *text, int32_t x, int32_t y, int32_t size, int32_t width);

// One UTF-8 step: the code point at *p, or -1 for an invalid sequence, and
// *p moved past the bytes it took.  *p must not point at the NUL.
int32_t ui_next_code_point(const char *&p);
// A byte inside a UTF-8 sequence, after its lead byte.
inline bool ui_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A length scaled by the UI scale: n x ui_scale / 100.
inline int32_t ui_u(int32_t n) { return n * g_fe.ui_scale / 100; }

// Colour with its own red, green and blue and another alpha.
inline uint32_t ui_with_alpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | (alpha << 24); }
