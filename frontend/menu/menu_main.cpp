// The two hub pages: the Main Menu (no game, or over one) and Paused.
#include <cstdio>
#include <string>

#include "frontend/app/fe_app.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/input/fe_input.h"
#include "frontend/video/fe_picture.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"

namespace {

// Builds the two hub pages afresh on each pass. Between menu_page_begin and menu_page_end a page
// names its rows one after another, and each row call reports whether the row was chosen, so the
// action stands right beside the label: push another page, ask for confirmation, resume or quit.
// State is shared through g_fe: the rows read the game, ROM, slot and settings fields, and the
// preview reads the list bounds in g_fe.menu, so it must come after the rows. Back is handled
// last, once the rows have had their turn.
bool save_states_on() { return g_fe.feature_on[FE_FEATURE_SAVE_STATES] != 0; }

// An adapter may have no title; the empty string lets callers pass the result on as text without a
// null test of their own.
const char *adapter_title() { return g_fe.adapter->title ? g_fe.adapter->title : ""; }

// Picture width and height fitted into pw x ph with the display aspect.
void fit_picture(int32_t pw, int32_t ph, int32_t *w, int32_t *h)
{
    // An aspect of zero or less counts as not given, and 4:3 stands in; this also keeps the
    // divisions below from dividing by zero.
    double a = g_fe.adapter->aspect > 0 ? g_fe.adapter->aspect : 4.0 / 3.0;
    // An odd rotation swaps the picture's sides, so 4:3 becomes 3:4.
    if (g_fe.settings.rotation & 1)
        a = 1.0 / a;
    // The full width is tried first, and the height limits the picture only if that comes out too
    // tall. At 4:3, a space of 800 x 700 gives fh 600 and a picture of 800 x 600; in 800 x 500 the
    // same 600 is too tall, so the picture is 666 x 500.
    int32_t fh = static_cast<int32_t>(pw / a);
    if (ph < fh) {
        *h = ph;
        *w = static_cast<int32_t>(ph * a);
    } else {
        *w = pw;
        *h = fh;
    }
}

// The preview's left edge and width, right of the row column.
int32_t preview_x() { return menu_panel_x(g_fe.output_w / 2); }
// Not clamped: in a narrow window this can be too small to draw in, so preview_has_room is asked
// before anything is drawn.
int32_t preview_width() { return g_fe.output_w - preview_x() - ui_u(48); }
// menu_main and main_preview share this test, so the reason a ROM is not ready is shown either
// beside the rows or in the footer.
bool preview_has_room() { return preview_width() >= ui_u(200); }

// Drawn after the page's rows: its box lies between the list's top and
// bottom, clear of the header (its subtitle grows at the smallest text
// size) and of the footer.
void main_preview()
{
    SDL_Renderer *r = g_fe.renderer;
    const fe_menu_stack &m = g_fe.menu;
    int32_t W = g_fe.output_w, H = g_fe.output_h;
    // The picture's frame reaches u(6) round it.
    int32_t px = preview_x(), pw = preview_width(), py = SDL_max(ui_u(140), m.list_top + ui_u(6));
    // With ui_u at 1:1, H 720, list_top 130 and list_bottom 620, py is 140, the lower limit is the
    // smaller of 610 and 614, and ph is 470. A short list can make ph negative; the minimum height
    // below turns that away.
    int32_t ph = SDL_min(H - ui_u(110), m.list_bottom - ui_u(6)) - py;
    // Tested before the picture, so a status text for an unloaded ROM takes the whole preview,
    // even over a started game.
    if (!g_fe.rom_loaded && g_fe.rom_status_text[0]) {
        if (!preview_has_room())
            return;
        // The step is never less than the font's line height, so wrapped lines do not overlap
        // where small sizes are held larger than asked.
        const int32_t top = SDL_max(ui_u(150), m.list_top), step = SDL_max(ui_u(26), ui_line_height(ui_u(18)));
        ui_draw_text(r, g_fe.adapter->not_playable ? "In development" : "ROM not ready", px, top, ui_u(26),
                     0xff78a0ff, 0);
        // The last argument is the limit for where a line may start: with list_bottom 600 and step
        // 26 it is 575, and a line starting at 574 ends exactly at 600.
        fe_draw_wrapped_text(g_fe.rom_status_text, px, top + ui_u(40), W - px - ui_u(40), ui_u(18), step,
                             0xffd2c8c8, 0, m.list_bottom - step + 1);
        return;
    }
    // The last condition covers an unloaded ROM with no status text and no game: there is nothing
    // to show, so the space stays empty. A started game is enough without rom_loaded.
    if (!preview_has_room() || ph < ui_u(150) || (!g_fe.rom_loaded && !g_fe.game_started))
        return;
    int32_t w, h;
    fit_picture(pw, ph, &w, &h);
    int32_t x = px + (pw - w) / 2, y = py + (ph - h) / 2;
    ui_fill_round_rect(r, x - ui_u(6), y - ui_u(6), w + ui_u(12), h + ui_u(12), ui_u(10), 0xff2e221e);
    if (g_fe.game_started) {
        // Colour modulation stays with a texture until it is set again, so full white is restored
        // here to show the picture in its own colours.
        if (g_fe.game_texture)
            SDL_SetTextureColorMod(g_fe.game_texture, 255, 255, 255);
        fe_draw_thumbnail(g_fe.game_texture, x, y, w, h);
        return;
    }
    ui_fill_rect(r, x, y, w, h, 0xff120c0a);
    // Each text is centred on its offset from the middle when it takes one
    // line; it wraps inside the picture and starts below the one before, as
    // at the smallest text sizes the lines are taller than those offsets.
    // Lines that would reach past the picture are left out.
    int32_t cx = x + w / 2, cy = y + h / 2, room = w - ui_u(16), below = y;
    // Must be called from top to bottom, as `below` carries the end of one text to the next. With
    // cy 300 and line steps of 50 and 40, "Ready" is centred on 280 and runs from 255 to 305; the
    // file name would start at 300 and is pushed down to 305.
    auto centred_at = [&](const char *text, int32_t centre_y, int32_t size, uint32_t colour) {
        const int32_t step = ui_line_height(size);
        below = fe_draw_wrapped_text(text, cx, SDL_max(centre_y - step / 2, below), room, size, step, colour,
                                     UI_ALIGN_CENTRE, y + h - step + 1);
    };
    centred_at("Ready", cy - ui_u(20), ui_u(30), 0xffd6ccc8);
    centred_at(fe_path_basename(g_fe.rom_path), cy + ui_u(20), ui_u(18), 0xff968882);
    if (g_fe.app) {
        char line[96], when[48];
        // Times are kept per version. Zero means never played; a time that menu_format_time fails
        // to format is reported as unknown.
        int64_t t = g_fe.last_played[g_fe.current_version];
        if (t == 0)
            snprintf(line, sizeof line, "Never played");
        else if (menu_format_time(t, when, sizeof when))
            snprintf(line, sizeof line, "Last played %s", when);
        else
            snprintf(line, sizeof line, "Last played: unknown");
        centred_at(line, cy + ui_u(50), ui_u(18), 0xff968882);
    }
}

} // namespace

// A chosen row acts at once, yet the rest of the page is still built in the same pass, so code
// after a row must allow for the page stack having changed.
void menu_main()
{
    // Done before any row is built, since the Continue row depends on whether slot 0 is valid.
    if (g_fe.slots_changed)
        fe_scan_slots();
    const fe_app *app = g_fe.app;
    const fe_adapter *ad = g_fe.adapter;
    // Copies, so the rows after a chosen one go by the same answers as the rows before it,
    // whatever its action did to g_fe.
    bool running = g_fe.game_started, rom = g_fe.rom_loaded, saves = save_states_on();
    // Decides the wording: with an item_noun the app's entries are called games, without one
    // versions.
    bool noun = app && app->item_noun;
    const fe_slot_info &autosave = g_fe.slots[0];
    const fe_settings &s = g_fe.settings;

    menu_page_begin("Main Menu", ad->subtitle ? ad->subtitle : "");
    // Without room for the preview the reason the ROM is not ready goes to
    // the footer.
    const char *not_ready =
        !preview_has_room() && g_fe.rom_status_text[0] ? g_fe.rom_status_text : "Select a ROM set first.";
    // The && leaves this row out entirely when no game runs; Start Game below stays on the page
    // and is passed its condition instead.
    if (running && menu_item("Resume", nullptr, nullptr, "Return to the game in progress."))
        fe_resume();
    if (menu_item_enabled(running ? "Start New Game" : "Start Game", app ? adapter_title() : nullptr, rom, nullptr,
                          rom ? "Start the game from power-on." : not_ready)) {
        if (running) {
            fe_confirm(CONFIRM_NEW_GAME, 0, "Start a new game? Unsaved progress in the current game will be lost.");
        } else {
            // No progress can be lost here, so nothing is asked. The session has to exist before
            // fe_resume goes to it.
            fe_start_session();
            fe_resume();
        }
    }
    if (app && menu_item(app->chooser_title ? app->chooser_title : "Select Version", adapter_title(), nullptr,
                         app->chooser_title ? "Choose the game Start Game and Continue use."
                                            : "Choose which version Start Game and Continue use.")) {
        fe_refresh_rom_status();
        fe_menu_push(FE_PAGE_SELECT_VERSION);
    }
    // The value tells of the autosave alone: a valid one without a loaded ROM still shows its
    // title, though the row is not enabled.
    if (saves && menu_item_enabled("Continue", autosave.valid ? (app ? adapter_title() : "Autosave") : "none",
                                   autosave.valid && rom, nullptr,
                                   "Resume from the automatic save made when you last left a game.")) {
        // Slot 0 is the autosave. With no game running the question is skipped and the action
        // behind Yes is run directly, so both ways load through the same code.
        if (running)
            fe_confirm(CONFIRM_LOAD_SLOT, 0, "Continue from the autosave? Unsaved progress will be lost.");
        else
            fe_confirm_yes(CONFIRM_LOAD_SLOT, 0);
    }
    if (saves && menu_item_enabled("Load State", nullptr, rom, nullptr, "Pick one of the save-state slots.")) {
        // Marks the slot records as out of date, which is also what makes menu_main scan them
        // again.
        g_fe.slots_changed = true;
        fe_menu_push(FE_PAGE_LOAD_STATE);
    }
    if (saves && running && menu_item("Save State", nullptr, nullptr, "Save the current game to a slot.")) {
        g_fe.slots_changed = true;
        fe_menu_push(FE_PAGE_SAVE_STATE);
    }
    if (!app) {
        const char *set_name = rom ? fe_path_basename(g_fe.rom_path) : "not set";
        const char *set_path = rom ? g_fe.rom_path : "Choose the ROM archive to play.";
        if (menu_item("ROM Selection", set_name, nullptr, set_path)) {
            // Set before the push, as the field may still hold another version from an earlier
            // fe_menu_set_rom_config_version call.
            g_fe.rom_config_version = g_fe.current_version;
            fe_menu_push(FE_PAGE_ROM_SELECTION);
        }
    }
    if (app && menu_item("ROM Configuration", nullptr, nullptr,
                         noun ? "Choose the game files of each game." : "Choose the ROM set of each version.")) {
        fe_refresh_rom_status();
        fe_menu_push(FE_PAGE_ROM_CONFIG);
    }
    if (menu_item("Display Settings", nullptr, nullptr, "Scaling, filtering, CRT effects, colour and borders."))
        fe_menu_push(FE_PAGE_DISPLAY);
    if (menu_item("Audio Settings", nullptr, nullptr, "Volume, output device and latency."))
        fe_menu_push(FE_PAGE_AUDIO);
    if (menu_item("Controller Settings", nullptr, nullptr, "Keyboard and controller mappings for both players."))
        fe_menu_push(FE_PAGE_CONTROLS);
    // A board without DIP switches still has the page's restore and restart rows.
    if (menu_item("Gameplay Settings", nullptr, nullptr,
                  ad->dip_count > 0 ? "Cabinet DIP switches: difficulty, coinage and cabinet options."
                                    : "This board has no DIP switches: the page holds only its restore and restart rows."))
        fe_menu_push(FE_PAGE_GAMEPLAY);
    if (menu_item("Gadgets", nullptr, nullptr,
                  "On-screen panels: FPS, frame time, input display and game information."))
        fe_menu_push(FE_PAGE_GADGETS);
    if (menu_item("Extras", nullptr, nullptr, "Rewind, input movies, screenshots and folders."))
        fe_menu_push(FE_PAGE_EXTRAS);
    if (menu_item("About", nullptr, nullptr, "Version, credits and licences."))
        fe_menu_push(FE_PAGE_ABOUT);
    if (menu_item("Exit", nullptr, nullptr, "Quit to the desktop.")) {
        // Without a game there is nothing to confirm. Otherwise the setting picks just the
        // wording; the confirmation kind is the same.
        if (!running)
            fe_quit();
        else if (s.autosave_exit)
            fe_confirm(CONFIRM_EXIT, 0, "Exit the game? Progress will be autosaved.");
        else
            fe_confirm(CONFIRM_EXIT, 0, "Exit the game? Unsaved progress will be lost.");
    }
    menu_page_end();
    // A row above may have pushed a page in this very pass; the top-of-stack test keeps Back from
    // resuming the game over it. Without a running game Back does nothing here.
    if (g_fe.ui_input.back && running && menu_is_top(FE_PAGE_MAIN))
        fe_resume();
    main_preview();
}

// The counterpart of menu_main for a game in progress: it does not test for a loaded ROM or a
// running game, and its save and load rows depend on the feature switch alone.
void menu_quick()
{
    const fe_app *app = g_fe.app;
    bool noun = app && app->item_noun, saves = save_states_on();
    const fe_settings &s = g_fe.settings;
    char slot[32];
    // Both state rows show this slot, but choosing one opens the slot page rather than saving or
    // loading at once. The longest possible number still fits the buffer.
    snprintf(slot, sizeof slot, "Slot %d", g_fe.current_slot);

    menu_page_begin("Paused", g_fe.movie.label);
    if (menu_item("Resume", nullptr, nullptr, "Return to the game."))
        fe_resume();
    if (menu_item(app && !noun ? "Restart Current Version" : "Restart Game", nullptr, nullptr,
                  "Reset the board. Unsaved progress is lost."))
        fe_confirm(CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost.");
    if (saves && menu_item("Save State", slot, nullptr, "Choose a slot to save to.")) {
        g_fe.slots_changed = true;
        fe_menu_push(FE_PAGE_SAVE_STATE);
    }
    if (saves && menu_item("Load State", slot, nullptr, "Choose a slot to load.")) {
        g_fe.slots_changed = true;
        fe_menu_push(FE_PAGE_LOAD_STATE);
    }
    if (menu_item("Display Settings", nullptr, nullptr, nullptr))
        fe_menu_push(FE_PAGE_DISPLAY);
    if (menu_item("Audio Settings", nullptr, nullptr, nullptr))
        fe_menu_push(FE_PAGE_AUDIO);
    if (menu_item("Controller Configuration", nullptr, nullptr, nullptr))
        fe_menu_push(FE_PAGE_CONTROLS);
    if (menu_item("Gadgets", nullptr, nullptr, nullptr))
        fe_menu_push(FE_PAGE_GADGETS);
    if (menu_item("Extras", nullptr, nullptr, "Rewind, input movie recording, screenshots."))
        fe_menu_push(FE_PAGE_EXTRAS);
    if (app && menu_item(noun ? "Switch Game" : "Switch Version", adapter_title(), nullptr,
                         noun ? "End this game and play another one." : "End this game and play another version.")) {
        fe_refresh_rom_status();
        fe_menu_push(FE_PAGE_SELECT_VERSION);
    }
    if (menu_item("Return to Main Menu", nullptr, nullptr,
                  s.autosave_menu ? "Leaves the game; it is autosaved first." : "Leaves the game without saving.")) {
        // Leaving for the main menu follows autosave_menu, while Exit below follows autosave_exit;
        // the two can differ, so each text must read its own setting.
        if (s.autosave_menu)
            fe_confirm(CONFIRM_MAIN_MENU, 0, "Return to the main menu? The game will be autosaved.");
        else
            fe_confirm(CONFIRM_MAIN_MENU, 0, "Return to the main menu? Unsaved progress will be lost.");
    }
    if (menu_item("Exit", nullptr, nullptr, nullptr)) {
        // Both branches ask, unlike the Main Menu's Exit, which quits directly when no game runs.
        if (s.autosave_exit)
            fe_confirm(CONFIRM_EXIT, 0, "Exit to the desktop? The game will be autosaved.");
        else
            fe_confirm(CONFIRM_EXIT, 0, "Exit to the desktop? Unsaved progress will be lost.");
    }
    menu_page_end();
    // As on the Main Menu, Back counts only while no row has put another page on top.
    if (g_fe.ui_input.back && menu_is_top(FE_PAGE_PAUSED))
        fe_resume();
}
