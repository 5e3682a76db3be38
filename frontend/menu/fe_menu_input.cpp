// The menu input of one main-loop pass, gathered from SDL events.
#include <SDL.h>
#include <cstring>

#include "frontend/fe_context.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/menu/fe_menu.h"

namespace {
// Position of the previous motion event: motion to the same place is no move.
int32_t last_motion_x = -1, last_motion_y = -1;
} // namespace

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
        if (e.motion.x != last_motion_x || e.motion.y != last_motion_y)
            in.mouse_moved = 1;
        last_motion_x = e.motion.x;
        last_motion_y = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            in.click = 1;
            in.mouse_x = e.button.x;
            in.mouse_y = e.button.y;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            in.back = 1;
        }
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
