// Extras (rewind, autosave, focus, movies, screenshots, reset) and About.
#include <SDL.h>

#include <cstring>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"
#include "frontend/pages/pages.h"

// Provides the Extras page, whose rows change settings or act on rewind, movies and screenshots,
// and the About page, which prints texts and facts about the running program. Extras reads the
// recording state once per call and uses it for all movie rows; changes go straight to
// g_fe.settings and page_back_saves comes last. Actions that would lose the running game or the
// settings go through fe_confirm. About stacks the application's and the adapter's texts with
// draw_lines, each call starting at the y the previous one returned, and places its facts below
// them.
void menu_extras() {
    fe_settings &s = g_fe.settings;
    bool rewind_feature = g_fe.feature_on[FE_FEATURE_REWIND];
    bool recording = fe_movie_recording();
    menu_page_begin("Extras", nullptr);

    const char *rewind_value = !rewind_feature ? "Unsupported" : s.rewind ? "On" : "Off";
    int32_t change = 0;
    if (page_row("Rewind", rewind_value, &change, "Hold the Rewind hotkey (Backspace) to step back in time.",
                 rewind_feature) ||
        change != 0) {
        // Flips between 0 and 1 whichever way the row was used. The reset that follows applies
        // only while a game is running.
        s.rewind = s.rewind ? 0 : 1;
        if (g_fe.game_started) fe_rewind_reset();
    }
    // The limit can be edited only while rewind is switched on. The new budget is also written to
    // the live ring, so it does not wait for the next start.
    if (row_step("Rewind Memory Limit", page_text("%d MB", s.rewind_mb), &s.rewind_mb, 16, 16, 512, s.rewind != 0,
                 "Older history is discarded beyond this budget."))
        g_fe.rewind_ring.budget = (int64_t)s.rewind_mb * 1048576;
    // The row depends on the ring itself rather than on the setting, and the total is divided by
    // 1048576 to show bytes as megabytes.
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
            // The recording must be started before fe_resume, or the first frames after the menu
            // closes could run without being recorded.
            fe_movie_record();
            fe_resume();
        }
    } else if (page_row("Stop Recording", nullptr, nullptr, g_fe.movie.label)) {
        fe_movie_stop();
    }
    if (page_row("Play Latest Movie", nullptr, nullptr, "Loads the movie's starting point and replays its inputs.",
                 g_fe.rom_loaded && !recording)) {
        if (g_fe.game_started) {
            // A running game would be given up, so it is asked about first. With no game running,
            // playback starts directly.
            fe_confirm(CONFIRM_PLAY_MOVIE, 99, "Play the latest movie? Unsaved progress will be lost.");
        } else {
            fe_movie_play_latest();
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

// Lines of at most 255 bytes, each ending at a newline.
static int draw_lines(const char *text, int x, int y) {
    SDL_Renderer *r = g_fe.renderer;
    // Each line is copied into a local buffer to give it a terminator without changing the source
    // text. An empty line still moves y down one step, so blank lines separate paragraphs: "A", a
    // blank line and "B" take three steps of 30 units.
    while (*text) {
        const char *end = strchr(text, '\n');
        size_t n = end ? (size_t)(end - text) : strlen(text);
        char line[256];
        // One byte is kept for the terminator.
        size_t k = n < sizeof line - 1 ? n : sizeof line - 1;
        memcpy(line, text, k);
        line[k] = 0;
        ui_draw_text(r, line, x, y, ui_u(21), 0xffdcd2ce, 0);
        y += ui_u(30);
        // Advances by the full length n and not the copied length k. A line of 300 bytes shows its
        // first 255 and the rest is skipped; advancing by k would draw the remainder as a line of
        // its own.
        text += n;
        // The newline is stepped over only if there is one, so the last line leaves text at its
        // terminator and ends the loop.
        if (*text == '\n') text++;
    }
    return y + ui_u(10);
}

void menu_about() {
    SDL_Renderer *r = g_fe.renderer;
    menu_page_begin("About", nullptr);
    int x = ui_u(40), y = ui_u(160);
    if (g_fe.app && g_fe.app->about) y = draw_lines(g_fe.app->about, x, y);
    if (g_fe.adapter->description) y = draw_lines(g_fe.adapter->description, x, y);

    SDL_version v;
    SDL_GetVersion(&v);
    SDL_RendererInfo info;
    // The order of the tests matters: info is filled in only when SDL_GetRendererInfo succeeds, so
    // its name must not be read before that.
    const char *renderer = r && SDL_GetRendererInfo(r, &info) == 0 && info.name ? info.name : "SDL_Renderer";
    // The four facts sit at fixed offsets of 16, 44, 72 and 100 units below the texts, one step of
    // 28 apart. A fact added between them means moving the later ones.
    ui_draw_text(r, page_text("Data folder: %s", g_fe.data_dir), x, y + ui_u(16), ui_u(18), 0xffa0928c, 0);
    ui_draw_text(r, page_text("SDL %d.%d.%d   Renderer: %s", v.major, v.minor, v.patch, renderer), x, y + ui_u(44),
                 ui_u(18), 0xffa0928c, 0);
    ui_draw_text(r, page_text("Profile: %s", g_fe.profile.valid ? g_fe.profile.path : "none (adapter defaults)"), x,
                 y + ui_u(72), ui_u(18), 0xffa0928c, 0);
    ui_draw_text(r, g_fe.feature_summary, x, y + ui_u(100), ui_u(16), 0xffa0928c, 0);

    menu_page_end();
    // The page has no rows to activate, so select leaves it just as back does. Nothing was edited,
    // so no settings are saved.
    if (g_fe.ui_input.select || g_fe.ui_input.back) fe_menu_pop();
}
