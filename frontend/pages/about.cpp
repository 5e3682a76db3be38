// About: the application's and the game's texts, then facts about the
// running program.
#include <SDL.h>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// Every text is wrapped to the window, which may be narrower than a line.
static int draw_lines(const char *text, int y) {
    int x = ui_u(40);
    return fe_draw_wrapped_text(text, x, y, g_fe.output_w - 2 * x, ui_u(21), ui_u(30), 0xffdcd2ce, 0) + ui_u(10);
}

static int draw_fact(const char *text, int y, int size) {
    int x = ui_u(40);
    return fe_draw_wrapped_text(text, x, y, g_fe.output_w - 2 * x, size, ui_u(28), 0xffa0928c, 0);
}

void menu_about() {
    SDL_Renderer *r = g_fe.renderer;
    menu_page_begin("About", nullptr);
    int y = ui_u(160);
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
    draw_fact(g_fe.feature_summary, y, ui_u(16));

    menu_page_end();
    if (g_fe.ui_input.select || g_fe.ui_input.back) fe_menu_pop();
}
