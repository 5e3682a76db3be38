// Save State (slots 1 to 10) and Load State (the autosave, then slots 1 to
// 10), with a large preview of the selected slot's thumbnail.
#include <cstdio>

#include "frontend/app/fe_app.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/input/fe_input.h"
#include "frontend/video/fe_picture.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"

namespace {

// "Autosave" or "Slot N".
const char *slot_name(int32_t slot)
{
    // The name lives in one static buffer, so a second call for a numbered slot overwrites the
    // first result. Callers must copy the text before asking for another name, as slot_label does.
    static char name[16];
    if (slot == 0)
        return "Autosave";
    snprintf(name, sizeof name, "Slot %d", slot);
    return name;
}

// The row's label marks the current slot.
void slot_label(int32_t slot, char *out, size_t cap)
{
    // The star needs a nonzero slot, so the autosave is never marked, even when current_slot is 0.
    // With current_slot 3, slot 3 reads "Slot 3  *" and slot 4 reads "Slot 4".
    snprintf(out, cap, "%s%s", slot_name(slot), slot != 0 && slot == g_fe.current_slot ? "  *" : "");
}

// Present and valid are separate states: a slot that is there but failed validation reads
// "Unusable" rather than "Empty". A valid slot whose time cannot be formatted falls back to "?",
// so out holds a text in all cases.
void slot_value(const fe_slot_info &s, char *out, size_t cap)
{
    if (!s.present)
        snprintf(out, cap, "Empty");
    else if (!s.valid)
        snprintf(out, cap, "Unusable");
    else if (!menu_format_time(s.time, out, cap))
        snprintf(out, cap, "?");
}

// Beside the rows and above the footer, or not at all when the window
// leaves no room for it there.
void slot_preview(int32_t slot)
{
    SDL_Renderer *r = g_fe.renderer;
    const fe_slot_info &s = g_fe.slots[slot];
    int32_t W = g_fe.output_w;
    int32_t x = menu_panel_x(W * 52 / 100), y = ui_u(150);
    int32_t pw = W - x - ui_u(60);
    if (pw < ui_u(200))
        return;
    char caption[200] = "";
    int32_t caption_size = ui_u(20);
    uint32_t caption_colour = 0xffcec2be;
    // An empty slot leaves the caption blank, which makes its height 0 below and gives that space
    // to the picture.
    if (s.valid) {
        char when[48];
        slot_value(s, when, sizeof when);
        snprintf(caption, sizeof caption, "%s   -   %u frames played", when, s.frame_counter);
    } else if (s.present) {
        snprintf(caption, sizeof caption, "%s", s.error);
        caption_size = ui_u(18);
        caption_colour = 0xff78a0ff;
    }
    // The caption may wrap, within the window and clear of the footer.
    int32_t caption_w = W - x - ui_u(16), caption_step = ui_line_height(caption_size);
    int32_t caption_h = caption[0] ? fe_wrapped_text_height(caption, caption_w, caption_size, caption_step) : 0;
    // The height is the smaller of two limits: a fixed share of the window, and what remains above
    // the footer once the caption, its gap of 20 units and the margins of 8 units are taken off. A
    // long caption therefore shrinks the picture instead of running into the footer.
    int32_t ph = SDL_min(g_fe.output_h - ui_u(150) - ui_u(160),
                         menu_footer_top() - ui_u(8) - caption_h - ui_u(20) - ui_u(8) - y);
    if (ph <= 0)
        return;
    double a = g_fe.adapter->aspect > 0 ? g_fe.adapter->aspect : 4.0 / 3.0;
    // An odd rotation is a quarter turn, so width and height change places: 4:3 becomes 3:4.
    if (g_fe.settings.rotation & 1)
        a = 1.0 / a;
    // Fits the width first and falls back to the height. With pw 400, ph 240 and a 4:3 picture, h
    // comes out at 300, which is too tall, so the result is 320 by 240.
    int32_t w = pw, h = static_cast<int32_t>(pw / a);
    if (h > ph) {
        w = static_cast<int32_t>(ph * a);
        h = ph;
    }
    ui_fill_round_rect(r, x - ui_u(8), y - ui_u(8), w + ui_u(16), h + ui_u(16), ui_u(10), 0xff2e221e);
    if (s.valid && s.thumbnail) {
        fe_draw_thumbnail(s.thumbnail, x, y, w, h);
    } else {
        ui_fill_rect(r, x, y, w, h, 0xff120c0a);
        // A valid slot without a thumbnail keeps the plain dark box, since neither text would be
        // true of it.
        if (!s.valid)
            ui_draw_text(r, s.present ? "Unusable" : "Empty", x + w / 2,
                         y + h / 2 - ui_u(16) - ui_line_height(ui_u(28)) / 2, ui_u(28), 0xff8c7e78, 1);
    }
    if (caption[0])
        fe_draw_wrapped_text(caption, x, y + h + ui_u(20), caption_w, caption_size, caption_step, caption_colour, 0);
}

} // namespace

void menu_slots(bool saving)
{
    // The scan has to come before the rows, which read g_fe.slots directly.
    if (g_fe.slots_changed)
        fe_scan_slots();
    int32_t page = saving ? FE_PAGE_SAVE_STATE : FE_PAGE_LOAD_STATE;
    // Slot 0 is the autosave and is not offered for saving. Rows and slots therefore differ by one
    // on the Save page: row 0 is slot 1 there, but slot 0 on the Load page.
    int32_t first_slot = saving ? 1 : 0;

    menu_page_begin(saving ? "Save State" : "Load State", "Thumbnails show the moment each slot was saved");
    for (int32_t slot = first_slot; slot < FE_SLOT_INFO_COUNT; ++slot) {
        const fe_slot_info &s = g_fe.slots[slot];
        char label[32], value[48];
        slot_label(slot, label, sizeof label);
        slot_value(s, value, sizeof value);
        const char *why = s.present && !s.valid ? s.error : nullptr;
        // Saving enables all rows, unusable slots included, because their content is replaced.
        // Loading needs a valid slot, and the slot's error explains why an unusable one is
        // disabled.
        if (!menu_item_enabled(label, value, saving || s.valid, nullptr, why))
            continue;
        // An empty slot has nothing to lose, so it goes to fe_confirm_yes with the same action
        // code and no question.
        if (saving && !s.present)
            fe_confirm_yes(CONFIRM_OVERWRITE_SLOT, slot);
        else if (saving)
            fe_confirm(CONFIRM_OVERWRITE_SLOT, slot, "Overwrite slot %d (saved %s)?", slot, value);
        else if (g_fe.game_started)
            fe_confirm(CONFIRM_LOAD_SLOT, slot, "Load %s? Unsaved progress will be lost.", label);
        else
            fe_confirm_yes(CONFIRM_LOAD_SLOT, slot);
    }
    // The row as it stood while the rows were drawn.
    int32_t selected = first_slot + g_fe.menu.selected[page];
    menu_page_end();

    if (!menu_is_top(page))
        return;
    bool in_range = selected >= first_slot && selected < FE_SLOT_INFO_COUNT;
    // Deleting needs a present slot, not a valid one, so an unusable slot can be removed too. The
    // autosave is excluded, and delete wins when back arrives in the same frame.
    if (g_fe.ui_input.aux == 2 && in_range && selected != 0 && g_fe.slots[selected].present)
        fe_confirm(CONFIRM_DELETE_SLOT, selected, "Delete slot %d?", selected);
    else if (g_fe.ui_input.back)
        fe_menu_pop();
    // The selection indexes g_fe.slots in slot_preview, so a value outside the rows must not get
    // there.
    if (in_range)
        slot_preview(selected);
}
