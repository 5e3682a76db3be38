// Gameplay (DIP switch banks), Gadgets and the gadget editor.
#include <cstdint>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// Provides the pages for DIP switches and gadgets. Switch rows read and replace masked bits in the
// four banks of g_fe.settings.dsw, so several switches can share one bank. The gadget list numbers
// the three built-in gadgets first and the adapter's after them, and gadget_count, gadget_name and
// gadget_cfg all rely on that numbering. The list hands the chosen number to the editor through
// g_fe.editing_gadget. All three pages edit the settings in place and finish with page_back_saves.
static const char *const builtin_gadget_names[] = {"FPS", "Frame Time", "Input Display"};
static const char *const position_names[] = {"Top left",     "Top right",  "Bottom left",
                                             "Bottom right", "Top centre", "Bottom centre"};
static const char *const size_names[] = {"Small", "Medium", "Large"};

// The last option whose value equals the bank's bits under the mask; the
// first when none does.
static int32_t current_option(const fe_dip_def &d, uint16_t bank) {
    int32_t found = 0;
    for (int32_t i = 0; i < d.option_count && i < FE_MAX_DIP_OPTIONS; i++)
        if (d.options[i].value == (bank & d.mask)) found = i;
    return found;
}

static void dip_row(const fe_dip_def &d) {
    // The bank number indexes dsw, which is used here for banks 0 to 3, and a switch without
    // options has no label to show. Such entries get no row.
    if (d.bank < 0 || d.bank > 3 || d.option_count <= 0) return;
    // The same cap as in current_option, so neither the lookup nor the stepping leaves the options
    // array.
    int32_t n = d.option_count < FE_MAX_DIP_OPTIONS ? d.option_count : FE_MAX_DIP_OPTIONS;
    uint16_t &bank = g_fe.settings.dsw[d.bank];
    int32_t option = current_option(d, bank);
    int32_t change = 0;
    bool activated = page_row(d.label, d.options[option].label, &change, nullptr);
    int32_t step = activated ? 1 : change;
    if (step == 0) return;
    option = page_wrap(option, step, n);
    // Clears the switch's own bits and puts in the new option, leaving its neighbours alone. With
    // bank 0xF5, mask 0x0C and value 0x08, clearing gives 0xF1 and the result is 0xF9.
    bank = (uint16_t)((bank & ~d.mask) | d.options[option].value);
}

void menu_gameplay() {
    const fe_adapter *a = g_fe.adapter;
    // A board without switches would otherwise be promised some.
    menu_page_begin("Gameplay", a->dip_count > 0 ? "Cabinet DIP switches - applied when the game is next started or restarted"
                                                 : "No DIP switches on this board");

    for (int32_t i = 0; i < a->dip_count; i++) dip_row(a->dips[i]);
    if (page_row("Restore Defaults", nullptr, nullptr, nullptr))
        for (int32_t i = 0; i < a->dip_count; i++) {
            const fe_dip_def &d = a->dips[i];
            if (d.bank < 0 || d.bank > 3) continue;
            uint16_t &bank = g_fe.settings.dsw[d.bank];
            // The default is masked too, so stray bits in it cannot alter other switches in the
            // bank.
            bank = (uint16_t)((bank & ~d.mask) | (d.mask & d.default_value));
        }
    // The row appears only during a game, because a game started later picks up the switches
    // anyway.
    if (g_fe.game_started && page_row("Restart Now to Apply", nullptr, nullptr, nullptr))
        fe_confirm(CONFIRM_RESTART, 0, "Restart the game with the new switch settings? Unsaved progress will be lost.");

    menu_page_end();
    page_back_saves();
}

static int32_t gadget_count() {
    int32_t n = g_fe.adapter->gadget_count;
    // The adapter's count is held between 0 and FE_MAX_GADGETS, so the result runs from 3 to 3 +
    // FE_MAX_GADGETS.
    return 3 + (n < 0 ? 0 : n > FE_MAX_GADGETS ? FE_MAX_GADGETS : n);
}

static const char *gadget_name(int32_t index) {
    // Index 3 is the adapter's gadget 0. The index must be below gadget_count, as nothing is
    // checked here.
    return index < 3 ? builtin_gadget_names[index] : g_fe.adapter->gadgets[index - 3].label;
}

void menu_gadgets() {
    menu_page_begin("Gadgets", "Enter: position and size");

    for (int32_t i = 0; i < gadget_count(); i++) {
        fe_gadget_cfg &g = g_fe.settings.gadget_cfg[i];
        const char *value = g.enabled ? page_text("On  -  %s", page_name(position_names, 6, g.position)) : "Off";
        const char *description = i == 2  ? "Shows the inputs sent to the board each frame."
                                  : i > 2 ? "Read from the game's verified RAM layout."
                                          : nullptr;
        int32_t change = 0;
        if (page_row(gadget_name(i), value, &change, description)) {
            // The number has to be set before the push, because the editor page takes its gadget
            // from it. Left and right switch the gadget on or off without leaving the list.
            g_fe.editing_gadget = i;
            fe_menu_push(FE_PAGE_GADGET_EDITOR);
        } else if (change != 0) {
            g.enabled = g.enabled ? 0 : 1;
        }
    }

    menu_page_end();
    page_back_saves();
}

void menu_gadget_editor() {
    int32_t index = g_fe.editing_gadget;
    // An index left over from an adapter with more gadgets falls back to the first built-in one,
    // so the name and the settings are both looked up within range.
    if (index < 0 || index >= gadget_count()) index = 0;
    fe_gadget_cfg &g = g_fe.settings.gadget_cfg[index];
    menu_page_begin(gadget_name(index), nullptr);

    row_toggle("Enabled", &g.enabled);
    row_cycle("Position", position_names, &g.position, 6);
    row_cycle("Size", size_names, &g.size, 3);
    // The sign is always printed, so an offset of 8 reads "+8". Steps of 8 from 0 reach the limits
    // of 400 exactly.
    row_step("Offset X", page_text("%+d", g.offset_x), &g.offset_x, 8, -400, 400, true,
             "Fine horizontal adjustment in UI pixels.");
    row_step("Offset Y", page_text("%+d", g.offset_y), &g.offset_y, 8, -300, 300);

    menu_page_end();
    page_back_saves();
}
