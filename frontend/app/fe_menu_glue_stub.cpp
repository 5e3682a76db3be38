// Stand-in page stack until the menu framework lands.
#include "frontend/app/fe_menu_glue.h"

// Keeps the menu's page stack in a fixed array, where only entries below stub_depth count. The
// input calls do nothing, and no key is claimed for the capture.
static int32_t stub_pages[16];
static int32_t stub_depth;

void fe_menu_stack_reset(int32_t page)
{
    stub_pages[0] = page;
    stub_depth = 1;
}
void fe_menu_stack_clear()
{
    stub_depth = 0;
}
void fe_menu_push(int32_t page)
{
    // A push onto 16 pages is dropped, so the next pop removes the page below it.
    if (stub_depth < 16)
        stub_pages[stub_depth++] = page;
}
void fe_menu_pop()
{
    if (stub_depth > 0)
        stub_depth--;
}
int32_t fe_menu_depth()
{
    return stub_depth;
}
int32_t fe_menu_top()
{
    return stub_depth > 0 ? stub_pages[stub_depth - 1] : -1;
}
void fe_menu_rescan_slots() {}
void fe_ui_input_begin_pass() {}
void fe_menu_event(const SDL_Event *) {}
void fe_capture_event(const SDL_Event *) {}
bool fe_capture_takes_key(const SDL_Event *)
{
    return false;
}
void fe_ui_stick_direction(int32_t) {}
void fe_menu_set_rom_config_version(int32_t) {}
void fe_menu_free() {}
