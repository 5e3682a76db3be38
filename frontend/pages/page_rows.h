#pragma once
// Rows that edit one integer setting, drawn through the menu's row helper.
// Left steps down, right steps up, select steps up (so select cycles
// forward); each returns true when the setting changed in this frame, and
// a setting changed here is the player's choice (fe_setting_chosen).
#include <cstdint>

#include "core/printf_check.h"

// The one row of every page here: the menu's row (label, value, change,
// description, enabled) and true when it was activated in this frame.
bool page_row(const char *label, const char *value, int32_t *change, const char *description, bool enabled = true);
// Tests watch the rows as they are drawn; null in the program.
extern void (*page_row_trace)(const char *label, const char *value, bool enabled);

// A value text formatted into one of a few rotating buffers: enough for the
// rows of one frame, which use each text before the next wraps round.  Each
// holds a whole path with a line of text around it: a path cut at its end
// would lose its file name before the footer could keep it.
const char *page_text(const char *format, ...) TB77_PRINTF_FORMAT(1, 2);

// "On"/"Off" (or the two given names); any of left, right, select flips it.
bool row_toggle(const char *label, int32_t *field, bool enabled = true, const char *description = nullptr,
                const char *on = "On", const char *off = "Off");
// value +- step, kept within lo..hi (no wrap).
bool row_step(const char *label, const char *value, int32_t *field, int32_t step, int32_t lo, int32_t hi,
              bool enabled = true, const char *description = nullptr);
// One of count names, wrapping at both ends.
bool row_cycle(const char *label, const char *const *names, int32_t *field, int32_t count, bool enabled = true,
               const char *description = nullptr);
// A row that opens another page.
bool row_push(const char *label, int32_t page, const char *description = nullptr);

// (value + step) wrapped into 0..count-1.
int32_t page_wrap(int32_t value, int32_t step, int32_t count);
// A shown name for a value that a hand-edited file may have put out of range.
const char *page_name(const char *const *names, int32_t count, int32_t value);

// True once per frame for the row just drawn when it is the selected row of
// the top page (for the binding rows' Tab and Delete).
bool page_row_is_selected();

// Back was pressed on this page: save the settings and pop it.
bool page_back_saves();
