// Controls, Player Controllers and Hotkeys pages.  Bindings are captured by
// the capture dialog; these pages only start it, clear bindings and save the
// settings when left.
#include <SDL.h>

#include <cstdio>

#include "frontend/input/fe_input.h"
#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// Builds the pages for bindings, controller assignment and hotkeys, writing changes straight into
// g_fe.settings, g_fe.bindings and g_fe.hotkeys. The binding and hotkey pages share binding_row,
// which shows a binding and either starts a capture for one of its three parts or clears them all.
// The player page stores controller indices and turns them into names for display. Each page draws
// its rows between menu_page_begin and menu_page_end and then calls page_back_saves, so edits are
// live before they are saved.
const char *const fe_menu_combo_names[FE_MENU_COMBO_COUNT] = {"Back + Start", "Guide", "Right stick click", "L3 + R3"};

static const char *binding_text(const fe_binding &b) {
    char key[FE_KEY_NAME_MAX], alt[FE_KEY_NAME_MAX], pad[48];
    fe_key_name(b.key, key);
    fe_key_name(b.alt_key, alt);
    fe_pad_input_name(b.pad_binding, pad);
    return page_text("%s / %s   |   %s", key, alt, pad);
}

// Enter sets the key, right the alternate key, Tab/Y the controller binding;
// Delete/X clears all three.
static void binding_row(const char *label, fe_binding &b, int32_t target, bool hotkey, const char *description) {
    int32_t change = 0;
    bool activated = page_row(label, binding_text(b), &change, description);
    // The aux keys are shared input, not tied to a row. Without this check, one press would act on
    // all bindings of the page.
    bool selected = page_row_is_selected();
    if (activated)
        fe_capture_start(target, 0, hotkey);
    else if (change > 0)
        fe_capture_start(target, 1, hotkey);
    else if (selected && g_fe.ui_input.aux == 1)
        fe_capture_start(target, 2, hotkey);
    else if (selected && g_fe.ui_input.aux == 2)
        b.key = b.alt_key = b.pad_binding = -1;
}

void menu_controls() {
    fe_settings &s = g_fe.settings;
    const fe_adapter *a = g_fe.adapter;
    menu_page_begin("Controls", "Enter: keyboard   Right: alternate key   Y/Tab: controller   Del: clear");

    row_cycle("Quick Menu (controller)", fe_menu_combo_names, &s.menu_combo, FE_MENU_COMBO_COUNT, true,
              "Controller shortcut that opens the in-game menu. Esc always works.");
    row_push("Hotkeys", FE_PAGE_HOTKEYS, "Quick save/load, slots, screenshot, rewind, pause.");
    row_push("Player Controllers", FE_PAGE_PLAYER_CONTROLLERS, "Which connected controller drives Player 1 and Player 2.");
    row_step("Stick Dead Zone", page_text("%d%%", s.deadzone), &s.deadzone, 5, 5, 90, true,
             "Analog sticks act as the D-pad beyond this deflection.");
    // The adapter's count is capped as well, because g_fe.bindings is indexed with the same i.
    for (int32_t i = 0; i < a->input_count && i < FE_MAX_INPUTS; i++)
        binding_row(a->inputs[i].label, g_fe.bindings[i], i, false,
                    "Enter: set key.  Right: set alternate key.  Y or Tab: set controller button.  Delete/X: clear.");
    if (page_row("Restore Default Controls", nullptr, nullptr, nullptr))
        fe_confirm(CONFIRM_DEFAULT_CONTROLS, 0, "Restore all default keyboard and controller mappings?");

    menu_page_end();
    page_back_saves();
}

// The index must lie within g_fe.controllers; both callers keep it below controller_count. A
// missing handle or a controller SDL has no name for gives the general word.
static const char *controller_name(int32_t index) {
    const char *name = g_fe.controllers[index] ? SDL_GameControllerName(g_fe.controllers[index]) : nullptr;
    return name ? name : "Controller";
}

void menu_player_controllers() {
    fe_settings &s = g_fe.settings;
    menu_page_begin("Player Controllers", nullptr);

    int32_t players = g_fe.adapter->players;
    // An adapter that gives no player count gets two rows, and larger counts stop at four.
    if (players < 1) players = 2;
    if (players > 4) players = 4;
    for (int32_t p = 0; p < players; p++) {
        int32_t c = s.p_controller[p];
        // Indices are stored from 0 and shown from 1, with -1 for automatic. With two controllers
        // connected, a stored 2 reads "Controller 3 (not connected)", so an assignment stays
        // visible while its controller is unplugged.
        const char *value = c == -1                               ? "Automatic"
                            : c >= 0 && c < g_fe.controller_count ? page_text("%d: %s", c + 1, controller_name(c))
                                                                  : page_text("Controller %d (not connected)", c + 1);
        // The range reaches 7 whatever is connected now, so a player can be assigned a controller
        // before it is plugged in.
        row_step(page_text("Player %d", p + 1), value, &s.p_controller[p], 1, -1, 7, true,
                 "Coin, service and test accept every controller.");
    }
    for (int32_t c = 0; c < g_fe.controller_count; c++)
        page_row(page_text("Connected %d", c + 1), controller_name(c), nullptr, nullptr, false);
    if (g_fe.controller_count == 0)
        page_row("No controllers connected", nullptr, nullptr, "Plug one in at any time; it is detected automatically.",
                 false);

    menu_page_end();
    page_back_saves();
}

void menu_hotkeys() {
    menu_page_begin("Hotkeys", "Enter: key   Right: alternate key   Y/Tab: controller   Del: clear");
    // The row index doubles as the hotkey number, so fe_hotkey_table and g_fe.hotkeys must keep
    // the same order.
    for (int32_t i = 0; i < FE_HOTKEY_COUNT; i++)
        binding_row(fe_hotkey_table[i].label, g_fe.hotkeys[i], i, true,
                    i == 0 ? "Esc is always available as a fallback for the menu." : nullptr);
    menu_page_end();
    page_back_saves();
}
