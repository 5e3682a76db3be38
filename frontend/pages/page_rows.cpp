/*
 * Draws the rows that edit one integer setting and applies the player's input to the field in the
 * same call. The toggle, step and cycle rows reduce that input to a direction through
 * row_direction, write the field, and only then report it with fe_setting_chosen. The rows here
 * are all drawn by page_row, so a trace hook sees them in drawing order.
 */
#include "frontend/pages/page_rows.h"

#include <cstdarg>
#include <cstdio>

#include "frontend/pages/deps.h"

const char *page_text(const char *format, ...) {
    // A returned pointer stays intact through the next 15 calls; the sixteenth writes over it.
    // Longer text is cut to the slot, zero byte included.
    static char texts[16][FE_PATH_MAX + 300];
    static int next;
    char *out = texts[next];
    next = (next + 1) % 16;
    va_list args;
    va_start(args, format);
    vsnprintf(out, sizeof texts[0], format, args);
    va_end(args);
    return out;
}

void (*page_row_trace)(const char *label, const char *value, bool enabled);

bool page_row(const char *label, const char *value, int32_t *change, const char *description, bool enabled) {
    if (page_row_trace) page_row_trace(label, value, enabled);
    return menu_item_enabled(label, value, enabled, change, description);
}

int32_t page_wrap(int32_t value, int32_t step, int32_t count) {
    if (count <= 0) return 0;
    // The added count lifts a negative remainder: value 0, step -1, count 5 gives -1, then 4.
    return ((value + step) % count + count) % count;
}

const char *page_name(const char *const *names, int32_t count, int32_t value) {
    return value >= 0 && value < count ? names[value] : "?";
}

// -1, 0 or +1 for the row: left or right, or select as a step forward.
static int32_t row_direction(const char *label, const char *value, bool enabled, const char *description) {
    int32_t change = 0;
    bool activated = page_row(label, value, &change, description, enabled);
    // Activation wins over any change the menu reported.
    return activated ? 1 : change;
}

bool row_toggle(const char *label, int32_t *field, bool enabled, const char *description, const char *on,
                const char *off) {
    if (row_direction(label, *field ? on : off, enabled, description) == 0) return false;
    *field = *field ? 0 : 1;
    fe_setting_chosen(field);
    return true;
}

bool row_step(const char *label, const char *value, int32_t *field, int32_t step, int32_t lo, int32_t hi, bool enabled,
              const char *description) {
    int32_t dir = row_direction(label, value, enabled, description);
    if (dir == 0) return false;
    int32_t next = *field + dir * step;
    if (next < lo) next = lo;
    if (next > hi) next = hi;
    // Pressing against a limit is no change: with hi 100 and step 10, 95 becomes 100, and the next
    // press returns false without fe_setting_chosen.
    if (next == *field) return false;
    *field = next;
    fe_setting_chosen(field);
    return true;
}

bool row_cycle(const char *label, const char *const *names, int32_t *field, int32_t count, bool enabled,
               const char *description) {
    int32_t dir = row_direction(label, page_name(names, count, *field), enabled, description);
    if (dir == 0) return false;
    *field = page_wrap(*field, dir, count);
    fe_setting_chosen(field);
    return true;
}

bool row_push(const char *label, int32_t page, const char *description) {
    if (!page_row(label, nullptr, nullptr, description)) return false;
    fe_menu_push(page);
    return true;
}

bool page_row_is_selected() {
    const fe_menu_stack &m = g_fe.menu;
    // Must run right after the row is drawn, as the next row moves rows_drawn on.
    int32_t row = m.rows_drawn - 1;
    return m.depth > 0 && row >= 0 && row == m.selected[m.current_page];
}

bool page_back_saves() {
    if (!g_fe.ui_input.back) return false;
    fe_settings_save();
    fe_menu_pop();
    return true;
}
