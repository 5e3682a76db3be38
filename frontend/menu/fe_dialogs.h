#pragma once
// The three modal pages over the page stack: the Yes/No confirmation, the
// message box and the binding capture.
#include <SDL.h>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "frontend/menu/fe_menu_types.h"

// Asks Yes or No (No preselected); Yes carries out the kind's action.
void fe_confirm(int32_t kind, int32_t value, const char *format, ...) SDL_PRINTF_VARARG_FUNC(3);
// Shows a message until acknowledged, opening the menu when it is closed.
void fe_error_box(const char *title, const char *format, ...) SDL_PRINTF_VARARG_FUNC(2);
// The same for a box about a file: its name, a blank line, then the text.
// Where the box has no room for the whole, the name is shown shortened in
// its middle, as far as lets the text after it show whole; the log has the
// name whole.
void fe_file_box(const char *title, const char *name, const char *format, ...) SDL_PRINTF_VARARG_FUNC(3);
// The formatted text into out, and into breaks (as long as out) a 1 at each
// line feed the format put there, a 0 elsewhere: the text's own line breaks,
// told from those of the names in it.
void fe_format_breaks(char *out, char *breaks, size_t capacity, const char *format, va_list ap);

// Starts capturing slot 0 (key), 1 (alternate key) or 2 (controller) of an
// input row or, with hotkey set, of a hotkey.
void fe_capture_start(int32_t target, int32_t slot, bool hotkey);
// One event while the capture is on top (the main loop hands it every
// event then, apart from its own quit, window and device handling).
void fe_capture_event(const SDL_Event *e);
// The capture takes this key itself (Alt+Return is then not fullscreen).
bool fe_capture_takes_key(const SDL_Event *e);

// What Yes of a confirmation does (also reached without the dialog by
// callers that need no question).
void fe_confirm_yes(int32_t kind, int32_t value);
