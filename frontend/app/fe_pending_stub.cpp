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

