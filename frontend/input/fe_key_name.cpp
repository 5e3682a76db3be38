// Key names as the player's keyboard layout labels them.
#include <SDL.h>

#include <cstdio>

#include "frontend/input/fe_input.h"

void fe_key_name(int32_t scancode, char out[FE_KEY_NAME_MAX])
{
    if (scancode < 0) {
        snprintf(out, FE_KEY_NAME_MAX, "-");
        return;
    }
    const char *name = nullptr;
    if (scancode < SDL_NUM_SCANCODES) {
        const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        // SDL names a character key from a buffer of its own: copied here
        // before the next name is asked for.
        name = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : nullptr;
        if (!name || !name[0])
            name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    }
    snprintf(out, FE_KEY_NAME_MAX, "%s", name && name[0] ? name : "?");
}
