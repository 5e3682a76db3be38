#pragma once
// What the loop and game control do to the menu: the page stack and the
// per-pass menu input, filled from SDL events.
#include <SDL.h>
#include <cstdint>

// The stack becomes that one page (page-change time now, no highlight).
void fe_menu_stack_reset(int32_t page);
void fe_menu_stack_clear();
// Pushes a page when fewer than 16 are stacked.
void fe_menu_push(int32_t page);
void fe_menu_pop();
int32_t fe_menu_depth();
int32_t fe_menu_top(); // -1 when empty
void fe_menu_rescan_slots();
// Start of a pass: edges cleared, mouse position read.
void fe_ui_input_begin_pass();
// One event while the menu is open.
void fe_menu_event(const SDL_Event *e);
// One event while the binding capture is on top.
void fe_capture_event(const SDL_Event *e);
// The capture takes this key itself (Alt+Return is then not fullscreen).
bool fe_capture_takes_key(const SDL_Event *e);
// Stick navigation edges for this pass.
void fe_ui_stick_direction(int32_t dir);
// The version whose ROM the ROM pages configure.
void fe_menu_set_rom_config_version(int32_t version);
// Frees what the menu pages hold (the ROM browser's listing).
void fe_menu_free();
