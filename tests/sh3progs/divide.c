/* 32-bit division and remainder, signed and unsigned, through the compiler's
 * calls to the DIV1 helpers, including the edge cases. */
#include "sh3prog.h"

static uint32_t udiv(uint32_t a, uint32_t b) { return a / b; }
static uint32_t umod(uint32_t a, uint32_t b) { return a % b; }
static int32_t sdiv(int32_t a, int32_t b) { return a / b; }
static int32_t smod(int32_t a, int32_t b) { return a % b; }

uint32_t prog_main(void) {
    result_reset();
    uint32_t seed = 2024;
    uint32_t h = 0;
    for (int i = 0; i < 300; i++) {
        uint32_t a = lcg_next(&seed);
        uint32_t b = lcg_next(&seed);
        /* The shift of 0 to 31 spreads divisors over all magnitudes, and the final OR keeps them
           odd and so never zero. */
        b = (b >> (lcg_next(&seed) & 31)) | 1u;
        int32_t sa = (int32_t)a, sb = (int32_t)b;
        /* Odd passes use a negative divisor. Since sb is odd it cannot be INT32_MIN, so the
           negation does not overflow. */
        if (i & 1)
            sb = -sb;
        if (sb == 0)
            sb = 3;
        h = h * 33 + udiv(a, b);
        h = h * 33 + umod(a, b);
        h = h * 33 + (uint32_t)sdiv(sa, sb);
        h = h * 33 + (uint32_t)smod(sa, sb);
    }
    result_put(h);
    result_put(udiv(0xFFFFFFFFu, 1));
    result_put(udiv(0xFFFFFFFFu, 0xFFFFFFFFu));
    result_put(udiv(100, 7));
    result_put(umod(100, 7));
    /* Signed division truncates toward zero: -100 / 7 is -14 and the remainder takes the
       dividend's sign, -2, since -14 * 7 - 2 = -100. */
    result_put((uint32_t)sdiv(-100, 7));
    result_put((uint32_t)smod(-100, 7));
    result_put((uint32_t)sdiv(100, -7));
    result_put((uint32_t)sdiv(-2147483647, 2));
    result_put((uint32_t)sdiv(123456789, 1000));
    /* decimal conversion by repeated division */
    uint32_t v = 4000000000u, digits = 0, pos = 0;
    /* Digits go in lowest first, 3 bits apart. For 4000000000 nine zeros pass before the 4 lands
       at bit 27, leaving digits 0x20000000 and pos 30. */
    while (v) {
        digits |= (v % 10) << (pos & 31);
        pos += 3;
        v /= 10;
    }
    result_put(digits);
    result_put(pos);
    return result_checksum();
}
