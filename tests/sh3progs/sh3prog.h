/* Shared by the C test programs and their native builds.  Each program
 * writes its results as 32-bit words from RESULTS[0] (RESULTS[0] holds the
 * number of words that follow) and returns a checksum of them from
 * prog_main, which the start-up code leaves in r0 before SLEEP. */
#ifndef SH3PROG_H
#define SH3PROG_H
#include <stdint.h>

#define SH3PROG_RESULT_ADDR 0x0C000100u
#define SH3PROG_RESULT_WORDS 256

#ifdef SH3PROG_NATIVE
extern uint32_t sh3prog_results[SH3PROG_RESULT_WORDS + 1];
#define RESULTS sh3prog_results
#else
#define RESULTS ((volatile uint32_t *)SH3PROG_RESULT_ADDR)
#endif

static inline void result_reset(void) { RESULTS[0] = 0; }
static inline void result_put(uint32_t v) {
    uint32_t n = RESULTS[0];
    if (n < SH3PROG_RESULT_WORDS) {
        RESULTS[n + 1] = v;
        RESULTS[0] = n + 1;
    }
}
static inline uint32_t result_checksum(void) {
    uint32_t h = 2166136261u, n = RESULTS[0];
    for (uint32_t i = 1; i <= n; i++)
        h = (h ^ RESULTS[i]) * 16777619u;
    return h;
}

/* A small deterministic generator shared by the programs. */
static inline uint32_t lcg_next(uint32_t *s) {
    *s = *s * 1664525u + 1013904223u;
    return *s;
}
#endif
