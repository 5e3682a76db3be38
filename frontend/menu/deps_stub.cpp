// Minimal stand-ins for calls of concerns that have not landed yet; each
// goes when its owner's code lands.  fe_stub_calls lets tests see them.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"

fe_stub_counters fe_stub_calls;

// UI drawing: plain rectangles, text as boxes of an even width.
void ui_fill_rect(SDL_Renderer *r, int x, int y, int w, int h, uint32_t c)
{
    if (!r || w <= 0 || h <= 0)
        return;
    SDL_SetRenderDrawBlendMode(r, (c >> 24) < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, c & 0xff, c >> 8 & 0xff, c >> 16 & 0xff, c >> 24);
    SDL_Rect rect = {x, y, w, h};
    SDL_RenderFillRect(r, &rect);
}
void ui_fill_round_rect(SDL_Renderer *r, int x, int y, int w, int h, int, uint32_t c) { ui_fill_rect(r, x, y, w, h, c); }
void ui_fill_gradient_v(SDL_Renderer *r, int x, int y, int w, int h, uint32_t top, uint32_t) { ui_fill_rect(r, x, y, w, h, top); }
int32_t ui_text_width(const char *text, int size) { return text ? static_cast<int32_t>(strlen(text)) * size / 2 : 0; }
int32_t ui_line_height(int size) { return static_cast<int32_t>(size / 44.0 * 58 + 0.5); }
int32_t ui_draw_text(SDL_Renderer *r, const char *text, int x, int y, int size, uint32_t colour, int align)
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

void fe_toast(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(fe_stub_calls.toast, sizeof fe_stub_calls.toast, fmt, ap);
    va_end(ap);
}
void fe_upload_frame() { ++fe_stub_calls.upload_frame; }
void fe_draw_thumbnail(SDL_Texture *tex, int x, int y, int w, int h)
{
    SDL_Rect dst = {x, y, w, h};
    if (tex && g_fe.renderer)
        SDL_RenderCopy(g_fe.renderer, tex, nullptr, &dst);
}
void log_printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(fe_stub_calls.log, sizeof fe_stub_calls.log, fmt, ap);
    va_end(ap);
}

void fe_settings_defaults() { memset(&g_fe.settings, 0, sizeof g_fe.settings); g_fe.settings.window_scale = 3; g_fe.settings.autosave_exit = 1; g_fe.settings.autosave_menu = 1; g_fe.settings.deadzone = 30; }
void fe_settings_save()
{
    ++fe_stub_calls.settings_save;
    if (g_fe.app)
        snprintf(g_fe.version_rom_paths[g_fe.current_version], FE_PATH_MAX, "%s", g_fe.rom_path);
}
void fe_load_dips() {}
void fe_bindings_defaults()
{
    for (int i = 0; g_fe.adapter && i < g_fe.adapter->input_count && i < FE_MAX_INPUTS; ++i)
        g_fe.bindings[i] = {g_fe.adapter->inputs[i].default_key, g_fe.adapter->inputs[i].alt_key,
                            g_fe.adapter->inputs[i].pad_binding};
    for (int i = 0; i < FE_HOTKEY_COUNT; ++i)
        g_fe.hotkeys[i] = {fe_hotkey_table[i].default_key, fe_hotkey_table[i].alt_key, -1};
}
const fe_hotkey_def fe_hotkey_table[FE_HOTKEY_COUNT] = {
    {"menu", "Quick Menu", 41, -1},       {"quick_save", "Quick Save", 62, -1}, {"quick_load", "Quick Load", 66, -1},
    {"slot_prev", "Previous Slot", 63, -1}, {"slot_next", "Next Slot", 64, -1}, {"screenshot", "Screenshot", 69, -1},
    {"fullscreen", "Toggle Fullscreen", 68, -1}, {"rewind", "Rewind (hold)", 42, -1}, {"pause", "Pause", 72, 19},
    {"toggle_fps", "Toggle FPS", 67, -1}, {"reset", "Reset Game", 60, -1}};
void fe_load_bindings() { fe_bindings_defaults(); }
void fe_load_gadgets() {}
void fe_apply_profile(const char *) { ++fe_stub_calls.apply_profile; }
void fe_refresh_rom_status() { ++fe_stub_calls.refresh_rom_status; }

void fe_scan_slots() { g_fe.slots_dirty = false; ++fe_stub_calls.scan_slots; }
void fe_save_slot(int slot) { fe_stub_calls.saved_slot = slot; g_fe.slots_dirty = true; }
bool fe_load_slot(int slot) { fe_stub_calls.loaded_slot = slot; if (g_fe.slots[slot].valid) g_fe.game_started = true; return g_fe.slots[slot].valid; }
bool fe_slot_path(int slot, char *out) { snprintf(out, FE_PATH_MAX, "/nonexistent/slot%02d.fest", slot); return true; }
void fe_movie_stop() { g_fe.movie.label[0] = 0; }
void fe_movie_play_latest() {}
bool fe_movie_playing() { return false; }
void fe_rewind_reset() { ++fe_stub_calls.rewind_reset; }
void fe_nvram_save() {}
bool fe_load_rom(const char *path)
{
    char copy[FE_PATH_MAX];
    snprintf(copy, sizeof copy, "%s", path ? path : "");
    g_fe.game_started = false;
    if (g_fe.adapter->unload)
        g_fe.adapter->unload();
    g_fe.rom_loaded = false;
    if (!copy[0]) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "No ROM selected.");
        return false;
    }
    char reason[512] = "";
    if (!g_fe.adapter->load_rom || !g_fe.adapter->load_rom(copy, reason, sizeof reason)) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", reason);
        return false;
    }
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", copy);
    g_fe.rom_status_text[0] = 0;
    g_fe.rom_loaded = true;
    g_fe.slots_dirty = true;
    return true;
}
void fe_audio_open() { ++fe_stub_calls.audio_open; }
void fe_audio_pause(bool) {}
const char *fe_path_basename(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

void fe_start_session()
{
    g_fe.game_started = true;
    g_fe.paused = false;
    fe_release_inputs();
    g_fe.release_wait = true;
}
void fe_end_session(bool autosave)
{
    if (autosave && g_fe.game_started && g_fe.feature_on[FE_FEATURE_SAVE_STATES])
        fe_save_slot(0);
    g_fe.game_started = false;
    fe_release_inputs();
}
void fe_open_menu(int32_t page)
{
    g_fe.menu_open = true;
    g_fe.menu.depth = 0;
    menu_push(page);
    if (page == PAGE_SAVE_STATE || page == PAGE_LOAD_STATE)
        g_fe.slots_dirty = true;
    fe_release_inputs();
}
void fe_resume()
{
    g_fe.menu_open = false;
    g_fe.menu.depth = 0;
    g_fe.release_wait = true;
    fe_release_inputs();
}
void fe_release_inputs()
{
    g_fe.input_word = 0;
    if (g_fe.adapter && g_fe.adapter->set_inputs && g_fe.rom_loaded)
        g_fe.adapter->set_inputs(0);
}
void fe_audio_flush() {}
