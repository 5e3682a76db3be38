#include "frontend/state/state_links.h"

#include <cstdarg>
#include <cstdio>

#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"

bool state_setting_rewind_on() { return g_fe.settings.rewind != 0; }
int32_t state_setting_rewind_mb() { return g_fe.settings.rewind_mb; }
void state_show_game_frame() {}
void state_drop_queued_audio() {}
void state_touch_last_played() {}
void state_clear_pacing() {}

void state_release_all_inputs() {
    g_fe.input_word = 0;
    if (g_fe.adapter && g_fe.adapter->set_inputs && g_fe.rom_loaded) g_fe.adapter->set_inputs(0);
}

char state_pending_toast_text[160];
char state_pending_error_title[64];
char state_pending_error_text[700];


void state_toast(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(state_pending_toast_text, sizeof state_pending_toast_text, fmt, ap);
    va_end(ap);
    log_printf("%s", state_pending_toast_text);
}

void state_error_box(const char *title, const char *fmt, ...) {
    std::snprintf(state_pending_error_title, sizeof state_pending_error_title, "%s", title);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(state_pending_error_text, sizeof state_pending_error_text, fmt, ap);
    va_end(ap);
    log_printf("%s: %s", state_pending_error_title, state_pending_error_text);
}
