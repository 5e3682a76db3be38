#include "frontend/video/fe_display.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/shown_text.h"
#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_picture.h"

namespace {

enum { PAGE_PAUSED = 1, PAGE_SAVE_STATE = 11, PAGE_LOAD_STATE = 12, PAGE_CONFIRM = 14, PAGE_MESSAGE = 15 };
constexpr int32_t GADGET_FPS = 0, GADGET_FRAME_TIME = 1, GADGET_INPUT_DISPLAY = 2, GADGET_FIRST_ADAPTER = 3;

// Pages that leave the game showing behind them.
bool picture_shown() {
    if (!g_fe.game_started)
        return false;
    if (!g_fe.menu_open)
        return true;
    switch (fe_menu_top()) {
    case PAGE_PAUSED:
    case PAGE_SAVE_STATE:
    case PAGE_LOAD_STATE:
    case PAGE_CONFIRM:
    case PAGE_MESSAGE:
        return true;
    default:
        return false;
    }
}

void draw_glow(SDL_Renderer *r, int32_t w, int32_t h) {
    if (!g_fe.glow_texture) {
        g_fe.glow_texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 24, 18);
        if (g_fe.glow_texture)
            SDL_SetTextureScaleMode(g_fe.glow_texture, SDL_ScaleModeLinear);
    }
    if (!g_fe.glow_texture || SDL_SetRenderTarget(r, g_fe.glow_texture) != 0) {
        ui_fill_rect(r, 0, 0, w, h, 0xff000000u);
        return;
    }
    // The GPU's linear filter does the blur, down to 24 x 18 and back up.
    if (g_fe.game_texture) {
        fe_set_scale_mode(g_fe.game_texture, SDL_ScaleModeLinear);
        SDL_RenderCopy(r, g_fe.game_texture, nullptr, nullptr);
        fe_apply_filter();
    }
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetTextureColorMod(g_fe.glow_texture, 70, 70, 80);
    SDL_RenderCopy(r, g_fe.glow_texture, nullptr, nullptr);
}

void draw_background(SDL_Renderer *r, int32_t w, int32_t h) {
    switch (g_fe.settings.border) {
    case 1: {
        ui_fill_gradient_v(r, 0, 0, w, h, 0xff1e1512u, 0xff0b0706u);
        const uint32_t line = ui_with_alpha(fe_accent_colour(), 0x0A);
        for (int32_t k = 1; k <= 6; ++k)
            ui_fill_rect(r, 0, k * h / 7, w, 1, line);
        break;
    }
    case 2:
        draw_glow(r, w, h);
        break;
    default:
        ui_fill_rect(r, 0, 0, w, h, 0xff000000u);
        break;
    }
}

// The boxes the overlays of one frame take: each overlay placed after
// others moves away from its edge until it is clear of them, so overlays
// that share a corner stack instead of covering each other.
struct overlay_layout {
    SDL_Rect boxes[FE_GADGET_CFG_COUNT + 8];
    int32_t count = 0;
};

bool overlap(const SDL_Rect &a, const SDL_Rect &b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// `box` moved down (or up, from a bottom edge) past every box it would
// cover, then taken.  Each move passes one box for good, so it ends.
SDL_Point place_clear(overlay_layout &l, SDL_Rect box, bool from_bottom) {
    const int32_t gap = ui_u(8);
    for (bool moved = true; moved;) {
        moved = false;
        for (int32_t i = 0; i < l.count; ++i)
            if (overlap(box, l.boxes[i])) {
                box.y = from_bottom ? l.boxes[i].y - box.h - gap : l.boxes[i].y + l.boxes[i].h + gap;
                moved = true;
            }
    }
    if (l.count < int32_t(sizeof l.boxes / sizeof l.boxes[0]))
        l.boxes[l.count++] = box;
    return {box.x, box.y};
}

// A gadget's box at its configured place, then clear of those before it.
SDL_Point place_gadget(overlay_layout &l, const fe_gadget_cfg &g, int32_t w, int32_t h) {
    const SDL_Point at = fe_gadget_place(g.position, g.offset_x, g.offset_y, w, h);
    const int32_t corner = g.position % 6;
    return place_clear(l, {at.x, at.y, w, h}, corner == 2 || corner == 3 || corner == 5);
}

// One status text with its box's top left at (x, y), kept clear of the
// overlays before it.
void draw_status(SDL_Renderer *r, overlay_layout &l, const char *text, int32_t x, int32_t y, int32_t size,
                 uint32_t colour, int32_t align, bool from_bottom) {
    const int32_t w = ui_text_width(text, size);
    const int32_t left = align == UI_ALIGN_CENTRE ? x - w / 2 : align == UI_ALIGN_RIGHT ? x - w : x;
    const SDL_Point at = place_clear(l, {left, y, w, ui_line_height(size)}, from_bottom);
    ui_draw_text(r, text, at.x, at.y, size, colour, UI_ALIGN_LEFT);
}

int32_t gadget_text_size(int32_t size) { return size == 0 ? ui_u(18) : size == 1 ? ui_u(24) : ui_u(34); }

void draw_input_display(SDL_Renderer *r, overlay_layout &l, const fe_gadget_cfg &g, int32_t t) {
    const fe_adapter *ad = g_fe.adapter;
    const int32_t players = ad->players;
    const int32_t rows = players >= 1 && players <= 4 ? players : players > 4 ? 4 : 2;
    const int32_t button_step = t + t / 3;
    // Rows no closer than the labels' lines, which keep a readable size
    // however small t is.
    const int32_t row_step = SDL_max(button_step, ui_line_height(3 * t / 4));
    const int32_t bw = 14 * t, bh = t / 3 + rows * row_step;
    const SDL_Point at = place_gadget(l, g, bw, bh);
    ui_fill_round_rect(r, at.x, at.y, bw, bh, t / 3, 0xaa0e0a08u);
    static const char *const labels[4] = {"1P", "2P", "3P", "4P"};
    const uint32_t accent = fe_accent_colour();
    for (int32_t p = 1; p <= rows; ++p) {
        const int32_t y = at.y + t / 3 + (p - 1) * row_step;
        ui_draw_text(r, labels[p - 1], at.x + t / 3, y - t / 8, 3 * t / 4, 0xffbeb0aau, UI_ALIGN_LEFT);
        int32_t k = 0;
        for (int32_t i = 0; i < ad->input_count && k < 8; ++i) {
            const fe_input_def &in = ad->inputs[i];
            if (in.player != uint32_t(p))
                continue;
            const bool lit = (g_fe.input_word & in.mask) != 0;
            ui_fill_round_rect(r, at.x + 2 * t + k * button_step, y, t, 3 * t / 4, t / 4, lit ? accent : 0xff423632u);
            ++k;
        }
    }
}

void draw_gadgets(SDL_Renderer *r, overlay_layout &l) {
    const fe_adapter *ad = g_fe.adapter;
    if (!ad)
        return;
    int32_t adapter_gadgets = ad->gadgets ? ad->gadget_count : 0;
    if (adapter_gadgets > FE_GADGET_CFG_COUNT - GADGET_FIRST_ADAPTER)
        adapter_gadgets = FE_GADGET_CFG_COUNT - GADGET_FIRST_ADAPTER;
    for (int32_t i = 0; i < GADGET_FIRST_ADAPTER + adapter_gadgets; ++i) {
        const fe_gadget_cfg &g = g_fe.settings.gadget_cfg[i];
        if (!g.enabled)
            continue;
        const int32_t t = gadget_text_size(g.size);
        char text[96] = {0};
        if (i == GADGET_FPS) {
            std::snprintf(text, sizeof text, "%.1f fps", g_fe.game_fps);
        } else if (i == GADGET_FRAME_TIME) {
            std::snprintf(text, sizeof text, "%.2f ms", g_fe.frame_ms_avg);
        } else if (i == GADGET_INPUT_DISPLAY) {
            draw_input_display(r, l, g, t);
            continue;
        } else {
            const fe_gadget_def &def = ad->gadgets[i - GADGET_FIRST_ADAPTER];
            if (!def.text || !def.text(text, sizeof text))
                continue;
            text[sizeof text - 1] = 0;
        }
        const int32_t bw = ui_text_width(text, t) + t, bh = ui_line_height(t) + t / 2;
        const SDL_Point at = place_gadget(l, g, bw, bh);
        ui_fill_round_rect(r, at.x, at.y, bw, bh, t / 3, 0xaa0e0a08u);
        ui_draw_text(r, text, at.x + t / 2, at.y + t / 4, t, 0xfff6f2f0u, UI_ALIGN_LEFT);
    }
}

void draw_toast(SDL_Renderer *r, overlay_layout &l, int32_t w, int32_t h) {
    const int32_t ts = ui_u(22), pad = ui_u(20);
    // A toast wider than a small window is wrapped inside it.
    const int32_t inner = SDL_max(1, SDL_min(ui_text_width(g_fe.toast_text, ts), w - ui_u(16) - 2 * pad));
    const int32_t line = ui_line_height(ts);
    const int32_t bw = inner + 2 * pad, bh = fe_wrapped_text_height(g_fe.toast_text, inner, ts, line) + ui_u(18);
    const SDL_Point at = place_clear(l, {(w - bw) / 2, h - bh - ui_u(40), bw, bh}, true);
    const int32_t x = at.x, y = at.y;
    const uint32_t accent = fe_accent_colour();
    ui_fill_round_rect(r, x, y, bw, bh, ui_u(10), 0xe61a1210u);
    ui_fill_rect(r, x, y + bh - ui_u(3), bw, ui_u(3), accent);
    fe_draw_wrapped_text(g_fe.toast_text, w / 2, y + ui_u(8), inner, ts, line, 0xfff6f2f0u, UI_ALIGN_CENTRE);
}

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence.
size_t utf8_cut(const char *text, size_t limit) {
    size_t n = std::strlen(text);
    if (n <= limit)
        return n;
    n = limit;
    // Back off over continuation bytes to the lead byte; drop it when its
    // sequence does not fit whole.
    size_t lead = n;
    while (lead > 0 && ui_utf8_continuation(text[lead]))
        --lead;
    return lead;
}

}  // namespace

int32_t fe_ui_scale_for(int32_t w, int32_t h) {
    const int32_t sw = w * 100 / 1280, sh = h * 100 / 760;
    const int32_t s = sw < sh ? sw : sh;
    return s > 45 ? s : 45;
}

SDL_Point fe_gadget_place(int32_t position, int32_t offset_x, int32_t offset_y, int32_t w, int32_t h) {
    const int32_t m = ui_u(16), W = g_fe.output_w, H = g_fe.output_h;
    SDL_Point p{0, 0};
    switch (position % 6) {
    case 0: p = {m, m}; break;
    case 1: p = {W - w - m, m}; break;
    case 2: p = {m, H - h - m}; break;
    case 3: p = {W - w - m, H - h - m}; break;
    case 4: p = {(W - w) / 2, m}; break;
    case 5: p = {(W - w) / 2, H - h - m}; break;
    default: break;  // a negative remainder
    }
    p.x += offset_x * g_fe.ui_scale / 100;
    p.y += offset_y * g_fe.ui_scale / 100;
    return p;
}

namespace {

// The toast on screen for two seconds, as much of it as the line holds.
void show_toast(const std::string &text) {
    const size_t n = utf8_cut(text.c_str(), FE_TOAST_MAX);
    std::memcpy(g_fe.toast_text, text.c_str(), n);
    g_fe.toast_text[n] = 0;
    const uint64_t now = fe_clock_now();
    g_fe.toast_until = now + 2 * fe_clock_frequency();
    fe_redraw_at(now);
}

}  // namespace

void fe_toast(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = formatted_text(format, ap);
    va_end(ap);
    show_toast(text);
    // The screen has room for one short line; the log keeps the path and
    // the reason the toast may have lost.
    log_printf("%s", text.c_str());
}

std::string fe_failure_toast_text(const char *what, const std::string &reason) {
    std::string text = std::string(what) + ": ";
    if (text.size() + reason.size() <= FE_TOAST_MAX || text.size() + 3 >= FE_TOAST_MAX)
        return (text + reason).substr(0, utf8_cut((text + reason).c_str(), FE_TOAST_MAX));
    // A third of the room for how the reason begins (what was done), the
    // rest for how it ends (why it failed).
    const size_t room = FE_TOAST_MAX - text.size() - 3;
    const size_t head = utf8_cut(reason.c_str(), room / 3);
    size_t tail = reason.size() - (room - head);
    while (tail < reason.size() && ui_utf8_continuation(reason[tail]))
        ++tail;
    return text + reason.substr(0, head) + "..." + reason.substr(tail);
}

void fe_write_failed(const std::string &logged, const char *what, const std::string &reason, bool toast) {
    log_printf("%s", logged.c_str());
    if (g_fe.ending) {
        g_fe.exit_status = 1;
        return;
    }
    // The log has the failure whole already.
    if (toast)
        show_toast(fe_failure_toast_text(what, reason));
}

void fe_render() {
    SDL_Renderer *r = g_fe.renderer;
    if (!r)
        return;
    int32_t w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    g_fe.output_w = w;
    g_fe.output_h = h;
    g_fe.ui_scale = fe_ui_scale_for(w, h);

    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);

    const uint32_t accent = fe_accent_colour();
    const bool shown = picture_shown();
    overlay_layout layout;
    if (shown) {
        draw_background(r, w, h);
        fe_draw_picture(w, h, g_fe.menu_open);
        if (g_fe.menu_open) {
            // Wide enough for the row column on a narrow window as well.
            ui_fill_gradient_v(r, 0, 0, SDL_max(w * 55 / 100, menu_column_right() + ui_u(24)), h, 0xeb100a08u,
                               0xc8100a08u);
        } else {
            draw_gadgets(r, layout);
        }
    } else if (g_fe.menu_open) {
        ui_fill_gradient_v(r, 0, 0, w, h, 0xff211714u, 0xff0c0807u);
        ui_fill_rect(r, 0, 0, w, ui_u(3), ui_with_alpha(accent, 0xC8));
    }
    if (g_fe.menu_open) {
        menu_dispatch();
        // Toasts sit above the page's footer.
        const int32_t footer = menu_footer_top();
        place_clear(layout, {0, footer, w, h - footer}, true);
    }

    if (g_fe.paused && !g_fe.menu_open)
        draw_status(r, layout, "PAUSED", w / 2, ui_u(30), ui_u(40), 0xe6ffffffu, UI_ALIGN_CENTRE, false);
    if (g_fe.rewinding)
        draw_status(r, layout, "<< REWIND", ui_u(30), ui_u(30), ui_u(30), accent, UI_ALIGN_LEFT, false);
    const char *label = g_fe.movie.label;
    if (label[0] && !g_fe.menu_open)
        draw_status(r, layout, label, w - ui_u(24), h - ui_u(40), ui_u(18), 0xdc5a5affu, UI_ALIGN_RIGHT, true);
    if (g_fe.toast_text[0] && fe_clock_now() <= g_fe.toast_until) {
        draw_toast(r, layout, w, h);
        fe_redraw_at(g_fe.toast_until + 1); // gone from then on
    }

    // The main loop counts the presented frames.
    SDL_RenderPresent(r);
}

void fe_render_free() {
    ui_destroy_texture(g_fe.glow_texture);
}
