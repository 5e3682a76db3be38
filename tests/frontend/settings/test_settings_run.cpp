// The whole frontend, headless on the stand-in game, with a hand-edited
// settings.ini, a profile and a ROM set to be found: what start-up reads
// and what the program writes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/frontend/settings/fe_test_env.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/user_folders.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsRun, HandEditedFileProfileAndDiscoveryThroughARun) {
    fe_test_env env;
    log_close(); // the program opens its own log
    // The dummy drivers let SDL start without a display or a sound device.
    scoped_env video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "dummy");
    scoped_user_folders folders(env.path("home"), env.path("xdg"));
    scoped_env appimage("APPIMAGE", nullptr), deck("SteamDeck", nullptr), deck2("STEAM_DECK", nullptr);
    fs::create_directories(test_fs_path(env.path("cwd")));
    // The working directory belongs to the whole process, so it is put back right after the run
    // and before the first assertion, which could leave the test early.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(test_fs_path(env.path("cwd")));

    const std::string data = "xdg/Harrowmist/Fake App/";
    // Mixes what the program knows with what it does not: a section of its own at each end, an
    // unknown key in [display], and comment lines. Several known keys are left out, so the program
    // has to add them.
    env.write(data + "settings.ini", "# hand-edited\n"
                                     "[my_tool]\n"
                                     "colour = teal ; not a comment\n"
                                     "[ui]\n"
                                     "version = fake2\n"
                                     "; a comment line\n"
                                     "slot = 4\n"
                                     "[display]\n"
                                     "window_scale = 2\n"
                                     "future_option = on\n"
                                     "[zz_extra]\n"
                                     "key = value\n");
    env.write(data + "profiles/fake2.json", R"({"id": "fake2", "title": "Profiled Two"})");
    env.write("home/roms/fake.zip", "FAKE set");

    fake_reset_all();
    // The count passed on is 4, without the closing null. Three frames end the run without anyone
    // closing it.
    const char *argv[] = {"vantrelle", "--no-menu", "--frames", "3", nullptr};
    int rc = fe_run_multi(&fake_app(), 4, const_cast<char **>(argv));
    fs::current_path(old_cwd);
    ASSERT_EQ(rc, 0);

    std::string set = env.path("home/roms/fake.zip");
    std::string text = env.read(data + "settings.ini");
    // Lines that are comments do not survive the rewrite, while the "; not a comment" after a
    // value does, as part of that value.
    EXPECT_EQ(text.find("hand-edited"), std::string::npos);
    EXPECT_EQ(text.find("a comment line"), std::string::npos);
    size_t tool = text.find("\n[my_tool]\ncolour = teal ; not a comment\n");
    // Keys from the file keep their order and the added ones follow them. The pattern stops before
    // the value for fake2, which depends on the run; a later check rules out 0.
    size_t ui = text.find("\n[ui]\nversion = fake2\nslot = 4\nlast_played_fake = 0\nlast_played_fake2 = ");
    size_t display = text.find("\n[display]\nwindow_scale = 2\nfuture_option = on\nscale_mode = 0\n");
    size_t extra = text.find("\n[zz_extra]\nkey = value\n");
    // One set serves both versions, so each gets the same path.
    size_t paths = text.find("\n[paths]\nrom_fake = " + set + "\nrom_fake2 = " + set + "\n");
    // A failed search gives npos, the largest size_t, which could satisfy an order check below by
    // accident; each section must be found first.
    ASSERT_NE(tool, std::string::npos) << text;
    ASSERT_NE(ui, std::string::npos) << text;
    ASSERT_NE(display, std::string::npos) << text;
    ASSERT_NE(extra, std::string::npos) << text;
    ASSERT_NE(paths, std::string::npos) << text;
    EXPECT_LT(tool, ui);
    EXPECT_LT(ui, display);
    EXPECT_LT(display, extra);
    EXPECT_LT(extra, paths); // a section new to the file comes after the file's own
    EXPECT_NE(text.find("\n[gameplay.fake2]\ndsw1 = 0x"), std::string::npos) << text;
    // The newline in the pattern makes it match only the whole value 0, not a longer number
    // starting with 0.
    EXPECT_EQ(text.find("last_played_fake2 = 0\n"), std::string::npos) << "the game was started";

    std::string log = env.read(data + "frontend.log");
    EXPECT_NE(log.find("] found fake.zip at " + set + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] profile: " + env.path(data + "profiles/fake2.json") + "\n"), std::string::npos) << log;
    // The title comes from the profile's JSON, laid over the adapter in use.
    EXPECT_STREQ(g_fe.adapter_copy.title, "Profiled Two");
}

} // namespace
