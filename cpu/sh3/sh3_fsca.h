#pragma once
// FSCA's sine and cosine table, the same bits on every host: the C
// libraries' float sine and cosine round apart in places (Debian's and
// MinGW's differ in 1,750 of the 131,072 results), so the results are the
// long double ones rounded to float, which agree on both, except where the
// program's first host, Debian 12, gave others: those it keeps.
#include <cstdint>

struct sh3_fsca_result {
    uint32_t sine;
    uint32_t cosine;
};

// The results for FPUL's low 16 bits (a 65536th of a turn each).
sh3_fsca_result sh3_fsca(uint16_t angle);
