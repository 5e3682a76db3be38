// Key names as the player's keyboard layout labels them.
#include <SDL.h>

#include <cstdio>

#include "frontend/input/fe_input.h"
#include "frontend/input/fe_key_cap.h"

void fe_key_name(int32_t scancode, char out[FE_KEY_NAME_MAX])
{
    if (scancode < 0) {
        snprintf(out, FE_KEY_NAME_MAX, "-");
        return;
    }
    if (fe_key_cap(scancode, out))
        return;
    // SDL answers a position past its last with no key and no name.
    const SDL_Scancode position = static_cast<SDL_Scancode>(scancode);
    const SDL_Keycode key = SDL_GetKeyFromScancode(position);
    // SDL names a character key from a buffer of its own: copied here
    // before the next name is asked for.
    const char *name = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : nullptr;
    if (!name || !name[0])
        name = SDL_GetScancodeName(position);
    snprintf(out, FE_KEY_NAME_MAX, "%s", name && name[0] ? name : "?");
}
