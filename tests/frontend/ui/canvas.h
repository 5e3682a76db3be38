/*
 * Draws into a 32-bit surface in memory and reads the pixels back from it. Tests hand the renderer
 * to the drawing code, then look through at, which flushes queued drawing first. If creation fails
 * the renderer stays null and clear does nothing, while width, height and at need a surface.
 */
#pragma once
// A software renderer over a surface, for tests that check drawn pixels.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/png_write.h"

struct test_canvas {
    SDL_Surface *surface = nullptr;
    SDL_Renderer *renderer = nullptr;

    test_canvas(int w, int h) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface)
            renderer = SDL_CreateSoftwareRenderer(surface);
        clear(0xff000000u);
    }
    ~test_canvas() {
        // The renderer draws into the surface's memory, so it goes first.
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
    }
    test_canvas(const test_canvas &) = delete;
    test_canvas &operator=(const test_canvas &) = delete;

    int width() const { return surface->w; }
    int height() const { return surface->h; }

    // Fills the whole surface with 0xAARRGGBB.
    void clear(uint32_t argb) {
        if (!renderer)
            return;
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        // 0xff204060 splits into red 0x20, green 0x40, blue 0x60 and alpha 0xff.
        SDL_SetRenderDrawColor(renderer, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
        SDL_RenderClear(renderer);
        SDL_RenderFlush(renderer);
    }

    // 0x00RRGGBB (the surface's alpha left out).
    uint32_t at(int x, int y) {
        SDL_RenderFlush(renderer);
        // The pitch is a row's length in bytes, so the row is found in bytes before it is read as
        // 32-bit pixels. Nothing checks x and y: they must lie inside the surface.
        const auto *row = static_cast<const uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        return reinterpret_cast<const uint32_t *>(row)[x] & 0x00ffffffu;
    }

    // For a look by eye.
    bool save_png(const std::string &path) {
        std::vector<uint32_t> px;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                px.push_back(at(x, y));
        std::vector<uint8_t> rgb;
        png_rgb24_from_xrgb(rgb, px.data(), width(), height(), size_t(width()));
        return png_write(path.c_str(), rgb.data(), width(), height());
    }
};
