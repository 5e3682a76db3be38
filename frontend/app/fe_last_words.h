#pragma once
// Between the program's last words (fe_last_words.cpp) and each system's
// part of them (fe_last_words_posix.cpp, fe_last_words_win32.cpp).
#include <cstddef>

#include "core/printf_check.h"

// The log closed, the standard streams flushed, then the process ends with
// `status`: no destructor, nothing at exit.
[[noreturn]] void fe_end_process(int status);
// The end of a lost display (or window), where it is noticed: the reason
// logged, then, with `save`, what a window close saves (autosave, NVRAM,
// settings) before the process ends with FE_EXIT_DISPLAY_LOST; after a
// fatal stop of the core only the end, with FE_EXIT_CORE_FATAL.  The game
// is between frames when this saves: every display call but the fatal box's
// is the main loop's, and fe_core_fatal marks the stop before its box, so
// the state an autosave takes is whole.
[[noreturn]] void fe_end_lost(const char *reason, bool save);
// Around a system message box: from fe_box_opens on, a request to end (a
// quit signal) ends the process with `status`, the box's; fe_box_closed
// returns to the main loop's way.
void fe_box_opens(int status);
void fe_box_closed();
// A box's text formatted into out, its own line breaks flagged in breaks
// (as fe_format_breaks), for fe_show_box.
void fe_box_text(char *out, char *breaks, size_t capacity, const char *format, ...)
    TB77_PRINTF_FORMAT(4, 5);
