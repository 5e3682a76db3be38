// Navigation, scrolling, mouse and row drawing of the menu framework, on a
// list page drawn straight from the test.
#include <cstring>
#include <vector>

#include "menu_fixture.h"

#include "frontend/ui/ui_draw.h"

namespace {

// Draws a made-up list page with the menu framework's own calls and checks what one frame of input
// does to it. A test sets the selection and scroll in g_fe.menu, run() stores the input and draws
// the page, and the rows report back whether they were activated or changed. Selection and scroll
// are kept per page id, here that of the Display page, whose real contents are not drawn. Row
// positions come from a drawn frame, so tests that need them draw an idle one first.
struct list_page {
    int rows = 20;
    std::vector<bool> enabled;
    std::vector<std::string> labels;
    int activated = -1;
    int changed_row = -1, change = 0;
    std::string footer;
    // The two lists may be shorter than the page: rows past their end are enabled and get a
    // numbered label.
    void draw()
    {
        // The activation is cleared for each draw, but changed_row and change keep their last
        // values until a row reports a new change.
        activated = -1;
        menu_page_begin("List", "sub");
        for (int i = 0; i < rows; ++i) {
            std::string label = i < static_cast<int>(labels.size()) ? labels[i] : "Row " + std::to_string(i);
            bool on = i >= static_cast<int>(enabled.size()) || enabled[i];
            std::string desc = "Description of row " + std::to_string(i);
            int32_t ch = 0;
            if (menu_item_enabled(label.c_str(), "value", on, &ch, desc.c_str()))
                activated = i;
            if (ch) {
                changed_row = i;
                change = ch;
            }
        }
        menu_page_end();
        footer = g_fe.menu.footer;
    }
};

struct MenuFramework : menu_fixture {
    list_page page;
    void SetUp() override
    {
        menu_fixture::SetUp();
        resize(1280, 600);
        // Set after resize(), which changes the scale to suit the window; the row counts and
        // scroll positions in the tests rest on this value.
        g_fe.ui_scale = 100; // 8 visible rows
        g_fe.menu.depth = 1;
        g_fe.menu.pages[0] = FE_PAGE_DISPLAY;
        menu_page_changed();
    }
    // Goes round frame() and draws the test's own list in place of the page on the stack.
    void run(fe_ui_input in)
    {
        g_fe.ui_input = in;
        page.draw();
    }
    int32_t sel() const { return g_fe.menu.selected[FE_PAGE_DISPLAY]; }
    int32_t first() const { return g_fe.menu.first_visible[FE_PAGE_DISPLAY]; }
};

// A case names the input field through a member pointer, so one loop can try keys, paging and the
// wheel. A positive wheel value goes up, a negative one down.
struct nav_case {
    const char *what;
    int rows;
    int start_sel, start_first;
    int32_t fe_ui_input::*field;
    int32_t value;
    int want_sel, want_first;
};

// Up and Down wrap round, while paging and the wheel stop at the ends. With 20 rows and 8 visible,
// the scroll ends at 12. Page Down from row 2 gives row 10, and the list scrolls just far enough
// to show it last: 10 - 8 + 1 = 3.
const nav_case k_nav[] = {
    {"up on row 0 wraps to the last row and scrolls to it", 20, 0, 0, &fe_ui_input::up, 1, 19, 12},
    {"down on the last row wraps to row 0", 20, 19, 12, &fe_ui_input::down, 1, 0, 0},
    {"page up from row 3 stops at row 0", 20, 3, 0, &fe_ui_input::page_up, 1, 0, 0},
    {"page down from the last row stays there", 20, 19, 12, &fe_ui_input::page_down, 1, 19, 12},
    {"page down moves by the visible rows", 20, 2, 0, &fe_ui_input::page_down, 1, 10, 3},
    {"a wheel step past the last row stops at it", 20, 19, 12, &fe_ui_input::wheel, -1, 19, 12},
    {"a wheel step up from row 0 stays at row 0", 20, 0, 0, &fe_ui_input::wheel, 1, 0, 0},
    {"wheel steps down move the selection", 20, 5, 0, &fe_ui_input::wheel, -3, 8, 1},
    {"down past the visible rows scrolls by one", 20, 7, 0, &fe_ui_input::down, 1, 8, 1},
    {"a short page does not scroll", 5, 4, 0, &fe_ui_input::down, 1, 0, 0},
};

TEST_F(MenuFramework, navigation_table)
{
    for (const nav_case &c : k_nav) {
        SCOPED_TRACE(c.what);
        page.rows = c.rows;
        g_fe.menu.selected[FE_PAGE_DISPLAY] = c.start_sel;
        g_fe.menu.first_visible[FE_PAGE_DISPLAY] = c.start_first;
        run(key(c.field, c.value));
        // This is the room on the page, not the rows drawn: it stays 8 for the page of 5 rows.
        EXPECT_EQ(g_fe.menu.visible_rows, 8);
        EXPECT_EQ(sel(), c.want_sel);
        EXPECT_EQ(first(), c.want_first);
    }
}

TEST_F(MenuFramework, shrinking_page_keeps_scroll_in_range)
{
    g_fe.menu.selected[FE_PAGE_DISPLAY] = 19;
    g_fe.menu.first_visible[FE_PAGE_DISPLAY] = 12;
    page.rows = 10;
    // A field set to 0 makes an idle frame: nothing is pressed, so the page's new length alone
    // moves the selection to 9 and the scroll to 10 - 8 = 2.
    run(key(&fe_ui_input::up, 0));
    EXPECT_EQ(sel(), 9);
    EXPECT_EQ(first(), 2);
    page.rows = 3;
    run(key(&fe_ui_input::up, 0));
    EXPECT_EQ(sel(), 2);
    EXPECT_EQ(first(), 0);
}

TEST_F(MenuFramework, disabled_row_selectable_but_inert)
{
    page.enabled = {true, false, true};
    g_fe.menu.selected[FE_PAGE_DISPLAY] = 1;
    // Select and Right come in the same frame, so one draw shows that a disabled row ignores both
    // and that an enabled one reports both.
    fe_ui_input in = key(&fe_ui_input::select);
    in.right = 1;
    run(in);
    EXPECT_EQ(page.activated, -1);
    EXPECT_EQ(page.changed_row, -1);
    EXPECT_EQ(page.footer, "Description of row 1");
    g_fe.menu.selected[FE_PAGE_DISPLAY] = 2;
    run(in);
    EXPECT_EQ(page.activated, 2);
    EXPECT_EQ(page.changed_row, 2);
    EXPECT_EQ(page.change, 1);
}

TEST_F(MenuFramework, left_and_right_change_right_wins)
{
    fe_ui_input in = key(&fe_ui_input::left);
    run(in);
    EXPECT_EQ(page.change, -1);
    // Left is still set from the frame before, so both directions are now held.
    in.right = 1;
    run(in);
    EXPECT_EQ(page.change, 1);
}

TEST_F(MenuFramework, mouse_selects_on_motion_only)
{
    run(key(&fe_ui_input::up, 0)); // geometry
    // A reference, so the positions below are those the idle frame has just worked out.
    const fe_menu_stack &m = g_fe.menu;
    int32_t x = m.column_x + 10, y_row3 = m.list_top + 3 * m.row_height + 5;
    fe_ui_input in = key(&fe_ui_input::mouse_x, x);
    in.mouse_y = y_row3;
    run(in); // hovering without motion
    EXPECT_EQ(sel(), 0);
    in.click = 1;
    run(in); // a click on a row that is not selected does nothing
    EXPECT_EQ(page.activated, -1);
    EXPECT_EQ(sel(), 0);
    in.mouse_moved = 1;
    run(in); // moved onto it: selected and clicked in the same frame
    EXPECT_EQ(sel(), 3);
    EXPECT_EQ(page.activated, 3);
}

TEST_F(MenuFramework, push_limit_and_fade)
{
    // SetUp put one page on the stack; from 0, the 16 pushes fill it exactly.
    g_fe.menu.depth = 0;
    for (int i = 0; i < 16; ++i)
        fe_menu_push(FE_PAGE_DISPLAY);
    // Both values are set to something a page change would overwrite. The push refused at the
    // limit still restarts the fade and resets the highlight to -1, though the stack stays the
    // same.
    g_fe.menu.page_change_time = 0;
    g_fe.menu.highlight_y = 50.0f;
    fe_menu_push(FE_PAGE_AUDIO);
    EXPECT_EQ(g_fe.menu.depth, 16);
    EXPECT_EQ(g_fe.menu.pages[15], FE_PAGE_DISPLAY);
    EXPECT_NE(g_fe.menu.page_change_time, 0u);
    EXPECT_EQ(g_fe.menu.highlight_y, -1.0f);
    // Four pops more than there are pages: the depth must stop at 0 and not go negative.
    for (int i = 0; i < 20; ++i)
        fe_menu_pop();
    EXPECT_EQ(g_fe.menu.depth, 0);
}

TEST_F(MenuFramework, highlight_glides_towards_the_row)
{
    run(key(&fe_ui_input::up, 0));
    int32_t y0 = g_fe.menu.list_top;
    EXPECT_FLOAT_EQ(g_fe.menu.highlight_y, static_cast<float>(y0));
    // The frame that takes Down leaves the highlight on row 0, and the next one makes the first
    // step. Two steps would already be about 58 % of the way (1 - 0.65 * 0.65).
    run(key(&fe_ui_input::down));
    run(key(&fe_ui_input::up, 0)); // row 1 drawn selected: 35 % of the way
    float want = y0 + (g_fe.menu.row_height) * 0.35f;
    EXPECT_NEAR(g_fe.menu.highlight_y, want, 0.01);
}

TEST_F(MenuFramework, long_label_shrinks_then_is_cut)
{
    page.rows = 1;
    page.labels = {std::string(200, 'W')};
    run(key(&fe_ui_input::up, 0));
    // Drawn label at u(17) then cut; nothing is drawn past the row.
    int32_t right = g_fe.menu.column_x + g_fe.menu.column_width;
    int y = g_fe.menu.list_top + 20;
    bool drawn_past = false;
    // Looks for the label's pure white in the 19 pixels to the right of the column, at a height
    // inside the first row.
    for (int x = right + 1; x < right + 20; ++x)
        drawn_past |= pixel(x, y) == 0xffffff;
    EXPECT_FALSE(drawn_past);
}

// The width of a line is given as a sample text and measured, so the cases do not depend on the
// pixel widths of the font.
struct wrap_case {
    const char *what;
    const char *text;
    const char *fits; // the widest text a line may hold (measured at size 20)
    int want_lines;
    bool paragraphs = false; // a text of the program's own
};

const wrap_case k_wrap[] = {
    {"one short line", "hello", "hello", 1},
    {"breaks at blanks", "aaaa bbbb cccc", "aaaa bbbb", 2},
    {"breaks before the slashes of a path", "/home/user/roms/set.zip", "/home/user", 3},
    {"a word wider than the line is broken between bytes", "abcdefghijklmnopqrst", "abcde", 4},
    {"an empty line advances in paragraphs", "a\n\nb", "a", 3, true},
    {"a line feed from a file is drawn as its escape, on the line", "a\n\nb", "a\\n\\nb", 1},
    {"leading blanks skipped", "   a", "a", 1},
};

TEST_F(MenuFramework, wrapped_text_table)
{
    for (const wrap_case &c : k_wrap) {
        SCOPED_TRACE(c.what);
        const int32_t room = ui_text_width(c.fits, 20);
        int32_t y = c.paragraphs ? fe_draw_paragraphs(c.text, 0, 100, room, 20, 30, 0xffffffff, 0)
                                 : fe_draw_wrapped_text(c.text, 0, 100, room, 20, 30, 0xffffffff, 0);
        EXPECT_EQ((y - 100) / 30, c.want_lines);
    }
}

TEST_F(MenuFramework, pad_input_names)
{
    // Numbers below 100 are buttons, with a plain number where there is no name. From 100 on they
    // are stick halves, two to an axis: 103 is axis 1, odd and so positive. 190 would be axis 45,
    // which has no name and gives a bare "axis-".
    struct {
        int32_t binding;
        const char *name;
    } cases[] = {{-1, "-"}, {0, "A"}, {6, "Start"}, {14, "D-Right"}, {20, "Touchpad"}, {21, "Button 21"},
                 {99, "Button 99"}, {100, "leftx-"}, {101, "leftx+"}, {103, "lefty+"}, {190, "axis-"}};
    for (auto &c : cases) {
        char out[48];
        fe_pad_input_name(c.binding, out);
        EXPECT_STREQ(out, c.name) << c.binding;
    }
}

TEST_F(MenuFramework, accent_colours)
{
    g_fe.settings.accent = 2;
    EXPECT_EQ(fe_accent_colour(), 0xff5848ecu);
    // Accent 6 takes its colour from the profile by name. A missing profile and a name that
    // matches nothing, such as "jade" in small letters, both fall back to the same colour.
    g_fe.settings.accent = 6;
    EXPECT_EQ(fe_accent_colour(), 0xffff9c40u); // no profile: Azure
    g_fe.profile.valid = 1;
    snprintf(g_fe.profile.accent, sizeof g_fe.profile.accent, "Jade");
    EXPECT_EQ(fe_accent_colour(), 0xff84ce40u);
    snprintf(g_fe.profile.accent, sizeof g_fe.profile.accent, "jade");
    EXPECT_EQ(fe_accent_colour(), 0xffff9c40u); // case matters
}

} // namespace
