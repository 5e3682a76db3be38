// Main Menu, Paused and the slot pages; screenshots of every page at two
// window sizes (written to the build folder to be looked at).
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/app/fe_app.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/state/fe_state.h"
#include "frontend/video/fe_picture.h"
#include "menu_fixture.h"
#include "tests/support/test_host.h"

namespace {

struct MenuPages : menu_fixture {
    void SetUp() override
    {
        menu_fixture::SetUp();
        fe_settings_defaults();
        fe_bindings_defaults();
        g_fe.current_slot = 1;
    }
    // Draws a settled page (past the fade) and returns its row count.
    int32_t rows_of(int32_t page)
    {
        fe_menu_stack_reset(page);
        frame();
        return g_fe.menu.row_count;
    }
    void save_to(int slot)
    {
        g_fe.rom_loaded = true;
        fe_save_slot(slot);
    }
};

TEST_F(MenuPages, rows_follow_the_game_state_and_features)
{
    struct {
        const char *what;
        bool running, saves;
        int32_t main_rows, paused_rows;
    } cases[] = {
        {"no game, save states on", false, true, 13, 0},
        {"a game, save states on", true, true, 15, 12},
        {"no game, save states off", false, false, 11, 0},
        {"a game, save states off", true, false, 12, 10},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_fe.game_started = c.running;
        g_fe.feature_on[FE_FEATURE_SAVE_STATES] = c.saves;
        EXPECT_EQ(rows_of(FE_PAGE_MAIN), c.main_rows);
        if (c.running) {
            EXPECT_EQ(rows_of(FE_PAGE_PAUSED), c.paused_rows);
        }
    }
}

TEST_F(MenuPages, start_game_is_inert_without_a_rom)
{
    fe_menu_stack_reset(FE_PAGE_MAIN);
    g_fe.menu.selected[FE_PAGE_MAIN] = 0; // Start Game
    frame(key(&fe_ui_input::select));
    EXPECT_FALSE(g_fe.game_started);
    EXPECT_STREQ(g_fe.menu.footer, "Select a ROM set first.");
    EXPECT_TRUE(g_fe.menu_open);
    g_fe.rom_loaded = true;
    frame(key(&fe_ui_input::select));
    EXPECT_TRUE(g_fe.game_started);
    EXPECT_FALSE(g_fe.menu_open);
    EXPECT_EQ(test_reset_calls, 1);
}

TEST_F(MenuPages, back_on_main_without_a_game_stays)
{
    fe_menu_stack_reset(FE_PAGE_MAIN);
    frame(key(&fe_ui_input::back));
    EXPECT_TRUE(g_fe.menu_open);
    EXPECT_EQ(fe_menu_top(), FE_PAGE_MAIN);
    g_fe.game_started = true;
    frame(key(&fe_ui_input::back));
    EXPECT_FALSE(g_fe.menu_open);
}

// What SDL sends as the pointer does things over the window.
SDL_Event window_enter()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_ENTER;
    return e;
}

SDL_Event window_event(uint8_t what)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event motion(int32_t x, int32_t y, int32_t xrel, int32_t yrel)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

SDL_Event left_press(int32_t x, int32_t y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event return_key()
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    return e;
}

// One pass of the loop with these events, then a frame.
void pass(menu_fixture &f, std::initializer_list<SDL_Event> events)
{
    fe_ui_input_begin_pass();
    for (const SDL_Event &e : events)
        fe_menu_event(&e);
    f.frame(g_fe.ui_input);
}

// A window that appears under a resting pointer gets an enter and a motion
// event at the pointer's place, which is no move of the player's: the
// keyboard's row stays the one Return acts on.  The pointer picks the row
// under it once it moves or is pressed.
TEST_F(MenuPages, a_resting_pointer_picks_no_row)
{
    struct {
        const char *what;
        int32_t move;   // pixels the pointer moves after the window appeared
        bool press;     // a left press where it is, else Return
        bool quits;     // Exit, under the pointer, acted
    } const cases[] = {
        {"Return with the pointer still", 0, false, false},
        {"a move along the Exit row, then Return", 3, false, true},
        {"a press where the pointer rests", 0, true, true},
    };
    // The window a vertical game gets on a 1280x720 screen, with the
    // pointer at the screen's centre over its Exit row.
    resize(480, 640);
    g_fe.rom_loaded = true;
    int32_t place = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_fe.menu_open = true;
        g_fe.quit_requested = false;
        g_fe.game_started = false;
        fe_menu_stack_reset(FE_PAGE_MAIN);
        g_fe.menu.selected[FE_PAGE_MAIN] = 0; // Start Game
        frame();
        const fe_menu_stack &m = g_fe.menu;
        const int32_t exit_row = m.row_count - 1;
        ASSERT_LT(exit_row, m.visible_rows);
        // Somewhere else on the row each time: a new window, a new place.
        const int32_t x = m.column_x + 20 + 10 * place++, y = m.list_top + exit_row * m.row_height + m.row_height / 2;
        pass(*this, {window_enter(), motion(x, y, 0, 0)});
        EXPECT_EQ(m.selected[FE_PAGE_MAIN], 0) << "the window's appearance picked a row";
        if (c.move) {
            pass(*this, {motion(x + c.move, y, c.move, 0)});
            EXPECT_EQ(m.selected[FE_PAGE_MAIN], exit_row);
        }
        pass(*this, {c.press ? left_press(x + c.move, y) : return_key()});
        EXPECT_EQ(g_fe.quit_requested, c.quits);
        EXPECT_EQ(g_fe.game_started, !c.quits) << "Start Game, the keyboard's row";
    }
}

// A window that changes size and place under a still pointer (fullscreen on
// and off under a window manager) sends motion events at the pointer's
// places in the window as it changes, one where it leaves, and one where SDL
// warps it back; a window that only moves (placed by its manager, or kept
// on the screen) sends one at the pointer's new place in it.  No move of the
// player's, whether the pointer had moved on the page before or not.  The
// keyboard's row stands; a move afterwards picks the row under the pointer.
TEST_F(MenuPages, a_window_change_under_a_still_pointer_picks_no_row)
{
    struct {
        const char *what;
        bool moved_before; // onto the Exit row, then the keyboard went back up
        bool moved_alone;  // else fullscreen and back
        int32_t move_after;
    } const cases[] = {
        {"a pointer resting since the page opened", false, false, 0},
        {"a pointer that moved, then rested", true, false, 0},
        {"a move after the window changed", false, false, 3},
        {"a window moved alone under a pointer resting since the page opened", false, true, 0},
        {"a window moved alone under a pointer that moved, then rested", true, true, 0},
    };
    resize(480, 640);
    g_fe.rom_loaded = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_fe.menu_open = true;
        fe_menu_stack_reset(FE_PAGE_MAIN);
        g_fe.menu.selected[FE_PAGE_MAIN] = 0; // Start Game
        frame();
        const fe_menu_stack &m = g_fe.menu;
        const int32_t exit_row = m.row_count - 1;
        const int32_t x = m.column_x + 20, y = m.list_top + exit_row * m.row_height + m.row_height / 2;
        const int32_t other_y = m.list_top + m.row_height + m.row_height / 2; // Select Game
        pass(*this, {window_enter(), motion(x, y, 0, 0)});
        if (c.moved_before) {
            pass(*this, {motion(x, y + 1, 0, 1), motion(x, y, 0, -1)});
            ASSERT_EQ(m.selected[FE_PAGE_MAIN], exit_row);
            g_fe.menu.selected[FE_PAGE_MAIN] = 0;
        }
        if (c.moved_alone) {
            // Moved down by the rows between: the pointer over Select Game.
            pass(*this, {window_event(SDL_WINDOWEVENT_MOVED), motion(x, other_y, 0, other_y - y)});
            EXPECT_EQ(m.selected[FE_PAGE_MAIN], 0) << "the window's move picked a row";
            continue;
        }
        // Fullscreen: the window grows to the screen, and SDL warps the
        // pointer to its place in the window.
        pass(*this, {window_event(SDL_WINDOWEVENT_MOVED), window_event(SDL_WINDOWEVENT_SIZE_CHANGED)});
        pass(*this, {motion(x, y, 0, 0)});
        // Back: the window is smaller again, the pointer outside it until
        // SDL warps it back.
        pass(*this, {window_event(SDL_WINDOWEVENT_MOVED), window_event(SDL_WINDOWEVENT_SIZE_CHANGED),
                     motion(x, other_y, 0, other_y - y), window_event(SDL_WINDOWEVENT_LEAVE)});
        pass(*this, {window_enter(), motion(x, y, 0, y - other_y)});
        EXPECT_EQ(m.selected[FE_PAGE_MAIN], 0) << "the window's change picked a row";
        if (c.move_after) {
            pass(*this, {motion(x + c.move_after, y, c.move_after, 0)});
            EXPECT_EQ(m.selected[FE_PAGE_MAIN], exit_row);
        }
    }
}

TEST_F(MenuPages, saving_into_an_empty_slot_returns_where_it_came_from)
{
    g_fe.rom_loaded = true;
    g_fe.game_started = true;
    for (int32_t from : {FE_PAGE_PAUSED, FE_PAGE_MAIN}) {
        SCOPED_TRACE(from);
        fe_open_menu(from);
        fe_menu_push(FE_PAGE_SAVE_STATE);
        int slot = from == FE_PAGE_PAUSED ? 3 : 4;
        g_fe.menu.selected[FE_PAGE_SAVE_STATE] = slot - 1;
        frame();
        frame(key(&fe_ui_input::select));
        EXPECT_EQ(g_fe.current_slot, slot);
        EXPECT_EQ(g_fe.menu_open, from == FE_PAGE_MAIN);
        if (from == FE_PAGE_MAIN) {
            EXPECT_EQ(fe_menu_top(), FE_PAGE_MAIN);
        }
        EXPECT_TRUE(g_fe.slots[slot].valid);
    }
}

TEST_F(MenuPages, occupied_slot_asks_before_overwriting)
{
    save_to(2);
    g_fe.game_started = true;
    fe_open_menu(FE_PAGE_PAUSED);
    fe_menu_push(FE_PAGE_SAVE_STATE);
    g_fe.menu.selected[FE_PAGE_SAVE_STATE] = 1;
    frame();
    frame(key(&fe_ui_input::select));
    ASSERT_EQ(fe_menu_top(), FE_PAGE_CONFIRM);
    EXPECT_EQ(g_fe.confirm_kind, CONFIRM_OVERWRITE_SLOT);
    EXPECT_EQ(std::string(g_fe.confirm_text).rfind("Overwrite slot 2 (saved ", 0), 0u);
}

TEST_F(MenuPages, unusable_slot_shows_why_cannot_load_but_can_be_deleted)
{
    save_to(5);
    char path[FE_PATH_MAX];
    ASSERT_TRUE(fe_slot_path(5, path, sizeof path));
    FILE *f = fopen(path, "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, 40, SEEK_SET);
    fputc('!', f);
    fclose(f);
    g_fe.rom_loaded = true;
    fe_open_menu(FE_PAGE_LOAD_STATE);
    frame();
    EXPECT_EQ(g_fe.menu.row_count, 11);
    g_fe.menu.selected[FE_PAGE_LOAD_STATE] = 5;
    frame(key(&fe_ui_input::select));
    EXPECT_EQ(fe_menu_top(), FE_PAGE_LOAD_STATE); // not loadable
    EXPECT_STREQ(g_fe.menu.footer, g_fe.slots[5].error);
    EXPECT_STRNE(g_fe.slots[5].error, "");
    frame(key(&fe_ui_input::aux, 2));
    ASSERT_EQ(fe_menu_top(), FE_PAGE_CONFIRM);
    EXPECT_STREQ(g_fe.confirm_text, "Delete slot 5?");
    frame(key(&fe_ui_input::left));
    frame(key(&fe_ui_input::select));
    frame();
    EXPECT_FALSE(g_fe.slots[5].present);
    // The autosave row cannot be deleted.
    save_to(0);
    g_fe.menu.selected[FE_PAGE_LOAD_STATE] = 0;
    frame();
    frame(key(&fe_ui_input::aux, 2));
    EXPECT_EQ(fe_menu_top(), FE_PAGE_LOAD_STATE);
}

// The question names the row as it is shown, the current-slot marker
// included.
TEST_F(MenuPages, load_question_names_the_row_as_shown)
{
    struct {
        int32_t slot, current;
        const char *question;
    } const cases[] = {
        {0, 1, "Load Autosave? Unsaved progress will be lost."},
        {1, 1, "Load Slot 1  *? Unsaved progress will be lost."},
        {4, 1, "Load Slot 4? Unsaved progress will be lost."},
        {4, 4, "Load Slot 4  *? Unsaved progress will be lost."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        save_to(c.slot);
        g_fe.current_slot = c.current;
        g_fe.game_started = true;
        fe_open_menu(FE_PAGE_LOAD_STATE);
        g_fe.menu.selected[FE_PAGE_LOAD_STATE] = c.slot;
        frame();
        frame(key(&fe_ui_input::select));
        ASSERT_EQ(fe_menu_top(), FE_PAGE_CONFIRM);
        EXPECT_STREQ(g_fe.confirm_text, c.question);
    }
}

// Play Latest Movie asks to give up the game only when there is a movie to
// play; with none it says so at once.
TEST_F(MenuPages, play_latest_movie_looks_for_a_movie_before_asking)
{
    snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", test_join(data_dir, "movies").c_str());
    ASSERT_TRUE(fe_make_dirs(g_fe.movies_dir));
    g_fe.rom_loaded = true;
    g_fe.game_started = true;
    auto choose_play_latest = [&] {
        fe_open_menu(FE_PAGE_EXTRAS);
        g_fe.toast_text[0] = 0;
        g_fe.menu.selected[FE_PAGE_EXTRAS] = 6;  // Play Latest Movie
        frame();
        frame(key(&fe_ui_input::select));
    };
    choose_play_latest();
    EXPECT_EQ(fe_menu_top(), FE_PAGE_EXTRAS);
    EXPECT_STREQ(g_fe.toast_text, "No recorded movies yet");

    std::string movie = test_join(g_fe.movies_dir, "movie-alpha-20261216-083600.femv");
    FILE *f = fopen(movie.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("FEMOVIE1", f);
    fclose(f);
    choose_play_latest();
    ASSERT_EQ(fe_menu_top(), FE_PAGE_CONFIRM);
    EXPECT_STREQ(g_fe.confirm_text, "Play the latest movie? Unsaved progress will be lost.");
    EXPECT_STREQ(g_fe.toast_text, "");
}

TEST_F(MenuPages, load_without_a_game_resumes_and_sets_the_slot)
{
    save_to(7);
    fe_open_menu(FE_PAGE_LOAD_STATE);
    g_fe.menu.selected[FE_PAGE_LOAD_STATE] = 7;
    frame();
    frame(key(&fe_ui_input::select));
    EXPECT_TRUE(g_fe.game_started);
    EXPECT_FALSE(g_fe.menu_open);
    EXPECT_EQ(g_fe.current_slot, 7);
}

// Every page of this concern, with slots and a game in place, at the two
// window sizes; the PNGs go to the build folder.
// The loop trusts vsync_active to pace and to skip its sleep: turning VSync
// off on the Display page must clear it at once.
TEST_F(MenuPages, vsync_row_reaches_the_loop)
{
    fe_menu_stack_reset(FE_PAGE_DISPLAY);
    g_fe.settings.vsync = 1;
    g_fe.vsync_active = true;
    g_fe.menu.selected[FE_PAGE_DISPLAY] = 5; // Mode, Window Size, Scaling, Aspect Ratio, Filtering, VSync
    frame();
    ASSERT_STREQ(g_fe.menu.footer, "Synchronise presentation with the display refresh.");
    frame(key(&fe_ui_input::select));
    EXPECT_EQ(g_fe.settings.vsync, 0);
    EXPECT_FALSE(g_fe.vsync_active);
    // On again: the renderer's own answer decides.
    frame(key(&fe_ui_input::select));
    EXPECT_EQ(g_fe.settings.vsync, 1);
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(g_fe.renderer, &info), 0);
    EXPECT_EQ(g_fe.vsync_active, (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
}

TEST_F(MenuPages, screenshots_at_two_sizes)
{
    struct {
        const char *name;
        int32_t page;
        bool running;
    } shots[] = {
        {"main_no_rom", FE_PAGE_MAIN, false}, {"main_ready", FE_PAGE_MAIN, false}, {"paused", FE_PAGE_PAUSED, true},
        {"save_state", FE_PAGE_SAVE_STATE, true}, {"load_state", FE_PAGE_LOAD_STATE, true},
        {"confirm", FE_PAGE_CONFIRM, true}, {"message", FE_PAGE_MESSAGE, true}, {"capture", FE_PAGE_CAPTURE, true},
    };
    for (auto size : {std::pair<int, int>{1280, 760}, std::pair<int, int>{640, 480}}) {
        resize(size.first, size.second);
        g_fe.rom_loaded = true;
        for (int i = 0; i < 320 * 240; ++i)
            g_fe.frame_xrgb[i] = static_cast<uint32_t>((i % 320) * 255 / 320) << 16 | (i / 320) << 8 | 0x60;
        fe_upload_frame();
        save_to(1);
        save_to(3);
        save_to(0);
        g_fe.current_slot = 3;
        for (auto &s : shots) {
            SCOPED_TRACE(s.name);
            g_fe.rom_loaded = strcmp(s.name, "main_no_rom") != 0;
            snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", g_fe.rom_loaded ? "/home/player/roms/alpha.zip" : "");
            snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s",
                     g_fe.rom_loaded ? "" : "cannot open /home/player/roms/alpha.zip: No such file or directory");
            g_fe.game_started = s.running;
            g_fe.slots_changed = true;
            fe_open_menu(s.running ? FE_PAGE_PAUSED : FE_PAGE_MAIN);
            if (s.page == FE_PAGE_SAVE_STATE || s.page == FE_PAGE_LOAD_STATE)
                fe_menu_push(s.page);
            if (s.page == FE_PAGE_CONFIRM)
                fe_confirm(CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost.");
            if (s.page == FE_PAGE_MESSAGE)
                fe_error_box("Cannot load state", "Slot  could not be loaded:\nfile is damaged (checksum mismatch)\n\nThe running game was not changed.");
            if (s.page == FE_PAGE_CAPTURE)
                fe_capture_start(1, 0, false);
            g_fe.menu.selected[FE_PAGE_LOAD_STATE] = 3;
            g_fe.menu.page_change_time = 0;
            frame();
            g_fe.menu.page_change_time = 0;
            for (int k = 0; k < 20; ++k)
                frame(); // the highlight settles
            std::string path = std::string(TB77_BINARY_DIR) + "/menu_" + s.name + "_" +
                               std::to_string(size.first) + "x" + std::to_string(size.second) + ".png";
            EXPECT_TRUE(save_png(path)) << path;
            fe_resume();
        }
    }
}

} // namespace
