#pragma once
// What the host processor offers the fast paths, decided once per process.

// True when `value` (an environment variable's text, or null) asks for the
// baseline path: set, not empty and not beginning with '0'.
bool host_baseline_forced(const char *value);

// True when the processor has AVX2 and TB77_BASELINE does not force the
// baseline path. The answer is taken on the first call and kept.
bool host_use_avx2();
