#pragma once
// The window's size and place on the desktop.
#include <cstdint>

// The smallest window, in every mode.
constexpr int32_t FE_WINDOW_MIN_W = 320;
constexpr int32_t FE_WINDOW_MIN_H = 240;
// How long the window is waited for to map before the start gives up.
constexpr uint32_t FE_WINDOW_MAP_WAIT_S = 10;
// Makes the application's window class (fe_app) the class of the windows
// SDL makes, unless the user has named one (SDL_VIDEO_X11_WMCLASS); before
// SDL's video starts, which reads it.
void fe_name_window_class();
// Gives the window the application's icon (fe_app).
void fe_set_window_icon();

// The window size for the window_scale setting, the scale lowered a step at
// a time while the window would not fit the desktop of `display` (the
// setting keeps its value, so a larger screen gets it back).
void fe_fitted_window_size(int display, int32_t *w, int32_t *h);
// An exact window size ("--window") made smaller where it would not fit the
// desktop of `display`, by the same room; true when it was.
bool fe_fit_exact_window_size(int display, int32_t *w, int32_t *h);
// The window takes the fullscreen setting: it covers its display, with or
// without a window manager, or lies as it did before, fitted (fe_fit_window).
void fe_apply_fullscreen();
// A window in windowed mode takes the fitted size and is kept on the screen.
void fe_fit_window();
// Moves the window so that it lies within its display's usable bounds, its
// top-left corner first when it cannot lie there whole.
void fe_keep_window_on_screen();
// Shows the window made hidden, once the display has mapped it; false when
// it is still unmapped after FE_WINDOW_MAP_WAIT_S seconds, or when a quit
// signal came while it waited (fe_quit_signal).
bool fe_show_window();
