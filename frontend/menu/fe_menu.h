#pragma once
// Immediate-mode menus: every display frame the page on top of the stack
// draws its header, its rows and its footer and acts on a row activated in
// that frame.  Rows exist only while drawn; the selection is a row index in
// drawing order.
#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "frontend/menu/fe_menu_types.h"


uint32_t fe_accent_colour();
// An entry of the accent table: 0 "Azure" .. 5 "Silver" (others give Azure).
uint32_t fe_accent_by_index(int32_t index);

// Pushes a page when fewer than 16 are stacked; push and pop restart the
// header fade even when the stack does not change.
void fe_menu_push(int32_t page);
void fe_menu_pop();
// The stack becomes that one page / empty.
void fe_menu_stack_reset(int32_t page);
void fe_menu_stack_clear();
int32_t fe_menu_depth();
int32_t fe_menu_top(); // -1 when the stack is empty
// Restarts the header fade and lets the highlight jump to its row.
void menu_page_changed();
// The page would be drawn as the top page (an empty stack shows the Main Menu).
bool menu_is_top(int32_t page);

void menu_page_begin(const char *title, const char *subtitle);
bool menu_item(const char *label, const char *value, int32_t *change, const char *description);
bool menu_item_enabled(const char *label, const char *value, bool enabled, int32_t *change,
                       const char *description);
void menu_page_end();
// Right end of the pages' row column (the rows' highlight reaches it).
int32_t menu_column_right();
// Top of the footer (its rule line): what the menu draws over the window's
// bottom, below the rows.
int32_t menu_footer_top();
// Left edge for a panel beside the rows: x, or further right when the
// current page's column reaches past it.
int32_t menu_panel_x(int32_t x);
// A dialog box of want_w x want_h centred in the output; on an output too
// narrow for it, as wide as fits and taller by as much, so its text keeps
// its room.
SDL_Rect menu_dialog_box(int32_t want_w, int32_t want_h);

// Menu input of one main-loop pass: cleared and the mouse read at the start
// of the pass, then filled from the events while the menu is open.
void fe_ui_input_begin_pass();
void fe_menu_event(const SDL_Event *e);
// The pass's input holds a menu action (a move, a choice, a click, ...).
bool fe_ui_input_acted();
// A page is shown: the pointer, where it now rests, picks no row until it
// moves or a button is pressed.
void fe_ui_pointer_rest();
void fe_ui_stick_direction(int32_t dir); // 1 up, 2 down, 3 left, 4 right
// The slot pages read the slot files again when next drawn.
void fe_menu_rescan_slots();
// The version whose ROM set the ROM pages configure.
void fe_menu_set_rom_config_version(int32_t version);
// Frees what the pages hold (the ROM browser's listing).
void fe_menu_free();

// Draws the page on top of the stack (dialogs over the page beneath) and
// handles a stack that the page emptied.  Called by the display frame.
void menu_dispatch();

// Text broken at spaces and slashes to max_width, a line every line_step
// from y.  Lines that would start at or below `bottom` are left out.
// Returns the y after the last line.  A line feed is drawn as an escape.
int32_t fe_draw_wrapped_text(const char *text, int32_t x, int32_t y, int32_t max_width, int32_t size,
                             int32_t line_step, uint32_t colour, int32_t align, int32_t bottom = INT32_MAX);
// The same for a text of the program's own laid out in paragraphs: a line
// feed ends a line, and an empty line steps blank_step (-1: line_step).
// With `breaks` (a flag per byte of the text), only the line feeds flagged
// there end lines: the others came with a name and are drawn as escapes.
int32_t fe_draw_paragraphs(const char *text, int32_t x, int32_t y, int32_t max_width, int32_t size,
                           int32_t line_step, uint32_t colour, int32_t align, int32_t bottom = INT32_MAX,
                           int32_t blank_step = -1, const char *breaks = nullptr);
// Whether fe_draw_paragraphs, given the same, would lay the whole text out
// above `bottom`.
bool fe_paragraphs_fit(const char *text, int32_t y, int32_t max_width, int32_t size, int32_t line_step,
                       int32_t bottom, int32_t blank_step = -1, const char *breaks = nullptr);
// The height fe_draw_wrapped_text would take for the same text, nothing drawn.
int32_t fe_wrapped_text_height(const char *text, int32_t max_width, int32_t size, int32_t line_step);
void fe_pad_input_name(int32_t binding, char out[48]);

// Page functions (no arguments; drawn only by menu_dispatch).
void menu_main();
void menu_quick();
void menu_display();
void menu_audio();
void menu_controls();
// The Controls page's names of the controller's menu combinations, by the
// value of the menu_combo setting.
constexpr int32_t FE_MENU_COMBO_COUNT = 4;
extern const char *const fe_menu_combo_names[FE_MENU_COMBO_COUNT];
void menu_player_controllers();
void menu_hotkeys();
void menu_gameplay();
void menu_gadgets();
void menu_extras();
void menu_about();
void menu_slots(bool saving);
void menu_rom_browser();
void menu_confirm();
void menu_message_box();
void menu_binding_capture();
void menu_gadget_editor();
void menu_select_version();
void menu_rom_config();
// Frees the ROM Selection page's folder listing.
void fe_browser_free_listing();

// "%Y-%m-%d %H:%M" in local time; false when the time cannot be converted.
bool menu_format_time(int64_t seconds, char *out, size_t capacity);
