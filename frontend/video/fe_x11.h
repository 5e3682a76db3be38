#pragma once
// What the program asks the X server itself, through the X library that SDL
// loads: the library is never linked, so a run without X needs none of it.
// On Windows (fe_x11_win32.cpp) there is nothing to ask: each call gives
// what it gives off X11.
#include <cstdint>

struct SDL_Window;

// A function of the X library (null when it cannot be had).  Only a library
// already loaded is searched unless `load`: then it is loaded, and kept, so
// that what is set in it now holds when SDL loads it.
void *fe_x11_function(const char *name, bool load = false);
// Whether something places and stacks the windows: on X11, a window manager
// on the window's display (the root window names a window that names itself
// in _NET_SUPPORTING_WM_CHECK, as a manager that frames windows or one that
// does not, a tiling one, sets); off X11, the system.  False without a
// window.
bool fe_window_manager_runs(SDL_Window *window);
// Sets, the first time, an X error handler in place of the one there
// (Xlib's, which ends the process with status 1, unsaved), for every
// connection of the process: an error that says the X window of window() is
// gone (BadWindow or BadDrawable naming it) is described to `lost`, which
// does not return; every other error is logged, and the program goes on.
void fe_x11_catch_window_errors(SDL_Window *(*window)(), void (*lost)(const char *what));
// Whether the window's display connection is closed at the server's end
// (the server ended): Xlib learns of that only when it reads, and a pass
// that sends and draws nothing may never read.  False off X11.
bool fe_x11_display_closed(SDL_Window *window);
// Maps the window and waits until it is, asking again while it is not: a
// window manager that is starting may take a map request and drop it.  False
// when it is still unmapped after `within_ms`, or as soon as `stop` says so
// (asked before each look); true off X11, where there is nothing to ask.
bool fe_x11_map_window(SDL_Window *window, uint32_t within_ms, bool (*stop)());
// Takes the fullscreen state off the window (_NET_WM_STATE): without a
// window manager nobody acts on a request to, and the next manager to start
// would apply what was left there.
void fe_x11_drop_fullscreen_state(SDL_Window *window);
