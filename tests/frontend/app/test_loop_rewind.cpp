// The rewind hotkey held across main-loop passes: the overlay flag only in
// passes that step back, and no rewinding after Reset All Settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/state/fe_rewind.h"
#include "tests/frontend/app/loop_fixture.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

namespace {

uint64_t &fake_ms = loop_fixture::fake_ms;

struct LoopRewind : loop_fixture {
    std::string dir;
    Uint8 *keys = nullptr;
    void SetUp() override
    {
        loop_fixture::SetUp();
        dir = test_temp_dir("fe_loop_rewind_");
        snprintf(g_fe.settings_path, sizeof g_fe.settings_path, "%s", test_join(dir, "settings.ini").c_str());
        fe_settings_defaults();
        fe_bindings_defaults();
        g_fe.settings.rewind = 1;
        g_fe.feature_on[FE_FEATURE_REWIND] = 1; // as a game without a profile has it
        fe_rewind_reset();
        // The keyboard state is SDL's own array; hold keys by writing it.
        keys = (Uint8 *)SDL_GetKeyboardState(nullptr);
        ASSERT_EQ(g_fe.hotkeys[FE_HK_REWIND].key, SDL_SCANCODE_BACKSPACE);
        for (int f = 0; f < 40; f++)
            pass();
        ASSERT_GE(g_fe.rewind_ring.count, 8);
    }
    void TearDown() override
    {
        keys[SDL_SCANCODE_BACKSPACE] = 0;
        fe_rewind_free();
        fe_menu_free();
        ini_clear(&g_fe.settings_store);
        test_remove_tree(dir);
        loop_fixture::TearDown();
    }
    // One pass a frame period later.
    void pass()
    {
        fake_ms += 17;
        fe_loop_pass();
    }
};

TEST_F(LoopRewind, OverlayOnlyInPassesThatStepBack)
{
    struct row {
        const char *about;
        void (*stop)();  // what stops the game while the key stays held
        void (*go_on)(); // what lets it run again
    } rows[] = {
        {"menu opened", [] { fe_open_menu(FE_PAGE_PAUSED); }, [] { fe_resume(); }},
        {"game paused", [] { g_fe.paused = true; }, [] { g_fe.paused = false; }},
    };
    keys[SDL_SCANCODE_BACKSPACE] = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        const int32_t held = g_fe.rewind_ring.count;
        pass();
        ASSERT_TRUE(g_fe.rewinding);
        EXPECT_EQ(g_fe.rewind_ring.count, held - 1);
        r.stop();
        pass();
        EXPECT_FALSE(g_fe.rewinding) << "no step ran, yet \"<< REWIND\" would be drawn";
        EXPECT_EQ(g_fe.rewind_ring.count, held - 1);
        r.go_on();
        pass();
        EXPECT_TRUE(g_fe.rewinding);
    }
}

TEST_F(LoopRewind, ResetAllSettingsDuringAGameStopsRewind)
{
    const int32_t frames = fake_get_probe().frames_run;
    fe_open_menu(FE_PAGE_PAUSED);
    fe_confirm_yes(CONFIRM_RESET_SETTINGS, 0);
    EXPECT_EQ(g_fe.settings.rewind, 0);
    EXPECT_FALSE(fe_rewind_exists()) << "Extras would show \"Rewind Off\" beside a growing history";
    EXPECT_EQ(g_fe.rewind_ring.count, 0);
    EXPECT_EQ(g_fe.rewind_ring.total, 0);
    fe_resume();
    keys[SDL_SCANCODE_BACKSPACE] = 1;
    for (int f = 0; f < 8; f++)
        pass();
    EXPECT_FALSE(g_fe.rewinding);
    EXPECT_EQ(g_fe.rewind_ring.count, 0);
    EXPECT_GE(fake_get_probe().frames_run, frames + 6) << "Backspace held still runs the game forward";
}

} // namespace
