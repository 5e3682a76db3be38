#pragma once
// A stand-in game for the frontend's tests: a picture that shows the input
// word and the frame number, a 1 kHz tone at 16000 Hz, a tiny state.
#include <cstdint>

#include "frontend/fe_adapter.h"

struct fake_game_counters {
    int32_t frames_run;
    int32_t resets;
    int32_t loads;
    uint32_t last_word;
    int32_t set_inputs_calls;
    bool fail_next_frame;
};
extern fake_game_counters fake_counters;

// 320 x 240, aspect 4:3, rotation 0, 60 fps, two inputs (a held button,
// a 5-frame coin pulse).
fe_adapter fake_game_adapter();
