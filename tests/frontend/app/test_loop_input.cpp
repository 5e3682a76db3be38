// The main loop's input on a fake clock: the left stick moving the menu
// selection, the guards that keep a quick save from overwriting a slot, and
// quick taps on the game's keys and buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_version.h"
#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/profile/fe_profile.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_state.h"
#include "tests/frontend/app/loop_fixture.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

namespace {

uint64_t &fake_ms = loop_fixture::fake_ms;

std::string read_file(const std::string &path)
{
    std::ifstream f(test_fs_path(path), std::ios::binary);
    if (!f)
        return "(none)";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Virtual game controllers, opened the way the frontend opens them.
struct pads_fixture : loop_fixture {
    std::vector<SDL_Joystick *> pads;
    void attach_pads(int n)
    {
        // The test's window never has the keyboard focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        for (int i = 0; i < n; i++) {
            SDL_VirtualJoystickDesc d;
            SDL_zero(d);
            d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            d.naxes = SDL_CONTROLLER_AXIS_MAX;
            d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            d.name = "virtual pad";
            const int index = SDL_JoystickAttachVirtualEx(&d);
            ASSERT_GE(index, 0) << SDL_GetError();
            SDL_Joystick *j = SDL_JoystickOpen(index);
            ASSERT_NE(j, nullptr) << SDL_GetError();
            pads.push_back(j);
        }
        fe_open_controllers();
        ASSERT_EQ(g_fe.controller_count, n);
    }
    void TearDown() override
    {
        fe_close_controllers();
        for (SDL_Joystick *j : pads)
            SDL_JoystickClose(j);
        pads.clear();
        loop_fixture::TearDown();
    }
};

// Two of them, and the menu open.
struct StickMenu : pads_fixture {
    void SetUp() override
    {
        loop_fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(attach_pads(2));
        fe_open_menu(FE_PAGE_PAUSED);
    }
    void stick(int pad, int x, int y)
    {
        SDL_JoystickSetVirtualAxis(pads[pad], SDL_CONTROLLER_AXIS_LEFTX, int16_t(x));
        SDL_JoystickSetVirtualAxis(pads[pad], SDL_CONTROLLER_AXIS_LEFTY, int16_t(y));
    }
    int32_t selected() const { return g_fe.menu.selected[FE_PAGE_PAUSED]; }
    static int32_t edge()
    {
        const fe_ui_input &in = g_fe.ui_input;
        return in.up ? 1 : in.down ? 2 : in.left ? 3 : in.right ? 4 : 0;
    }
    // One pass at this fake time (or later, when a wait of the loop went
    // past it); the direction whose edge it set (0 none).
    int32_t pass_at(uint64_t ms)
    {
        fake_ms = std::max(fake_ms, ms);
        fe_loop_pass();
        return edge();
    }
    // Passes as the program runs them, the loop's sleeps and waits moving
    // the clock, until n edges came: the time of each after t0.
    std::string next_edges(int n, uint64_t t0)
    {
        std::string times;
        for (int i = 0; i < 1000 && n > 0; i++) {
            fe_loop_pass();
            if (edge()) {
                if (!times.empty())
                    times += ' ';
                times += std::to_string(g_fe.last_tick - t0);
                n--;
            }
        }
        return times;
    }
};

TEST_F(StickMenu, DeadZoneAndDirectionOrder)
{
    struct row {
        int x0, y0, x1, y1; // left sticks of controllers 1 and 2
        int32_t dir;
        const char *why;
    } rows[] = {
        {0, 20000, 0, 0, 0, "exactly 20000 is inside the dead zone"},
        {0, -20000, 0, 0, 0, "so is -20000"},
        {20000, 0, -20000, 0, 0, "on X too"},
        {0, 20001, 0, 0, 2, "20001 down"},
        {0, -20001, 0, 0, 1, "-20001 up"},
        {-20001, 0, 0, 0, 3, "left"},
        {20001, 0, 0, 0, 4, "right"},
        {30000, 30000, 0, 0, 2, "Y is tested before X"},
        {0, 0, 0, -30000, 1, "a second controller counts when the first is still"},
        {25000, 0, 0, -30000, 4, "the first controller deflected wins"},
    };
    uint64_t t = fake_ms;
    for (const row &r : rows) {
        stick(0, 0, 0);
        stick(1, 0, 0);
        t += 1000;
        EXPECT_EQ(pass_at(t), 0) << "sticks at rest: " << r.why;
        EXPECT_EQ(g_fe.stick_dir, 0) << r.why;
        stick(0, r.x0, r.y0);
        stick(1, r.x1, r.y1);
        t += 10;
        EXPECT_EQ(pass_at(t), r.dir) << r.why;
        EXPECT_EQ(g_fe.stick_dir, r.dir) << r.why;
    }
}

TEST_F(StickMenu, HeldStickRepeatsAfter350ThenEvery110Ms)
{
    const uint64_t t0 = fake_ms + 100;
    ASSERT_EQ(selected(), 0);
    stick(0, 0, 30000);
    EXPECT_EQ(pass_at(t0), 2);
    EXPECT_EQ(selected(), 1) << "the first push moves at once";
    // A held stick sends no events: the menu, settled between the repeats,
    // waits for events only until the next one is due.
    waits.clear();
    EXPECT_EQ(next_edges(6, t0), "350 460 570 680 790 900");
    EXPECT_EQ(selected(), 7) << "one row per edge";
    EXPECT_FALSE(waits.empty()) << "the loop waited between the repeats";
    // Back through the dead zone and up: a fresh push, moving at once.
    stick(0, 0, 5000);
    EXPECT_EQ(pass_at(t0 + 1010), 0);
    stick(0, 0, -30000);
    EXPECT_EQ(pass_at(t0 + 1020), 1);
    EXPECT_EQ(selected(), 6);
    // Turning from up to down without letting go is a new direction too.
    stick(0, 0, 30000);
    EXPECT_EQ(pass_at(t0 + 1030), 2);
    EXPECT_EQ(next_edges(1, t0), "1380") << "and waits its 350 ms again";
    EXPECT_EQ(selected(), 8);
}

// A key and the stick pushed for the same pass are two moves: the key's
// pass ends with it, and the stick moves the row in the next.
TEST_F(StickMenu, StickPushedWithAKeyMovesInTheNextPass)
{
    const uint64_t t0 = fake_ms + 100;
    stick(0, 0, 30000);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_DOWN;
    SDL_PushEvent(&e);
    EXPECT_EQ(pass_at(t0), 2);
    EXPECT_EQ(selected(), 1) << "the key moved";
    EXPECT_EQ(pass_at(t0 + 16), 2) << "the stick's first push";
    EXPECT_EQ(selected(), 2);
}

TEST_F(StickMenu, StickIsIgnoredWithTheMenuClosed)
{
    fe_resume();
    stick(0, 0, 30000);
    fake_ms += 17;
    fe_loop_pass();
    EXPECT_EQ(g_fe.stick_dir, 0);
    EXPECT_FALSE(g_fe.menu_open);
}

// Presses that come faster than the loop's passes: each one counts, in
// order, on the page the one before it left.
struct MenuBurst : loop_fixture {
    enum kind { KEY, PAD, CLICK, MOTION };
    struct press {
        kind what;
        int32_t code; // scancode or button; for the mouse the row under it
    };
    // The event of a press; the mouse is placed by the rows last drawn.
    static SDL_Event event(const press &p)
    {
        SDL_Event e{};
        const fe_menu_stack &m = g_fe.menu;
        const int32_t x = m.column_x + 10, y = m.list_top + p.code * m.row_height + 4;
        switch (p.what) {
        case KEY:
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.scancode = SDL_Scancode(p.code);
            break;
        case PAD:
            e.type = SDL_CONTROLLERBUTTONDOWN;
            e.cbutton.button = uint8_t(p.code);
            e.cbutton.state = SDL_PRESSED;
            break;
        case CLICK:
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = SDL_PRESSED;
            e.button.x = x;
            e.button.y = y;
            break;
        case MOTION:
            e.type = SDL_MOUSEMOTION;
            e.motion.x = x;
            e.motion.y = y;
            break;
        }
        return e;
    }
    // Passes one display frame apart until the menu is still.
    static void settle()
    {
        for (int i = 0; i < 100; i++) {
            fake_ms += 16;
            fe_loop_pass();
        }
    }
};

TEST_F(MenuBurst, EveryPressOfABurstCounts)
{
    const press down{KEY, SDL_SCANCODE_DOWN}, ret{KEY, SDL_SCANCODE_RETURN}, esc{KEY, SDL_SCANCODE_ESCAPE};
    const press pad_down{PAD, SDL_CONTROLLER_BUTTON_DPAD_DOWN};
    struct row {
        const char *what;
        bool menu_open; // else the game plays
        std::vector<press> presses;
        int32_t top, paused_row; // the page on top (-1 none) and Paused's selected row
    } rows[] = {
        {"five Down keys", true, {down, down, down, down, down}, FE_PAGE_PAUSED, 5},
        {"five D-pad downs", true, {pad_down, pad_down, pad_down, pad_down, pad_down}, FE_PAGE_PAUSED, 5},
        {"Down, Return: Return takes the row moved to (Restart)", true, {down, ret}, FE_PAGE_CONFIRM, 1},
        {"Escape opens the menu, the Downs move in it", false, {esc, down, down}, FE_PAGE_PAUSED, 2},
        {"a click opens Controller Configuration, Escape leaves it", true, {{CLICK, 4}, esc}, FE_PAGE_PAUSED, 4},
        {"a resting pointer's first motion picks nothing", true, {{MOTION, 5}, down, down}, FE_PAGE_PAUSED, 2},
        {"Down x4, Return, Down x4, Return, K: the capture takes K", true,
         {down, down, down, down, ret, down, down, down, down, ret, {KEY, SDL_SCANCODE_K}},
         FE_PAGE_CONTROLS, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        fe_open_menu(FE_PAGE_PAUSED);
        settle();
        if (!r.menu_open)
            fe_resume();
        settle();
        for (const press &p : r.presses) {
            SDL_Event e = event(p);
            SDL_PushEvent(&e);
        }
        settle();
        EXPECT_EQ(fe_menu_top(), r.top);
        EXPECT_EQ(g_fe.menu.selected[FE_PAGE_PAUSED], r.paused_row);
        if (r.top == FE_PAGE_CONTROLS) {
            EXPECT_EQ(g_fe.bindings[0].key, SDL_SCANCODE_K);
        }
    }
}

// The marker SDL queues after the events it gathers stays behind when a
// pass ends at an action: a press that comes after it is still the next
// pass's.
TEST_F(MenuBurst, PressBetweenTwoPassesIsTakenInTheNext)
{
    fe_open_menu(FE_PAGE_PAUSED);
    settle();
    for (int32_t row = 1; row <= 3; row++) {
        SDL_Event e = event({KEY, SDL_SCANCODE_DOWN});
        SDL_PushEvent(&e);
        fake_ms += 16;
        fe_loop_pass();
        EXPECT_EQ(g_fe.menu.selected[FE_PAGE_PAUSED], row);
    }
}

// The passes that take a burst's presses follow each other without a sleep;
// the one that takes the last press sleeps as the menu does.
TEST_F(MenuBurst, NoSleepWhilePressesAreQueued)
{
    fe_open_menu(FE_PAGE_PAUSED);
    settle();
    for (int i = 0; i < 4; i++) {
        SDL_Event e = event({KEY, SDL_SCANCODE_DOWN});
        SDL_PushEvent(&e);
    }
    std::vector<std::vector<uint32_t>> slept; // each pass's sleeps
    for (int32_t row = 1; row <= 4; row++) {
        sleeps.clear();
        fe_loop_pass();
        EXPECT_EQ(g_fe.menu.selected[FE_PAGE_PAUSED], row);
        slept.push_back(sleeps);
    }
    EXPECT_EQ(slept, (std::vector<std::vector<uint32_t>>{{}, {}, {}, {8}}));
}

// Slot 3 holds an earlier save of the running game; F5 (the quick save) is
// pressed once.
struct QuickSave : loop_fixture {
    std::string dir, slot, earlier;
    void SetUp() override
    {
        loop_fixture::SetUp();
        dir = test_temp_dir("fe_quick_save_");
        snprintf(g_fe.states_dir, sizeof g_fe.states_dir, "%s", test_join(dir, "states").c_str());
        const std::string rom = test_join(dir, "rom.bin");
        std::ofstream(test_fs_path(rom), std::ios::binary) << "FAKE rom";
        char err[200] = "";
        ASSERT_TRUE(g_fe.adapter->load_rom(rom.c_str(), err, sizeof err)) << err;
        fe_bindings_defaults();
        ASSERT_EQ(g_fe.hotkeys[FE_HK_QUICK_SAVE].key, SDL_SCANCODE_F5);
        g_fe.current_slot = 3;
        char path[FE_PATH_MAX];
        ASSERT_TRUE(fe_slot_path(3, path, sizeof path));
        slot = path;
        size_t length = 0;
        uint8_t *image = fe_state_build(&length);
        ASSERT_NE(image, nullptr);
        earlier.assign(reinterpret_cast<const char *>(image), length);
        std::free(image);
        std::ofstream(test_fs_path(slot), std::ios::binary) << earlier;
    }
    void TearDown() override
    {
        test_remove_tree(dir);
        EXPECT_FALSE(std::filesystem::exists(test_fs_path(dir))) << dir;
        loop_fixture::TearDown();
    }
    static std::string read(const std::string &path) { return read_file(path); }
    void press_f5(bool repeat)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = SDL_SCANCODE_F5;
        e.key.keysym.sym = SDLK_F5;
        SDL_PushEvent(&e);
        fake_ms += 17;
        fe_loop_pass();
    }
};

TEST_F(QuickSave, OnlyARunningGameWithStatesOnIsSaved)
{
    struct row {
        bool states, rom, started, menu, repeat, saves;
        const char *why;
    } rows[] = {
        {false, true, true, false, false, false, "the save_states feature off"},
        {true, true, false, false, false, false, "no game started"},
        {true, false, true, false, false, false, "no ROM set loaded"},
        {true, true, true, true, false, false, "the menu open takes the key"},
        {true, true, true, false, true, false, "a key repeat is not a press"},
        {true, true, true, false, false, true, "a running game with states on"},
    };
    for (const row &r : rows) {
        std::ofstream(test_fs_path(slot), std::ios::binary) << earlier;
        remove((slot + ".bak").c_str());
        g_fe.toast_text[0] = 0;
        g_fe.feature_on[FE_FEATURE_SAVE_STATES] = r.states;
        g_fe.rom_loaded = r.rom;
        g_fe.game_started = r.started;
        if (r.menu)
            fe_open_menu(FE_PAGE_PAUSED);
        else if (g_fe.menu_open)
            fe_resume();
        g_fe.game_started = r.started;
        press_f5(r.repeat);
        const std::string now = read(slot);
        if (r.saves) {
            EXPECT_EQ(now.compare(0, 8, "FESTATE1"), 0) << r.why;
            EXPECT_TRUE(read(slot + ".bak") == earlier) << r.why;
            EXPECT_STREQ(g_fe.toast_text, "Saved to slot 3") << r.why;
        } else {
            EXPECT_TRUE(now == earlier) << r.why;
            EXPECT_EQ(read(slot + ".bak"), "(none)") << r.why;
            EXPECT_STRNE(g_fe.toast_text, "Saved to slot 3") << r.why;
        }
    }
}

// Two quick saves in a row: the slot has the second, its backup the first,
// and the save before them both is gone only then.
TEST_F(QuickSave, SecondSaveKeepsTheFirstAsBackup)
{
    g_fe.feature_on[FE_FEATURE_SAVE_STATES] = 1;
    press_f5(false);
    const std::string first = read(slot);
    ASSERT_EQ(first.compare(0, 8, "FESTATE1"), 0);
    for (int i = 0; i < 5; i++) {
        fake_ms += 17;
        fe_loop_pass();
    }
    press_f5(false);
    const std::string second = read(slot);
    EXPECT_NE(second, first) << "the game ran between the saves";
    EXPECT_EQ(read(slot + ".bak"), first);
}

// The game reads the keys and buttons once per frame.  A press and its
// release queued between two passes (a quick tap on a loaded machine)
// still reach the game in the next pass, and a recording keeps the words
// the game was given.
struct GameTaps : pads_fixture {
    std::string dir;
    static std::vector<uint32_t> words; // every word the game was given
    static void (*game_set_inputs)(uint32_t);
    static void set_inputs(uint32_t word)
    {
        words.push_back(word);
        game_set_inputs(word);
    }
    void SetUp() override
    {
        loop_fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(attach_pads(1));
        fe_bindings_defaults();
        words.clear();
        game_set_inputs = g_fe.adapter_copy.set_inputs;
        g_fe.adapter_copy.set_inputs = set_inputs;
        dir = test_temp_dir("fe_game_taps_");
        snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", test_join(dir, "movies").c_str());
        play(5); // the start's wait for a release ends
        ASSERT_FALSE(g_fe.release_wait);
    }
    void TearDown() override
    {
        pads_fixture::TearDown();
        if (!dir.empty()) {
            test_remove_tree(dir);
            EXPECT_FALSE(std::filesystem::exists(test_fs_path(dir))) << dir;
        }
    }
    void push_key(SDL_Scancode key, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = key;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // The first controller's button.
    void push_button(uint8_t button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.cbutton.which = SDL_JoystickInstanceID(pads[0]);
        e.cbutton.button = button;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // The row of the input with this label in the adapter's table, or -1.
    static int32_t input_row(const char *label)
    {
        for (int32_t i = 0; i < g_fe.adapter->input_count; i++)
            if (strcmp(g_fe.adapter->inputs[i].label, label) == 0)
                return i;
        return -1;
    }
    // A state in slot 1, for a load.
    void save_slot_1()
    {
        snprintf(g_fe.states_dir, sizeof g_fe.states_dir, "%s/states", dir.c_str());
        char err[200] = "";
        ASSERT_TRUE(g_fe.adapter->load_rom(dir.c_str(), err, sizeof err)) << err; // a folder is a set to the fake
        fe_save_slot(1);
        ASSERT_STREQ(g_fe.toast_text, "Saved to slot 1") << g_fe.message_text;
    }
    // Passes a display frame apart until the game has had n more frames.
    static void play(size_t n)
    {
        const size_t until = words.size() + n;
        for (size_t i = 0; i < 4 * n && words.size() < until; i++) {
            fake_ms += 17;
            fe_loop_pass();
        }
    }
};
std::vector<uint32_t> GameTaps::words;
void (*GameTaps::game_set_inputs)(uint32_t);

TEST_F(GameTaps, APressLetGoBeforeThePassReachesTheGame)
{
    struct row {
        const char *what;
        bool key;              // else a controller button
        int32_t code;          // scancode or button
        uint32_t mask;         // the input's bit
        int frames;            // frames the game sees it
        bool held_before = false; // down at the last frame: let go and pressed again
    } rows[] = {
        {"P1 Button A on Z", true, SDL_SCANCODE_Z, 0x10, 1},
        {"Coin 1 on 5, its whole pulse", true, SDL_SCANCODE_5, 0x10000, 5},
        {"P1 Button A on the controller's A", false, SDL_CONTROLLER_BUTTON_A, 0x10, 1},
        {"Coin 1 on the controller's Back", false, SDL_CONTROLLER_BUTTON_BACK, 0x10000, 5},
        {"Coin 1 on 5 let go and pressed again while held", true, SDL_SCANCODE_5, 0x10000, 5, true},
        {"P1 Start on its alternate key 1", true, SDL_SCANCODE_1, 0x40000, 1},
        {"Service Coin (any controller's) on the controller's X", false, SDL_CONTROLLER_BUTTON_X, 0x100000, 5},
    };
    const int32_t service = input_row("Service Coin");
    ASSERT_GE(service, 0);
    ASSERT_EQ(g_fe.adapter->inputs[service].player, 0) << "a cabinet input";
    g_fe.bindings[service].pad_binding = SDL_CONTROLLER_BUTTON_X;
    fe_movie_record();
    ASSERT_TRUE(fe_movie_recording());
    const std::string movie = g_fe.movie.record_path;
    Uint8 *keys = (Uint8 *)SDL_GetKeyboardState(nullptr); // SDL's own array
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.held_before) {
            keys[r.code] = 1;
            play(10); // the pulse of the first press is over
        }
        for (bool down : {!r.held_before, r.held_before}) {
            if (r.key) {
                push_key(SDL_Scancode(r.code), down);
                continue;
            }
            push_button(uint8_t(r.code), down);
        }
        const size_t at = words.size();
        fake_ms += 17;
        fe_loop_pass();
        ASSERT_GT(words.size(), at) << "the pass ran a frame";
        EXPECT_EQ(words[at] & r.mask, r.mask) << "in the first frame of that pass";
        play(10);
        keys[r.code] = 0;
        int seen = 0;
        for (size_t f = at; f < words.size(); f++)
            seen += (words[f] & r.mask) != 0;
        EXPECT_EQ(seen, r.frames);
    }
    fe_movie_stop();
    const std::string file = read_file(movie);
    ASSERT_GE(file.size(), 12u);
    const size_t start = 12 + (uint8_t(file[8]) | uint8_t(file[9]) << 8 | uint8_t(file[10]) << 16 | size_t(uint8_t(file[11])) << 24);
    std::vector<uint32_t> recorded;
    for (size_t at = start; at + 4 <= file.size(); at += 4)
        recorded.push_back(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8 | uint8_t(file[at + 2]) << 16 |
                           uint32_t(uint8_t(file[at + 3])) << 24);
    ASSERT_LE(recorded.size(), words.size());
    EXPECT_EQ(recorded, std::vector<uint32_t>(words.end() - recorded.size(), words.end()));
    EXPECT_GT(recorded.size(), 50u);
}

// Coin taps quicker than a pulse: each tap is a pulse of its own, and a
// frame low parts each pulse from the next, so the game counts every coin.
// '1' a frame with the coin bit, '0' one without; taps[f] taps of the coin
// key come before frame f.
TEST_F(GameTaps, EachCoinTapIsAPulseOfItsOwn)
{
    struct row {
        const char *what;
        std::vector<int> taps;
        const char *frames;
        bool bound_twice = false; // the coin key its alternate key too
        bool pad = false;         // the controller's Back, else the key 5
    } rows[] = {
        {"one tap", {1}, "11111000000000000"},
        {"a tap while the pulse runs waits for it and a frame low", {1, 0, 1}, "11111011111000000"},
        {"a tap in the frame after the pulse waits a frame low", {1, 0, 0, 0, 0, 1}, "11111011111000000"},
        {"a tap after the frame low starts at once", {1, 0, 0, 0, 0, 0, 1}, "11111011111000000"},
        {"two taps between two frames", {2}, "11111011111000000"},
        {"five taps 40 ms apart",
         {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1},
         "111110111110111110111110111110000000"},
        {"a key that is also the alternate key: one tap", {1}, "11111000000000000", true},
        {"two taps of the controller's button between two frames", {2}, "11111011111000000", false, true},
    };
    const int32_t coin = input_row("Coin 1");
    ASSERT_GE(coin, 0);
    const int32_t alt_key = g_fe.bindings[coin].alt_key;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_fe.bindings[coin].alt_key = r.bound_twice ? SDL_SCANCODE_5 : alt_key;
        play(10); // the last row's pulses are over
        std::string frames;
        for (size_t f = 0; f < strlen(r.frames); f++) {
            for (int k = 0; f < r.taps.size() && k < r.taps[f]; k++) {
                if (!r.pad) {
                    push_key(SDL_SCANCODE_5, true);
                    push_key(SDL_SCANCODE_5, false);
                    continue;
                }
                push_button(SDL_CONTROLLER_BUTTON_BACK, true);
                push_button(SDL_CONTROLLER_BUTTON_BACK, false);
            }
            // Passes a millisecond apart until the game has had a frame.
            const size_t at = words.size();
            for (int i = 0; i < 100 && words.size() == at; i++) {
                fake_ms += 1;
                fe_loop_pass();
            }
            ASSERT_EQ(words.size(), at + 1);
            frames += words[at] & 0x10000 ? '1' : '0';
        }
        EXPECT_EQ(frames, r.frames);
    }
}

// Coins tapped ahead go with the inputs' release when the menu opens, as a
// held key waits for its release.
TEST_F(GameTaps, CoinsWaitingForTheirPulseGoWithTheMenu)
{
    for (int k = 0; k < 3; k++) {
        push_key(SDL_SCANCODE_5, true);
        push_key(SDL_SCANCODE_5, false);
    }
    const size_t at = words.size();
    play(2);
    fe_open_menu(FE_PAGE_PAUSED);
    fe_resume();
    play(30);
    // The words the game was given, the menu's release among them.
    std::string frames;
    for (size_t f = at; f < words.size(); f++)
        frames += words[f] & 0x10000 ? '1' : '0';
    EXPECT_EQ(frames.find("110"), 0u) << frames;
    EXPECT_EQ(frames.find('1', 2), std::string::npos) << frames;
}

// After Resume or a loaded state the game waits for every bound key to be
// let go, so that one held from before (the key that closed the menu) does
// not reach it; a key pressed after that, while another is still held, is
// the player's own and counts: a coin tap as its pulse, a button from its
// press on.
void resume_from_the_menu()
{
    fe_open_menu(FE_PAGE_PAUSED);
    fe_resume();
}

TEST_F(GameTaps, APressDuringTheReleaseWaitCounts)
{
    ASSERT_NO_FATAL_FAILURE(save_slot_1());
    struct row {
        const char *what;
        void (*wait)();
        SDL_Scancode key;
        uint32_t mask;
        const char *frames; // '1' a frame with the input's bit after the press
    } const rows[] = {
        {"a coin after Resume", resume_from_the_menu, SDL_SCANCODE_5, 0x10000,
         "1111100000"},
        {"a coin after a loaded state", [] { ASSERT_TRUE(fe_load_slot(1)) << g_fe.message_text; }, SDL_SCANCODE_5, 0x10000,
         "1111100000"},
        {"Button A pressed and held after Resume", resume_from_the_menu,
         SDL_SCANCODE_Z, 0x10, "1111111111"},
    };
    Uint8 *keys = (Uint8 *)SDL_GetKeyboardState(nullptr); // SDL's own array
    // Let go however the test ends: a key left down would hold the next
    // test's start.
    struct keys_up {
        Uint8 *keys;
        ~keys_up() { keys[SDL_SCANCODE_RIGHT] = keys[SDL_SCANCODE_Z] = 0; }
    } up{keys};
    const uint32_t right = 0x8; // P1 Right, on the Right key
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        play(10);
        keys[SDL_SCANCODE_RIGHT] = 1; // held through the menu or the load
        r.wait();
        ASSERT_TRUE(g_fe.release_wait);
        play(3);
        push_key(r.key, true);
        if (r.mask == 0x10000)
            push_key(r.key, false);
        else
            keys[r.key] = 1;
        const size_t at = words.size();
        play(strlen(r.frames));
        EXPECT_TRUE(g_fe.release_wait) << "Right is still held";
        std::string frames;
        for (size_t f = at; f < words.size(); f++) {
            frames += words[f] & r.mask ? '1' : '0';
            EXPECT_EQ(words[f] & right, 0u) << "the key held from before waits, frame " << f - at;
        }
        EXPECT_EQ(frames, r.frames);
        keys[SDL_SCANCODE_RIGHT] = 0;
        keys[r.key] = 0;
    }
    // A key pressed during one wait and held through the next menu is held
    // from before there.
    play(10);
    keys[SDL_SCANCODE_RIGHT] = 1;
    resume_from_the_menu();
    push_key(SDL_SCANCODE_Z, true);
    keys[SDL_SCANCODE_Z] = 1;
    play(3);
    resume_from_the_menu();
    const size_t at = words.size();
    play(5);
    for (size_t f = at; f < words.size(); f++)
        EXPECT_EQ(words[f] & 0x10, 0u) << "Button A held through the menu, frame " << f - at;
    keys[SDL_SCANCODE_RIGHT] = 0;
    keys[SDL_SCANCODE_Z] = 0;
}

// A tap the game could not take while paused goes with the pause, as a
// held key waits for its release.
TEST_F(GameTaps, ATapWhilePausedIsForgottenAtTheResume)
{
    push_key(SDL_SCANCODE_PAUSE, true);
    fake_ms += 17;
    fe_loop_pass();
    ASSERT_TRUE(g_fe.paused);
    push_key(SDL_SCANCODE_Z, true);
    push_key(SDL_SCANCODE_Z, false);
    fake_ms += 17;
    fe_loop_pass();
    push_key(SDL_SCANCODE_PAUSE, true);
    const size_t at = words.size();
    play(3);
    ASSERT_FALSE(g_fe.paused);
    ASSERT_GE(words.size(), at + 3);
    for (size_t f = at; f < words.size(); f++)
        EXPECT_EQ(words[f] & 0x10, 0u) << "frame " << f - at;
}

// The controller's menu combination (Back + Start) is the menu's: a frame
// played while it is held gives the game neither Coin 1 (Back) nor P1 Start,
// though either alone reaches it.  In the loop the menu opens in the pass
// that sees the combination, and a release wait holds the buttons after it;
// the frame's own word is what is checked here.
TEST_F(GameTaps, TheMenuCombinationHeldNeverReachesTheGame)
{
    struct row {
        const char *what;
        std::vector<SDL_GameControllerButton> held;
        uint32_t word; // of Coin 1 (0x10000) and P1 Start (0x40000)
    } const rows[] = {
        {"Back and Start", {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START}, 0},
        {"Back alone", {SDL_CONTROLLER_BUTTON_BACK}, 0x10000},
        {"Start alone", {SDL_CONTROLLER_BUTTON_START}, 0x40000},
    };
    const auto set_buttons = [&](const std::vector<SDL_GameControllerButton> &held, bool down) {
        for (SDL_GameControllerButton b : held)
            SDL_JoystickSetVirtualButton(pads[0], b, down);
        SDL_GameControllerUpdate();
        // Their events would be taps; the frames here read the buttons alone.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_buttons(r.held, true);
        const size_t at = words.size();
        fe_frame_step();
        set_buttons(r.held, false);
        for (int f = 0; f < 10; f++) // a coin's pulse runs out
            fe_frame_step();
        ASSERT_GT(words.size(), at);
        EXPECT_EQ(words[at] & 0x50000u, r.word);
    }
}

// Each way the game comes back starts a wait of its own, also for a key
// pressed during an earlier wait (which was the game's there) and still
// held: the game is not given it again until it is let go.  The four are
// called straight from play; the menu most of them are reached from lets
// the inputs go itself, which would hide one that forgets to.
TEST_F(GameTaps, EachReturnOfTheGameWaitsForWhatIsHeld)
{
    ASSERT_NO_FATAL_FAILURE(save_slot_1());
    snprintf(g_fe.settings_path, sizeof g_fe.settings_path, "%s", test_join(dir, "settings.ini").c_str());
    g_fe.app = &fake_app();
    struct row {
        const char *what;
        void (*back)();
    } const rows[] = {
        {"Resume", fe_resume},
        {"Restart", fe_start_session},
        {"a loaded state", [] { ASSERT_TRUE(fe_load_slot(1)) << g_fe.message_text; }},
        {"another version", [] { fe_switch_version(1); }}, // the last: its game is not started
    };
    Uint8 *keys = (Uint8 *)SDL_GetKeyboardState(nullptr); // SDL's own array
    struct keys_up {
        Uint8 *keys;
        ~keys_up() { keys[SDL_SCANCODE_RIGHT] = keys[SDL_SCANCODE_Z] = 0; }
    } up{keys};
    const uint32_t button_a = 0x10; // P1 Button A, on Z
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        play(10);
        keys[SDL_SCANCODE_RIGHT] = 1; // holds the wait open
        fe_resume();
        push_key(SDL_SCANCODE_Z, true);
        keys[SDL_SCANCODE_Z] = 1;
        play(2);
        ASSERT_TRUE(g_fe.release_wait);
        ASSERT_NE(words.back() & button_a, 0u) << "pressed during the wait";
        r.back();
        EXPECT_TRUE(g_fe.release_wait);
        EXPECT_EQ(fe_input_word_from_bindings() & button_a, 0u) << "held from before";
        keys[SDL_SCANCODE_RIGHT] = keys[SDL_SCANCODE_Z] = 0;
    }
}

} // namespace
