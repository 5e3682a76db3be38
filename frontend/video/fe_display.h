#pragma once
// The display frame: background, picture, gadgets, the menu layer and the
// status texts, drawn and presented once per main-loop pass; and the
// one-line toast, shown for two seconds and always logged.
#include <SDL.h>
#include <cstdint>
#include <string>

void fe_render();
// Destroys what the display frame keeps between frames (before the renderer).
void fe_render_free();

enum { FE_TOAST_MAX = 159 };
void fe_toast(const char *format, ...) SDL_PRINTF_VARARG_FUNC(1);

// A player's file that was not written (settings, NVRAM, a state, a
// screenshot, a movie).  `logged` goes to the log (and so to stderr) with
// the file's path and the whole reason, the one line of the failure.  While
// the program runs, and `toast` holds, the player also sees "WHAT: REASON"
// as a toast (not logged again), its middle left out when it is longer than
// the screen's line, so that the system's reason at its end still shows.  A
// run that is ending (g_fe.ending: fe_quit, the shutdown) has no screen left
// for it: it ends with status 1.
void fe_write_failed(const std::string &logged, const char *what, const std::string &reason, bool toast = true);
// The toast's text for fe_write_failed, at most FE_TOAST_MAX bytes.
std::string fe_failure_toast_text(const char *what, const std::string &reason);

// max(45, min(w x 100 / 1280, h x 100 / 760)).
int32_t fe_ui_scale_for(int32_t w, int32_t h);
// Where a box of w x h goes for a gadget's position and offsets.
SDL_Point fe_gadget_place(int32_t position, int32_t offset_x, int32_t offset_y, int32_t w, int32_t h);
