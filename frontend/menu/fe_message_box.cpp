// The message box: an error shown until acknowledged.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/shown_text.h"
#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"

void fe_format_breaks(char *out, char *breaks, size_t capacity, const char *format, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    vsnprintf(out, capacity, format, ap);
    // Formatted again with the format's line feeds marked by another byte:
    // the arguments come out the same, byte for byte, so where only the
    // first text has a line feed the format put it.
    std::string marked = format ? format : "";
    for (char &c : marked)
        if (c == '\n')
            c = '\x01';
    std::string twin(capacity, '\0');
    vsnprintf(twin.data(), capacity, marked.c_str(), again);
    va_end(again);
    const size_t length = strlen(out);
    for (size_t i = 0; i < capacity; i++)
        breaks[i] = i < length && out[i] == '\n' && twin[i] == '\x01';
}

void fe_error_box(const char *title, const char *format, ...)
{
    va_list ap, whole;
    va_start(ap, format);
    va_copy(whole, ap);
    fe_format_breaks(g_fe.message_text, g_fe.message_breaks, sizeof g_fe.message_text, format, ap);
    // The box has room for so much; the log keeps the whole text, a long
    // path's reason included.
    const std::string text = formatted_text(format, whole);
    va_end(whole);
    va_end(ap);
    snprintf(g_fe.message_title, sizeof g_fe.message_title, "%s", title ? title : "");
    log_printf("%s: %s", g_fe.message_title, text.c_str());
    if (g_fe.menu_open)
        fe_menu_push(FE_PAGE_MESSAGE);
    else
        fe_open_menu(FE_PAGE_MESSAGE);
    menu_page_changed();
}

void menu_message_box()
{
    SDL_Renderer *r = g_fe.renderer;
    const fe_ui_input &in = g_fe.ui_input;
    int32_t W = g_fe.output_w, H = g_fe.output_h;

    ui_fill_rect(r, 0, 0, W, H, 0xaa000000);
    SDL_Rect box = menu_dialog_box(ui_u(900), ui_u(380));
    int32_t bw = box.w, bh = box.h, bx = box.x, by = box.y;
    ui_fill_round_rect(r, bx, by, bw, bh, ui_u(16), 0xfc261b18);
    ui_fill_rect(r, bx, by, bw, ui_u(4), 0xff5878ec);
    ui_draw_text(r, g_fe.message_title, bx + ui_u(36), by + ui_u(28), ui_u(30), 0xfffaf6f4, 0);

    fe_draw_paragraphs(g_fe.message_text, bx + ui_u(36), by + ui_u(84), bw - ui_u(72), ui_u(20), ui_u(28), 0xffded6d2,
                       0, by + bh - ui_u(80), ui_u(14), g_fe.message_breaks);
    ui_draw_text(r, "Press Enter / A to continue", bx + bw - ui_u(36), by + bh - ui_u(52), ui_u(18),
                 0xffa0928c, 2);

    if (!(in.select || in.back || in.click))
        return;
    fe_menu_pop();
    if (g_fe.menu.depth == 0) {
        if (g_fe.game_started)
            fe_resume();
        else
            fe_menu_push(FE_PAGE_MAIN);
    }
}
