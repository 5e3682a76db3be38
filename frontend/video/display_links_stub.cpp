// Stand-ins, replaced by their owners' definitions as they land.
#include "frontend/video/display_links.h"

#define WEAK __attribute__((weak))

WEAK const char *fe_display_movie_label() { return ""; }
