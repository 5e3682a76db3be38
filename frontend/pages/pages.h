#pragma once
// The settings pages, the ROM pages, the version chooser, Extras and About.
// Each is drawn once per display frame by the menu's page dispatch and acts
// on the row activated in that frame.
#include <cstdint>

void menu_display();            // page 2
void menu_audio();              // page 3
void menu_controls();           // page 4
void menu_player_controllers(); // page 5
void menu_hotkeys();            // page 6
void menu_gameplay();           // page 7
void menu_gadgets();            // page 8
void menu_extras();             // page 9
void menu_about();              // page 10
void menu_rom_browser();        // page 13
void menu_gadget_editor();      // page 17
void menu_select_version();     // page 18
void menu_rom_config();         // page 19

// Puts the window in the mode the display settings ask for: desktop
// fullscreen, or a window of window_scale x the game's height.
void fe_apply_window_mode();

// Frees the ROM browser's listing (leaving the browser, shutdown).
void fe_browser_free();
