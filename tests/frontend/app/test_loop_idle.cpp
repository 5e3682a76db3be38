// The main loop with nothing new to show: a hidden window, a paused game or
// the menu of a window that lost the keyboard waits for events instead of
// drawing frame after frame.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/video/fe_display.h"
#include "tests/frontend/app/loop_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

uint64_t &fake_ms = loop_fixture::fake_ms;

struct LoopIdle : loop_fixture {
    // Passes over one fake second, each after one display frame of time;
    // the frames drawn in them (the profile counts one per drawing).
    int32_t draws_in_a_second()
    {
        g_fe.profile_count = 0;
        const uint64_t end = fake_ms + 1000;
        for (int i = 0; i < 100 && fake_ms < end; i++) {
            fake_ms += 16;
            fe_loop_pass();
        }
        return g_fe.profile_count;
    }
    static void push_window_event(SDL_WindowEventID id)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = id;
        SDL_PushEvent(&e);
    }
};

enum loop_state { PLAYING, PAUSED, MENU, MENU_UNFOCUSED, PAUSED_TOAST };

TEST_F(LoopIdle, StillOrHiddenPicturesAreNotDrawnAgain)
{
    struct row {
        const char *what;
        loop_state state;
        bool hidden;
        int32_t most_draws; // in one second
        bool game_steps;
    } rows[] = {
        {"playing, shown: every pass draws", PLAYING, false, 100, true},
        {"paused, shown: drawn once, then the loop waits", PAUSED, false, 1, false},
        {"paused with a toast fading: drawn on", PAUSED_TOAST, false, 100, false},
        {"menu with the keyboard: drawn on (it animates)", MENU, false, 100, false},
        {"menu after the window lost the keyboard: drawn until it settles", MENU_UNFOCUSED, false, 80, false},
        {"paused, hidden: nothing drawn", PAUSED, true, 0, false},
        {"menu, hidden: nothing drawn", MENU, true, 0, false},
        {"playing, hidden: nothing drawn, the game goes on", PLAYING, true, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        if (r.state == PAUSED || r.state == PAUSED_TOAST)
            g_fe.paused = true;
        if (r.state == PAUSED_TOAST) {
            fe_toast("%s", "Slot 2");
            // (on the real counter: the fixture's counts milliseconds)
            g_fe.toast_until = SDL_GetPerformanceCounter() + 60 * SDL_GetPerformanceFrequency();
        }
        if (r.state == MENU || r.state == MENU_UNFOCUSED)
            fe_open_menu(FE_PAGE_PAUSED);
        if (r.state == MENU_UNFOCUSED)
            push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
        if (r.hidden)
            SDL_HideWindow(g_fe.window);
        const uint64_t frames = g_fe.frame_counter;
        const int32_t first = draws_in_a_second();
        EXPECT_LE(first, r.most_draws);
        if (r.most_draws >= 80) {
            EXPECT_GE(first, 20); // fewer: the loop waited where it must draw
        }
        EXPECT_EQ(g_fe.frame_counter > frames, r.game_steps);
        if (r.state == MENU_UNFOCUSED) {
            // Settled a second after the event: from then on the loop only waits.
            draws_in_a_second();
            waits.clear();
            EXPECT_EQ(draws_in_a_second(), 0);
            EXPECT_FALSE(waits.empty());
        }
        if (!r.game_steps && r.most_draws <= 1) {
            EXPECT_FALSE(waits.empty()) << "the loop waits for events";
            EXPECT_TRUE(sleeps.empty()) << "rather than sleeping";
        }
    }
}

TEST_F(LoopIdle, AnEventDrawsTheStillPictureOnceMore)
{
    g_fe.paused = true;
    EXPECT_EQ(draws_in_a_second(), 1);
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    EXPECT_EQ(draws_in_a_second(), 1);
    // Shown again after being hidden: drawn again.
    SDL_HideWindow(g_fe.window);
    EXPECT_EQ(draws_in_a_second(), 0);
    SDL_ShowWindow(g_fe.window);
    EXPECT_EQ(draws_in_a_second(), 1);
    // Resumed: the game runs at once, without a burst for the time waited.
    g_fe.paused = false;
    const uint64_t frames = g_fe.frame_counter;
    fake_ms += 17;
    fe_loop_pass();
    EXPECT_LE(g_fe.frame_counter - frames, 2u);
}

} // namespace
