// Stand-ins, replaced by their owners' definitions as they land.
#include "frontend/video/display_links.h"

#define WEAK __attribute__((weak))

WEAK void menu_dispatch() {}
WEAK int32_t menu_top_page() { return -1; }
WEAK uint32_t fe_accent_colour() { return 0xffff9c40u; }
WEAK const char *fe_display_movie_label() { return ""; }
