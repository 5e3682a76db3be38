// The confirmation dialog and what each of its kinds does on Yes.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/app/fe_version.h"
#include "frontend/app/fe_app.h"
#include "frontend/app/fe_pending.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/video/fe_display.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/input/fe_input.h"
#include "frontend/video/fe_picture.h"
#include "frontend/video/fe_window.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_file_ops.h"

namespace {

// Asks a yes or no question over the menu and carries out the answer. fe_confirm stores the text,
// kind and value in g_fe and pushes the page; menu_confirm draws it and reads the input each pass,
// and on Yes hands the stored kind and value to fe_confirm_yes. The dialog is popped before the
// action runs, so the actions work on the page stack as it was when the question was asked.
void reset_all_settings()
{
    static char kept[FE_PATH_MAX];
    // The ROM path is carried across the defaults, so a reset does not lose the chosen ROM.
    fe_path_copy(kept, sizeof kept, g_fe.rom_path);
    fe_settings_defaults();
    fe_path_copy(g_fe.rom_path, sizeof g_fe.rom_path, kept);
    // The ring follows the rewind setting just restored (off by default).
    fe_rewind_reset();
    fe_bindings_defaults();
    fe_store_default_bindings_of_all_versions();
    g_fe.lut_dirty = true;
    fe_apply_filter();
    fe_apply_vsync();
    fe_apply_fullscreen();
    fe_audio_open();
    // The audio was just reopened, so it is paused again while the menu is up.
    if (g_fe.menu_open)
        fe_audio_pause(true);
    fe_settings_save();
    fe_toast("All settings restored");
}

void restore_default_controls()
{
    fe_bindings_defaults();
    // These two live in the settings, not in the bindings, so they are restored separately. Combo
    // 0 is Back and Start held together.
    g_fe.settings.deadzone = 30;
    g_fe.settings.menu_combo = 0;
    fe_settings_save();
    fe_toast("Default controls restored");
}

} // namespace

void fe_confirm(int32_t kind, int32_t value, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(g_fe.confirm_text, sizeof g_fe.confirm_text, format, ap);
    va_end(ap);
    g_fe.confirm_kind = kind;
    g_fe.confirm_value = value;
    // With the stack full no dialog appears, though the stored question has already been replaced.
    if (g_fe.menu.depth < FE_MENU_DEPTH) {
        fe_menu_push(FE_PAGE_CONFIRM);
        // Entry 1 is No, so a hasty select does nothing.
        g_fe.menu.selected[FE_PAGE_CONFIRM] = 1;
    }
}

void fe_confirm_yes(int32_t kind, int32_t value)
{
    switch (kind) {
    case CONFIRM_PLAY_MOVIE:
        if (value != 99)
            break;
        fe_movie_play_latest();
        // If no movie started, the menu stays open.
        if (fe_movie_playing())
            fe_resume();
        break;
    case CONFIRM_EXIT:
        fe_quit();
        break;
    case CONFIRM_MAIN_MENU:
        fe_end_session(g_fe.settings.autosave_menu != 0);
        fe_menu_stack_reset(FE_PAGE_MAIN);
        break;
    case CONFIRM_RESTART:
    case CONFIRM_NEW_GAME:
        // Without a ROM there is no game to resume into.
        if (g_fe.rom_loaded) {
            fe_start_session();
            fe_resume();
        }
        break;
    case CONFIRM_LOAD_SLOT:
        if (fe_load_slot(value)) {
            // Slot 0 is the autosave: loading it leaves the player's current slot as it was. A
            // failed load changes neither the slot nor the page.
            if (value != 0)
                g_fe.current_slot = value;
            fe_resume();
        }
        break;
    case CONFIRM_OVERWRITE_SLOT:
        fe_save_slot(value);
        g_fe.current_slot = value;
        fe_scan_slots();
        // The dialog is already gone, so this closes the page that asked. If the Paused page is
        // then on top, the game goes on.
        fe_menu_pop();
        if (g_fe.menu_open && fe_menu_top() == FE_PAGE_PAUSED)
            fe_resume();
        break;
    case CONFIRM_RESET_SETTINGS:
        reset_all_settings();
        break;
    case CONFIRM_DEFAULT_CONTROLS:
        restore_default_controls();
        break;
    case CONFIRM_DELETE_SLOT: {
        char path[FE_PATH_MAX];
        // Slot 0, the autosave, cannot be deleted here. A failed removal is only logged.
        if (value >= 1 && value < FE_SLOT_INFO_COUNT && fe_slot_path(value, path, sizeof path) && !fe_remove_file(path))
            log_printf("could not delete %s", path);
        g_fe.slots_changed = true;
        break;
    }
    case CONFIRM_SWITCH_ROM:
        fe_switch_rom();
        break;
    case CONFIRM_SWITCH_VERSION:
        // The session ends before the version changes, with the autosave choice passed along. An
        // index out of range skips the switch but still leads to the main menu, with its first
        // entry selected.
        fe_end_session(g_fe.settings.autosave_menu != 0);
        if (g_fe.app && value >= 0 && value < g_fe.app->count)
            fe_switch_version(value);
        fe_menu_stack_reset(FE_PAGE_MAIN);
        g_fe.menu.selected[FE_PAGE_MAIN] = 0;
        g_fe.menu.first_visible[FE_PAGE_MAIN] = 0;
        break;
    default:
        break;
    }
}

void menu_confirm()
{
    SDL_Renderer *r = g_fe.renderer;
    const fe_ui_input &in = g_fe.ui_input;
    // A reference into the menu state, so the choice lasts from one pass to the next.
    int32_t &sel = g_fe.menu.selected[FE_PAGE_CONFIRM];
    int32_t W = g_fe.output_w, H = g_fe.output_h;
    uint32_t accent = fe_accent_colour();

    ui_fill_rect(r, 0, 0, W, H, 0xa0000000);
    SDL_Rect box = menu_dialog_box(ui_u(760), ui_u(250));
    int32_t bw = box.w, bh = box.h, bx = box.x, by = box.y;
    ui_fill_round_rect(r, bx, by, bw, bh, ui_u(16), 0xfc261b18);
    ui_fill_rect(r, bx, by, bw, ui_u(4), accent);
    fe_draw_wrapped_text(g_fe.confirm_text, W / 2, by + ui_u(40), bw - ui_u(64), ui_u(22), ui_u(32),
                         0xfff0eae8, 1);

    if (in.left || in.up)
        sel = 0;
    if (in.right || in.down)
        sel = 1;

    int32_t btn_w = ui_u(200), btn_h = ui_u(56);
    int32_t btn_y = by + bh - ui_u(36) - btn_h;
    int32_t btn_x[2] = {W / 2 - ui_u(20) - btn_w, W / 2 + ui_u(20)};
    const char *labels[2] = {"Yes", "No"};
    int32_t clicked = -1;
    for (int i = 0; i < 2; ++i) {
        bool hover = in.mouse_x >= btn_x[i] && in.mouse_x < btn_x[i] + btn_w && in.mouse_y >= btn_y &&
                     in.mouse_y < btn_y + btn_h;
        // The pointer takes the selection only when it moves; one resting on a button does not
        // undo the arrow keys.
        if (hover && in.mouse_moved)
            sel = i;
        if (hover && in.click)
            clicked = i;
    }
    for (int i = 0; i < 2; ++i) {
        bool on = sel == i;
        ui_fill_round_rect(r, btn_x[i], btn_y, btn_w, btn_h, ui_u(10), on ? accent : 0xff3e302c);
        ui_draw_text(r, labels[i], btn_x[i] + btn_w / 2, btn_y + (btn_h - ui_line_height(ui_u(24))) / 2,
                     ui_u(24), on ? 0xff100c0a : 0xffe8e0dc, 1);
    }

    // Back never acts, whatever else came in the same pass.
    if (in.back) {
        fe_menu_pop();
        return;
    }
    // Select takes the highlighted button and wins over a click in the same pass; -1 means no
    // answer yet.
    int32_t answer = in.select ? sel : clicked;
    if (answer < 0)
        return;
    // Popped before acting, because an action may pop another page or reset the whole stack.
    fe_menu_pop();
    if (answer == 0)
        fe_confirm_yes(g_fe.confirm_kind, g_fe.confirm_value);
}
