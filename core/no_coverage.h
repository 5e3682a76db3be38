#pragma once
// For loops over pixels or RAM words in the fuzz tree: their per-element
// branches follow the data, not the structure of a state, and with coverage
// counters they cost more than everything else a fuzz input does.  Keep such
// loops on plain pointers: a library call inlined into them (a vector's
// operator[], std::any_of) brings its own counters along.
#if defined(__clang__)
#define TB_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define TB_NO_COVERAGE
#endif
