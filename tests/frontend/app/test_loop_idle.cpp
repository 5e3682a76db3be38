// The main loop with nothing new to show: a hidden window, a paused game or
// a still menu waits for events instead of drawing frame after frame, and
// what changes the picture by itself is drawn when it changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/video/fe_display.h"
#include "tests/frontend/app/loop_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

uint64_t &fake_ms = loop_fixture::fake_ms;

struct LoopIdle : loop_fixture {
    // Passes over `span` fake milliseconds, each after one display frame of
    // time: when each drawing began, after `from`.
    static std::vector<uint64_t> draws_over(uint64_t span, uint64_t from)
    {
        std::vector<uint64_t> at;
        const uint64_t end = fake_ms + span;
        for (int i = 0; i < 200 && fake_ms < end; i++) {
            fake_ms += 16;
            const int32_t count = g_fe.profile_count;
            fe_loop_pass();
            if (g_fe.profile_count != count) // one drawing at most in a pass
                at.push_back(g_fe.profile_last_tick - from);
        }
        return at;
    }
    static void push_window_event(SDL_WindowEventID id)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = id;
        SDL_PushEvent(&e);
    }
};

enum loop_state { PLAYING, PAUSED, PAUSED_TOAST, PAUSED_FPS, MENU, MENU_TOAST, MENU_UNFOCUSED, CONFIRM };

TEST_F(LoopIdle, StillOrHiddenPicturesAreNotDrawnAgain)
{
    struct row {
        const char *what;
        loop_state state;
        bool hidden;
        int32_t least_first, most_first; // drawings in the first second
        int32_t later;                   // in the two seconds after it; -1 not counted
        uint64_t change_ms;              // when the later one is due, after the start
        bool game_steps;
    } rows[] = {
        {"playing, shown: every pass draws", PLAYING, false, 20, 100, -1, 0, true},
        {"paused, shown: drawn once, then the loop waits", PAUSED, false, 1, 1, 0, 0, false},
        {"paused with a toast: drawn, and again when it has gone", PAUSED_TOAST, false, 1, 1, 1, 2000, false},
        {"paused after play: drawn again when the fps gadget reads 0", PAUSED_FPS, false, 2, 2, 0, 0, false},
        {"menu: drawn while its header fades in, then the loop waits", MENU, false, 2, 12, 0, 0, false},
        {"menu with a toast: drawn again when it has gone", MENU_TOAST, false, 2, 12, 1, 2000, false},
        {"menu after the window lost the keyboard: the same", MENU_UNFOCUSED, false, 2, 12, 0, 0, false},
        {"confirmation over the menu: it waits for the answer", CONFIRM, false, 2, 12, 0, 0, false},
        {"paused, hidden: nothing drawn", PAUSED, true, 0, 0, 0, 0, false},
        {"menu, hidden: nothing drawn", MENU, true, 0, 0, 0, 0, false},
        {"menu with a toast, hidden: nothing drawn", MENU_TOAST, true, 0, 0, 0, 0, false},
        {"playing, hidden: nothing drawn, the game goes on", PLAYING, true, 0, 0, 0, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        const uint64_t start = fake_ms;
        if (r.state == PAUSED || r.state == PAUSED_TOAST || r.state == PAUSED_FPS)
            g_fe.paused = true;
        if (r.state == PAUSED_FPS) {
            g_fe.settings.gadget_cfg[0].enabled = 1;
            g_fe.game_fps = 60.0;
            g_fe.rate_tick = start - 500; // the next rate falls half a second in
        }
        if (r.state >= MENU)
            fe_open_menu(FE_PAGE_PAUSED);
        if (r.state == CONFIRM)
            fe_confirm(3, 0, "%s", "Restart the game? Unsaved progress will be lost.");
        if (r.state == PAUSED_TOAST || r.state == MENU_TOAST)
            fe_toast("%s", "Slot 2");
        if (r.state == MENU_UNFOCUSED)
            push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
        if (r.hidden)
            SDL_HideWindow(g_fe.window);
        const uint64_t frames = g_fe.frame_counter;
        const std::vector<uint64_t> first = draws_over(1000, start);
        EXPECT_GE((int32_t)first.size(), r.least_first);
        EXPECT_LE((int32_t)first.size(), r.most_first);
        EXPECT_EQ(g_fe.frame_counter > frames, r.game_steps);
        if (r.later < 0)
            continue;
        waits.clear();
        sleeps.clear();
        const std::vector<uint64_t> later = draws_over(2000, start);
        EXPECT_EQ((int32_t)later.size(), r.later);
        if (r.later && !later.empty()) {
            // When it changes, not up to a wait's end later.
            EXPECT_GE(later[0], r.change_ms);
            EXPECT_LE(later[0], r.change_ms + 20);
        }
        if (!r.game_steps) {
            EXPECT_FALSE(waits.empty()) << "the loop waits for events";
            EXPECT_TRUE(sleeps.empty()) << "rather than sleeping";
        }
    }
}

TEST_F(LoopIdle, AnEventDrawsTheStillPictureOnceMore)
{
    g_fe.paused = true;
    EXPECT_EQ(draws_over(1000, 0).size(), 1u);
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    EXPECT_EQ(draws_over(1000, 0).size(), 1u);
    // Shown again after being hidden: drawn again.
    SDL_HideWindow(g_fe.window);
    EXPECT_EQ(draws_over(1000, 0).size(), 0u);
    SDL_ShowWindow(g_fe.window);
    EXPECT_EQ(draws_over(1000, 0).size(), 1u);
    // Resumed: the game runs at once, without a burst for the time waited.
    g_fe.paused = false;
    const uint64_t frames = g_fe.frame_counter;
    fake_ms += 17;
    fe_loop_pass();
    EXPECT_LE(g_fe.frame_counter - frames, 2u);
}

// A key moves the still menu's selection: drawn until the highlight has
// glided onto the new row, then the loop waits again.  A held key's
// repeats are events too.
TEST_F(LoopIdle, AKeyInTheStillMenuDrawsUntilTheHighlightRests)
{
    fe_open_menu(FE_PAGE_PAUSED);
    draws_over(1000, 0);
    ASSERT_TRUE(draws_over(1000, 0).empty());
    for (int repeat = 0; repeat < 2; repeat++) {
        SCOPED_TRACE(repeat ? "the key's repeat" : "the key");
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = SDL_SCANCODE_DOWN;
        SDL_PushEvent(&e);
        const float rest_before = g_fe.menu.highlight_y;
        const size_t moving = draws_over(1000, 0).size();
        EXPECT_EQ(g_fe.menu.selected[FE_PAGE_PAUSED], 1 + repeat);
        EXPECT_GE(moving, 3u) << "the glide is drawn";
        EXPECT_LE(moving, 40u);
        EXPECT_GT(g_fe.menu.highlight_y, rest_before + 10);
        EXPECT_TRUE(draws_over(1000, 0).empty());
    }
}

// A stick that jitters sends motion after motion: the loop wakes for each
// and draws nothing.
TEST_F(LoopIdle, StickJitterDrawsNothing)
{
    fe_open_menu(FE_PAGE_PAUSED);
    draws_over(1000, 0);
    size_t drawn = 0;
    for (int i = 0; i < 20; i++) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
        e.caxis.value = int16_t(i % 2 ? 3000 : -3000);
        SDL_PushEvent(&e);
        drawn += draws_over(20, 0).size();
    }
    EXPECT_EQ(drawn, 0u);
}

// The binding capture counts down whole seconds: one drawing for each
// change of the number, and it ends after five seconds without any event.
TEST_F(LoopIdle, TheCaptureCountdownIsDrawnWhenItsNumberChanges)
{
    fe_open_menu(FE_PAGE_CONTROLS);
    const uint64_t start = fake_ms;
    fe_capture_start(0, 0, false);
    ASSERT_EQ(fe_menu_top(), FE_PAGE_CAPTURE);
    draws_over(1000, start);
    const std::vector<uint64_t> seconds = draws_over(3000, start);
    ASSERT_EQ(seconds.size(), 3u) << "the number changes at 1.5, 2.5 and 3.5 s";
    for (size_t i = 0; i < seconds.size(); i++) {
        EXPECT_GE(seconds[i], 1500 + 1000 * i);
        EXPECT_LE(seconds[i], 1520 + 1000 * i);
    }
    const std::vector<uint64_t> end = draws_over(1500, start);
    ASSERT_GE(end.size(), 2u);
    EXPECT_LE(end[0], 4520u);
    EXPECT_GE(end[1], 5000u);
    EXPECT_LE(end[1], 5020u);
    EXPECT_EQ(fe_menu_top(), FE_PAGE_CONTROLS) << "timed out";
    EXPECT_TRUE(draws_over(1000, start).empty());
}

} // namespace
