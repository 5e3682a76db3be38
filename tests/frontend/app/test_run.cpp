// The whole frontend headless on the stand-in game.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "tests/frontend/settings/fe_test_env.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/user_folders.h"

namespace {

// Runs the frontend from a list of command-line words, as main would, and returns its exit status.
// The test checks that status, then compares the frames the fake adapter ran with the frontend's
// own counter.
int run(std::vector<std::string> words)
{
    // The program name goes in before the pointers are taken, since inserting moves the strings
    // and would leave earlier pointers dangling.
    words.insert(words.begin(), "vantrelle");
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    fe_adapter a = fake_adapter();
    return fe_run_single(&a, (int)words.size(), argv.data());
}

TEST(FeRun, HeadlessFramesAndScreenshot)
{
    fe_test_env env;
    log_close(); // the program opens its own
    scoped_env video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "dummy");
    scoped_user_folders folders(env.path("home"), env.path("xdg"));
    const std::string shot = env.path("shot.png"), rom = env.path("fake.zip");
    env.write("fake.zip", "stand-in");
    fake_reset_all();
    EXPECT_EQ(run({"--rom", rom, "--no-menu", "--frames", "30", "--screenshot", shot}), 0);
    EXPECT_EQ(fake_get_probe().frames_run, 30);
    EXPECT_EQ(g_fe.frame_counter, 30u);
}

} // namespace
