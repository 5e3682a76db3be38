/*
 * Formats an error box's title and text into two fixed buffers, cutting what does not fit, then
 * shows them; the getters return those same buffers, which the next box overwrites.
 */
#include "frontend/state/state_links.h"

#include <cstdarg>
#include <cstdio>

#include "frontend/app/fe_pending.h"

namespace {
char last_title[64];
char last_text[700];
} // namespace

void state_error_box(const char *title, const char *fmt, ...) {
    std::snprintf(last_title, sizeof last_title, "%s", title);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(last_text, sizeof last_text, fmt, ap);
    va_end(ap);
    // Goes through "%s" so that a percent sign in the finished text is not formatted again.
    fe_error_box(last_title, "%s", last_text);
}

const char *state_last_error_title() { return last_title; }
const char *state_last_error_text() { return last_text; }
void state_clear_messages() { last_title[0] = last_text[0] = '\0'; }
