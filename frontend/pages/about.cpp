// About: the application's and the game's texts, then facts about the
// running program.
#include <SDL.h>

#include <cstring>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// Lines of at most 255 bytes, each ending at a newline.
static int draw_lines(const char *text, int x, int y) {
    SDL_Renderer *r = g_fe.renderer;
    while (*text) {
        const char *end = strchr(text, '\n');
        size_t n = end ? (size_t)(end - text) : strlen(text);
        char line[256];
        size_t k = n < sizeof line - 1 ? n : sizeof line - 1;
        memcpy(line, text, k);
        line[k] = 0;
        ui_draw_text(r, line, x, y, ui_u(21), 0xffdcd2ce, 0);
        y += ui_u(30);
        text += n;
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
    const char *renderer = r && SDL_GetRendererInfo(r, &info) == 0 && info.name ? info.name : "SDL_Renderer";
    ui_draw_text(r, page_text("Data folder: %s", g_fe.data_dir), x, y + ui_u(16), ui_u(18), 0xffa0928c, 0);
    ui_draw_text(r, page_text("SDL %d.%d.%d   Renderer: %s", v.major, v.minor, v.patch, renderer), x, y + ui_u(44),
                 ui_u(18), 0xffa0928c, 0);
    ui_draw_text(r, page_text("Profile: %s", g_fe.profile.valid ? g_fe.profile.path : "none (adapter defaults)"), x,
                 y + ui_u(72), ui_u(18), 0xffa0928c, 0);
    ui_draw_text(r, g_fe.feature_summary, x, y + ui_u(100), ui_u(16), 0xffa0928c, 0);

    menu_page_end();
    if (g_fe.ui_input.select || g_fe.ui_input.back) fe_menu_pop();
}
