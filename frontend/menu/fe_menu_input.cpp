// The menu input of one main-loop pass, gathered from SDL events.
#include <SDL.h>
#include <cstring>

#include "frontend/fe_context.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/menu/fe_menu.h"

namespace {
// Position of the previous motion event: motion to the same place is no move.
int32_t last_motion_x = -1, last_motion_y = -1;

// SDL reports a window that appears under a resting pointer, or the pointer
// crossing into it, with a motion event: no move of the player's.  Until the
// pointer leaves the place where it was first seen on this page, or a button
// is pressed, it picks no row and the keyboard's row stands.
struct pointer_rest {
    bool live;  // moved or pressed since the page was shown
    bool known; // the resting place below is set
    int32_t x, y;
} rest;

// A motion to (x, y): true when it is a move of the pointer.
bool pointer_moved(int32_t x, int32_t y)
{
    if (!rest.live) {
        if (!rest.known) {
            rest = pointer_rest{false, true, x, y};
            return false;
        }
        if (x == rest.x && y == rest.y)
            return false;
        rest.live = true;
        return true;
    }
    return x != last_motion_x || y != last_motion_y;
}
} // namespace

void fe_ui_pointer_rest()
{
    rest = pointer_rest{};
    int x = 0, y = 0;
    if (SDL_GetMouseFocus()) {
        SDL_GetMouseState(&x, &y);
        rest = pointer_rest{false, true, x, y};
    }
}

void fe_ui_input_begin_pass()
{
    fe_ui_input &in = g_fe.ui_input;
    memset(&in, 0, sizeof in);
    in.mouse_x = -1;
    in.mouse_y = -1;
    if (SDL_GetMouseFocus()) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        in.mouse_x = x;
        in.mouse_y = y;
    }
}

bool fe_ui_input_acted()
{
    const fe_ui_input &in = g_fe.ui_input;
    return in.up || in.down || in.left || in.right || in.select || in.back || in.page_up || in.page_down || in.aux ||
           in.click || in.wheel;
}

void fe_menu_event(const SDL_Event *ev)
{
    fe_ui_input &in = g_fe.ui_input;
    const SDL_Event &e = *ev;
    switch (e.type) {
    case SDL_KEYDOWN: {
        bool fresh = !e.key.repeat;
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_SPACE: case SDL_SCANCODE_KP_ENTER:
            in.select |= fresh;
            break;
        case SDL_SCANCODE_ESCAPE: case SDL_SCANCODE_BACKSPACE: in.back |= fresh; break;
        case SDL_SCANCODE_TAB: if (fresh) in.aux = 1; break;
        case SDL_SCANCODE_DELETE: if (fresh) in.aux = 2; break;
        case SDL_SCANCODE_PAGEUP: in.page_up = 1; break;
        case SDL_SCANCODE_PAGEDOWN: in.page_down = 1; break;
        case SDL_SCANCODE_UP: in.up = 1; break;
        case SDL_SCANCODE_DOWN: in.down = 1; break;
        case SDL_SCANCODE_LEFT: in.left = 1; break;
        case SDL_SCANCODE_RIGHT: in.right = 1; break;
        default: break;
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: in.select = 1; break;
        case SDL_CONTROLLER_BUTTON_B: in.back = 1; break;
        case SDL_CONTROLLER_BUTTON_Y: in.aux = 1; break;
        case SDL_CONTROLLER_BUTTON_X: in.aux = 2; break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: in.page_up = 1; break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: in.page_down = 1; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: in.up = 1; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: in.down = 1; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: in.left = 1; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: in.right = 1; break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION:
        in.mouse_x = e.motion.x;
        in.mouse_y = e.motion.y;
        if (pointer_moved(e.motion.x, e.motion.y))
            in.mouse_moved = 1;
        last_motion_x = e.motion.x;
        last_motion_y = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
        rest.live = true;
        if (e.button.button == SDL_BUTTON_LEFT) {
            // The row pressed on is picked, as if the pointer had moved onto it.
            in.mouse_moved = 1;
            in.click = 1;
            in.mouse_x = e.button.x;
            in.mouse_y = e.button.y;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            in.back = 1;
        }
        break;
    case SDL_WINDOWEVENT:
        // The place the pointer is seen at next is where it rests now.
        if (e.window.event == SDL_WINDOWEVENT_ENTER && !rest.live)
            rest.known = false;
        // A window that moves or changes size under a still pointer puts it
        // at another place in the window, and SDL may warp it there and back
        // (fullscreen): no move of the player's, moved or not before.
        if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            rest = pointer_rest{};
        break;
    case SDL_MOUSEWHEEL:
        in.wheel += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        break;
    default:
        break;
    }
}

void fe_ui_stick_direction(int32_t dir)
{
    fe_ui_input &in = g_fe.ui_input;
    switch (dir) {
    case 1: in.up = 1; break;
    case 2: in.down = 1; break;
    case 3: in.left = 1; break;
    case 4: in.right = 1; break;
    default: break;
    }
}

void fe_menu_rescan_slots() { g_fe.slots_changed = true; }

void fe_menu_set_rom_config_version(int32_t version) { g_fe.rom_config_version = version; }

void fe_menu_free() { fe_browser_free_listing(); }
