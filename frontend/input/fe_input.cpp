// Bindings, pulses, dead zones and controllers.
#include "frontend/input/fe_input.h"

#include <cstring>

#include "frontend/app/fe_pending.h"
#include "frontend/fe_context.h"

static bool pad_binding_down(SDL_GameController *pad, int32_t binding, int32_t threshold)
{
    if (binding < 100)
        return SDL_GameControllerGetButton(pad, (SDL_GameControllerButton)binding) != 0;
    const int32_t axis = (binding - 100) / 2;
    if (axis >= SDL_CONTROLLER_AXIS_MAX)
        return false;
    const int32_t v = SDL_GameControllerGetAxis(pad, (SDL_GameControllerAxis)axis);
    return (binding & 1) ? v > threshold : v < -threshold;
}

namespace {

// The open controllers a player's bindings read: every one for player 0,
// that player's own for 1..4 (none when it is not open), none for others.
struct pad_span {
    int32_t first, end;
};

pad_span player_pads(int32_t player)
{
    if (player == 0)
        return {0, g_fe.controller_count};
    if (player < 1 || player > 4)
        return {0, 0};
    int32_t index = g_fe.settings.p_controller[player - 1];
    if (index < 0)
        index = player - 1;
    return index < g_fe.controller_count ? pad_span{index, index + 1} : pad_span{0, 0};
}

// A D-pad binding of a player's own controller also follows its left stick.
bool stick_as_dpad(SDL_GameController *pad, int32_t binding, int32_t threshold)
{
    const int32_t x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const int32_t y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    switch (binding) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return y < -threshold;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return y > threshold;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return x < -threshold;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return x > threshold;
    default: return false;
    }
}

} // namespace

bool fe_binding_pressed(const fe_binding *b, int32_t player, const Uint8 *keys)
{
    if (keys && b->key >= 0 && b->key < 512 && keys[b->key])
        return true;
    if (keys && b->alt_key >= 0 && b->alt_key < 512 && keys[b->alt_key])
        return true;
    const int32_t pb = b->pad_binding;
    if (pb < 0)
        return false;
    const int32_t threshold = g_fe.settings.deadzone * 32767 / 100;
    const pad_span pads = player_pads(player);
    for (int32_t i = pads.first; i < pads.end; i++)
        if (pad_binding_down(g_fe.controllers[i], pb, threshold) ||
            (player != 0 && stick_as_dpad(g_fe.controllers[i], pb, threshold)))
            return true;
    return false;
}

bool fe_menu_combo_held()
{
    for (int32_t i = 0; i < g_fe.controller_count; i++) {
        SDL_GameController *p = g_fe.controllers[i];
        auto down = [p](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(p, b) != 0; };
        switch (g_fe.settings.menu_combo) {
        case 0:
            if (down(SDL_CONTROLLER_BUTTON_BACK) && down(SDL_CONTROLLER_BUTTON_START))
                return true;
            break;
        case 1:
            if (down(SDL_CONTROLLER_BUTTON_GUIDE))
                return true;
            break;
        case 2:
            if (down(SDL_CONTROLLER_BUTTON_RIGHTSTICK))
                return true;
            break;
        case 3:
            if (down(SDL_CONTROLLER_BUTTON_LEFTSTICK) && down(SDL_CONTROLLER_BUTTON_RIGHTSTICK))
                return true;
            break;
        default: return false;
        }
    }
    return false;
}

void fe_close_controllers()
{
    for (int32_t i = 0; i < g_fe.controller_count; i++)
        if (g_fe.controllers[i])
            SDL_GameControllerClose(g_fe.controllers[i]);
    for (auto &c : g_fe.controllers)
        c = nullptr;
    g_fe.controller_count = 0;
}

void fe_open_controllers()
{
    fe_close_controllers();
    for (int i = 0; i < SDL_NumJoysticks() && g_fe.controller_count < FE_MAX_CONTROLLERS; i++) {
        if (!SDL_IsGameController(i))
            continue;
        SDL_GameController *pad = SDL_GameControllerOpen(i);
        if (!pad)
            continue;
        g_fe.controllers[g_fe.controller_count++] = pad;
        const char *name = SDL_GameControllerName(pad);
        log_printf("controller %d: %s", g_fe.controller_count, name ? name : "");
    }
}

static int32_t key_taps(int32_t key)
{
    return key >= 0 && key < SDL_NUM_SCANCODES ? g_fe.keys_tapped[key] : 0;
}

// Presses of the binding's key, alternate key and controller button (on the
// controllers its player reads) since the last frame.
static int32_t binding_taps(const fe_binding *b, int32_t player)
{
    int32_t taps = key_taps(b->key);
    if (b->alt_key != b->key)
        taps += key_taps(b->alt_key);
    const int32_t button = b->pad_binding;
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX)
        return taps;
    const pad_span pads = player_pads(player);
    for (int32_t i = pads.first; i < pads.end; i++)
        taps += g_fe.buttons_tapped[i][button];
    return taps;
}

void fe_input_tap(const SDL_Event &e)
{
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        const int32_t key = e.key.keysym.scancode;
        if (key >= 0 && key < SDL_NUM_SCANCODES)
            g_fe.keys_tapped[key]++;
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX) {
        for (int32_t i = 0; i < g_fe.controller_count; i++) {
            SDL_Joystick *stick = SDL_GameControllerGetJoystick(g_fe.controllers[i]);
            if (stick && SDL_JoystickInstanceID(stick) == e.cbutton.which)
                g_fe.buttons_tapped[i][e.cbutton.button]++;
        }
    }
}

void fe_input_taps_clear()
{
    memset(g_fe.keys_tapped, 0, sizeof g_fe.keys_tapped);
    memset(g_fe.buttons_tapped, 0, sizeof g_fe.buttons_tapped);
}

uint32_t fe_input_word_from_bindings()
{
    const fe_adapter *ad = g_fe.adapter;
    const Uint8 *keys = SDL_GetKeyboardState(nullptr);
    const bool combo = fe_menu_combo_held();
    uint32_t word = 0;
    const int32_t count = ad->input_count < FE_MAX_INPUTS ? ad->input_count : FE_MAX_INPUTS;
    for (int32_t i = 0; i < count; i++) {
        const fe_input_def &in = ad->inputs[i];
        // Presses the game has not seen yet, though the key may be up again
        // (or up and down again while it was held at the last frame).
        const int32_t taps = binding_taps(&g_fe.bindings[i], (int32_t)in.player);
        bool pressed = taps > 0 || fe_binding_pressed(&g_fe.bindings[i], (int32_t)in.player, keys);
        int32_t presses = taps > 0 ? taps : pressed && !g_fe.input_held[i] ? 1 : 0;
        // The release wait keeps what was held from before (the key that
        // closed the menu) from the game, not a key pressed since: its tap
        // frees its input.
        if (g_fe.release_wait && taps > 0)
            g_fe.pressed_in_wait[i] = true;
        if (combo || (g_fe.release_wait && !g_fe.pressed_in_wait[i])) {
            pressed = false;
            presses = 0;
        }
        if (in.pulse_frames <= 0) {
            if (pressed)
                word |= in.mask;
        } else {
            // Each press its own pulse: one that comes while a pulse runs
            // waits for it to end and for a frame low after it, so the game
            // sees every press.
            g_fe.pulse_queued[i] += presses;
            if (g_fe.pulse_left[i] > 0) {
                g_fe.pulse_left[i]--;
                word |= in.mask;
            } else if (g_fe.pulse_queued[i] > 0 && !(g_fe.input_word & in.mask)) {
                g_fe.pulse_queued[i]--;
                g_fe.pulse_left[i] = in.pulse_frames - 1;
                word |= in.mask;
            }
        }
        g_fe.input_held[i] = pressed;
    }
    if (g_fe.release_wait) {
        bool any = false;
        for (int32_t i = 0; i < count && !any; i++)
            any = fe_binding_pressed(&g_fe.bindings[i], (int32_t)ad->inputs[i].player, keys);
        if (!any)
            g_fe.release_wait = false;
    }
    return word;
}

void fe_release_inputs()
{
    fe_input_taps_clear();
    g_fe.input_word = 0;
    for (int32_t i = 0; i < FE_MAX_INPUTS; i++) {
        g_fe.pulse_left[i] = 0;
        g_fe.pulse_queued[i] = 0;
        g_fe.input_held[i] = 1;
        g_fe.pressed_in_wait[i] = false;
    }
    if (g_fe.adapter && g_fe.adapter->set_inputs && g_fe.rom_loaded)
        g_fe.adapter->set_inputs(0);
}

void fe_wait_for_release()
{
    fe_release_inputs();
    g_fe.release_wait = true;
}
