// The whole frontend headless on the stand-in game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "tests/frontend/app/fake_game.h"

namespace {

int run(std::vector<std::string> words)
{
    words.insert(words.begin(), "vantrelle");
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    fe_adapter a = fake_game_adapter();
    return fe_run_single(&a, (int)words.size(), argv.data());
}

TEST(FeRun, HeadlessFramesAndScreenshot)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string home = std::string(TB77_BINARY_DIR) + "/fe_run_home";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    std::string shot = home + "/shot.png";
    fake_counters = {};
    EXPECT_EQ(run({"--rom", "/tmp/fake.zip", "--no-menu", "--frames", "30", "--screenshot", shot}), 0);
    EXPECT_EQ(fake_counters.frames_run, 30);
    EXPECT_EQ(g_fe.frame_counter, 30u);
}

} // namespace
