// Pacing on a fake clock: stalls, the step cap, sleeping with vsync off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

uint64_t fake_ms;
std::vector<uint32_t> sleeps;
uint64_t clock_now() { return fake_ms; }
void clock_sleep(uint32_t ms)
{
    sleeps.push_back(ms);
    fake_ms += ms;
}

struct Pacing : testing::Test {
    std::vector<uint32_t> xrgb, upload;
    std::vector<uint16_t> rgb555;
    std::vector<int16_t> audio;
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        memset(&g_fe, 0, sizeof g_fe);
        g_fe.adapter_copy = fake_adapter();
        g_fe.adapter = &g_fe.adapter_copy;
        g_fe.settings.volume = 100;
        g_fe.settings.brightness = g_fe.settings.gamma = 100;
        g_fe.lut_dirty = true;
        g_fe.window = SDL_CreateWindow("pacing", 0, 0, 320, 240, 0);
        g_fe.renderer = SDL_CreateRenderer(g_fe.window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_TRUE(g_fe.renderer);
        xrgb.resize(320 * 240);
        upload.resize(320 * 240);
        rgb555.resize(320 * 240);
        audio.resize(2 * 4096 + 16);
        g_fe.frame_xrgb = xrgb.data();
        g_fe.frame_upload = upload.data();
        g_fe.frame_rgb555 = rgb555.data();
        g_fe.audio_buffer = audio.data();
        g_fe.audio_buffer_frames = 4096;
        g_fe.perf_frequency = 1000; // the fake clock counts milliseconds
        fe_clock_now = clock_now;
        fe_clock_sleep = clock_sleep;
        fake_ms = 5000;
        sleeps.clear();
        fake_reset_all();
        g_fe.rom_loaded = true;
        fe_start_session();
        g_fe.last_tick = g_fe.rate_tick = fake_ms;
    }
    void TearDown() override
    {
        SDL_DestroyRenderer(g_fe.renderer);
        SDL_DestroyWindow(g_fe.window);
        SDL_Quit();
    }
};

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
