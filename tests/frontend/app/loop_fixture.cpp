/*
 * Runs the main loop without a display or real time. SetUp builds the global context on a dummy
 * video driver and points the loop's clock, sleep, refresh and event hooks at the functions here,
 * which read and record in the fixture's static members. TearDown undoes the SDL side.
 */
#include "tests/frontend/app/loop_fixture.h"

#include <cstdlib>
#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/settings/ini_store.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/fe_test_release.h"
#include "tests/support/test_host.h"

uint64_t loop_fixture::fake_ms;
std::vector<uint32_t> loop_fixture::sleeps;
std::vector<uint32_t> loop_fixture::waits;
int32_t loop_fixture::refresh_hz;

namespace {
uint64_t clock_now() { return loop_fixture::fake_ms; }
// Returns at once; the time asked for passes only on the fake clock.
void clock_sleep(uint32_t ms)
{
    loop_fixture::sleeps.push_back(ms);
    loop_fixture::fake_ms += ms;
}
int32_t display_hz() { return loop_fixture::refresh_hz; }
bool wait_event(SDL_Event *e, uint32_t ms)
{
    loop_fixture::waits.push_back(ms);
    // A queued event is handed over with no time passing; with none, the whole wait elapses.
    if (SDL_PollEvent(e))
        return true;
    loop_fixture::fake_ms += ms;
    return false;
}
} // namespace

void loop_fixture::SetUp()
{
    // SDL reads the driver's name while it initialises, so this comes first.
    test_setenv("SDL_VIDEODRIVER", "dummy");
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
    // Two samples for each of the 4096 frames, and 16 to spare.
    audio.resize(2 * 4096 + 16);
    g_fe.frame_xrgb = xrgb.data();
    g_fe.frame_upload = upload.data();
    g_fe.frame_rgb555 = rgb555.data();
    g_fe.audio_buffer = audio.data();
    g_fe.audio_buffer_frames = 4096;
    g_fe.perf_frequency = 1000; // the fake clock counts milliseconds
    fe_clock_now = clock_now;
    fe_clock_sleep = clock_sleep;
    fe_display_refresh_hz = display_hz;
    fe_wait_event = wait_event;
    // The members are static and outlive each case, so they are set anew.
    fake_ms = 5000;
    refresh_hz = 0;
    sleeps.clear();
    waits.clear();
    fake_reset_all();
    g_fe.rom_loaded = true;
    fe_start_session();
    // Set after the session starts, so the first pass sees no time gone by.
    g_fe.last_tick = g_fe.rate_tick = fake_ms;
}

void loop_fixture::TearDown()
{
    fe_test_release();
    SDL_DestroyRenderer(g_fe.renderer);
    SDL_DestroyWindow(g_fe.window);
    SDL_Quit();
}
