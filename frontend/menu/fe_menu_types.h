#pragma once
// Records of the menu system that live in the frontend context: the page
// stack, the menu input gathered by one pass of the main loop, and the
// state of the three dialogs.
#include <cstdint>

enum fe_page_id : int32_t {
    FE_PAGE_MAIN = 0,
    FE_PAGE_PAUSED = 1,
    FE_PAGE_DISPLAY = 2,
    FE_PAGE_AUDIO = 3,
    FE_PAGE_CONTROLS = 4,
    FE_PAGE_PLAYER_CONTROLLERS = 5,
    FE_PAGE_HOTKEYS = 6,
    FE_PAGE_GAMEPLAY = 7,
    FE_PAGE_GADGETS = 8,
    FE_PAGE_EXTRAS = 9,
    FE_PAGE_ABOUT = 10,
    FE_PAGE_SAVE_STATE = 11,
    FE_PAGE_LOAD_STATE = 12,
    FE_PAGE_ROM_SELECTION = 13,
    FE_PAGE_CONFIRM = 14,
    FE_PAGE_MESSAGE = 15,
    FE_PAGE_CAPTURE = 16,
    FE_PAGE_GADGET_EDITOR = 17,
    FE_PAGE_SELECT_VERSION = 18,
    FE_PAGE_ROM_CONFIG = 19,
    FE_PAGE_COUNT = 20,
};

enum { FE_MENU_DEPTH = 16 };

struct fe_menu_stack {
    int32_t pages[FE_MENU_DEPTH];
    int32_t depth; // 0: empty
    // Kept between visits of a page; a push resets neither.
    int32_t selected[FE_PAGE_COUNT];
    int32_t first_visible[FE_PAGE_COUNT];
    float highlight_y;          // negative: no position yet
    uint64_t page_change_time;  // loop clock of the last push or pop
    int32_t current_page;       // the page being drawn
    int32_t rows_drawn;         // rows so far in this frame
    int32_t row_count;          // rows at the page's last menu_page_end
    int32_t list_top, list_bottom, row_height;
    int32_t column_x, column_width, visible_rows;
    char footer[256];
    // Lines the longest description of each page took in its last frame:
    // the footer keeps room for them, so the rows stay put as the
    // selection moves.
    int32_t footer_lines[FE_PAGE_COUNT];
    int32_t footer_room_lines;  // reserved by the page being drawn
    int32_t footer_lines_seen;  // the most its rows asked for in this frame
};

// Menu input of one main-loop pass (edges, not levels).  A pass takes one
// action at most: the events after it wait for the next pass, so that each
// acts on the page the one before left.
struct fe_ui_input {
    int32_t up, down, left, right;
    int32_t select, back;
    int32_t page_up, page_down;
    int32_t aux; // 1 Tab / controller Y, 2 Delete / controller X
    int32_t mouse_x, mouse_y; // -1 when unknown
    // The pointer moved in this pass (a resting pointer seen again does not
    // count), or a left press: hover picks the row.
    int32_t mouse_moved;
    int32_t click;
    int32_t wheel; // positive = up
};

// Confirmation kinds: what Yes does.
enum fe_confirm_kind : int32_t {
    CONFIRM_PLAY_MOVIE = 0,
    CONFIRM_EXIT = 1,
    CONFIRM_MAIN_MENU = 2,
    CONFIRM_RESTART = 3,
    CONFIRM_LOAD_SLOT = 4,
    CONFIRM_OVERWRITE_SLOT = 5,
    CONFIRM_NEW_GAME = 6,
    CONFIRM_RESET_SETTINGS = 7,
    CONFIRM_DEFAULT_CONTROLS = 8,
    CONFIRM_DELETE_SLOT = 9,
    CONFIRM_SWITCH_ROM = 10,
    CONFIRM_SWITCH_VERSION = 11,
};
