// fe_key_cap.h on Windows: SDL names a key by the character the layout
// gives it (a dead key by its accent), and nothing more is asked.
#include "frontend/input/fe_key_cap.h"

bool fe_key_cap(int32_t, char[FE_KEY_NAME_MAX])
{
    return false;
}
