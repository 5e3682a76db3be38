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

char fe_pending_toast_text[160];
char fe_pending_error_title[64];
char fe_pending_error_text[700];

void log_printf(const char *fmt, ...) {
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", line);
}

void fe_toast(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(fe_pending_toast_text, sizeof fe_pending_toast_text, fmt, ap);
    va_end(ap);
    log_printf("%s", fe_pending_toast_text);
}

void fe_error_box(const char *title, const char *fmt, ...) {
    std::snprintf(fe_pending_error_title, sizeof fe_pending_error_title, "%s", title);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(fe_pending_error_text, sizeof fe_pending_error_text, fmt, ap);
    va_end(ap);
    log_printf("%s: %s", fe_pending_error_title, fe_pending_error_text);
}
