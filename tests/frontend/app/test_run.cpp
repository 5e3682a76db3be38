// The whole frontend headless on the stand-in game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

int run(std::vector<std::string> words)
{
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
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string home = std::string(TB77_BINARY_DIR) + "/fe_run_home";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    std::string shot = home + "/shot.png";
    std::string rom = home + "/fake.zip";
    ASSERT_EQ(system(("mkdir -p '" + home + "'").c_str()), 0);
    std::ofstream(rom) << "stand-in";
    fake_reset_all();
    EXPECT_EQ(run({"--rom", rom, "--no-menu", "--frames", "30", "--screenshot", shot}), 0);
    EXPECT_EQ(fake_get_probe().frames_run, 30);
    EXPECT_EQ(g_fe.frame_counter, 30u);
}

} // namespace
