#pragma once
// The main loop's passes on the stand-in game, headless, on a fake clock
// that counts milliseconds and moves only when a test or a sleep moves it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct loop_fixture : testing::Test {
    static uint64_t fake_ms;
    static std::vector<uint32_t> sleeps; // every sleep the loop asked for
    static std::vector<uint32_t> waits;  // every wait for an event (a wait with none moves the clock)
    static int32_t refresh_hz;           // what the display reports
    std::vector<uint32_t> xrgb, upload;
    std::vector<uint16_t> rgb555;
    std::vector<int16_t> audio;
    void SetUp() override;
    void TearDown() override;
};
