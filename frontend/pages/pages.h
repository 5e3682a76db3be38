#pragma once
// What the settings, ROM and version pages offer the rest of the frontend
// besides their page functions (declared with the menu framework).

// Puts the window in the mode the display settings ask for: desktop
// fullscreen, or a window of window_scale x the game's height, fitted to
// the desktop and kept on the screen.
void fe_apply_window_mode();
