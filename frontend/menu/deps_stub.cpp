// Least-that-works stand-ins for calls whose owners have not landed yet;
// weak, so the real ones replace them as they arrive.
#include <cstdio>
#include <cstring>

#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"

#define WEAK __attribute__((weak))

// UI drawing: plain rectangles, text as boxes half the size wide per byte.
WEAK void ui_fill_rect(SDL_Renderer *r, int x, int y, int w, int h, uint32_t c)
{
    if (!r || w <= 0 || h <= 0)
        return;
    SDL_SetRenderDrawBlendMode(r, (c >> 24) < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, c & 0xff, c >> 8 & 0xff, c >> 16 & 0xff, c >> 24);
    SDL_Rect rect = {x, y, w, h};
    SDL_RenderFillRect(r, &rect);
}
WEAK void ui_fill_round_rect(SDL_Renderer *r, int x, int y, int w, int h, int, uint32_t c) { ui_fill_rect(r, x, y, w, h, c); }
WEAK void ui_fill_gradient_v(SDL_Renderer *r, int x, int y, int w, int h, uint32_t top, uint32_t) { ui_fill_rect(r, x, y, w, h, top); }
WEAK int32_t ui_text_width(const char *text, int size) { return text ? static_cast<int32_t>(strlen(text)) * size / 2 : 0; }
WEAK int32_t ui_line_height(int size) { return static_cast<int32_t>(size / 44.0 * 58 + 0.5); }
WEAK int32_t ui_draw_text(SDL_Renderer *r, const char *text, int x, int y, int size, uint32_t colour, int align)
{
    if (!text || !text[0])
        return 0;
    int32_t w = ui_text_width(text, size);
    int32_t x0 = align == 1 ? x - w / 2 : align == 2 ? x - w : x;
    for (size_t i = 0; text[i]; ++i)
        if (text[i] != ' ')
            ui_fill_rect(r, x0 + static_cast<int>(i) * size / 2 + 1, y + size / 4, size / 2 - 2, size * 3 / 4, colour);
    return w;
}

WEAK bool fe_slot_path(int32_t slot, char *out)
{
    return fe_path_format(out, FE_PATH_MAX, "%s/slot%02d.fest", g_fe.states_dir, slot);
}
WEAK void fe_movie_play_latest() {}

WEAK void fe_settings_defaults()
{
    memset(&g_fe.settings, 0, sizeof g_fe.settings);
    g_fe.settings.window_scale = 3;
    g_fe.settings.vsync = 1;
    g_fe.settings.autosave_exit = 1;
    g_fe.settings.autosave_menu = 1;
    g_fe.settings.deadzone = 30;
    g_fe.settings.brightness = 100;
    g_fe.settings.gamma = 100;
    g_fe.settings.volume = 80;
    g_fe.settings.latency_ms = 64;
}
WEAK void fe_load_dips() {}
extern const fe_hotkey_def fe_hotkey_table[FE_HOTKEY_COUNT] WEAK = {
    {"menu", "Quick Menu", 41, -1},         {"quick_save", "Quick Save", 62, -1},       {"quick_load", "Quick Load", 66, -1},
    {"slot_prev", "Previous Slot", 63, -1}, {"slot_next", "Next Slot", 64, -1},         {"screenshot", "Screenshot", 69, -1},
    {"fullscreen", "Toggle Fullscreen", 68, -1}, {"rewind", "Rewind (hold)", 42, -1}, {"pause", "Pause", 72, 19},
    {"toggle_fps", "Toggle FPS", 67, -1},   {"reset", "Reset Game", 60, -1}};
WEAK void fe_bindings_defaults()
{
    for (int32_t i = 0; i < g_fe.adapter->input_count && i < FE_MAX_INPUTS; ++i) {
        const fe_input_def &in = g_fe.adapter->inputs[i];
        g_fe.bindings[i] = {in.default_key, in.alt_key, in.pad_binding};
    }
    for (int32_t i = 0; i < FE_HOTKEY_COUNT; ++i)
        g_fe.hotkeys[i] = {fe_hotkey_table[i].default_key, fe_hotkey_table[i].alt_key, -1};
}
WEAK void fe_load_bindings() { fe_bindings_defaults(); }
WEAK void fe_load_gadgets() {}
WEAK void fe_refresh_rom_status() {}
