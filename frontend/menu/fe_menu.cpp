// Page stack, header, rows, navigation, footer and page dispatch.
#include "frontend/menu/fe_menu.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/host_time.h"
#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/ui/ui_draw.h"

namespace {

const uint32_t k_accents[6] = {0xffff9c40, 0xff2eb0ff, 0xff5848ec, 0xff84ce40, 0xffff70a8, 0xffece6e6};

const char k_footer_hint[] = "Enter/A  Select     Esc/B  Back     Left/Right  Change";

// Keeps the text when it fits or is at most `keep` bytes long; otherwise the
// longest prefix (one byte at least, never ending inside a character)
// followed by "..." that fits.
void fit_end(char *out, size_t cap, const char *text, int32_t size, int32_t room, size_t keep)
{
    snprintf(out, cap, "%s", text);
    size_t len = strlen(out);
    if (len <= keep || ui_text_width(out, size) <= room)
        return;
    char trial[320];
    for (size_t n = len - 1; n >= 1; --n) {
        if (n > 1 && ui_utf8_continuation(out[n]))
            continue;
        if (n > sizeof trial - 4)
            continue;
        memcpy(trial, out, n);
        memcpy(trial + n, "...", 4);
        if (n == 1 || ui_text_width(trial, size) <= room) {
            size_t k = SDL_min(strlen(trial), cap - 1);
            memcpy(out, trial, k);
            out[k] = 0;
            return;
        }
    }
}

// Keeps the end of a path: "..." and the longest tail that fits.
void fit_path(char *out, size_t cap, const char *text, int32_t size, int32_t room)
{
    size_t len = strlen(text);
    for (size_t skip = 1; skip < len; ++skip) {
        if (ui_utf8_continuation(text[skip]))
            continue;
        snprintf(out, cap, "...%s", text + skip);
        if (ui_text_width(out, size) <= room)
            return;
    }
    snprintf(out, cap, "...");
}

bool is_top_page() { return menu_is_top(g_fe.menu.current_page); }

// Narrowest menu column: a label and a value side by side at the smallest
// text size.
const int32_t k_min_column_width = 300;

// On a narrow window the footer's description gets a line of its own above
// the key hint, when beside it the hint would leave it under 40 % of the
// width.  The height that line takes from the list, else 0.
int32_t footer_extra_line()
{
    int32_t W = g_fe.output_w;
    int32_t room = W - ui_u(40) - ui_text_width(k_footer_hint, ui_u(18)) - ui_u(80);
    return room < W * 40 / 100 ? ui_line_height(ui_u(19)) + ui_u(6) : 0;
}

// A footer description may take two lines, the first one line step above
// where a single line goes.
int32_t footer_line_step() { return ui_line_height(ui_u(19)); }

// Height the footer takes below the list: hint, description lines, margins.
int32_t footer_reserve(int32_t lines) { return ui_u(70) + footer_extra_line() + (lines > 1 ? footer_line_step() : 0); }

// Room for the description: its own line on a narrow window, else beside
// the hint.
int32_t footer_room()
{
    int32_t W = g_fe.output_w;
    return footer_extra_line() ? W - 2 * ui_u(40)
                               : W - ui_u(40) - ui_text_width(k_footer_hint, ui_u(18)) - ui_u(80);
}

// Lines the description needs: 1 when it fits on one at the smallest size.
int32_t footer_lines_for(const char *description)
{
    return ui_text_width(description, ui_u(15)) <= footer_room() ? 1 : 2;
}

// The text after a "..." that already stands for lost leading bytes.
const char *after_lost_start(const char *text) { return strncmp(text, "...", 3) == 0 ? text + 3 : text; }

// Footer texts with a slash or backslash are taken for paths, and so is a
// path's end kept from a description too long for the footer (its slashes
// may have gone with its start).
bool holds_path(const char *text)
{
    return strchr(text, '/') || strchr(text, '\\') || after_lost_start(text) != text;
}

// A path that `lines` lines of `room` at `size` do not hold: "..." and the
// longest tail they hold, so that its file name stays.
void fit_path_lines(char *out, size_t cap, const char *text, int32_t size, int32_t room, int32_t lines)
{
    const int32_t step = footer_line_step();
    const char *tail = after_lost_start(text);
    size_t len = strlen(tail);
    for (size_t skip = 1; skip < len; ++skip) {
        if (ui_utf8_continuation(tail[skip]))
            continue;
        snprintf(out, cap, "...%s", tail + skip);
        if (lines < 2 ? ui_text_width(out, size) <= room : fe_wrapped_text_height(out, room, size, step) <= lines * step)
            return;
    }
    snprintf(out, cap, "...");
}

// A description longer than the footer's buffer: a path keeps its end
// (behind "..."), any other text its start.
void keep_footer(char *footer, size_t cap, const char *description)
{
    size_t len = strlen(description);
    if (len < cap || !holds_path(description)) {
        snprintf(footer, cap, "%s", description);
        return;
    }
    const char *tail = description + len - (cap - 4);
    while (*tail && ui_utf8_continuation(*tail))
        ++tail;
    snprintf(footer, cap, "...%s", tail);
}

// Bytes of the wrapped line starting at p: the whole text (at most `limit`
// bytes, the rest of a paragraph) when it fits, else broken at the last
// blank or slash that fits, else between bytes (a word wider than the line).
size_t wrap_line_length(const char *p, int32_t max_width, int32_t size, size_t limit = SIZE_MAX)
{
    char line[256];
    size_t n = 0;
    while (p[n] && n < limit && n < sizeof line - 1)
        ++n;
    memcpy(line, p, n);
    line[n] = 0;
    while (n > 1 && ui_text_width(line, size) > max_width) {
        size_t i = n - 1;
        while (i >= 1 && line[i] != ' ' && line[i] != '/' && line[i] != '\\')
            --i;
        if (i > 1)
            n = i;
        else if (i == 1)
            n = 1;
        else
            --n;
        line[n] = 0;
    }
    return n;
}

// The footer description in at most `lines` lines of `room`: one line when
// it fits at a size from u(19) down to u(15), else two.  What they do not
// hold is cut: a path (a text with a slash or backslash) at its start, so
// that its file name stays, any other text at its end, so that its words
// read in order.
void draw_footer_description(const char *text, int32_t x, int32_t last_y, int32_t room, int32_t lines)
{
    SDL_Renderer *r = g_fe.renderer;
    const uint32_t colour = 0xffbeb0aa;
    const int32_t largest = ui_u(19), smallest = ui_u(15);
    for (int32_t size = largest; size >= smallest; --size)
        if (ui_text_width(text, size) <= room) {
            ui_draw_text(r, text, x, last_y, size, colour, 0);
            return;
        }
    char line[300];
    if (lines < 2) {
        if (holds_path(text))
            fit_path_lines(line, sizeof line, text, smallest, room, 1);
        else
            fit_end(line, sizeof line, text, smallest, room, 4);
        ui_draw_text(r, line, x, last_y, smallest, colour, 0);
        return;
    }
    const int32_t step = footer_line_step();
    char tail[sizeof g_fe.menu.footer + 4];
    if (holds_path(text) && fe_wrapped_text_height(text, room, smallest, step) > 2 * step) {
        fit_path_lines(tail, sizeof tail, text, smallest, room, 2);
        text = tail;
    }
    int32_t size = largest;
    while (size > smallest && fe_wrapped_text_height(text, room, size, step) > 2 * step)
        --size;
    size_t first = wrap_line_length(text, room, size);
    snprintf(line, sizeof line, "%.*s", static_cast<int>(first), text);
    ui_draw_text(r, line, x, last_y - step, size, colour, 0);
    const char *rest = text + first;
    while (*rest == ' ')
        ++rest;
    fit_end(line, sizeof line, rest, size, room, 0);
    ui_draw_text(r, line, x, last_y, size, colour, 0);
}

void draw_page(int32_t page)
{
    switch (page) {
    case FE_PAGE_MAIN: menu_main(); break;
    case FE_PAGE_PAUSED: menu_quick(); break;
    case FE_PAGE_DISPLAY: menu_display(); break;
    case FE_PAGE_AUDIO: menu_audio(); break;
    case FE_PAGE_CONTROLS: menu_controls(); break;
    case FE_PAGE_PLAYER_CONTROLLERS: menu_player_controllers(); break;
    case FE_PAGE_HOTKEYS: menu_hotkeys(); break;
    case FE_PAGE_GAMEPLAY: menu_gameplay(); break;
    case FE_PAGE_GADGETS: menu_gadgets(); break;
    case FE_PAGE_EXTRAS: menu_extras(); break;
    case FE_PAGE_ABOUT: menu_about(); break;
    case FE_PAGE_SAVE_STATE: menu_slots(true); break;
    case FE_PAGE_LOAD_STATE: menu_slots(false); break;
    case FE_PAGE_ROM_SELECTION: menu_rom_browser(); break;
    case FE_PAGE_CONFIRM: menu_confirm(); break;
    case FE_PAGE_MESSAGE: menu_message_box(); break;
    case FE_PAGE_CAPTURE: menu_binding_capture(); break;
    case FE_PAGE_GADGET_EDITOR: menu_gadget_editor(); break;
    case FE_PAGE_SELECT_VERSION: menu_select_version(); break;
    case FE_PAGE_ROM_CONFIG: menu_rom_config(); break;
    default: break;
    }
}

bool drawn_under_dialog(int32_t page)
{
    switch (page) {
    case FE_PAGE_MAIN: case FE_PAGE_PAUSED: case FE_PAGE_DISPLAY: case FE_PAGE_AUDIO: case FE_PAGE_CONTROLS:
    case FE_PAGE_HOTKEYS: case FE_PAGE_GAMEPLAY: case FE_PAGE_EXTRAS: case FE_PAGE_SAVE_STATE:
    case FE_PAGE_LOAD_STATE: case FE_PAGE_ROM_SELECTION: case FE_PAGE_SELECT_VERSION: case FE_PAGE_ROM_CONFIG:
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t fe_accent_by_index(int32_t index)
{
    return k_accents[index >= 0 && index < 6 ? index : 0];
}

uint32_t fe_accent_colour()
{
    int32_t a = g_fe.settings.accent;
    if (a != 6)
        return k_accents[((a % 6) + 6) % 6];
    return k_accents[profile_accent_index(&g_fe.profile)];
}

void menu_page_changed()
{
    g_fe.menu.page_change_time = fe_clock_now();
    g_fe.menu.highlight_y = -1.0f;
    fe_redraw_at(g_fe.menu.page_change_time);
    fe_ui_pointer_rest();
}

void fe_menu_push(int32_t page)
{
    fe_menu_stack &m = g_fe.menu;
    if (m.depth < FE_MENU_DEPTH)
        m.pages[m.depth++] = page;
    menu_page_changed();
}

void fe_menu_pop()
{
    if (g_fe.menu.depth > 0)
        --g_fe.menu.depth;
    menu_page_changed();
}

void fe_menu_stack_reset(int32_t page)
{
    g_fe.menu.depth = 1;
    g_fe.menu.pages[0] = page;
    menu_page_changed();
}

void fe_menu_stack_clear()
{
    g_fe.menu.depth = 0;
    menu_page_changed();
}

int32_t fe_menu_depth() { return g_fe.menu.depth; }

int32_t fe_menu_top()
{
    return g_fe.menu.depth > 0 ? g_fe.menu.pages[g_fe.menu.depth - 1] : -1;
}

bool menu_is_top(int32_t page)
{
    const fe_menu_stack &m = g_fe.menu;
    return page == (m.depth > 0 ? m.pages[m.depth - 1] : FE_PAGE_MAIN);
}

void menu_page_begin(const char *title, const char *subtitle)
{
    fe_menu_stack &m = g_fe.menu;
    SDL_Renderer *r = g_fe.renderer;
    int32_t W = g_fe.output_w, H = g_fe.output_h;
    m.current_page = m.depth > 0 ? m.pages[m.depth - 1] : FE_PAGE_MAIN;

    const uint64_t now = fe_clock_now();
    uint64_t elapsed_ms = (now - m.page_change_time) * 1000 / fe_clock_frequency();
    uint32_t a = elapsed_ms > 160 ? 255 : static_cast<uint32_t>(elapsed_ms * 255 / 160);
    if (a < 255)
        fe_redraw_at(now);

    m.column_x = ui_u(40);
    m.column_width = menu_column_right() - m.column_x;
    int32_t x = m.column_x, y0 = ui_u(36);
    int32_t room = W - x - ui_u(40);

    char line[300], fitted[300];
    const char *adapter_title = g_fe.adapter && g_fe.adapter->title ? g_fe.adapter->title : "";
    if (g_fe.app)
        snprintf(line, sizeof line, "%s  \xC2\xB7  %s", g_fe.app->title ? g_fe.app->title : "", adapter_title);
    else
        snprintf(line, sizeof line, "%s", adapter_title);
    fit_end(fitted, sizeof fitted, line, ui_u(22), room, 4);
    ui_draw_text(r, fitted, x, y0, ui_u(22), a << 24 | 0xac9c96, 0);
    fit_end(fitted, sizeof fitted, title ? title : "", ui_u(44), room, 4);
    ui_draw_text(r, fitted, x, y0 + ui_u(30), ui_u(44), a << 24 | 0xfaf6f4, 0);
    ui_fill_rect(r, x, y0 + ui_u(86), ui_u(64), ui_u(4), a << 24 | (fe_accent_colour() & 0xffffff));
    // Clear of the title's descenders, which reach u(84) below y0.
    int32_t sub_y = y0 + ui_u(84);
    if (subtitle && subtitle[0]) {
        // Only the browser's folder keeps its end; key hints have slashes too.
        bool path = subtitle[0] == '/' || subtitle[0] == '\\' || (subtitle[0] && subtitle[1] == ':');
        if (path && ui_text_width(subtitle, ui_u(18)) > room - ui_u(80))
            fit_path(fitted, sizeof fitted, subtitle, ui_u(18), room - ui_u(80));
        else
            fit_end(fitted, sizeof fitted, subtitle, ui_u(18), room - ui_u(80), 4);
        ui_draw_text(r, fitted, x + ui_u(80), sub_y, ui_u(18), a << 24 | 0xac9c96, 0);
    }

    m.rows_drawn = 0;
    m.footer[0] = 0;
    m.list_top = SDL_max(y0 + ui_u(110), sub_y + ui_line_height(ui_u(18)));
    m.footer_room_lines = m.footer_lines[m.current_page];
    m.footer_lines_seen = 1;
    m.list_bottom = H - footer_reserve(m.footer_room_lines);
    m.row_height = ui_u(48);
    m.visible_rows = m.row_height > 0 ? (m.list_bottom - m.list_top) / m.row_height : 0;
    if (m.visible_rows < 3)
        m.visible_rows = 3;
}

bool menu_item(const char *label, const char *value, int32_t *change, const char *description)
{
    return menu_item_enabled(label, value, true, change, description);
}

bool menu_item_enabled(const char *label, const char *value, bool enabled, int32_t *change,
                       const char *description)
{
    fe_menu_stack &m = g_fe.menu;
    const fe_ui_input &in = g_fe.ui_input;
    SDL_Renderer *r = g_fe.renderer;
    int32_t row = m.rows_drawn++;
    int32_t page = m.current_page;
    if (change)
        *change = 0;
    if (description && description[0] && m.footer_lines_seen < 2)
        m.footer_lines_seen = footer_lines_for(description);
    int32_t first = m.first_visible[page];
    if (row < first || row >= first + m.visible_rows)
        return false;

    int32_t x = m.column_x, width = m.column_width;
    int32_t y = m.list_top + (row - first) * m.row_height;
    int32_t h = m.row_height - ui_u(6);
    bool hover = in.mouse_x >= x && in.mouse_x < x + width && in.mouse_y >= y && in.mouse_y < y + h;
    if (hover && in.mouse_moved)
        m.selected[page] = row;
    bool selected = row == m.selected[page];
    uint32_t accent = fe_accent_colour();

    if (selected) {
        if (m.highlight_y < 0)
            m.highlight_y = static_cast<float>(y);
        m.highlight_y += (static_cast<float>(y) - m.highlight_y) * 0.35f;
        int32_t hy = static_cast<int32_t>(m.highlight_y + 0.5f);
        // Still gliding: closer than half a pixel it is drawn where it ends.
        if (SDL_fabsf(static_cast<float>(y) - m.highlight_y) >= 0.5f)
            fe_redraw_at(fe_clock_now());
        uint32_t R = accent & 0xff, G = accent >> 8 & 0xff, B = accent >> 16 & 0xff;
        uint32_t fill = 235u << 24 | (B / 5 + 30) << 16 | (G / 5 + 22) << 8 | (R / 5 + 20);
        ui_fill_round_rect(r, x - ui_u(12), hy, width + ui_u(12), h, ui_u(8), fill);
        ui_fill_rect(r, x - ui_u(12), hy + ui_u(8), ui_u(4), h - ui_u(16), accent);
        if (description)
            keep_footer(m.footer, sizeof m.footer, description);
    }

    char value_text[300] = "";
    int32_t value_col = 0, value_size = ui_u(22);
    if (value) {
        char raw[300];
        if (selected && enabled && change)
            snprintf(raw, sizeof raw, "<  %s  >", value);
        else
            snprintf(raw, sizeof raw, "%s", value);
        int32_t label_w = ui_text_width(label, ui_u(24));
        int32_t room = width - ui_u(48) - SDL_min(label_w, width * 45 / 100);
        // Shrinks as a label does before it is cut.
        while (value_size > ui_u(17) && ui_text_width(raw, value_size) > room)
            --value_size;
        fit_end(value_text, sizeof value_text, raw, value_size, room, 4);
        value_col = ui_text_width(value_text, value_size) + ui_u(32);
    }

    int32_t size = ui_u(24);
    int32_t label_room = width - ui_u(16) - value_col;
    while (size > ui_u(17) && ui_text_width(label, size) > label_room)
        --size;
    char label_text[256];
    fit_end(label_text, sizeof label_text, label, size, label_room, 1);

    uint32_t label_colour = !enabled ? 0xff706460 : selected ? 0xffffffff : 0xffdcd2ce;
    uint32_t value_colour = !enabled ? 0xff706460 : selected ? accent : 0xffb6a6a0;
    ui_draw_text(r, label_text, x + ui_u(8), y + (h - ui_line_height(size)) / 2, size, label_colour, 0);
    if (value)
        ui_draw_text(r, value_text, x + width - ui_u(16), y + (h - ui_line_height(ui_u(24))) / 2,
                     value_size, value_colour, 2);

    if (!selected || !enabled || !is_top_page())
        return false;
    if (change) {
        if (in.left)
            *change = -1;
        if (in.right)
            *change = 1;
    }
    return in.select || (in.click && hover);
}

void menu_page_end()
{
    fe_menu_stack &m = g_fe.menu;
    const fe_ui_input &in = g_fe.ui_input;
    SDL_Renderer *r = g_fe.renderer;
    int32_t page = m.current_page;
    m.row_count = m.rows_drawn;
    m.footer_lines[page] = m.footer_lines_seen;
    // The rows were laid out for the footer of the last frame: one that
    // needs another line moves them in the next.
    if (m.footer_lines_seen != m.footer_room_lines)
        fe_redraw_at(fe_clock_now());
    if (m.row_count == 0 || !is_top_page())
        return;

    int32_t &sel = m.selected[page];
    int32_t &first = m.first_visible[page];
    const int32_t sel_drawn = sel, first_drawn = first;
    int32_t count = m.row_count, visible = m.visible_rows;
    sel -= in.wheel;
    if (in.up)
        sel -= 1;
    if (in.down)
        sel += 1;
    if (in.page_up)
        sel -= visible;
    if (in.page_down)
        sel += visible;
    if (sel < 0)
        sel = in.up && !in.page_up ? count - 1 : 0;
    if (sel >= count)
        sel = in.down && !in.page_down ? 0 : count - 1;
    if (sel < first)
        first = sel;
    if (sel >= first + visible)
        first = sel - visible + 1;
    if (first > count - visible)
        first = SDL_max(0, count - visible);
    // The rows were drawn before the move (or a shrunk list's clamp).
    if (sel != sel_drawn || first != first_drawn)
        fe_redraw_at(fe_clock_now());

    int32_t W = g_fe.output_w, H = g_fe.output_h;
    uint32_t accent = fe_accent_colour();
    if (count > visible) {
        int32_t track = m.list_bottom - m.list_top;
        int32_t tx = m.column_x + m.column_width + ui_u(8);
        ui_fill_rect(r, tx, m.list_top, ui_u(3), track, 0xff382c28);
        ui_fill_rect(r, tx, m.list_top + first * track / count, ui_u(3), visible * track / count, accent);
    }

    int32_t fy = H - ui_u(52);
    ui_fill_rect(r, 0, menu_footer_top(), W, 1, 0xff382c28);
    ui_draw_text(r, k_footer_hint, W - ui_u(40), fy, ui_u(18), 0xff82746e, 2);
    if (m.footer[0])
        draw_footer_description(m.footer, ui_u(40), fy - footer_extra_line(), footer_room(), m.footer_room_lines);
}

int32_t menu_footer_top()
{
    return g_fe.output_h - footer_reserve(g_fe.menu.footer_room_lines) + ui_u(8);
}

int32_t menu_column_right()
{
    int32_t W = g_fe.output_w;
    return SDL_min(SDL_max(SDL_max(W * 46 / 100, ui_u(520)), ui_u(40) + k_min_column_width), W - ui_u(40));
}

int32_t menu_panel_x(int32_t x)
{
    return SDL_max(x, g_fe.menu.column_x + g_fe.menu.column_width + ui_u(24));
}

SDL_Rect menu_dialog_box(int32_t want_w, int32_t want_h)
{
    int32_t W = g_fe.output_w, H = g_fe.output_h, margin = ui_u(16);
    int32_t w = SDL_max(1, SDL_min(want_w, W - 2 * margin));
    int32_t h = SDL_min(static_cast<int32_t>(int64_t(want_h) * want_w / w), SDL_max(want_h, H - 2 * margin));
    return SDL_Rect{(W - w) / 2, (H - h) / 2, w, h};
}

void menu_dispatch()
{
    fe_menu_stack &m = g_fe.menu;
    bool had_pages = m.depth > 0;
    if (m.depth == 0) {
        menu_main();
    } else {
        int32_t top = m.pages[m.depth - 1];
        bool dialog = top == FE_PAGE_CONFIRM || top == FE_PAGE_MESSAGE || top == FE_PAGE_CAPTURE;
        if (dialog && m.depth > 1) {
            int32_t below = m.pages[m.depth - 2];
            if (drawn_under_dialog(below)) {
                fe_ui_input saved = g_fe.ui_input;
                memset(&g_fe.ui_input, 0, sizeof g_fe.ui_input);
                g_fe.ui_input.mouse_x = -1;
                g_fe.ui_input.mouse_y = -1;
                int32_t depth = m.depth--;
                draw_page(below);
                m.depth = depth;
                g_fe.ui_input = saved;
            }
        }
        draw_page(top);
    }
    if (g_fe.menu_open && m.depth == 0) {
        if (had_pages && g_fe.game_started)
            fe_resume();
        else
            fe_menu_push(FE_PAGE_MAIN);
    }
}

// Lays the wrapped lines out, drawing them only when `draw` is set.  A line
// feed ends a line only in paragraphs, the program's own texts, and there
// only where `breaks` (when given, a flag per byte) says the program put it;
// any other line feed may come from a file and is drawn as an escape.
static int32_t wrap_text(const char *text, int32_t x, int32_t y, int32_t max_width, int32_t size, int32_t line_step,
                         uint32_t colour, int32_t align, int32_t bottom, int32_t blank_step, bool draw,
                         bool paragraphs = false, const char *breaks = nullptr)
{
    const char *p = text ? text : "";
    const auto ends_line = [&](const char *at) {
        return paragraphs && *at == '\n' && (!breaks || breaks[at - text]);
    };
    // Lines at the smallest text size may be taller than the step asked for.
    const int32_t step = SDL_max(line_step, ui_line_height(size));
    while (*p && y < bottom) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        if (ends_line(p)) {
            y += blank_step < 0 ? step : blank_step;
            ++p;
            continue;
        }
        size_t rest = 0;
        while (p[rest] && !ends_line(p + rest))
            ++rest;
        char line[256];
        size_t n = wrap_line_length(p, max_width, size, rest);
        memcpy(line, p, n);
        line[n] = 0;
        if (draw)
            ui_draw_text(g_fe.renderer, line, x, y, size, colour, align);
        y += step;
        p += n;
        if (ends_line(p))
            ++p;
    }
    return y;
}

int32_t fe_draw_wrapped_text(const char *text, int32_t x, int32_t y, int32_t max_width, int32_t size,
                             int32_t line_step, uint32_t colour, int32_t align, int32_t bottom)
{
    return wrap_text(text, x, y, max_width, size, line_step, colour, align, bottom, -1, true);
}

int32_t fe_draw_paragraphs(const char *text, int32_t x, int32_t y, int32_t max_width, int32_t size,
                           int32_t line_step, uint32_t colour, int32_t align, int32_t bottom, int32_t blank_step,
                           const char *breaks)
{
    return wrap_text(text, x, y, max_width, size, line_step, colour, align, bottom, blank_step, true, true, breaks);
}

bool fe_paragraphs_fit(const char *text, int32_t y, int32_t max_width, int32_t size, int32_t line_step,
                       int32_t bottom, int32_t blank_step, const char *breaks)
{
    // Cut short by the bottom, the layout ends above where the whole would.
    return wrap_text(text, 0, y, max_width, size, line_step, 0, UI_ALIGN_LEFT, bottom, blank_step, false, true,
                     breaks) ==
           wrap_text(text, 0, y, max_width, size, line_step, 0, UI_ALIGN_LEFT, INT32_MAX, blank_step, false, true,
                     breaks);
}

int32_t fe_wrapped_text_height(const char *text, int32_t max_width, int32_t size, int32_t line_step)
{
    return wrap_text(text, 0, 0, max_width, size, line_step, 0, UI_ALIGN_LEFT, INT32_MAX, -1, false);
}

void fe_pad_input_name(int32_t binding, char out[48])
{
    static const char *const buttons[21] = {"A",      "B",      "X",       "Y",       "Back",    "Guide",  "Start",
                                            "L3",     "R3",     "LB",      "RB",      "D-Up",    "D-Down", "D-Left",
                                            "D-Right", "Misc",  "Paddle1", "Paddle2", "Paddle3", "Paddle4", "Touchpad"};
    if (binding < 0) {
        snprintf(out, 48, "-");
    } else if (binding <= 20) {
        snprintf(out, 48, "%s", buttons[binding]);
    } else if (binding < 100) {
        snprintf(out, 48, "Button %d", binding);
    } else {
        int32_t axis = (binding - 100) / 2;
        const char *name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
        snprintf(out, 48, "%s%s", name ? name : "axis", binding % 2 ? "+" : "-");
    }
}

bool menu_format_time(int64_t seconds, char *out, size_t capacity)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!host_local_time(t, tm) || strftime(out, capacity, "%Y-%m-%d %H:%M", &tm) == 0) {
        if (capacity)
            out[0] = 0;
        return false;
    }
    return true;
}
