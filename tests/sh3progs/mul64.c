/* 64-bit products: unsigned and signed 32 x 32 -> 64, 64 x 64 -> 64, and a
 * multiply-accumulate of many products, with constant 64-bit shifts. */
#include "sh3prog.h"

/* A multiply carries only upward, so the closing shift and XOR brings high bits back down to
   affect the low word. */
static uint64_t mix64(uint64_t h, uint64_t v) {
    h ^= v;
    h *= 0x100000001B3ull;
    return h ^ (h >> 29);
}

uint32_t prog_main(void) {
    result_reset();
    uint32_t seed = 0xC0FFEE;
    uint64_t h = 0xCBF29CE484222325ull;
    int64_t acc = 0;
    for (int i = 0; i < 500; i++) {
        uint32_t a = lcg_next(&seed), b = lcg_next(&seed);
        uint64_t pu = (uint64_t)a * b;
        /* The casts to int32_t make the top bit a sign: a = 0xFFFFFFFF and b = 2 give -2 here but
           0x1FFFFFFFE in pu. */
        int64_t ps = (int64_t)(int32_t)a * (int32_t)b;
        uint64_t wide = ((uint64_t)a << 32 | b) * ((uint64_t)b << 16 | a);
        h = mix64(h, pu);
        h = mix64(h, (uint64_t)ps);
        h = mix64(h, wide);
        /* A product is at most 2^62 in size, so after the shift 500 terms of up to 2^54 still fit
           in 63 bits. */
        acc += ps >> 8;
    }
    result_put((uint32_t)h);
    result_put((uint32_t)(h >> 32));
    result_put((uint32_t)(uint64_t)acc);
    result_put((uint32_t)((uint64_t)acc >> 32));
    /* The largest unsigned product, 0xFFFFFFFE00000001: low word 1, high word 0xFFFFFFFE. */
    uint64_t m = (uint64_t)0xFFFFFFFFu * 0xFFFFFFFFu;
    result_put((uint32_t)m);
    result_put((uint32_t)(m >> 32));
    /* Squaring -2^31 gives 2^62, so the low word is 0 and the high word 0x40000000. */
    int64_t n = (int64_t)(int32_t)0x80000000 * (int32_t)0x80000000;
    result_put((uint32_t)(uint64_t)n);
    result_put((uint32_t)((uint64_t)n >> 32));
    int64_t k = (int64_t)-123456789 * 987654321;
    result_put((uint32_t)(uint64_t)k);
    result_put((uint32_t)((uint64_t)k >> 32));
    return result_checksum();
}
