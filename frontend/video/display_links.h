#pragma once
// What the display frame reads from concerns that have not landed yet.
#include <cstdint>

#include "frontend/menu/fe_menu.h"

// "REC %s" / "PLAY %s", empty when no movie runs.
const char *fe_display_movie_label();
