#pragma once
// States the CPU core cannot handle end the process: "core: fatal error: "
// and the message go to the standard error stream, then the program's
// last-words hook runs (it saves what can be kept and ends the process
// itself).  Without a hook, or should it return, the process ends with
// CORE_FATAL_STATUS.  The core is never resumed after such a state.
#include <cstdint>

constexpr int CORE_FATAL_STATUS = 3;

// Receives the message without its line end.  It runs on the core's own
// call stack, so it must not run the machine again or free it.
using core_fatal_hook = void (*)(const char *message);
void core_set_fatal_hook(core_fatal_hook hook);

[[noreturn]] void core_fatal_error(const char *message);
// The format receives the one u32 value (as a printf argument).
[[noreturn]] void core_fatal_error_fmt(const char *format, const uint32_t *value);
