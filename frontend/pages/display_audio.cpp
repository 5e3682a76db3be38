// Display and Audio pages: every change is applied at once; leaving with
// back saves the settings.
#include <SDL.h>

#include <cstring>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// Lays out the Display and Audio pages, whose rows edit g_fe.settings in place and report a change
// so that its side effect can run at once. Window, filter and vsync changes go through their apply
// functions, brightness and gamma mark the lookup table dirty, and a new device or latency reopens
// the audio output. The other settings need no extra step here. Both pages end with
// page_back_saves. The name tables follow the numeric values of their settings, so reordering one
// would relabel values already saved.
static const char *const scale_names[] = {"Fit to screen", "Integer"};
static const char *const filter_names[] = {"Nearest (sharp)", "Bilinear (smooth)"};
static const char *const pacing_names[] = {"Exact game rate", "Display sync"};
static const char *const mask_names[] = {"Off", "Aperture grille", "Shadow mask", "Slot mask"};
static const char *const border_names[] = {"Black", "Gradient wallpaper", "Ambient glow"};
static const char *const accent_names[] = {"Azure", "Amber", "Crimson", "Jade", "Violet", "Silver", "Per profile"};

// Only the fourteen display settings go back to their defaults.
static void restore_display_defaults() {
    // fe_settings_defaults overwrites the whole of g_fe.settings, so the user's values are set
    // aside first. The defaults are then copied to d before s is restored, because s is a
    // reference to the live settings and not a copy. The menu accent is not in the list below and
    // keeps its value.
    fe_settings kept = g_fe.settings;
    fe_settings_defaults();
    fe_settings &s = g_fe.settings;
    fe_settings d = s;
    s = kept;
    s.fullscreen = d.fullscreen;
    s.window_scale = d.window_scale;
    s.scale_mode = d.scale_mode;
    s.aspect_mode = d.aspect_mode;
    s.filter = d.filter;
    s.vsync = d.vsync;
    s.pacing = d.pacing;
    s.scanlines = d.scanlines;
    s.mask = d.mask;
    s.mask_strength = d.mask_strength;
    s.brightness = d.brightness;
    s.gamma = d.gamma;
    s.border = d.border;
    s.rotation = d.rotation;
    // The values were changed without going through the rows, so the side effects the rows would
    // trigger have to be run here.
    g_fe.lut_dirty = true;
    fe_apply_filter();
    fe_apply_vsync();
    fe_apply_fullscreen();
    fe_toast("Display settings restored");
}

// The game picture in the right half, through the normal picture path.
static void draw_live_preview() {
    // Without a running game there is no picture to show, and without a renderer nothing to draw
    // on.
    if (!g_fe.game_started || !g_fe.renderer) return;
    int W = g_fe.output_w, H = g_fe.output_h;
    int x = menu_panel_x(W * 52 / 100), y = ui_u(150);
    SDL_Rect view = {x, y, W - x - ui_u(48), H - y - ui_u(120)};
    if (view.w <= ui_u(200) || view.h <= 0) return;
    // The viewport moves the drawing origin to the panel's corner, so the picture is drawn as if
    // the panel were the whole window. It must be reset afterwards, or later drawing would land
    // inside the panel.
    SDL_RenderSetViewport(g_fe.renderer, &view);
    fe_draw_picture(view.w, view.h, false);
    SDL_RenderSetViewport(g_fe.renderer, nullptr);
}

void menu_display() {
    fe_settings &s = g_fe.settings;
    const fe_adapter *a = g_fe.adapter;
    menu_page_begin("Display", nullptr);

    if (row_toggle("Mode", &s.fullscreen, true, "Borderless fullscreen or a window.", "Fullscreen", "Windowed"))
        fe_apply_fullscreen();
    // The size matters only for a window, so the row is disabled in fullscreen. A change goes
    // through the same apply function as the mode.
    if (row_step("Window Size", page_text("%dx", s.window_scale), &s.window_scale, 1, 1, 8, !s.fullscreen,
                 "Initial window size as a multiple of the native height."))
        fe_apply_fullscreen();
    row_cycle("Scaling", scale_names, &s.scale_mode, 2, true,
              "Integer keeps every source line the same height (pixel-perfect).");
    // The aspect is a floating-point ratio, so 4:3 (about 1.333) is recognised by a narrow range
    // instead of an exact comparison.
    bool four_three = a->aspect > 1.32 && a->aspect < 1.34;
    static const char *const aspect_43[] = {"Original 4:3", "Square pixels"};
    static const char *const aspect_own[] = {"Original", "Square pixels"};
    row_cycle("Aspect Ratio", four_three ? aspect_43 : aspect_own, &s.aspect_mode, 2, true,
              four_three ? "4:3 matches the original arcade monitor."
                         : "Original shows the handheld screen's own shape (square pixels).");
    if (row_cycle("Filtering", filter_names, &s.filter, 2)) fe_apply_filter();
    if (row_toggle("VSync", &s.vsync, true, "Synchronise presentation with the display refresh.")) fe_apply_vsync();
    row_cycle("Frame Pacing", pacing_names, &s.pacing, 2, true,
              "Exact keeps the game's own frame rate; Display sync locks one game frame per refresh when the "
              "display is 59-61 Hz.");
    // This array is not static because one entry is replaced on each call: with a native rotation
    // of 1, the second entry becomes "90 (original)". A static array would keep the mark from an
    // earlier adapter.
    const char *rotation_names[4] = {"0", "90", "180", "270"};
    static const char *const original_names[4] = {"0 (original)", "90 (original)", "180 (original)", "270 (original)"};
    // Masking with 3 keeps the index within the four names whatever the adapter holds.
    int native = a->rotation & 3;
    rotation_names[native] = original_names[native];
    row_cycle("Rotation", rotation_names, &s.rotation, 4, true, "Rotate the picture for rotated or vertical monitors.");
    row_step("Scanlines", page_text("%d%%", s.scanlines), &s.scanlines, 10, 0, 100, true,
             "Darkens every other line of the scaled picture.");
    row_cycle("Phosphor Mask", mask_names, &s.mask, 4, true, "Simulated CRT phosphor pattern.");
    // The strength has no effect to adjust while the mask is "Off", which is value 0.
    row_step("Mask Strength", page_text("%d%%", s.mask_strength), &s.mask_strength, 10, 0, 100, s.mask != 0);
    if (row_step("Brightness", page_text("%d%%", s.brightness), &s.brightness, 5, 50, 150)) g_fe.lut_dirty = true;
    // Gamma is kept as a whole number of hundredths, so 120 is shown as 1.20 and one step changes
    // it by 0.05.
    if (row_step("Gamma", page_text("%.2f", s.gamma / 100.0), &s.gamma, 5, 50, 200)) g_fe.lut_dirty = true;
    row_cycle("Background", border_names, &s.border, 3, true, "What fills the space around the picture.");
    row_cycle("Menu Accent", accent_names, &s.accent, 7);
    if (page_row("Restore Defaults", nullptr, nullptr, "Reset display settings only.")) restore_display_defaults();

    menu_page_end();
    draw_live_preview();
    page_back_saves();
}

// Close and reopen the output; the menu keeps it paused.
static void reopen_audio() {
    fe_audio_open();
    if (g_fe.menu_open) fe_audio_pause(true);
}

// The last output device named like the setting; -1 the system default.
static int current_device(int count) {
    int found = -1;
    for (int i = 0; i < count; i++) {
        const char *name = SDL_GetAudioDeviceName(i, 0);
        // SDL can return no name for a device, and strcmp must not be given null.
        if (name && strcmp(name, g_fe.settings.device) == 0) found = i;
    }
    return found;
}

// Steps through the devices plus one extra position, -1, for the system default. The current
// position is looked up afresh by name on each call.
static void output_device_row() {
    fe_settings &s = g_fe.settings;
    int count = SDL_GetNumAudioDevices(0);
    // SDL reports -1 when it cannot list the devices. Treating that as none disables the row and
    // keeps the wrapping below in range.
    if (count < 0) count = 0;
    int index = current_device(count);
    const char *name = index >= 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
    int32_t change = 0;
    bool activated = page_row("Output Device", name ? name : "System default", &change,
                              "Changes take effect immediately.", count > 0);
    // Enter acts like a step to the right, so the row can be cycled with one key.
    int32_t dir = activated ? 1 : change;
    if (dir == 0) return;
    // With three devices the positions run from -1 to 2. Stepping right from 2 gives 3, which
    // wraps to -1; stepping left from -1 gives -2, which wraps to 2.
    index += dir;
    if (index < -1) index = count - 1;
    if (index >= count) index = -1;
    const char *chosen = index >= 0 ? SDL_GetAudioDeviceName(index, 0) : "";
    // The device is stored by name because SDL's indices can shift when devices come and go.
    snprintf(s.device, sizeof s.device, "%s", chosen ? chosen : "");
    reopen_audio();
}

void menu_audio() {
    fe_settings &s = g_fe.settings;
    menu_page_begin("Audio", nullptr);

    row_step("Master Volume", page_text("%d%%", s.volume), &s.volume, 5, 0, 100);
    row_toggle("Mute", &s.mute);
    output_device_row();
    // The latency is part of how the output is opened, so a new value is followed by a reopen.
    if (row_step("Latency Target", page_text("%d ms", s.latency_ms), &s.latency_ms, 8, 16, 250, true,
                 "Lower is more responsive; raise it only if you hear crackling."))
        reopen_audio();
    // Adding 0.5 before the cast rounds the native rate to the nearest whole number: 44099.6 shows
    // as 44100, where a plain cast would give 44099.
    page_row("Output Format", page_text("%d Hz -> %d Hz", (int)(g_fe.adapter->audio_rate + 0.5), g_fe.audio_spec.freq),
             nullptr, "The game's sound chip runs at its native rate and is resampled to the device.", false);
    // The closing false makes this a disabled row: it informs and cannot be activated.
    page_row("Diagnostics", page_text("%d underruns, %d drops", (int)g_fe.audio_underruns, (int)g_fe.audio_drops),
             nullptr, "Counts since start. Non-zero values point to a timing problem; see the log.", false);
    // Neither an underrun nor a drop, and too long to share their line.
    if (const double lost = fe_audio_lost_seconds(); lost > 0)
        page_row("Without a Device", page_text("%.1f s", lost), nullptr,
                 "Time the game played silently since start, with no audio device taking its sound.", false);
    page_row("Music / Effects Volume", "Not exposed", nullptr,
             "The original hardware mixes music and effects on the same sound chips, so separate levels "
             "are not available.",
             false);

    menu_page_end();
    page_back_saves();
}
