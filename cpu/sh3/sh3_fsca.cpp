#include "cpu/sh3/sh3_fsca.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace {

struct kept_result {
    uint16_t angle;
    uint32_t sine;
    uint32_t cosine;
};

// In rising order of angle.
constexpr kept_result kept[] = {
#include "cpu/sh3/sh3_fsca_glibc.inc"
};

} // namespace

sh3_fsca_result sh3_fsca(uint16_t angle) {
    const kept_result *k = std::lower_bound(std::begin(kept), std::end(kept), angle,
                                            [](const kept_result &r, uint16_t a) { return r.angle < a; });
    if (k != std::end(kept) && k->angle == angle) return {k->sine, k->cosine};
    // The angle in radians exactly as the float steps of the instruction
    // make it: a 65536th, doubled, times pi as a float.
    float a = float(angle);
    a = a * (1.0f / 65536.0f);
    a = a * 2.0f;
    a = a * std::bit_cast<float>(uint32_t(0x40490FDB));
    const long double x = a;
    return {std::bit_cast<uint32_t>(float(std::sin(x))), std::bit_cast<uint32_t>(float(std::cos(x)))};
}
