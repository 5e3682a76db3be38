// The message box: an error shown until acknowledged.
#include <algorithm>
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
    if (!format)
        format = "";
    va_list again;
    va_copy(again, ap);
    vsnprintf(out, capacity, format, ap);
    // Formatted again with the format's line feeds marked by another byte:
    // the arguments come out the same, byte for byte, so where only the
    // first text has a line feed the format put it.
    std::string marked = format;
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

namespace {

// A name is shortened down to this many characters at most.
constexpr size_t shortest_name = 16;

size_t characters(const char *text, size_t length)
{
    size_t n = 0;
    for (size_t i = 0; i < length; i++)
        n += !ui_utf8_continuation(text[i]);
    return n;
}

// The byte after the first `count` characters of text.
size_t after_characters(const char *text, size_t length, size_t count)
{
    size_t i = 0;
    for (size_t n = 0; i < length; i++)
        if (!ui_utf8_continuation(text[i]) && n++ == count)
            break;
    return i;
}

// The name in `cap` characters: its start and its end, "..." for its middle.
std::string shortened(const char *name, size_t length, size_t cap)
{
    const size_t count = characters(name, length);
    if (count <= cap)
        return std::string(name, length);
    const size_t tail = (cap - 3) / 2, head = cap - 3 - tail;
    const size_t tail_start = after_characters(name, length, count - tail);
    return std::string(name, after_characters(name, length, head)) + "..." +
           std::string(name + tail_start, length - tail_start);
}

void show(const char *title, const char *name, const char *format, va_list ap)
{
    va_list whole;
    va_copy(whole, ap);
    const size_t name_length = name ? strlen(name) : 0;
    const size_t capacity = sizeof g_fe.message_text;
    char *text = g_fe.message_text, *breaks = g_fe.message_breaks;
    // The box has room for so much; the log keeps the whole text, a long
    // path's reason included.
    const std::string message = formatted_text(format, whole);
    va_end(whole);
    text[0] = 0;
    if (name) {
        // The text after the name is kept whole where it fits: the name
        // gives way first.
        const size_t room = capacity > message.size() + 3 ? capacity - message.size() - 3 : 0;
        std::string kept = name;
        for (size_t cap = characters(name, name_length); kept.size() > room && cap > shortest_name;)
            kept = shortened(name, name_length, --cap);
        snprintf(text, capacity, "%s\n\n", kept.c_str());
    }
    const size_t at = strlen(text);
    fe_format_breaks(text + at, breaks + at, capacity - at, format, ap);
    memset(breaks, 0, at);
    if (name)
        breaks[at - 2] = breaks[at - 1] = 1;
    g_fe.message_name_length = int32_t(name ? at - 2 : 0);
    snprintf(g_fe.message_title, sizeof g_fe.message_title, "%s", title ? title : "");
    if (name)
        log_printf("%s: %s\n\n%s", g_fe.message_title, name, message.c_str());
    else
        log_printf("%s: %s", g_fe.message_title, message.c_str());
    if (g_fe.menu_open)
        fe_menu_push(FE_PAGE_MESSAGE);
    else
        fe_open_menu(FE_PAGE_MESSAGE);
    menu_page_changed();
}

// The message as the box shows it in this room: whole when it fits, else
// with its name shortened in its middle just as far as lets the rest fit.
// Kept while the message and the room stay the same.
struct fitted_message {
    std::string source, source_breaks, text, breaks;
    int32_t y = 0, width = 0, size = 0, step = 0, bottom = 0, blank = 0;
};

const fitted_message &fit_message(int32_t y, int32_t width, int32_t size, int32_t step, int32_t bottom,
                                  int32_t blank)
{
    static fitted_message fit;
    const std::string source = g_fe.message_text, source_breaks(g_fe.message_breaks, source.size());
    if (fit.source == source && fit.source_breaks == source_breaks && fit.y == y && fit.width == width &&
        fit.size == size && fit.step == step && fit.bottom == bottom && fit.blank == blank)
        return fit;
    fit = fitted_message{source, source_breaks, source, source_breaks, y, width, size, step, bottom, blank};
    const size_t name_length = std::min(source.size(), size_t(std::max(0, g_fe.message_name_length)));
    const auto with_name = [&](size_t cap, std::string &text, std::string &breaks) {
        const std::string name = shortened(source.data(), name_length, cap);
        text = name + source.substr(name_length);
        breaks = std::string(name.size(), '\0') + source_breaks.substr(name_length);
    };
    const auto fits = [&](const std::string &text, const std::string &breaks) {
        return fe_paragraphs_fit(text.c_str(), y, width, size, step, bottom, blank, breaks.data());
    };
    const size_t count = characters(source.data(), name_length);
    if (count <= shortest_name || fits(source, source_breaks))
        return fit;
    // The most characters of the name that let the rest fit, or the fewest
    // it is shortened to.
    size_t lo = shortest_name, hi = count - 1;
    std::string text, breaks;
    while (lo < hi) {
        const size_t cap = (lo + hi + 1) / 2;
        with_name(cap, text, breaks);
        if (fits(text, breaks))
            lo = cap;
        else
            hi = cap - 1;
    }
    with_name(lo, fit.text, fit.breaks);
    return fit;
}

} // namespace

void fe_error_box(const char *title, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    show(title, nullptr, format, ap);
    va_end(ap);
}

void fe_file_box(const char *title, const char *name, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    show(title, name ? name : "", format, ap);
    va_end(ap);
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

    const fitted_message &fit =
        fit_message(by + ui_u(84), bw - ui_u(72), ui_u(20), ui_u(28), by + bh - ui_u(80), ui_u(14));
    fe_draw_paragraphs(fit.text.c_str(), bx + ui_u(36), fit.y, fit.width, fit.size, fit.step, 0xffded6d2, 0,
                       fit.bottom, fit.blank, fit.breaks.data());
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
