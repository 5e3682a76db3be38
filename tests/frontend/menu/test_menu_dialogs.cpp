// Confirmation, message box and binding capture, and scripted sessions
// through the main loop's event handling.

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "frontend/app/fe_app.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/settings/ini_store.h"
#include "frontend/ui/ui_draw.h"
#include "menu_fixture.h"
#include "tests/support/test_host.h"

namespace {

// Drives the menu's dialogs through the shared g_fe record: the yes/no question, the message box
// and the input capture, opened over a page and then answered, dismissed or left to time out.
// Input reaches them by three routes: pass() queues SDL key events and turns the real main loop,
// frame() draws one menu frame from a ready-made input, and fe_capture_event() takes a single
// event directly. The checks then read the page stack, flags, texts and bindings left in g_fe.
// SetUp puts a loaded, running game in place, so that a restart, exit or resume has something to
// act on.
struct MenuDialogs : menu_fixture {
    void SetUp() override
    {
        menu_fixture::SetUp();
        g_fe.rom_loaded = true;
        g_fe.game_started = true;
        fe_bindings_defaults();
    }
    // The passes of the real main loop that take these keys (one menu
    // action each).
    void pass(std::initializer_list<SDL_Scancode> keys)
    {
        // All keys are queued before the loop turns, so a call with Left and Return also shows
        // that the second key is kept for the next pass.
        for (SDL_Scancode sc : keys) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = sc;
            e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
            SDL_PushEvent(&e);
        }
        // The check for waiting keys comes after the pass, so an empty list still turns the loop
        // once, which the Alt+Return test uses. The cap of 16 ends the loop if a key press is
        // never taken off the queue.
        for (int i = 0; i < 16; i++) {
            fe_loop_pass();
            if (!SDL_HasEvent(SDL_KEYDOWN))
                break;
        }
    }
};

TEST_F(MenuDialogs, escape_opens_paused_and_a_restart_answered_no_by_return)
{
    g_fe.menu_open = false;
    pass({SDL_SCANCODE_ESCAPE});
    ASSERT_TRUE(g_fe.menu_open);
    EXPECT_EQ(fe_menu_top(), FE_PAGE_PAUSED);
    EXPECT_EQ(fe_menu_depth(), 1);
    pass({SDL_SCANCODE_DOWN}); // Restart Game
    pass({SDL_SCANCODE_RETURN});
    ASSERT_EQ(fe_menu_top(), FE_PAGE_CONFIRM);
    EXPECT_EQ(g_fe.confirm_kind, CONFIRM_RESTART);
    EXPECT_STREQ(g_fe.confirm_text, "Restart the game? Unsaved progress will be lost.");
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_CONFIRM], 1); // starts on No
    // Return on No leaves Paused with Restart Game still selected, which is why a single Return
    // asks again below.
    pass({SDL_SCANCODE_RETURN});
    EXPECT_EQ(fe_menu_top(), FE_PAGE_PAUSED);
    EXPECT_EQ(test_reset_calls, 0);
    EXPECT_TRUE(g_fe.menu_open);
    // Yes restarts and resumes.
    pass({SDL_SCANCODE_RETURN});
    // Left goes from No (1) to Yes (0), and Return then acts on it in a later pass.
    pass({SDL_SCANCODE_LEFT, SDL_SCANCODE_RETURN});
    EXPECT_EQ(test_reset_calls, 1);
    EXPECT_FALSE(g_fe.menu_open);
    // Escape on Paused resumes.
    pass({SDL_SCANCODE_ESCAPE});
    ASSERT_TRUE(g_fe.menu_open);
    pass({SDL_SCANCODE_ESCAPE});
    EXPECT_FALSE(g_fe.menu_open);
}

// Left first puts the highlight on Yes, so a Back taken as an answer would request the exit and
// end the game.
TEST_F(MenuDialogs, back_closes_without_acting_even_on_yes)
{
    fe_open_menu(FE_PAGE_PAUSED);
    fe_confirm(CONFIRM_EXIT, 0, "Exit?");
    frame(key(&fe_ui_input::left));
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_CONFIRM], 0);
    fe_ui_input in = key(&fe_ui_input::back);
    frame(in);
    EXPECT_EQ(fe_menu_top(), FE_PAGE_PAUSED);
    EXPECT_FALSE(g_fe.quit_requested);
    EXPECT_TRUE(g_fe.game_started);
}

TEST_F(MenuDialogs, a_click_on_a_button_answers)
{
    fe_open_menu(FE_PAGE_PAUSED);
    fe_confirm(CONFIRM_EXIT, 0, "Exit?");
    // Yes ends u(20) left of the middle, u(36) above the box bottom.
    int32_t by = (g_fe.output_h - ui_u(250)) / 2;
    // The point lies inside Yes: 100 units left of its right end and 64 units (36 + 28) above the
    // bottom of a box 250 units high, centred in the window. The mouse is not marked as moved, so
    // the position of the click has to pick the button by itself.
    fe_ui_input in = key(&fe_ui_input::click);
    in.mouse_x = g_fe.output_w / 2 - ui_u(120);
    in.mouse_y = by + ui_u(250) - ui_u(36) - ui_u(28);
    frame(in);
    EXPECT_TRUE(g_fe.quit_requested);
    EXPECT_FALSE(g_fe.game_started);
}

TEST_F(MenuDialogs, message_box_with_the_menu_closed)
{
    // Dismissed over a running game, the box closes the menu and play goes on; without a game
    // there is nothing to resume, so the Main Menu is left open.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "game running" : "no game");
        g_fe.game_started = running;
        g_fe.menu_open = false;
        fe_menu_stack_clear();
        // The percent sign comes in as an argument. The text must be stored as it is, since a
        // second round of formatting would read "% d" as a conversion.
        fe_error_box("Cannot load state", "%s", "50% done\nsecond line");
        EXPECT_TRUE(g_fe.menu_open);
        EXPECT_EQ(fe_menu_depth(), 1);
        EXPECT_EQ(fe_menu_top(), FE_PAGE_MESSAGE);
        EXPECT_STREQ(g_fe.message_text, "50% done\nsecond line");
        frame();
        EXPECT_EQ(fe_menu_top(), FE_PAGE_MESSAGE);
        frame(key(&fe_ui_input::select));
        EXPECT_EQ(g_fe.menu_open, !running);
        if (!running) {
            EXPECT_EQ(fe_menu_top(), FE_PAGE_MAIN);
        }
    }
}

// What `box` writes to the log, in a folder of its own removed after.
std::string logged(const std::function<void()> &box)
{
    const std::string dir = test_temp_dir("fe-box-log-");
    const std::string log = test_join(dir, "frontend.log");
    log_open(log.c_str());
    box();
    // Closing comes before reading, so that what the box wrote is in the file by then.
    log_close();
    std::stringstream all;
    {
        // The inner scope closes the stream before the folder is removed, because some platforms
        // refuse to delete an open file.
        std::ifstream in(test_fs_path(log));
        all << in.rdbuf();
    }
    test_remove_tree(dir);
    return all.str();
}

// The box shows what it has room for; its log line keeps the whole text,
// the reason after a long path included.
TEST_F(MenuDialogs, message_box_is_logged_whole)
{
    // The path alone is 1511 bytes, and the reason comes after it, so a log line cut to a short
    // buffer would lose the reason first.
    const std::string path = "/" + std::string(1500, 'd') + "/set\xC3\xA9.zip";
    const std::string log = logged([&] { fe_error_box("ROM not usable", "%s\n\n%s", path.c_str(), "missing u23"); });
    EXPECT_LT(strlen(g_fe.message_text), sizeof g_fe.message_text);
    // Title and text share one log line: the text's line feeds are written as a backslash and an
    // n, and the one real line feed ends the entry.
    EXPECT_NE(log.find("ROM not usable: " + path + "\\n\\nmissing u23\n"), std::string::npos);
}

// A box about a file whose name and text pass what the box holds keeps the
// text whole and gives up the name's middle; the log has both whole.
TEST_F(MenuDialogs, file_box_keeps_its_text_before_the_name)
{
    // The name is 251 bytes and the text after it, blank line included, is 529. Together they make
    // 780, more than the box holds, while the text still fits with a shortened name.
    const std::string name = "start" + std::string(240, 'n') + "\xC3\xA9.zip";
    const std::string reason = "missing " + std::string(500, 'u');
    const std::string log = logged(
        [&] { fe_file_box("ROM not usable", name.c_str(), "%s\n\nExpected: %s", reason.c_str(), "set.zip"); });
    const std::string text = g_fe.message_text, tail = "\n\n" + reason + "\n\nExpected: set.zip";
    // The sizes are unsigned, so without this check a text shorter than the tail would make the
    // subtraction below wrap round.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string shown_name = text.substr(0, text.size() - tail.size());
    EXPECT_EQ(shown_name.rfind("start", 0), 0u) << shown_name;
    EXPECT_NE(shown_name.find("n...n"), std::string::npos) << shown_name;
    // The last six bytes are the two of the accented letter and the four of ".zip": the cut must
    // not split the letter or lose the extension.
    EXPECT_EQ(shown_name.substr(shown_name.size() - 6), "\xC3\xA9.zip") << shown_name;
    EXPECT_NE(log.find("ROM not usable: " + name + "\\n\\n" + reason + "\\n\\nExpected: set.zip\n"),
              std::string::npos)
        << log;
    // A text that fills the box alone: the name as short as it goes.
    fe_file_box("ROM not usable", name.c_str(), "%s", std::string(800, 'u').c_str());
    // The shortest name is 17 bytes: 7 from the start, three dots and 7 from the end. The two line
    // feeds after it make the 19 compared here.
    EXPECT_EQ(std::string(g_fe.message_text).substr(0, 19), "startnn...n\xC3\xA9.zip\n\n");
}

TEST_F(MenuDialogs, binding_capture_times_out_unchanged)
{
    fe_open_menu(FE_PAGE_CONTROLS);
    fe_binding before = g_fe.bindings[1];
    fe_capture_start(1, 0, false);
    frame();
    EXPECT_EQ(fe_menu_top(), FE_PAGE_CAPTURE);
    // Moving the start back by five seconds and one tick of the performance counter passes the
    // time limit without waiting for it. The frame before this one shows the capture was still
    // open.
    g_fe.capture_start -= 5 * SDL_GetPerformanceFrequency() + 1;
    frame();
    EXPECT_EQ(fe_menu_top(), FE_PAGE_CONTROLS);
    EXPECT_EQ(memcmp(&before, &g_fe.bindings[1], sizeof before), 0);
}

// The scancode is enough here, as the bindings in the table below are scancodes too; sym stays 0.
SDL_Event key_event(SDL_Scancode sc)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    return e;
}
SDL_Event axis_event(int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}
SDL_Event button_event(int button)
{
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

// One event given to a fresh capture. The target is an index into the hotkeys or the bindings, as
// the hotkey flag says; slot 0 is the key, 1 the alternate key and 2 the controller. Unchanged
// needs -2 because -1 is a real value, an empty slot.
struct capture_case {
    const char *what;
    int32_t target, slot;
    bool hotkey;
    SDL_Event event;
    bool closes;
    fe_binding want; // -2: unchanged field
};

TEST_F(MenuDialogs, capture_rules_table)
{
    // A button is stored as its number, a stick half as 100 + 2 * axis, plus 1 for the positive
    // side: axis 1 up to 24001 gives 103, axis 3 down to -24001 gives 106. The limit of 24000
    // itself does not count as a push.
    const capture_case cases[] = {
        {"a key goes to the key slot", 0, 0, false, key_event(SDL_SCANCODE_W), true, {SDL_SCANCODE_W, -2, -2}},
        {"a key goes to the alternate slot", 0, 1, false, key_event(SDL_SCANCODE_K), true, {-2, SDL_SCANCODE_K, -2}},
        {"Escape cancels for an input", 0, 0, false, key_event(SDL_SCANCODE_ESCAPE), true, {-2, -2, -2}},
        {"Escape is a key for the Quick Menu hotkey", FE_HK_MENU, 1, true, key_event(SDL_SCANCODE_ESCAPE), true,
         {-2, SDL_SCANCODE_ESCAPE, -2}},
        {"Escape cancels for another hotkey", FE_HK_PAUSE, 0, true, key_event(SDL_SCANCODE_ESCAPE), true,
         {-2, -2, -2}},
        {"Escape cancels the controller slot even for the Quick Menu", FE_HK_MENU, 2, true,
         key_event(SDL_SCANCODE_ESCAPE), true, {-2, -2, -2}},
        {"other keys are ignored by the controller slot", 1, 2, false, key_event(SDL_SCANCODE_A), false, {-2, -2, -2}},
        {"a button is stored", 1, 2, false, button_event(3), true, {-2, -2, 3}},
        {"a stick at 24000 is not taken", 1, 2, false, axis_event(1, 24000), false, {-2, -2, -2}},
        {"a stick at 24001 is the positive half", 1, 2, false, axis_event(1, 24001), true, {-2, -2, 103}},
        {"a stick at -24001 is the negative half", 1, 2, false, axis_event(3, -24001), true, {-2, -2, 106}},
        {"a mouse click is ignored", 1, 0, false, SDL_Event{SDL_MOUSEBUTTONDOWN}, false, {-2, -2, -2}},
    };
    for (const capture_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier rows store bindings, so the defaults are put back before the copy in "before" is
        // taken.
        fe_bindings_defaults();
        // Opening the page starts a new stack, which also drops a capture that the previous row
        // left open.
        fe_open_menu(c.hotkey ? FE_PAGE_HOTKEYS : FE_PAGE_CONTROLS);
        fe_binding *b = c.hotkey ? &g_fe.hotkeys[c.target] : &g_fe.bindings[c.target];
        fe_binding before = *b;
        fe_capture_start(c.target, c.slot, c.hotkey);
        fe_capture_event(&c.event);
        EXPECT_EQ(fe_menu_top() != FE_PAGE_CAPTURE, c.closes);
        EXPECT_EQ(b->key, c.want.key == -2 ? before.key : c.want.key);
        EXPECT_EQ(b->alt_key, c.want.alt_key == -2 ? before.alt_key : c.want.alt_key);
        EXPECT_EQ(b->pad_binding, c.want.pad_binding == -2 ? before.pad_binding : c.want.pad_binding);
    }
}

// The answer follows the state of the capture, not the key: no before one starts, yes while a key
// slot waits, and no for the controller slot.
TEST_F(MenuDialogs, alt_return_is_a_key_while_a_key_slot_captures)
{
    fe_open_menu(FE_PAGE_CONTROLS);
    SDL_Event e = key_event(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(fe_capture_takes_key(&e));
    fe_capture_start(0, 0, false);
    EXPECT_TRUE(fe_capture_takes_key(&e));
    g_fe.capture_slot = 2;
    EXPECT_FALSE(fe_capture_takes_key(&e));
}

TEST_F(MenuDialogs, alt_return_switches_fullscreen_and_nothing_else)
{
    struct row {
        const char *what;
        int32_t paused_row; // highlighted on the Paused page; -1: the menu closed
        int presses;
    } rows[] = {
        {"\"Resume\" highlighted: the game is not resumed", 0, 1},
        {"\"Audio Settings\" highlighted: no page, no volume step", 5, 2},
        {"playing, with Return as the pause hotkey: no pause", -1, 1},
    };
    // With this binding, a Return that gets past the Alt check while playing would pause the game,
    // which the last row looks for.
    g_fe.hotkeys[FE_HK_PAUSE].key = SDL_SCANCODE_RETURN;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_fe.paused = false;
        // Halfway up the range, a volume step in either direction would show.
        g_fe.settings.volume = 50;
        g_fe.settings.fullscreen = 0;
        if (r.paused_row >= 0) {
            fe_open_menu(FE_PAGE_PAUSED);
            g_fe.menu.selected[FE_PAGE_PAUSED] = r.paused_row;
        } else {
            fe_resume();
        }
        // One pass without a key lets the loop take in the new state before the first press.
        pass({});
        for (int i = 0; i < r.presses; i++) {
            // The event is built here because pass() sets no modifier, and Alt is what makes this
            // a fullscreen switch.
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_SCANCODE_RETURN;
            e.key.keysym.sym = SDLK_RETURN;
            e.key.keysym.mod = KMOD_LALT;
            SDL_PushEvent(&e);
            fe_loop_pass();
        }
        // Each press toggles, so one leaves fullscreen on and two bring it back to off.
        EXPECT_EQ(g_fe.settings.fullscreen, r.presses % 2);
        EXPECT_EQ(g_fe.menu_open, r.paused_row >= 0);
        if (r.paused_row >= 0) {
            EXPECT_EQ(fe_menu_top(), FE_PAGE_PAUSED);
            EXPECT_EQ(fe_menu_depth(), 1);
        }
        EXPECT_EQ(g_fe.settings.volume, 50);
        EXPECT_FALSE(g_fe.paused);
    }
}

TEST_F(MenuDialogs, reset_all_settings_restores_every_versions_bindings)
{
    // Two versions whose inputs are named apart, as the real ones are.
    static const fe_input_def beta_inputs[] = {
        {"beta_p1_b1", "P1 Button 1", 1, 1u << 4, SDL_SCANCODE_X, SDL_SCANCODE_C, 1, 0},
    };
    // These are static because g_fe.app still points at them when TearDown runs, after the locals
    // of the test are gone. The copies let the second version get its own inputs while
    // test_adapters stays as it is.
    static fe_adapter adapters[2] = {test_adapters[0], test_adapters[1]};
    adapters[1].inputs = beta_inputs;
    adapters[1].input_count = 1;
    static const fe_app app = {"vantest", "Test Collection", "about", adapters, 2, "Game", "Select Game",
                               nullptr, nullptr};
    g_fe.app = &app;
    fe_bindings_defaults();
    // The other version's bindings are present just as text in the store, in the order key,
    // alternate key, controller; a reset that covered g_fe.bindings alone would leave this line
    // behind.
    ini_set(&g_fe.settings_store, "input", "beta_p1_b1", "20,26,0"); // changed in the other version
    g_fe.bindings[1] = {SDL_SCANCODE_Q, -1, -1};                     // and in this one

    // Runs the action behind Yes directly, without opening the question.
    fe_confirm_yes(CONFIRM_RESET_SETTINGS, 0);
    EXPECT_STREQ(g_fe.toast_text, "All settings restored");
    // Reading the file back shows that the reset was saved and not merely made in memory.
    ini_store file{};
    ASSERT_TRUE(ini_load(&file, g_fe.settings_path));
    char want[48];
    // The defaults come from beta_inputs above: X, C and button 1 give "27,6,1".
    snprintf(want, sizeof want, "%d,%d,%d", SDL_SCANCODE_X, SDL_SCANCODE_C, 1);
    EXPECT_STREQ(ini_get(&file, "input", "beta_p1_b1"), want);
    snprintf(want, sizeof want, "%d,%d,%d", SDL_SCANCODE_Z, -1, 0);
    EXPECT_STREQ(ini_get(&file, "input", "p1_button1"), want);
    ini_clear(&file);
}

TEST_F(MenuDialogs, seventeenth_dialog_is_not_pushed)
{
    fe_open_menu(FE_PAGE_PAUSED);
    // The opened page and these 15 fill the stack to its limit of 16, so the question is dropped
    // and Display stays on top.
    for (int i = 0; i < 15; ++i)
        fe_menu_push(FE_PAGE_DISPLAY);
    fe_confirm(CONFIRM_RESTART, 0, "Restart?");
    EXPECT_EQ(fe_menu_depth(), 16);
    EXPECT_EQ(fe_menu_top(), FE_PAGE_DISPLAY);
}

} // namespace
