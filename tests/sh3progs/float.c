/* Single-precision arithmetic: products and sums, division, conversions in
 * both directions, comparisons, a Newton square root and a small matrix
 * product. Built for the FPU. */
#include "sh3prog.h"

/* Reads the float's bit pattern instead of converting its value, so results are compared exactly,
   to the last bit. */
static uint32_t bits(float f) {
    union { float f; uint32_t u; } c;
    c.f = f;
    return c.u;
}

static float newton_sqrt(float x) {
    if (x <= 0.0f)
        return 0.0f;
    float g = x > 1.0f ? x * 0.5f : 1.0f;
    /* The fixed count avoids a convergence test. For x = 2 the guess starts at 1, then goes to 1.5
       and about 1.4167. */
    for (int i = 0; i < 20; i++)
        g = 0.5f * (g + x / g);
    return g;
}

uint32_t prog_main(void) {
    result_reset();
    uint32_t seed = 77;
    float acc = 0.0f, prod = 1.0f;
    int32_t isum = 0;
    uint32_t greater = 0;
    for (int i = 0; i < 200; i++) {
        /* Keeps 24 bits and centres them on zero, a range a float holds exactly; dividing by 4096
           then gives f from -2048 to just under 2048. */
        int32_t r = (int32_t)(lcg_next(&seed) >> 8) - 0x800000;
        float f = (float)r / 4096.0f;
        acc = acc + f * 0.75f;
        /* f / 65536 stays within 1/32 of zero, so each factor is close to 1 and prod neither
           changes sign nor overflows. */
        prod = prod * (1.0f + f / 65536.0f);
        isum += (int32_t)(f * 3.0f);
        greater += f > acc;
    }
    result_put(bits(acc));
    result_put(bits(prod));
    result_put((uint32_t)isum);
    result_put(greater);
    result_put(bits(newton_sqrt(2.0f)));
    result_put(bits(newton_sqrt(12345.678f)));
    float m[3][3] = {{1.5f, -2.0f, 0.25f}, {3.0f, 0.5f, -1.0f}, {0.125f, 4.0f, 2.0f}};
    float v[3] = {0.1f, -0.7f, 3.3f};
    for (int i = 0; i < 3; i++) {
        float s = 0.0f;
        for (int j = 0; j < 3; j++)
            s = s + m[i][j] * v[j];
        result_put(bits(s));
    }
    result_put((uint32_t)(int32_t)(-2.75f * (float)isum / 1000.0f));
    /* 0x7FFFFFFF needs 31 significant bits and a float has 24, so this conversion has to round. */
    result_put(bits((float)(int32_t)0x7FFFFFFF));
    result_put(bits(1.0f / 3.0f));
    return result_checksum();
}
