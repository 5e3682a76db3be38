#pragma once
// States the CPU core cannot handle end the process: "core: fatal error: "
// and the message go to the standard error stream, then abort.
#include <cstdint>

[[noreturn]] void core_fatal_error(const char *message);
// The format receives the one u32 value (as a printf argument).
[[noreturn]] void core_fatal_error_fmt(const char *format, const uint32_t *value);
