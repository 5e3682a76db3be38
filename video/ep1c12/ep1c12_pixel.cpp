// The colour tables through which every blend and tint goes.
#include <mutex>

#include "video/ep1c12/ep1c12_draw.h"

uint8_t ep1c12_mul_table[32][64];
uint8_t ep1c12_inv_table[32][64];
uint8_t ep1c12_add_table[32][32];

namespace {

uint8_t scaled(uint32_t a, uint32_t b) {
    uint32_t p = a * b;
    return uint8_t(p > 991 ? 31 : p / 31);
}

void build_tables() {
    for (uint32_t a = 0; a < 32; ++a) {
        for (uint32_t b = 0; b < 64; ++b) {
            ep1c12_mul_table[a][b] = scaled(a, b);
            ep1c12_inv_table[a][b] = scaled(31 - a, b);
        }
        for (uint32_t b = 0; b < 32; ++b)
            ep1c12_add_table[a][b] = uint8_t(a + b > 31 ? 31 : a + b);
    }
}

}  // namespace

// Every build writes the same values, so one build per process is enough, and
// a second device resetting while the first one's worker draws must not write
// under it.
void ep1c12_build_tables() {
    static std::once_flag once;
    std::call_once(once, build_tables);
}
