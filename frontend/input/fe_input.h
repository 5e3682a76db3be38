#pragma once
// Input bindings and game controllers.
#include <SDL.h>
#include <cstdint>

#include "frontend/settings/fe_settings.h"

// One binding pressed for a player (0 any controller, 1..4 that player's),
// over a keyboard state of SDL_NUM_SCANCODES entries.
bool fe_binding_pressed(const fe_binding *binding, int32_t player, const Uint8 *keys);
// The controller menu combination held on any open controller.
bool fe_menu_combo_held();
enum { FE_MAX_CONTROLLERS = 8 };

// Closes and reopens every game controller (at most FE_MAX_CONTROLLERS).
void fe_open_controllers();
void fe_close_controllers();
// The input word from the bindings for this frame (pulses, release wait).
// A binding whose key or button was tapped since the last frame counts as
// a new press, held or not now, once for each tap.  A pulse input gives
// each press a pulse of its own: one that comes while a pulse runs, or in
// the frame after it, starts after the running pulse and one frame low.
uint32_t fe_input_word_from_bindings();
// A key or controller button press reaching the game (not a key repeat):
// kept as a tap until the next frame reads the inputs.
void fe_input_tap(const SDL_Event &e);
// The taps forgotten: a frame read them (or a movie stood in for them).
void fe_input_taps_clear();
// Input word 0, pulses stopped, taps forgotten, every input waits for a
// release.
void fe_release_inputs();
// The same as the game comes back (a start, a resume, a loaded state, a
// version taken), and the game is given nothing held from before (also a
// key pressed during an earlier wait) until every bound key is let go; a
// key pressed during the wait is the player's own and reaches it.
void fe_wait_for_release();

// What a key is called to the player: bindings keep the key's position (its
// scancode), and the name is the label the current keyboard layout gives
// that position ("W" for the position of Z under AZERTY), else the
// position's own name; "-" for no key, "?" for one without any name.  SDL
// rereads the layout when it changes, so the name is never kept.
enum { FE_KEY_NAME_MAX = 48 };
void fe_key_name(int32_t scancode, char out[FE_KEY_NAME_MAX]);
