// Least-that-works stand-ins for the menu's dialogs until the menu
// framework lands; weak, so the real ones replace them.
#include <cstdarg>
#include <cstdio>

#include "frontend/app/fe_pending.h"
#include "frontend/fe_context.h"

#define WEAK __attribute__((weak))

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
