#pragma once
// What a key's cap shows where the system's own keymap knows it and SDL's
// names it otherwise (fe_key_cap_x11.cpp, fe_key_cap_win32.cpp): a dead key
// by its accent, where SDL gives the US symbol of its position; a key
// without a character by the name of its symbol, where SDL has none; a
// letter whose Shift gives its capital by that capital, as caps print it.
#include <cstdint>

#include "frontend/input/fe_input.h"

// False, and `out` untouched, where SDL's name holds.
bool fe_key_cap(int32_t scancode, char out[FE_KEY_NAME_MAX]);
