// fe_x11.h on Windows, which has no X server: the system places and stacks
// the windows, maps what SDL shows, and no X library is there to ask.
#include "frontend/video/fe_x11.h"

void *fe_x11_function(const char *, bool)
{
    return nullptr;
}

bool fe_window_manager_runs(SDL_Window *window)
{
    return window != nullptr;
}

void fe_x11_catch_window_errors(SDL_Window *(*)(), void (*)(const char *)) {}

bool fe_x11_display_closed(SDL_Window *)
{
    return false;
}

bool fe_x11_map_window(SDL_Window *, uint32_t, bool (*)())
{
    return true;
}

void fe_x11_drop_fullscreen_state(SDL_Window *) {}
