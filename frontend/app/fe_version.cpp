// Version and ROM switching.
#include "frontend/app/fe_version.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_pending.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/video/fe_display.h"
#include "frontend/input/fe_input.h"
#include "frontend/video/fe_picture.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"

namespace {

void recreate_game_texture()
{
    fe_create_game_texture();
    fe_destroy_effect_textures();
    g_fe.lut_dirty = true;
}

// Called once the new version and its ROM path are in place, so that nothing cached about the
// former version's slots is shown for the new one.
void clear_slot_cache()
{
    fe_slot_thumbs_free();
    memset(g_fe.slots, 0, sizeof g_fe.slots);
    g_fe.slots_changed = true;
}

// After a set was taken: the browser's page goes.
void close_rom_selection()
{
    fe_browser_free_listing();
    // Depth is 0 when no menu is open, as when a set is dropped on the window; there is no page to
    // pop then.
    if (g_fe.menu.depth > 0)
        fe_menu_pop();
    menu_page_changed();
}

} // namespace

void fe_switch_version(int32_t version)
{
    const fe_app *app = g_fe.app;
    if (!app || version < 0 || version >= app->count)
        return;
    // Settings and NVRAM are written while current_version and the adapter still name the old
    // version.
    fe_settings_save();
    fe_nvram_save();
    fe_movie_stop();
    if (g_fe.adapter && g_fe.adapter->unload)
        g_fe.adapter->unload();

    // Read before adapter_copy is overwritten: g_fe.adapter may already point at that copy, and
    // the comparisons below would then see no change.
    int32_t old_w = g_fe.adapter->width, old_h = g_fe.adapter->height;
    double old_rate = g_fe.adapter->audio_rate;
    g_fe.rom_loaded = false;
    g_fe.game_started = false;

    g_fe.current_version = version;
    g_fe.adapter_copy = app->adapters[version];
    g_fe.adapter = &g_fe.adapter_copy;
    memset(&g_fe.profile, 0, sizeof g_fe.profile);
    fe_apply_profile(nullptr);
    fe_settings_follow_defaults();
    fe_load_dips();
    fe_load_bindings();
    fe_load_gadgets();

    const fe_adapter *a = g_fe.adapter;
    if (a->width != old_w || a->height != old_h)
        recreate_game_texture();
    // open_output gives the audio stream the adapter's rate as its input rate, so a stream kept
    // from a 44100 Hz version would play a 48000 Hz one at the wrong speed. NaN never counts as a
    // match.
    if (a->audio_rate != old_rate || std::isnan(a->audio_rate) || std::isnan(old_rate))
        fe_audio_open();

    fe_path_copy(g_fe.rom_path, sizeof g_fe.rom_path, g_fe.version_rom_paths[version]);
    fe_rewind_reset();
    fe_wait_for_release();
    // With an equal rate the device was not reopened, and samples of the old version may still be
    // queued.
    fe_audio_flush();
    clear_slot_cache();

    g_fe.rom_status_text[0] = 0;
    // A version marked not playable shows its reason even if a ROM path is remembered for it.
    if (a->not_playable)
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", a->not_playable);
    else if (g_fe.rom_path[0])
        fe_load_rom(g_fe.rom_path);
    else
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text,
                 "No ROM set for %s. Open ROM Configuration and pick %s.", a->title ? a->title : "",
                 a->rom_file_name ? a->rom_file_name : "");

    if (g_fe.frame_xrgb) {
        // Four bytes a pixel: 320 by 224 takes 286720 bytes.
        memset(g_fe.frame_xrgb, 0, static_cast<size_t>(a->width) * static_cast<size_t>(a->height) * 4);
        fe_upload_frame();
    }
    if (g_fe.window) {
        char title[512];
        fe_window_title(title, sizeof title);
        SDL_SetWindowTitle(g_fe.window, title);
    }
    // The second save, made with the new version current.
    fe_settings_save();
    log_printf("version: %s (%s)", a->title ? a->title : "", a->id ? a->id : "");
    fe_toast("%s: %s", app->item_noun ? app->item_noun : "Version", a->title ? a->title : "");
}

void fe_rom_chosen(const char *path)
{
    if (!path)
        path = "";
    const fe_app *app = g_fe.app;
    int32_t v = g_fe.rom_config_version;
    // With three versions and version 0 current, 2 is another version, while 3 or -1 falls back to
    // the current one.
    bool other = app && v != g_fe.current_version && v >= 0 && v < app->count;
    const fe_adapter *target = other ? &app->adapters[v] : &g_fe.adapter_copy;
    const char *name = fe_path_basename(path);

    char reason[512] = {0};
    char whole[FE_PATH_MAX];
    // The copy only tests the length. A path that does not fit is refused with the reason set
    // here, and validate_rom is not called.
    const bool long_path = !fe_path_copy(whole, sizeof whole, path);
    if (long_path)
        snprintf(reason, sizeof reason, FE_PATH_TOO_LONG);
    if (long_path || (target->validate_rom && !target->validate_rom(path, reason, sizeof reason))) {
        fe_file_box("ROM not usable", name, "%s\n\nExpected: %s (ROM set, unmodified).", reason,
                    target->rom_file_name ? target->rom_file_name : "");
        return;
    }

    if (!other) {
        // The path waits in pending_rom_path for fe_switch_rom, and the browser page stays open
        // behind the question.
        if (g_fe.game_started) {
            fe_path_copy(g_fe.pending_rom_path, sizeof g_fe.pending_rom_path, path);
            fe_confirm(CONFIRM_SWITCH_ROM, 0, "Switch to %s? The current game will end.", name);
            return;
        }
        if (!fe_load_rom(path)) {
            fe_error_box("ROM not usable", "%s", g_fe.rom_status_text);
            return;
        }
        fe_settings_save();
        fe_toast("ROM ready: %s", name);
    } else {
        // Nothing is loaded here; fe_switch_version takes this path up when the version becomes
        // current.
        fe_path_copy(g_fe.version_rom_paths[v], sizeof g_fe.version_rom_paths[v], path);
        fe_settings_save();
        fe_refresh_rom_status();
        fe_toast("%s: %s ready", target->title ? target->title : "", name);
    }
    close_rom_selection();
}

void fe_switch_rom()
{
    static char path[FE_PATH_MAX];
    // Copied out so that the pending path can be emptied at once: a second call without a new pick
    // then does nothing.
    fe_path_copy(path, sizeof path, g_fe.pending_rom_path);
    g_fe.pending_rom_path[0] = 0;
    if (!path[0])
        return;
    fe_end_session(g_fe.settings.autosave_menu != 0);
    // The browser is left without closing: its listing is of before.
    fe_browser_free_listing();
    if (!fe_load_rom(path)) {
        fe_error_box("ROM not usable", "%s", g_fe.rom_status_text);
        return;
    }
    fe_settings_save();
    fe_toast("ROM ready: %s", fe_path_basename(path));
    fe_menu_stack_reset(FE_PAGE_MAIN);
}
