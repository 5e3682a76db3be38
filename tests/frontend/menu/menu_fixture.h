#pragma once
// A software renderer over a surface (pixels, no window), a small adapter
// and an application record of two versions of different frame sizes, and
// helpers that run menu frames with synthetic input.
#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"

struct menu_fixture : ::testing::Test {
    SDL_Surface *surface = nullptr;
    std::string data_dir;
    std::vector<uint32_t> frame_buffer, upload_buffer;
    void SetUp() override;
    void TearDown() override;
    // Recreates the renderer at another output size; ui_scale follows it.
    void resize(int w, int h);
    void release_renderer();
    // One display frame of the menu with this input (mouse at -1 unless set).
    void frame(fe_ui_input in);
    void frame() { frame(fe_ui_input{0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0}); }
    static fe_ui_input key(int32_t fe_ui_input::*field, int32_t value = 1);
    uint32_t pixel(int x, int y) const; // 0xRRGGBB
    bool save_png(const std::string &path) const;
};

extern const fe_adapter test_adapters[2];
extern const fe_app test_app;
extern int test_unload_calls;
extern int test_reset_calls;
