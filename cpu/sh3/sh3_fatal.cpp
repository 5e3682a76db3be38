/*
 * Ends the process after a fatal state: both entry points put their message into a 512-byte stack
 * buffer, cutting longer text, and pass it to stop, which prints it and calls the stored hook. The
 * hook and the stopping flag are atomic, so several threads may reach them.
 */
#include "cpu/sh3/sh3_fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shown_text.h"

namespace {

std::atomic<core_fatal_hook> fatal_hook{nullptr};
std::atomic_flag stopping = ATOMIC_FLAG_INIT;

[[noreturn]] void stop(char *message) {
    size_t n = std::strlen(message);
    // Strips trailing line ends; the test of n first keeps an empty message from being read before
    // its start.
    while (n && message[n - 1] == '\n')
        message[--n] = 0;
    stderr_line("core: fatal error: %s", message);
    std::fflush(stderr);
    // A second fatal state reached from inside the hook ends at once.
    if (!stopping.test_and_set())
        if (core_fatal_hook hook = fatal_hook.load())
            hook(message);
    std::fflush(stdout);
    std::fflush(stderr);
    // Static destructors would free the machine under the caller's frames.
    std::_Exit(CORE_FATAL_STATUS);
}

}  // namespace

void core_set_fatal_hook(core_fatal_hook hook) { fatal_hook.store(hook); }

void core_fatal_error(const char *message) {
    char text[512];
    std::snprintf(text, sizeof text, "%s", message);
    stop(text);
}

void core_fatal_error_fmt(const char *format, const uint32_t *value) {
    char text[512];
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    std::snprintf(text, sizeof text, format, *value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    stop(text);
}
