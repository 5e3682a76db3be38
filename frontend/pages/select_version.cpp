// Select Version: one row per version of the application with its ROM
// state, and an information card for the selected one.
#include <cctype>
#include <cstring>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// The card's texts come from each version's own profile, read once.
static void load_preview_profiles() {
    if (g_fe.version_profiles_loaded) return;
    // Set before the loop, so a version without a profile is not searched for again on every frame
    // that draws the card.
    g_fe.version_profiles_loaded = true;
    for (int32_t i = 0; i < g_fe.app->count && i < FE_MAX_VERSIONS; i++) {
        const fe_adapter &a = g_fe.app->adapters[i];
        fe_profile &p = g_fe.version_profiles[i];
        // A zeroed profile has valid unset, which draw_card takes as no profile: the first accent
        // and no maker or year line.
        memset(&p, 0, sizeof p);
        char path[FE_PATH_MAX];
        if (!fe_find_profile(a.id, a.profile_id, nullptr, path)) continue;
        // A file that names another version's id is dropped as if it had failed to load; one with
        // no id is accepted. Clearing again removes whatever the load had filled in.
        if (!profile_load(&p, path) || (p.id[0] && strcmp(p.id, a.id) != 0)) memset(&p, 0, sizeof p);
    }
}

static const char *last_played_text(int64_t when) {
    char stamp[64];
    // Zero means no recorded play, which is kept apart from a time that cannot be formatted.
    if (when == 0) return "Never played";
    if (!menu_format_time(when, stamp, sizeof stamp)) return "Last played: unknown";
    return page_text("Last played %s", stamp);
}

// Packs alpha in the top byte and red in the lowest: rgb(0x6e, 0xd6, 0x96, 255) gives 0xff96d66e.
// The accent is taken apart in the same order in draw_card.
static uint32_t rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t alpha) { return alpha << 24 | b << 16 | g << 8 | r; }

// Lays the card out from top to bottom with ty as the running position: each wrapped text returns
// where the next may start, so a title that needs two lines pushes the rest down. The caller must
// pass an index within the versions, as nothing is checked here.
static void draw_card(int32_t i) {
    load_preview_profiles();
    const fe_adapter &a = g_fe.app->adapters[i];
    const fe_profile &p = g_fe.version_profiles[i];
    int32_t status = g_fe.version_rom_status[i];
    SDL_Renderer *r = g_fe.renderer;
    int W = g_fe.output_w, H = g_fe.output_h;
    int x = menu_panel_x(W / 2), y = ui_u(150), w = W - x - ui_u(48);
    // Above the footer, whose description may take two lines.
    int h = SDL_min(H - ui_u(150) - ui_u(110), menu_footer_top() - ui_u(12) - y);
    if (w < ui_u(200)) return;  // no room beside the rows

    uint32_t accent = fe_accent_by_index(p.valid ? profile_accent_index(&p) : 0);
    uint32_t ar = accent & 0xff, ag = accent >> 8 & 0xff, ab = accent >> 16 & 0xff;

    ui_fill_round_rect(r, x, y, w, h, ui_u(14), 0xff241916);
    // A third of each accent channel gives a dark tint that fades into the card's own fill. It
    // starts one corner radius down, so its square corners do not cover the rounded ones.
    ui_fill_gradient_v(r, x, y + ui_u(14), w, h / 2, rgb(ar / 3, ag / 3, ab / 3, 255), 0xff241916);
    ui_fill_rect(r, x, y, w, ui_u(6), accent);

    int tx = x + ui_u(32), tw = w - ui_u(64), ty = y + ui_u(34);
    char first[256] = "";
    const char *second = "";
    const char *subtitle = a.subtitle ? a.subtitle : "";
    // A subtitle "World - Rev B" is split into "WORLD" above the title and "Rev B" below it;
    // without the separator the whole subtitle goes above.
    const char *cut = strstr(subtitle, " - ");
    size_t first_len = cut ? (size_t)(cut - subtitle) : strlen(subtitle);
    // Leaves room for the closing zero byte written after the loop.
    if (first_len >= sizeof first) first_len = sizeof first - 1;
    // toupper is undefined for negative values other than EOF, which a plain char from UTF-8 text
    // can be, hence the cast.
    for (size_t k = 0; k < first_len; k++) first[k] = (char)toupper((unsigned char)subtitle[k]);
    first[first_len] = 0;
    if (cut) second = cut + 3;
    // Wrapped, as a narrow card may not hold a line.
    ty = first[0] ? fe_draw_wrapped_text(first, tx, ty, tw, ui_u(18), ui_u(34), accent, 0) : ty + ui_u(34);
    ty = fe_draw_wrapped_text(a.title, tx, ty, tw, ui_u(36), ui_u(44), 0xfffaf7f6, 0);
    if (p.valid && (p.manufacturer[0] || p.year[0]))
        ty = fe_draw_wrapped_text(
            page_text("%s%s%s", p.manufacturer, p.manufacturer[0] && p.year[0] ? "  -  " : "", p.year), tx,
            ty + ui_u(4), tw, ui_u(20), ui_u(30), 0xffbeb0aa, 0);
    // Left out for a version that is not playable, whose own explanation is drawn under the badge.
    if (second[0] && status != FE_ROM_NOT_PLAYABLE)
        ty = fe_draw_wrapped_text(second, tx, ty + ui_u(14), tw, ui_u(20), ui_u(28), 0xffd6ccc8, 0);

    const char *badge;
    uint32_t cr, cg, cb;
    if (status == FE_ROM_READY) {
        badge = "Game files ready", cr = 0x6e, cg = 0xd6, cb = 0x96;
    } else if (status == FE_ROM_NOT_SET) {
        badge = "Game files not set", cr = 0xff, cg = 0xa0, cb = 0x78;
    } else if (status == FE_ROM_NOT_PLAYABLE) {
        // Any status not named in this chain falls to the last branch and is shown as not usable.
        badge = "Not playable yet", cr = 0xaa, cg = 0xb0, cb = 0xbe;
    } else {
        badge = "Game files not usable", cr = 0xff, cg = 0xa0, cb = 0x78;
    }
    int by = ty + ui_u(22), bh = ui_u(36);
    // The pill takes the text's colour at alpha 0x28, about a sixth of full strength. Its 28 units
    // of extra width are the 14 on either side of the text, and a radius of half the height rounds
    // the ends.
    ui_fill_round_rect(r, tx, by, ui_text_width(badge, ui_u(18)) + ui_u(28), bh, ui_u(18), rgb(cr, cg, cb, 0x28));
    ui_draw_text(r, badge, tx + ui_u(14), by + (bh - ui_line_height(ui_u(18))) / 2, ui_u(18), rgb(cr, cg, cb, 255), 0);
    // 22 above the badge, 36 for the badge and 22 below it make the 80; a change to by or bh needs
    // this changed too.
    ty += ui_u(80);

    if (status == FE_ROM_NOT_PLAYABLE && a.not_playable)
        fe_draw_wrapped_text(a.not_playable, tx, ty, tw, ui_u(18), ui_u(26), 0xffbeb0aa, 0);
    else
        fe_draw_wrapped_text(last_played_text(g_fe.last_played[i]), tx, ty, tw, ui_u(18), ui_u(26), 0xffbeb0aa, 0);
}

// Value and footer text of a version row.
static void version_texts(int32_t i, const char **value, const char **description) {
    const fe_adapter &a = g_fe.app->adapters[i];
    int32_t status = g_fe.version_rom_status[i];
    const char *sub = a.subtitle ? a.subtitle : "";
    const char *sep = sub[0] ? ":  " : "";
    const char *path = i == g_fe.current_version ? g_fe.rom_path : g_fe.version_rom_paths[i];
    const char *detail = status == FE_ROM_READY ? path : g_fe.version_rom_status_text[i];
    if (status == FE_ROM_NOT_PLAYABLE) {
        *value = "not playable";
        *description = sub;
        return;
    }
    // The current version is judged by whether a ROM is loaded, the others by their stored status.
    if (i == g_fe.current_version)
        *value = g_fe.rom_loaded ? "selected" : "selected - no ROM";
    else
        *value = status == FE_ROM_READY ? "ready" : status == FE_ROM_NOT_SET ? "ROM not set" : "ROM not usable";
    *description = page_text("%s%s%s", sub, sep, detail);
}

void menu_select_version() {
    const fe_app *app = g_fe.app;
    // Without an application there are no versions to list, so the page closes itself.
    if (!app) {
        fe_menu_pop();
        return;
    }
    const char *title = app->chooser_title ? app->chooser_title : "Select Version";
    const char *subtitle = g_fe.game_started    ? "Switching ends the game in progress"
                           : app->chooser_title ? "Start Game and Continue use the selected game"
                                                : "Start Game and Continue use the selected version";
    menu_page_begin(title, subtitle);

    int32_t count = app->count < FE_MAX_VERSIONS ? app->count : FE_MAX_VERSIONS;
    for (int32_t i = 0; i < count; i++) {
        const char *value, *description;
        version_texts(i, &value, &description);
        if (!page_row(app->adapters[i].title, value, nullptr, description)) continue;
        int32_t status = g_fe.version_rom_status[i];
        const char *name = app->adapters[i].title;
        // The order of these tests matters: an unplayable version stops first, the current one
        // just closes the page, and a missing ROM set leads to the browser before any question
        // about ending the game.
        if (status == FE_ROM_NOT_PLAYABLE) {
            fe_toast("%s is not playable yet", name);
        } else if (i == g_fe.current_version) {
            fe_menu_pop();
        } else if (status != FE_ROM_READY) {
            // Must be set before the browser opens, which reads it to know whose ROM is being
            // picked.
            g_fe.rom_config_version = i;
            fe_menu_push(FE_PAGE_ROM_SELECTION);
            fe_toast("Pick the ROM set for %s", name);
        } else if (g_fe.game_started) {
            // Nothing is switched here; the index goes along with the question.
            fe_confirm(CONFIRM_SWITCH_VERSION, i,
                       g_fe.settings.autosave_menu ? "Switch to %s? This game ends and is autosaved first."
                                                   : "Switch to %s? Unsaved progress in this game will be lost.",
                       name);
        } else {
            fe_switch_version(i);
            // The old page stack is dropped and the main page starts at its top row, so Back does
            // not return to this list.
            fe_menu_stack_reset(FE_PAGE_MAIN);
            g_fe.menu.selected[FE_PAGE_MAIN] = 0;
            g_fe.menu.first_visible[FE_PAGE_MAIN] = 0;
        }
        return;
    }
    // This row comes after the versions and so has index count when drawn, which is why selecting
    // it shows no card below.
    if (g_fe.game_started && g_fe.feature_on[FE_FEATURE_SAVE_STATES] &&
        page_row("Save State First", nullptr, nullptr, "Save this game to a slot before switching.")) {
        fe_menu_rescan_slots();
        fe_menu_push(FE_PAGE_SAVE_STATE);
    }
    menu_page_end();

    int32_t selected = g_fe.menu.selected[FE_PAGE_SELECT_VERSION];
    if (selected >= 0 && selected < count) draw_card(selected);
    if (g_fe.ui_input.back) fe_menu_pop();
}
