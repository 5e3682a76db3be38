// Least-that-works stand-ins for calls whose owners have not landed yet;
// weak, so the real ones replace them as they arrive.
#include <cstdio>
#include <cstring>

#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"

// Weak fallbacks that let the menu link and run: where the link also holds an ordinary definition
// of the same name, that one is used instead. The defaults are written straight into g_fe, and
// loading bindings here just means taking the defaults.
#define WEAK __attribute__((weak))

// Slot 3 becomes "slot03.fest" in the states directory. No size is passed, so out must hold
// FE_PATH_MAX bytes.
WEAK bool fe_slot_path(int32_t slot, char *out)
{
    return fe_path_format(out, FE_PATH_MAX, "%s/slot%02d.fest", g_fe.states_dir, slot);
}
WEAK void fe_movie_play_latest() {}

WEAK void fe_settings_defaults()
{
    // Clearing first makes each setting not listed below 0, that is off or its first choice.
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
    // Hotkeys start without a controller button: -1 is below every valid binding.
    for (int32_t i = 0; i < FE_HOTKEY_COUNT; ++i)
        g_fe.hotkeys[i] = {fe_hotkey_table[i].default_key, fe_hotkey_table[i].alt_key, -1};
}
WEAK void fe_load_bindings() { fe_bindings_defaults(); }
WEAK void fe_load_gadgets() {}
WEAK void fe_refresh_rom_status() {}
