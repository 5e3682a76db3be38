#pragma once
// What the host processor offers the fast paths, and whether the baseline
// path is asked for; each decided once per process.

// True when `value` (an environment variable's text, or null) asks for the
// baseline path: set, not empty and not beginning with '0'.
bool host_baseline_asked(const char *value);

// True when TB77_BASELINE asks for the baseline path (read on the first call).
bool host_baseline_forced();

// True when the processor has AVX2 (asked on the first call).
bool host_has_avx2();
