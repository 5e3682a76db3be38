#pragma once
// What the display frame reads from concerns that have not landed yet;
// weak stand-ins in display_links_stub.cpp until they do.
#include <cstdint>

// Menus: the page dispatch, the top page (-1 when the stack is empty) and
// the accent colour (0xAABBGGRR).
void menu_dispatch();
int32_t menu_top_page();
uint32_t fe_accent_colour();

// "REC %s" / "PLAY %s", empty when no movie runs.
const char *fe_display_movie_label();
