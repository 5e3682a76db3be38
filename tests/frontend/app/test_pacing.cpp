// Pacing on a fake clock: stalls, the step cap, sleeping with vsync off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/video/fe_picture.h"
#include "tests/frontend/app/loop_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

using Pacing = loop_fixture;
uint64_t &fake_ms = loop_fixture::fake_ms;
std::vector<uint32_t> &sleeps = loop_fixture::sleeps;
int32_t &refresh_hz = loop_fixture::refresh_hz;

TEST_F(Pacing, OneSecondStallRunsAtMostFourSteps)
{
    fake_ms += 1000;
    fe_loop_pass();
    EXPECT_EQ(fake_get_probe().frames_run, 4);
    const double period = 1000.0 / 60.0;
    EXPECT_LE(g_fe.pace_acc, 4 * period);
    // The debt is not carried on: the next pass, right after, runs nothing.
    const int32_t before = fake_get_probe().frames_run;
    sleeps.clear();
    fe_loop_pass();
    EXPECT_LE(fake_get_probe().frames_run - before, 1);
}

TEST_F(Pacing, VsyncOffSleepsAwayTheFrameAndKeepsTheRate)
{
    // Sixty simulated seconds' worth of passes would spin without sleeping;
    // with sleeps the passes per simulated second stay near the frame rate.
    const uint64_t start = fake_ms;
    int passes = 0;
    while (fake_ms - start < 2000 && passes < 100000) {
        fake_ms += 1; // the work of one pass
        fe_loop_pass();
        passes++;
    }
    EXPECT_NEAR(fake_get_probe().frames_run, 120, 3);
    EXPECT_LT(passes, 2 * 120 + 10);
    uint64_t slept = 0;
    for (uint32_t s : sleeps)
        slept += s;
    EXPECT_GT(slept, 2000u * 8 / 10);
}

// "Display sync" runs one step a pass, and only where the display refreshes
// at 59 to 61 Hz; anywhere else the game keeps its own 60 Hz.  The passes
// come at the display's rate (vsync waits on a real one).
TEST_F(Pacing, DisplaySyncOnlyNearSixtyHertz)
{
    struct row {
        int32_t hz, pacing;
        bool vsync, one_step_a_pass;
        const char *why;
    } rows[] = {
        {60, 1, true, true, "display sync at 60 Hz"},
        {59, 1, true, true, "59 Hz counts"},
        {61, 1, true, true, "61 Hz counts"},
        {75, 1, true, false, "75 Hz keeps the exact game rate"},
        {58, 1, true, false, "58 Hz too slow"},
        {62, 1, true, false, "62 Hz too fast"},
        {144, 1, true, false, "144 Hz"},
        {0, 1, true, false, "refresh rate unknown"},
        {60, 0, true, false, "pacing set to the exact game rate"},
        {60, 1, false, false, "no vsync"},
    };
    const double period = 1000.0 / 60.0;
    for (const row &r : rows) {
        refresh_hz = r.hz;
        g_fe.settings.pacing = r.pacing;
        g_fe.vsync_active = r.vsync;
        g_fe.pace_acc = 0;
        g_fe.last_tick = fake_ms;
        fake_get_probe().frames_run = 0;
        const uint64_t start = fake_ms;
        const int32_t display = r.hz > 0 ? r.hz : 60;
        int32_t passes = 0;
        for (int32_t k = 1; k <= 2 * display; k++) {
            fake_ms = std::max<uint64_t>(fake_ms, start + uint64_t(k) * 1000 / display);
            fe_loop_pass();
            passes++;
        }
        if (r.one_step_a_pass)
            EXPECT_EQ(fake_get_probe().frames_run, passes) << r.why;
        else
            EXPECT_NEAR(fake_get_probe().frames_run, (fake_ms - start) / period, 1.01) << r.why;
        // A one-second stall: display sync still steps once, the exact rate
        // catches up with its 4 steps.
        const int32_t before = fake_get_probe().frames_run;
        fake_ms += 1000;
        fe_loop_pass();
        EXPECT_EQ(fake_get_probe().frames_run - before, r.one_step_a_pass ? 1 : 4) << r.why;
    }
}

// Turning vsync off in the menu brings back the loop's own sleep (and so
// its rate); the renderer's own answer decides.
TEST_F(Pacing, VsyncSettingReachesThePacing)
{
    g_fe.settings.vsync = 1;
    fe_apply_vsync();
    ASSERT_TRUE(g_fe.vsync_active);
    fake_ms += 1;
    sleeps.clear();
    fe_loop_pass();
    EXPECT_TRUE(sleeps.empty());
    g_fe.settings.vsync = 0;
    fe_apply_vsync();
    EXPECT_FALSE(g_fe.vsync_active);
    fake_ms += 1;
    fe_loop_pass();
    EXPECT_FALSE(sleeps.empty());
    // With display sync chosen and vsync off, the game keeps its own rate.
    g_fe.settings.pacing = 1;
    refresh_hz = 60;
    fake_get_probe().frames_run = 0;
    const uint64_t start = fake_ms;
    while (fake_ms - start < 1000) {
        fake_ms += 1;
        fe_loop_pass();
    }
    EXPECT_NEAR(fake_get_probe().frames_run, 60, 2);
}

TEST_F(Pacing, MenuAndPauseStopTheGame)
{
    g_fe.paused = true;
    fake_ms += 100;
    fe_loop_pass();
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    g_fe.paused = false;
    fe_open_menu(FE_PAGE_PAUSED);
    fake_ms += 100;
    sleeps.clear();
    fe_loop_pass();
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 8u);
    fe_resume();
    fake_ms += 17;
    fe_loop_pass();
    EXPECT_EQ(fake_get_probe().frames_run, 1);
}

TEST_F(Pacing, FrameLimitQuitsAfterTheStep)
{
    g_fe.frame_limit = 1;
    fake_ms += 17;
    EXPECT_FALSE(fe_loop_pass());
    EXPECT_EQ(fake_get_probe().frames_run, 1);
}

TEST_F(Pacing, FatalFrameStopsTheGame)
{
    fake_get_probe().fail_next_frame = true;
    fake_ms += 100;
    fe_loop_pass();
    EXPECT_FALSE(g_fe.game_started);
    EXPECT_EQ(fake_get_probe().frames_run, 0);
}

} // namespace

namespace {

// A file dropped during play opens the menu first, so the ROM chooser and
// its question are on a page stack that is drawn.
TEST_F(Pacing, DroppedFileDuringPlayOpensTheMenuOnTheRomChooser)
{
    ASSERT_FALSE(g_fe.menu_open);
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/nonexistent/dropped.zip");
    SDL_PushEvent(&e);
    fake_ms += 17;
    fe_loop_pass();
    EXPECT_TRUE(g_fe.menu_open);
    EXPECT_GE(fe_menu_depth(), 2);
    const int32_t top = fe_menu_top();
    EXPECT_TRUE(top == FE_PAGE_ROM_SELECTION || top == 14 || top == 15) << top;
}

} // namespace
