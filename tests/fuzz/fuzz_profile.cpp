// libFuzzer target for the game-profile parser.  The text is copied into a
// buffer of exactly its size, so any read past its end is caught by ASan;
// an accepted profile must hold only values the frontend can use.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/profile/fe_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    fe_profile p;
    bool ok = profile_parse(&p, text.data(), text.size());
    if (!memchr(p.error, 0, sizeof p.error) || !memchr(p.title, 0, sizeof p.title) ||
        !memchr(p.accent, 0, sizeof p.accent))
        abort();
    if (ok) {
        if (!p.valid || p.error[0]) abort();
        if (p.players < 0 || p.players > 8) abort();
        if (!(p.aspect >= 0 && p.aspect <= 4.0)) abort();
        for (int32_t f : p.features)
            if (f < -1 || f > 1) abort();
    } else if (p.valid || !p.error[0]) {
        abort();
    }
    return 0;
}
