#include "frontend/video/fe_window.h"

#include <SDL.h>

#include <cstdlib>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/video/fe_x11.h"

namespace {

int window_display() {
    const int display = g_fe.window ? SDL_GetWindowDisplayIndex(g_fe.window) : 0;
    return display < 0 ? 0 : display;
}

// Within [low, high - size], or low when the size does not fit.
int clamp_start(int start, int size, int low, int high) {
    if (start + size > high)
        start = high - size;
    return start < low ? low : start;
}

// The room a window may take on the desktop of `display`: less than the
// desktop by the window's frame and a task bar. False when it is unknown.
bool desktop_room(int display, int32_t *room_w, int32_t *room_h) {
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(display, &desk) != 0 || desk.w <= 0 || desk.h <= 0)
        return false;
    *room_w = desk.w - 40;
    *room_h = desk.h - 80;
    return true;
}

// On X11 without a window manager nobody acts on SDL's fullscreen request:
// the window would keep its size and place while everything is drawn for
// the whole screen.  There the window itself is laid over its display, and
// put back where it lay on leaving.
void lay_over_display() {
    SDL_Rect screen;
    if (g_fe.window_laid_over || SDL_GetDisplayBounds(window_display(), &screen) != 0)
        return;
    SDL_Rect &place = g_fe.windowed_place;
    SDL_GetWindowPosition(g_fe.window, &place.x, &place.y);
    SDL_GetWindowSize(g_fe.window, &place.w, &place.h);
    g_fe.window_laid_over = true;
    SDL_SetWindowPosition(g_fe.window, screen.x, screen.y);
    SDL_SetWindowSize(g_fe.window, screen.w, screen.h);
    SDL_RaiseWindow(g_fe.window);
}

void put_back() {
    if (!g_fe.window_laid_over)
        return;
    g_fe.window_laid_over = false;
    const SDL_Rect &place = g_fe.windowed_place;
    SDL_SetWindowSize(g_fe.window, place.w, place.h);
    SDL_SetWindowPosition(g_fe.window, place.x, place.y);
}

}  // namespace

void fe_apply_fullscreen() {
    if (!g_fe.window)
        return;
    const bool on = g_fe.settings.fullscreen != 0;
    if (!on)
        put_back();
    if (fe_window_manager_runs(g_fe.window)) {
        SDL_SetWindowFullscreen(g_fe.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else {
        if (SDL_GetWindowFlags(g_fe.window) & SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(g_fe.window, 0);
        // Left by a manager that ended, or asked of one that is gone: the
        // next manager to start would make the window fullscreen again.
        fe_x11_drop_fullscreen_state(g_fe.window);
        if (on)
            lay_over_display();
    }
    fe_fit_window();
}

void fe_fitted_window_size(int display, int32_t *w, int32_t *h) {
    int32_t scale = g_fe.settings.window_scale;
    fe_window_size_for_scale(scale, w, h);
    int32_t room_w = 0, room_h = 0;
    if (!desktop_room(display, &room_w, &room_h))
        return;
    while (scale > 1 && (*w > room_w || *h > room_h)) {
        --scale;
        fe_window_size_for_scale(scale, w, h);
    }
}

bool fe_fit_exact_window_size(int display, int32_t *w, int32_t *h) {
    int32_t room_w = 0, room_h = 0;
    if (!desktop_room(display, &room_w, &room_h) || (*w <= room_w && *h <= room_h))
        return false;
    // Never below the smallest window the program makes.
    if (*w > room_w)
        *w = room_w < FE_WINDOW_MIN_W ? FE_WINDOW_MIN_W : room_w;
    if (*h > room_h)
        *h = room_h < FE_WINDOW_MIN_H ? FE_WINDOW_MIN_H : room_h;
    return true;
}

void fe_fit_window() {
    if (!g_fe.window || g_fe.settings.fullscreen)
        return;
    int32_t w = 0, h = 0;
    fe_fitted_window_size(window_display(), &w, &h);
    SDL_SetWindowSize(g_fe.window, w, h);
    // A window grows from its top-left corner, past the screen's edge.
    fe_keep_window_on_screen();
}

void fe_keep_window_on_screen() {
    if (!g_fe.window)
        return;
    SDL_Rect usable;
    const int display = window_display();
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 && SDL_GetDisplayBounds(display, &usable) != 0)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(g_fe.window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(g_fe.window, &x, &y);
    SDL_GetWindowSize(g_fe.window, &w, &h);
    const int nx = clamp_start(x - left, w + left + right, usable.x, usable.x + usable.w) + left;
    const int ny = clamp_start(y - top, h + top + bottom, usable.y, usable.y + usable.h) + top;
    if (nx != x || ny != y)
        SDL_SetWindowPosition(g_fe.window, nx, ny);
}

bool fe_show_window() {
    // SDL's own show waits for the window to map, without end when the map
    // request was lost: it is asked for here first, within a bound, which
    // a quit signal cuts short.
    if (!fe_x11_map_window(g_fe.window, FE_WINDOW_MAP_WAIT_S * 1000, [] { return fe_quit_signal() != 0; }))
        return false;
    SDL_ShowWindow(g_fe.window);
    return true;
}

void fe_name_window_class() {
    // Else SDL takes the file's name, which a copy or a package may change.
    // Only SDL's X11 and Wayland drivers read it; SDL sets no null.
    if (g_fe.app)
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", g_fe.app->window_class, 0);
}

void fe_set_window_icon() {
    const fe_icon *given = g_fe.app ? g_fe.app->window_icon : nullptr;
    if (!given)
        return;
    const int size = given->size;
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(given->rgba), size, size, 32,
                                                           size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) {
        log_printf("window icon not set: %s", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(g_fe.window, icon); // SDL keeps a copy
    SDL_FreeSurface(icon);
}
