// About: the application's and the game's texts, then facts about the
// running program.
#include <SDL.h>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// Every text is wrapped to the window, which may be narrower than a line.
static int draw_lines(const char *text, int y) {
    int x = ui_u(40);
    return fe_draw_paragraphs(text, x, y, g_fe.output_w - 2 * x, ui_u(21), ui_u(30), 0xffdcd2ce, 0) + ui_u(10);
}

// The returned y is where the caller puts the next fact, so a fact that wraps pushes the later
// ones down.
static int draw_fact(const char *text, int y, int size) {
    int x = ui_u(40);
    return fe_draw_wrapped_text(text, x, y, g_fe.output_w - 2 * x, size, ui_u(28), 0xffa0928c, 0);
}

// Scrolled by this many pixels when a small window cannot hold the texts.
static int scroll_y = 0;

// Draws with the scroll position left by the previous frame, measures the text while doing so, and
// then moves and clamps scroll_y for the next frame. The limit depends on the wrapped height,
// which is known only after drawing.
void menu_about() {
    SDL_Renderer *r = g_fe.renderer;
    const fe_ui_input &in = g_fe.ui_input;
    int W = g_fe.output_w, H = g_fe.output_h;
    menu_page_begin("About", nullptr);
    int view_top = ui_u(150), view_bottom = H - ui_u(16), step = ui_u(30);
    SDL_Rect view = {0, view_top, W, view_bottom - view_top};
    // Scrolled text can start above the view, and the clip keeps it off the page title. It must be
    // lifted again before the scroll bar and the rest of the page are drawn.
    if (r) SDL_RenderSetClipRect(r, &view);
    int y = ui_u(160) - scroll_y;
    if (g_fe.app && g_fe.app->about) y = draw_lines(g_fe.app->about, y);
    if (g_fe.adapter->description) y = draw_lines(g_fe.adapter->description, y);

    SDL_version v;
    SDL_GetVersion(&v);
    SDL_RendererInfo info;
    const char *renderer = r && SDL_GetRendererInfo(r, &info) == 0 && info.name ? info.name : "SDL_Renderer";
    y = draw_fact(page_text("Data folder: %s", g_fe.data_dir), y + ui_u(16), ui_u(18));
    y = draw_fact(page_text("SDL %d.%d.%d   Renderer: %s", v.major, v.minor, v.patch, renderer), y, ui_u(18));
    y = draw_fact(page_text("Profile: %s", g_fe.profile.valid ? g_fe.profile.path : "none (adapter defaults)"), y,
                  ui_u(18));
    y = draw_fact(g_fe.feature_summary, y, ui_u(16));
    if (r) SDL_RenderSetClipRect(r, nullptr);

    // Adding scroll_y back makes the height independent of the scroll position. If text starting
    // at 160 ends at 460 while scrolled by 100, content is 400; with room for 300, most is 100.
    int content = y + scroll_y - ui_u(160), room = view_bottom - ui_u(160);
    int most = content > room ? content - room : 0;
    if (most > 0) {
        int track = view_bottom - view_top, x = W - ui_u(20);
        ui_fill_rect(r, x, view_top, ui_u(3), track, 0xff382c28);
        // The extra 10 units in the divisor keep the thumb just short of the track's end at full
        // scroll.
        ui_fill_rect(r, x, view_top + scroll_y * track / (content + ui_u(10)), ui_u(3),
                     room * track / (content + ui_u(10)), fe_accent_colour());
    }
    if (menu_is_top(FE_PAGE_ABOUT)) {
        scroll_y += (in.down - in.up - in.wheel) * step + (in.page_down - in.page_up) * room;
        // When the window grows and the text fits, most is 0 and this also returns the page to the
        // top.
        scroll_y = scroll_y < 0 ? 0 : scroll_y > most ? most : scroll_y;
    }

    menu_page_end();
    if (in.select || in.back) {
        scroll_y = 0;
        fe_menu_pop();
    }
}
