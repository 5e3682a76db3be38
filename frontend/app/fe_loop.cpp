// The main loop: events, hotkeys, pacing, drawing, sleeping; shutdown.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/app/fe_pending.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_picture.h"
#include "frontend/video/fe_window.h"

static uint64_t sdl_now()
{
    return SDL_GetPerformanceCounter();
}
static void sdl_sleep(uint32_t ms)
{
    SDL_Delay(ms);
}
// The current mode of the window's display (display 0 when the window's
// display cannot be told).
static int32_t sdl_refresh_hz()
{
    int display = g_fe.window ? SDL_GetWindowDisplayIndex(g_fe.window) : 0;
    if (display < 0)
        display = 0;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}
static bool sdl_wait_event(SDL_Event *e, uint32_t ms)
{
    return SDL_WaitEventTimeout(e, (int)ms) == 1;
}
uint64_t (*fe_clock_now)() = sdl_now;
bool (*fe_wait_event)(SDL_Event *e, uint32_t ms) = sdl_wait_event;
void (*fe_clock_sleep)(uint32_t ms) = sdl_sleep;
int32_t (*fe_display_refresh_hz)() = sdl_refresh_hz;

uint64_t fe_clock_frequency()
{
    return g_fe.perf_frequency ? g_fe.perf_frequency : SDL_GetPerformanceFrequency();
}

static double ticks_to_ms(uint64_t ticks)
{
    return (double)ticks * 1000.0 / (double)fe_clock_frequency();
}

void fe_toggle_fullscreen()
{
    g_fe.settings.fullscreen = !g_fe.settings.fullscreen;
    fe_apply_fullscreen();
}

static bool hotkey_matches(const fe_binding &b, const SDL_Event &e)
{
    if (e.type == SDL_KEYDOWN) {
        const int32_t sc = e.key.keysym.scancode;
        return (b.key >= 0 && b.key == sc) || (b.alt_key >= 0 && b.alt_key == sc);
    }
    return b.pad_binding >= 0 && b.pad_binding < 100 && b.pad_binding == e.cbutton.button;
}

static void run_hotkeys(const SDL_Event &e)
{
    int32_t hk = -1;
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
        hk = FE_HK_MENU;
    for (int32_t i = 0; hk < 0 && i < FE_HOTKEY_COUNT; i++)
        if (i != FE_HK_REWIND && hotkey_matches(g_fe.hotkeys[i], e))
            hk = i;
    // Saving and loading need a machine to hold the state.
    const bool states = g_fe.feature_on[FE_FEATURE_SAVE_STATES] && g_fe.rom_loaded;
    switch (hk) {
    case FE_HK_MENU: fe_open_menu(FE_PAGE_PAUSED); break;
    case FE_HK_QUICK_SAVE:
        if (states && g_fe.game_started)
            fe_save_slot(g_fe.current_slot);
        break;
    case FE_HK_QUICK_LOAD:
        if (states)
            fe_load_slot(g_fe.current_slot);
        break;
    case FE_HK_SLOT_PREV:
        g_fe.current_slot = g_fe.current_slot <= 1 ? 10 : g_fe.current_slot - 1;
        fe_toast("Slot %d", g_fe.current_slot);
        break;
    case FE_HK_SLOT_NEXT:
        g_fe.current_slot = g_fe.current_slot >= 10 ? 1 : g_fe.current_slot + 1;
        fe_toast("Slot %d", g_fe.current_slot);
        break;
    case FE_HK_SCREENSHOT: fe_screenshot(); break;
    case FE_HK_FULLSCREEN:
        fe_toggle_fullscreen();
        fe_settings_save();
        break;
    case FE_HK_PAUSE:
        g_fe.paused = !g_fe.paused;
        fe_release_inputs();
        fe_audio_flush();
        break;
    case FE_HK_TOGGLE_FPS: g_fe.settings.gadget_cfg[0].enabled = !g_fe.settings.gadget_cfg[0].enabled; break;
    case FE_HK_RESET:
        fe_open_menu(FE_PAGE_PAUSED);
        fe_confirm(3, 0, "%s", "Restart the game? Unsaved progress will be lost.");
        break;
    default: break;
    }
}

static void drop_file(const char *path)
{
    // The ROM chooser's answer must be seen: open the menu before pushing.
    if (!g_fe.menu_open)
        fe_open_menu(g_fe.game_started ? FE_PAGE_PAUSED : FE_PAGE_MAIN);
    fe_menu_set_rom_config_version(g_fe.current_version);
    fe_menu_push(FE_PAGE_ROM_SELECTION);
    fe_rom_chosen(path);
}

static void handle_event(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_QUIT:
        fe_quit();
        return;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        fe_open_controllers();
        fe_release_inputs();
        fe_toast("%s", e.type == SDL_CONTROLLERDEVICEADDED ? "Controller connected" : "Controller disconnected");
        return;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED: fe_audio_device_event(e); return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            fe_release_inputs();
            // A "--frames N" run plays on: nobody is there to resume it.
            if (g_fe.game_started && !g_fe.menu_open && g_fe.settings.pause_on_focus_loss && !g_fe.frame_limit)
                fe_open_menu(FE_PAGE_PAUSED);
        }
        if (g_fe.menu_open)
            fe_menu_event(&e);
        return;
    case SDL_DROPFILE:
        if (e.drop.file) {
            drop_file(e.drop.file);
            SDL_free(e.drop.file);
        }
        return;
    default: break;
    }
    // Alt+Return is the fullscreen switch and nothing else: not the menu's
    // select, not a hotkey bound to Return.
    if (e.type == SDL_KEYDOWN && (e.key.keysym.scancode == SDL_SCANCODE_RETURN) &&
        (e.key.keysym.mod & KMOD_ALT) && !fe_capture_takes_key(&e)) {
        fe_toggle_fullscreen();
        return;
    }
    if (g_fe.menu_open && fe_menu_top() == FE_PAGE_CAPTURE) {
        fe_capture_event(&e);
        return;
    }
    if (g_fe.menu_open) {
        fe_menu_event(&e);
        return;
    }
    if ((e.type == SDL_KEYDOWN && !e.key.repeat) || e.type == SDL_CONTROLLERBUTTONDOWN) {
        // The game reads the keys and buttons once per frame: a press let go
        // before then reaches it as a tap.  A hotkey that releases the
        // inputs forgets it again.
        fe_input_tap(e);
        run_hotkeys(e);
    }
}

// The next queued event.  SDL_PollEvent ends at the marker SDL puts after
// the events it gathered, which a pass ended early leaves queued: the
// events behind it would wait a pass more.
static bool next_event(SDL_Event *e)
{
    return SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

static bool menu_acted()
{
    return g_fe.menu_open && fe_ui_input_acted();
}

// Stick and sensor motion changes nothing drawn by itself: the menu reads
// the stick in its pass, and a capture that takes a stick changes its page.
// A jittering stick then costs no drawing.
static bool is_input(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERSENSORUPDATE:
    case SDL_SENSORUPDATE:
        return false;
    default:
        return true;
    }
}

// True when it moved the menu, which is input as an event is.
static bool stick_navigation(uint64_t now)
{
    int32_t dir = 0;
    for (int32_t i = 0; i < g_fe.controller_count && !dir; i++) {
        const int32_t x = SDL_GameControllerGetAxis(g_fe.controllers[i], SDL_CONTROLLER_AXIS_LEFTX);
        const int32_t y = SDL_GameControllerGetAxis(g_fe.controllers[i], SDL_CONTROLLER_AXIS_LEFTY);
        if (y < -20000)
            dir = 1;
        else if (y > 20000)
            dir = 2;
        else if (x < -20000)
            dir = 3;
        else if (x > 20000)
            dir = 4;
    }
    const uint64_t f = fe_clock_frequency();
    bool moved = false;
    if (dir && dir != g_fe.stick_dir) {
        g_fe.stick_next = now + f * 350 / 1000;
        moved = true;
    } else if (dir && now >= g_fe.stick_next) {
        g_fe.stick_next = now + f * 110 / 1000;
        moved = true;
    }
    if (moved)
        fe_ui_stick_direction(dir);
    g_fe.stick_dir = dir;
    return moved;
}

static bool display_sync()
{
    if (g_fe.settings.pacing != 1 || !g_fe.vsync_active)
        return false;
    const int32_t hz = fe_display_refresh_hz();
    return hz >= 59 && hz <= 61;
}

static bool frame_limit_reached()
{
    return g_fe.frame_limit > 0 && g_fe.frame_counter >= (uint64_t)g_fe.frame_limit;
}

// "--frames N" is for unattended runs: with no game running the count can
// never be reached, and nobody is there to pick one from the menu.
static void frame_limit_unreachable()
{
    const char *why = g_fe.rom_status_text[0] ? g_fe.rom_status_text
                      : g_fe.frame_counter    ? "the game stopped"
                                              : "no game was started";
    log_printf("--frames %d not reached: %s", (int)g_fe.frame_limit, why);
    g_fe.exit_status = 1;
    g_fe.quit_requested = true;
}

static void run_game(double elapsed, double period)
{
    const Uint8 *keys = SDL_GetKeyboardState(nullptr);
    if (fe_rewind_exists() && fe_binding_pressed(&g_fe.hotkeys[FE_HK_REWIND], 0, keys)) {
        g_fe.rewinding = true;
        fe_rewind_restore_step();
        fe_audio_flush();
        g_fe.pace_acc = 0;
        return;
    }
    g_fe.rewinding = false;
    if (display_sync()) {
        fe_frame_step();
    } else {
        g_fe.pace_acc += elapsed;
        if (g_fe.pace_acc > 4 * period)
            g_fe.pace_acc = 4 * period;
        // The tolerance keeps 4 periods of debt worth 4 steps despite rounding.
        // "--frames N" runs exactly N frames, even when a pass catches up.
        for (int32_t steps = 0; g_fe.pace_acc >= period - 1e-9 && g_fe.game_started && steps < 4 &&
                                !frame_limit_reached();
             steps++) {
            fe_frame_step();
            g_fe.pace_acc -= period;
        }
    }
    if (g_fe.game_started) {
        fe_fetch_frame();
        fe_upload_frame();
    }
}

static void draw_frame()
{
    const uint64_t draw_start = fe_clock_now();
    fe_render();
    g_fe.renders_counted++;
    const uint64_t draw_end = fe_clock_now();
    g_fe.profile_present_ms += ticks_to_ms(draw_end - draw_start);
    if (g_fe.profile_last_tick)
        g_fe.profile_loop_ms += ticks_to_ms(draw_start - g_fe.profile_last_tick);
    g_fe.profile_last_tick = draw_start;
    if (++g_fe.profile_count >= 120) {
        if (getenv("FE_PROFILE"))
            log_printf("profile: loop %.2f ms, present %.2f ms, game frame %.2f ms, fps %.1f",
                       g_fe.profile_loop_ms / g_fe.profile_count, g_fe.profile_present_ms / g_fe.profile_count,
                       g_fe.frame_ms_avg, g_fe.game_fps);
        g_fe.profile_loop_ms = g_fe.profile_present_ms = 0;
        g_fe.profile_count = 0;
    }
}

static bool game_steps()
{
    return g_fe.game_started && !g_fe.paused && !g_fe.menu_open;
}

static bool window_hidden()
{
    return g_fe.window && (SDL_GetWindowFlags(g_fe.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// A paused game and the menu change the picture only on input and at the
// times their drawing gave (fe_redraw_at): drawn then, waiting otherwise.
static bool picture_waits()
{
    return !game_steps() && (g_fe.game_started || g_fe.menu_open);
}

static bool redraw_due(uint64_t now)
{
    return g_fe.redraw_at && now >= g_fe.redraw_at;
}

void fe_redraw_at(uint64_t when)
{
    if (!g_fe.redraw_at || when < g_fe.redraw_at)
        g_fe.redraw_at = when;
}

enum { IDLE_WAIT_MS = 250 };

// An idle loop's wait: until the picture changes by itself (when it is
// seen) or a held stick repeats, at most IDLE_WAIT_MS.
static uint32_t idle_wait_ms(uint64_t now)
{
    uint64_t until = window_hidden() ? 0 : g_fe.redraw_at;
    if (g_fe.menu_open && g_fe.stick_dir && (!until || g_fe.stick_next < until))
        until = g_fe.stick_next;
    if (!until)
        return IDLE_WAIT_MS;
    if (until <= now)
        return 0;
    // Rounded up: a wait that ends early would only wait again.
    const double ms = std::ceil(ticks_to_ms(until - now));
    return ms < (double)IDLE_WAIT_MS ? (uint32_t)ms : (uint32_t)IDLE_WAIT_MS;
}

static void pace_sleep(double period, bool hidden)
{
    if (g_fe.menu_open || !g_fe.game_started) {
        fe_clock_sleep(8);
    } else if (!g_fe.vsync_active || hidden) { // a hidden window presents nothing to wait on
        const double left = period - g_fe.pace_acc - 1.0;
        if (left > 1.0)
            fe_clock_sleep((uint32_t)left);
    }
}

bool fe_loop_pass()
{
    const double fps = g_fe.adapter->fps > 0 ? g_fe.adapter->fps : 60.0;
    const double period = 1000.0 / fps;
    fe_ui_input_begin_pass();
    SDL_Event e;
    bool events = false;
    // A menu action ends the pass's events: those after it are left queued
    // for the next pass, which acts on the page this one leaves.
    bool acted = false;
    if (g_fe.loop_idle) {
        if (fe_wait_event(&e, idle_wait_ms(fe_clock_now()))) {
            handle_event(e);
            events = is_input(e);
            acted = menu_acted();
        }
        // The wait is no game time owed.
        g_fe.last_tick = fe_clock_now();
    }
    SDL_PumpEvents();
    fe_notice_display_loss();
    if (const int sig = fe_take_quit_signal()) {
        g_fe.ended_by_signal = sig;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        handle_event(quit);
    }
    while (!acted && next_event(&e)) {
        handle_event(e);
        events = is_input(e) || events;
        acted = menu_acted();
    }
    fe_audio_tick();
    uint64_t now = fe_clock_now();
    bool input = events;
    if (g_fe.menu_open && !acted)
        input = stick_navigation(now) || input;
    const bool combo = fe_menu_combo_held();
    if (combo && !g_fe.combo_was_held && g_fe.game_started && !g_fe.menu_open)
        fe_open_menu(FE_PAGE_PAUSED);
    g_fe.combo_was_held = combo;

    now = fe_clock_now();
    const double elapsed = ticks_to_ms(now - g_fe.last_tick);
    g_fe.last_tick = now;
    if (game_steps())
        run_game(elapsed, period);
    else
        g_fe.rewinding = false; // no step runs: no "<< REWIND" over a menu or a pause

    now = fe_clock_now();
    const double since_rate = ticks_to_ms(now - g_fe.rate_tick);
    if (since_rate >= 1000.0) {
        const double fps_shown = g_fe.game_fps;
        g_fe.game_fps = g_fe.steps_counted * 1000.0 / since_rate;
        if (g_fe.game_fps != fps_shown) // the fps gadget of a paused game
            fe_redraw_at(now);
        g_fe.display_fps = g_fe.renders_counted * 1000.0 / since_rate;
        g_fe.steps_counted = 0;
        g_fe.renders_counted = 0;
        g_fe.rate_tick = now;
    }

    // Nothing is drawn that nobody can see, nor a still picture twice.
    const bool hidden = window_hidden();
    const bool waits = !hidden && picture_waits();
    if (!hidden && (!waits || input || !g_fe.still_drawn || redraw_due(now))) {
        g_fe.redraw_at = 0;
        draw_frame();
        // The menu acts on a pass's input while it draws: what it did shows
        // in the next frame.
        if (input && g_fe.menu_open)
            fe_redraw_at(now);
        g_fe.still_drawn = waits;
    }
    g_fe.loop_idle = (waits && !redraw_due(fe_clock_now())) || (hidden && !game_steps());

    // An idle loop sleeps in the next pass's wait for an event instead, and
    // events left queued are taken without a sleep.
    if (!g_fe.loop_idle && !(acted && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)))
        pace_sleep(period, hidden);
    if (frame_limit_reached())
        g_fe.quit_requested = true;
    else if (g_fe.frame_limit > 0 && !g_fe.game_started && !g_fe.quit_requested)
        frame_limit_unreachable();
    return !g_fe.quit_requested;
}

static void write_exit_screenshot()
{
    const std::string clash = fe_screenshot_clash(true);
    if (!clash.empty()) {
        log_printf("screenshot not written: %s", clash.c_str());
        g_fe.exit_status = 1;
        return;
    }
    const fe_adapter *ad = g_fe.adapter;
    const size_t n = (size_t)ad->width * ad->height;
    std::vector<uint8_t> rgb(n * 3);
    for (size_t i = 0; i < n; i++) {
        const uint32_t p = g_fe.frame_xrgb[i];
        rgb[3 * i] = (uint8_t)(p >> 16);
        rgb[3 * i + 1] = (uint8_t)(p >> 8);
        rgb[3 * i + 2] = (uint8_t)p;
    }
    std::string why;
    if (!png_write(g_fe.screenshot_path, rgb.data(), ad->width, ad->height, &why)) {
        log_printf("screenshot %s could not be written: %s", g_fe.screenshot_path, why.c_str());
        g_fe.exit_status = 1;
    }
}

void fe_release_run()
{
    fe_movie_stop();
    fe_rewind_free();
    fe_slot_thumbs_free();
    fe_audio_close();
    fe_close_controllers();
    ui_font_unload();
    fe_destroy_effect_textures();
    fe_render_free();
    ui_destroy_texture(g_fe.game_texture);
    fe_menu_free();
    ini_clear(&g_fe.settings_store);
}

int fe_shutdown()
{
    g_fe.ending = true;
    // Ended from outside (a signal, the window closed, the menu's Exit)
    // before its count: not the run that was asked for.
    if (g_fe.frame_limit > 0 && !frame_limit_reached() && g_fe.exit_status == 0) {
        log_printf("--frames %d not reached: the run ended after %llu frames", (int)g_fe.frame_limit,
                   (unsigned long long)g_fe.frame_counter);
        g_fe.exit_status = 1;
    }
    if (g_fe.screenshot_path[0] && g_fe.frame_xrgb)
        write_exit_screenshot();
    const int by = g_fe.ended_by_signal;
    // Time without a device is neither an underrun nor a drop.
    char lost[64] = "";
    if (const double s = fe_audio_lost_seconds(); s > 0)
        snprintf(lost, sizeof lost, ", %.1f s without an audio device", s);
    log_printf("exit: %llu frames, %d audio underruns, %d drops%s%s%s", (unsigned long long)g_fe.frame_counter,
               (int)g_fe.audio_underruns, (int)g_fe.audio_drops, lost, by ? ", ended by " : "",
               by ? fe_quit_signal_name(by) : "");
    fe_settings_save();
    fe_nvram_save();
    fe_watch_display(false);
    fe_release_run();
    if (g_fe.adapter->unload)
        g_fe.adapter->unload();
    if (g_fe.renderer)
        SDL_DestroyRenderer(g_fe.renderer);
    g_fe.renderer = nullptr;
    if (g_fe.window)
        SDL_DestroyWindow(g_fe.window);
    g_fe.window = nullptr;
    free(g_fe.frame_xrgb);
    free(g_fe.frame_rgb555);
    free(g_fe.frame_upload);
    free(g_fe.audio_buffer);
    g_fe.frame_xrgb = g_fe.frame_upload = nullptr;
    g_fe.frame_rgb555 = nullptr;
    g_fe.audio_buffer = nullptr;
    log_close();
    fe_release_data_folder();
    SDL_Quit();
    return g_fe.exit_status;
}
