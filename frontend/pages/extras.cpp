// Extras: rewind, autosave, focus, input movies, screenshots and the reset
// of every setting.
#include <SDL.h>

#include "frontend/input/fe_input.h"
#include "frontend/pages/deps.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/pages/page_rows.h"

// The Rewind hotkey named as the keyboard labels its key, however it is bound.
static const char *rewind_help() {
    const fe_binding &b = g_fe.hotkeys[FE_HK_REWIND];
    // The main key is preferred and the alternate is used when the main one is unbound. With
    // neither, as for a binding on the controller alone, the text names no key.
    if (b.key < 0 && b.alt_key < 0) return "Hold the Rewind hotkey to step back in time.";
    char key[FE_KEY_NAME_MAX];
    fe_key_name(b.key >= 0 ? b.key : b.alt_key, key);
    return page_text("Hold the Rewind hotkey (%s) to step back in time.", key);
}

// Each row is drawn and its action handled in the same call, so the conditions are evaluated
// afresh every frame. The recording state is read once at the top, so the movie rows agree with
// each other even when one of them starts or stops a recording.
void menu_extras() {
    fe_settings &s = g_fe.settings;
    bool rewind_feature = g_fe.feature_on[FE_FEATURE_REWIND];
    bool recording = fe_movie_recording();
    menu_page_begin("Extras", nullptr);

    const char *rewind_value = !rewind_feature ? "Unsupported" : s.rewind ? "On" : "Off";
    int32_t change = 0;
    // Enter, left and right all flip the setting, as there are just two states. The feature flag
    // decides what is shown and whether the row is enabled, but leaves the stored setting
    // untouched.
    if (page_row("Rewind", rewind_value, &change, rewind_help(), rewind_feature) ||
        change != 0) {
        s.rewind = s.rewind ? 0 : 1;
        if (g_fe.game_started) fe_rewind_reset();
    }
    // The budget is counted in bytes: 64 MB becomes 67108864. The cast comes before the
    // multiplication, so the product is formed in 64 bits.
    if (row_step("Rewind Memory Limit", page_text("%d MB", s.rewind_mb), &s.rewind_mb, 16, 16, 512,
                 s.rewind && rewind_feature, "Older history is discarded beyond this budget."))
        g_fe.rewind_ring.budget = (int64_t)s.rewind_mb * 1048576;
    // Each entry in the ring counts as four frames, so 150 entries at 60 frames per second show as
    // 10.0 s. Without capacity there is no history to report and the row is left out.
    if (g_fe.rewind_ring.capacity > 0)
        page_row("Rewind History",
                 page_text("%.1f s, %.1f MB", g_fe.rewind_ring.count * 4 / g_fe.adapter->fps,
                           g_fe.rewind_ring.total / 1048576.0),
                 nullptr, nullptr, false);
    row_toggle("Autosave on Exit", &s.autosave_exit);
    row_toggle("Autosave on Main Menu", &s.autosave_menu);
    row_toggle("Pause When Unfocused", &s.pause_on_focus_loss);
    if (!recording) {
        if (page_row("Record Input Movie", nullptr, nullptr,
                     "Records your inputs from the current moment; replays exactly.",
                     g_fe.game_started && g_fe.feature_on[FE_FEATURE_INPUT_MOVIES])) {
            // Recording starts before the menu closes, so the movie begins at the very moment the
            // game resumes from.
            fe_movie_record();
            fe_resume();
        }
    } else if (page_row("Stop Recording", nullptr, nullptr, g_fe.movie.label)) {
        fe_movie_stop();
    }
    // A loaded ROM is enough, since the movie brings its own starting point. Playing is barred
    // during a recording.
    if (page_row("Play Latest Movie", nullptr, nullptr, "Loads the movie's starting point and replays its inputs.",
                 g_fe.rom_loaded && !recording)) {
        char latest[FE_PATH_MAX];
        // Nothing to play is said before asking to give up the game.
        if (!fe_movie_find_latest(latest, sizeof latest)) {
            fe_toast("No recorded movies yet");
        } else if (g_fe.game_started) {
            fe_confirm(CONFIRM_PLAY_MOVIE, 99, "Play the latest movie? Unsaved progress will be lost.");
        } else {
            fe_movie_play_latest();
            // Playback can fail to start, and then the menu stays open.
            if (fe_movie_playing()) fe_resume();
        }
    }
    if (page_row("Take Screenshot", nullptr, nullptr, g_fe.screenshots_dir, g_fe.game_started)) fe_screenshot();
    page_row("Data Folder", g_fe.data_dir, nullptr, "Settings, save states, screenshots, movies and the log live here.",
             false);
    if (page_row("Reset All Settings", nullptr, nullptr, "Restores every setting and mapping. Save states are kept."))
        fe_confirm(CONFIRM_RESET_SETTINGS, 0, "Reset all settings and controls to defaults? Save states are kept.");

    menu_page_end();
    page_back_saves();
}
