// FSCA on a host with the C library the kept results come from (Debian 12,
// glibc): every angle is that library's float sine and cosine, as the
// instruction always gave them there.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "cpu/sh3/sh3_fsca.h"

TEST(Sh3Fpu, FscaIsTheCLibrarysFloatSineAndCosine) {
    int differ = 0;
    for (uint32_t a = 0; a < 65536; a++) {
        float angle = float(a);
        angle = angle * (1.0f / 65536.0f);
        angle = angle * 2.0f;
        angle = angle * std::bit_cast<float>(uint32_t(0x40490FDB));
        const sh3_fsca_result got = sh3_fsca(uint16_t(a));
        if (got.sine != std::bit_cast<uint32_t>(std::sin(angle)) ||
            got.cosine != std::bit_cast<uint32_t>(std::cos(angle))) {
            if (++differ <= 5) ADD_FAILURE() << "angle 0x" << std::hex << a;
        }
    }
    EXPECT_EQ(differ, 0);
}
