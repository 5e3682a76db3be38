#pragma once
// A small game for the container tests: a two-version application whose
// first version is current, a 320 x 240 frame and a payload the game's own
// check accepts only while its first bytes are intact.
#include <cstdint>
#include <vector>

#include "frontend/fe_adapter.h"

struct state_test_game {
    fe_adapter adapter{};
    fe_adapter versions[2]{};
    fe_app app{};
    uint32_t fingerprint = 0x89ABCDEF;
    std::vector<uint32_t> frame;
    std::vector<uint8_t> payload;

    void install();
    void uninstall();
};
