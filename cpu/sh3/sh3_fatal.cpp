#include "cpu/sh3/sh3_fatal.h"

#include <cstdio>
#include <cstdlib>

void core_fatal_error(const char *message) {
    std::fputs("core: fatal error: ", stderr);
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::abort();
}

void core_fatal_error_fmt(const char *format, const uint32_t *value) {
    std::fputs("core: fatal error: ", stderr);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    std::fprintf(stderr, format, *value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    std::fflush(stderr);
    std::abort();
}
