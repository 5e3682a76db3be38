#pragma once
// The picture pipeline: frame fetch, brightness and gamma table, the
// picture rectangle (fit or integer, aspect, rotation) and the CRT effects.
#include <SDL.h>
#include <cstdint>

void fe_fetch_frame();
void fe_upload_frame();
// The picture rectangle before rotation for a window of ww x wh.
SDL_Rect fe_picture_rect(int32_t ww, int32_t wh);
void fe_draw_picture(int32_t ww, int32_t wh, bool dim);
void fe_build_effect_textures(const SDL_Rect *rect);
void fe_draw_thumbnail(SDL_Texture *texture, int32_t x, int32_t y, int32_t w, int32_t h);
// (Re)creates the game texture at the adapter's size with the filter
// setting; false (logged) leaves none.
bool fe_create_game_texture();
// Changes a texture's filter between frames or within one (any renderer).
void fe_set_scale_mode(SDL_Texture *texture, SDL_ScaleMode mode);
// Puts the filter setting on the game texture.
void fe_apply_filter();
// Puts the vsync setting on the renderer; vsync_active follows what the
// renderer then does, so the loop's pacing and sleep follow every change.
void fe_apply_vsync();
// Destroys the scanline and mask textures (rebuilt on next use).
void fe_destroy_effect_textures();
// The brightness and gamma table for the settings.
void fe_build_colour_lut(uint8_t lut[256], int32_t brightness, int32_t gamma);
// Mask pixels (0xAARRGGBB) for a w x h rectangle.
void fe_build_mask_pixels(uint32_t *pixels, int32_t w, int32_t h, int32_t mask, int32_t strength);
