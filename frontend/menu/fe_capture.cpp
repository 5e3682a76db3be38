// Binding capture: waits five seconds for a key, a controller button or a
// stick movement and stores it into one slot of a binding.
#include <cstdio>
#include <cstdlib>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"

namespace {

// Runs one capture at a time, with its target, slot and start time kept in g_fe. Starting it
// pushes the capture page; from then on events either store a binding and pop the page, or are
// ignored. The page's draw routine ends the wait when time runs out, so it has to be drawn again
// for the timeout to happen. Slots 0 and 1 take keys, slot 2 a controller button or stick.
const double k_capture_seconds = 5.0;

// Looks the target up afresh and gives null when it is out of range; callers then store nothing.
// An input target needs g_fe.adapter set.
fe_binding *capture_binding()
{
    int32_t t = g_fe.capture_target;
    if (g_fe.capture_hotkey)
        return t >= 0 && t < FE_HOTKEY_COUNT ? &g_fe.hotkeys[t] : nullptr;
    return t >= 0 && t < g_fe.adapter->input_count && t < FE_MAX_INPUTS ? &g_fe.bindings[t] : nullptr;
}

const char *capture_name()
{
    if (g_fe.capture_hotkey)
        return g_fe.capture_target >= 0 && g_fe.capture_target < FE_HOTKEY_COUNT
                   ? fe_hotkey_table[g_fe.capture_target].label
                   : "";
    int32_t t = g_fe.capture_target;
    if (t >= 0 && t < g_fe.adapter->input_count && g_fe.adapter->inputs[t].label)
        return g_fe.adapter->inputs[t].label;
    return "";
}

double capture_elapsed()
{
    return static_cast<double>(fe_clock_now() - g_fe.capture_start) / static_cast<double>(fe_clock_frequency());
}

// The countdown shows whole seconds rounded: it changes half a second into
// each second, and the capture ends at k_capture_seconds.
void redraw_at_next_second(double elapsed)
{
    // At 1.2 s elapsed this gives 1.5; at 4.7 s it would give 5.5, so the minimum brings it back
    // to 5.0, when the page must close.
    const double next = SDL_min(SDL_floor(elapsed + 0.5) + 0.5, k_capture_seconds);
    // The extra tick makes up for the cast rounding down, which could otherwise wake the page just
    // before the change.
    fe_redraw_at(g_fe.capture_start + static_cast<uint64_t>(next * static_cast<double>(fe_clock_frequency())) + 1);
}

} // namespace

void fe_capture_start(int32_t target, int32_t slot, bool hotkey)
{
    g_fe.capture_target = target;
    g_fe.capture_slot = slot;
    g_fe.capture_hotkey = hotkey;
    g_fe.capture_start = fe_clock_now();
    fe_menu_push(FE_PAGE_CAPTURE);
}

bool fe_capture_takes_key(const SDL_Event *e)
{
    // Slot 2 is left out because it stores no key, though fe_capture_event still lets Escape
    // cancel it.
    return e->type == SDL_KEYDOWN && fe_menu_top() == FE_PAGE_CAPTURE && g_fe.capture_slot != 2;
}

void fe_capture_event(const SDL_Event *ev)
{
    if (fe_menu_top() != FE_PAGE_CAPTURE)
        return;
    const SDL_Event &e = *ev;
    fe_binding *b = capture_binding();
    int32_t slot = g_fe.capture_slot;
    switch (e.type) {
    case SDL_KEYDOWN: {
        if (e.key.repeat)
            return;
        SDL_Scancode sc = e.key.keysym.scancode;
        // Escape can be bound only to the menu hotkey; for any other target, or in the controller
        // slot, it cancels.
        bool escape_is_key = g_fe.capture_hotkey && g_fe.capture_target == FE_HK_MENU && slot != 2;
        if (sc == SDL_SCANCODE_ESCAPE && !escape_is_key) {
            fe_menu_pop();
        } else if (slot == 0 || slot == 1) {
            // The page closes below even when there was no binding to store into.
            if (b)
                (slot == 0 ? b->key : b->alt_key) = static_cast<int32_t>(sc);
            fe_menu_pop();
        }
        return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
        if (slot == 2) {
            if (b)
                b->pad_binding = e.cbutton.button;
            fe_menu_pop();
        }
        return;
    case SDL_CONTROLLERAXISMOTION:
        // A stick must pass about 73% of its travel, so drift or a light touch is not captured.
        if (slot == 2 && std::abs(static_cast<int>(e.caxis.value)) > 24000) {
            // Axis 1 pushed negative is stored as 102 and positive as 103; pad_binding_down halves
            // the offset to get the axis back and reads the sign from the odd bit.
            if (b)
                b->pad_binding = 100 + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0);
            fe_menu_pop();
        }
        return;
    default:
        return;
    }
}

void menu_binding_capture()
{
    SDL_Renderer *r = g_fe.renderer;
    int32_t W = g_fe.output_w, H = g_fe.output_h;
    double elapsed = capture_elapsed();
    // Time is up: the page closes and the binding keeps its old value.
    if (elapsed >= k_capture_seconds) {
        fe_menu_pop();
        return;
    }
    ui_fill_rect(r, 0, 0, W, H, 0xaa000000);
    SDL_Rect box = menu_dialog_box(ui_u(720), ui_u(220));
    ui_fill_round_rect(r, box.x, box.y, box.w, box.h, ui_u(14), 0xfa261b18);
    const char *prompt =
        g_fe.capture_slot == 2 ? "Press a controller button or move a stick for" : "Press a key for";
    ui_draw_text(r, prompt, W / 2, H / 2 - ui_u(70), ui_u(24), 0xffd6ccc8, 1);
    ui_draw_text(r, capture_name(), W / 2, H / 2 - ui_u(30), ui_u(36), fe_accent_colour(), 1);
    char wait[64];
    double left = k_capture_seconds - elapsed;
    snprintf(wait, sizeof wait, "Waiting %.0f s  -  Esc cancels", left < 0 ? 0.0 : left);
    ui_draw_text(r, wait, W / 2, H / 2 + ui_u(40), ui_u(20), 0xffa0928c, 1);
    redraw_at_next_second(elapsed);
}
