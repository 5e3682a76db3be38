#include "frontend/state/state_links.h"

#include <cstdarg>
#include <cstdio>

#include "frontend/fe_context.h"

bool fe_setting_rewind_on() { return g_fe.settings.rewind != 0; }
int32_t fe_setting_rewind_mb() { return g_fe.settings.rewind_mb; }
void fe_show_game_frame() {}
void fe_drop_queued_audio() {}
void fe_touch_last_played() {}
void fe_clear_pacing() {}

void fe_release_all_inputs() {
    g_fe.input_word = 0;
    if (g_fe.adapter && g_fe.adapter->set_inputs && g_fe.rom_loaded) g_fe.adapter->set_inputs(0);
}

char state_pending_toast_text[160];
char state_pending_error_title[64];
char state_pending_error_text[700];

void state_log(const char *fmt, ...) {
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", line);
}

void state_toast(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(state_pending_toast_text, sizeof state_pending_toast_text, fmt, ap);
    va_end(ap);
    state_log("%s", state_pending_toast_text);
}

void state_error_box(const char *title, const char *fmt, ...) {
    std::snprintf(state_pending_error_title, sizeof state_pending_error_title, "%s", title);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(state_pending_error_text, sizeof state_pending_error_text, fmt, ap);
    va_end(ap);
    state_log("%s: %s", state_pending_error_title, state_pending_error_text);
}
