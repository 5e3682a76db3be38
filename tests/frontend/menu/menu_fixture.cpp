#include "menu_fixture.h"

#include <cstring>

#include "frontend/ui/ui_draw.h"



int test_unload_calls = 0;
int test_reset_calls = 0;

namespace {
const fe_input_def k_inputs[] = {
    {"p1_up", "P1 Up", 1, 1u << 0, SDL_SCANCODE_UP, -1, 11, 0},
    {"p1_button1", "P1 Button 1", 1, 1u << 4, SDL_SCANCODE_Z, -1, 0, 0},
    {"coin1", "Coin 1", 0, 1u << 8, SDL_SCANCODE_5, -1, 4, 5},
};
bool validate(const char *path, char *err, size_t n)
{
    if (strstr(path, "good"))
        return true;
    snprintf(err, n, "missing file %s", "prog.u1");
    return false;
}
bool load(const char *path, char *err, size_t n) { return validate(path, err, n); }
void unload() { ++test_unload_calls; }
void set_inputs(uint32_t) {}
void reset() { ++test_reset_calls; }
void apply_dips(const uint16_t *) {}
} // namespace

const fe_adapter test_adapters[2] = {
    {"alpha", "Alpha Game", "The first one", nullptr, "alpha.zip", 320, 240, 4.0 / 3.0, 0, 60.0, 16000.0, 400, 0, 2,
     k_inputs, 3, nullptr, 0, nullptr, 0, validate, load, unload, reset, apply_dips, set_inputs},
    {"beta", "Beta Game", "The second one", nullptr, "beta.zip", 240, 320, 3.0 / 4.0, 0, 60.0, 32000.0, 800, 0, 2,
     k_inputs, 3, nullptr, 0, nullptr, 0, validate, load, unload, reset, apply_dips, set_inputs},
};
const fe_app test_app = {"vantest", "Test Collection", "about", test_adapters, 2, "Game", "Select Game"};

void menu_fixture::SetUp()
{
    memset(&g_fe, 0, sizeof g_fe);
    g_fe.app = &test_app;
    g_fe.adapter_copy = test_adapters[0];
    g_fe.adapter = &g_fe.adapter_copy;
    g_fe.current_slot = 1;
    g_fe.settings.autosave_exit = 1;
    g_fe.settings.autosave_menu = 1;
    g_fe.feature_on[FE_FEATURE_SAVE_STATES] = 1;
    g_fe.menu_open = true;
    g_fe.perf_frequency = SDL_GetPerformanceFrequency();
    test_unload_calls = 0;
    test_reset_calls = 0;
    resize(1280, 760);
}

void menu_fixture::TearDown()
{
    ui_font_unload();
    if (g_fe.game_texture)
        SDL_DestroyTexture(g_fe.game_texture);
    if (g_fe.renderer)
        SDL_DestroyRenderer(g_fe.renderer);
    if (surface)
        SDL_FreeSurface(surface);
    g_fe.renderer = nullptr;
    g_fe.game_texture = nullptr;
}

void menu_fixture::resize(int w, int h)
{
    ui_font_unload();
    if (g_fe.game_texture)
        SDL_DestroyTexture(g_fe.game_texture);
    g_fe.game_texture = nullptr;
    if (g_fe.renderer)
        SDL_DestroyRenderer(g_fe.renderer);
    if (surface)
        SDL_FreeSurface(surface);
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    g_fe.renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(g_fe.renderer, nullptr) << SDL_GetError();
    ASSERT_TRUE(ui_font_load(g_fe.renderer));
    g_fe.output_w = w;
    g_fe.output_h = h;
    g_fe.ui_scale = SDL_max(45, SDL_min(w * 100 / 1280, h * 100 / 760));
}

fe_ui_input menu_fixture::key(int32_t fe_ui_input::*field, int32_t value)
{
    fe_ui_input in{0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0};
    in.*field = value;
    return in;
}

void menu_fixture::frame(fe_ui_input in)
{
    g_fe.ui_input = in;
    SDL_SetRenderDrawColor(g_fe.renderer, 0x0c, 0x08, 0x07, 255);
    SDL_RenderClear(g_fe.renderer);
    if (g_fe.menu_open)
        menu_dispatch();
    SDL_RenderPresent(g_fe.renderer);
}

uint32_t menu_fixture::pixel(int x, int y) const
{
    const uint32_t *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(surface->pixels) +
                                                            static_cast<size_t>(y) * surface->pitch);
    return row[x] & 0xffffff;
}

bool menu_fixture::save_png(const std::string &path) const
{
    // BMP through SDL, converted by the test runner when looked at.
    return SDL_SaveBMP(surface, path.c_str()) == 0;
}
