// Least-that-works stand-ins for calls whose owners have not landed yet;
// weak, so the real ones replace them as they arrive.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/safe_file.h"
#include "frontend/app/fe_pending.h"
#include "frontend/fe_context.h"

#define WEAK __attribute__((weak))

WEAK bool fe_load_rom(const char *path)
{
    char err[300] = {0};
    g_fe.rom_loaded = false;
    if (g_fe.adapter->unload)
        g_fe.adapter->unload();
    if (!path || !path[0] || !g_fe.adapter->load_rom(path, err, sizeof err)) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", err);
        return false;
    }
    g_fe.rom_loaded = true;
    return true;
}
WEAK void fe_nvram_save() {}


WEAK const void *fe_state_open(const void *, size_t, fe_slot_info *, size_t *, char *err, size_t capacity)
{
    snprintf(err, capacity, "%s", "save states are not available");
    return nullptr;
}
WEAK void fe_scan_slots() {}
WEAK void fe_save_slot(int32_t) {}
WEAK bool fe_load_slot(int32_t) { return false; }
WEAK void fe_slot_thumbs_free() {}
WEAK void fe_rewind_reset() {}
WEAK bool fe_rewind_exists() { return false; }
WEAK void fe_rewind_capture() {}
WEAK void fe_rewind_restore_step() {}
WEAK void fe_rewind_free() {}
WEAK void fe_movie_stop() {}
WEAK bool fe_movie_playing() { return false; }
WEAK bool fe_movie_recording() { return false; }
WEAK bool fe_movie_next_word(uint32_t *word)
{
    *word = 0;
    return false;
}
WEAK void fe_movie_append(uint32_t) {}

WEAK void fe_error_box(const char *title, const char *format, ...)
{
    char msg[700];
    va_list ap;
    va_start(ap, format);
    vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    log_printf("%s: %s", title, msg);
}
WEAK void fe_confirm(int32_t, int32_t, const char *, ...) {}
WEAK void fe_rom_chosen(const char *path)
{
    fe_load_rom(path);
}

