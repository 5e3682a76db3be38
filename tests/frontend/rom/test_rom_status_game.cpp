// ROM status over the program's own three versions, so the texts are the
// real verification's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/rom/fe_rom_status.h"
#include "game/game_glue.h"
#include "tests/board/synthetic_set.h"
#include "tests/frontend/settings/fe_test_env.h"

namespace {

// Runs the refresh with the game's own adapters instead of stubs: version 0 gets a synthetic set,
// version 1 an empty folder and version 2 a path that does not exist.
TEST(RomStatusGame, RealVerification) {
    fe_test_env env;
    const fe_app &app = game_app();
    // Slots 0 to 2 are filled and read by index below, so the test stops at any other count.
    ASSERT_EQ(app.count, 3);
    fe_test_env::use_adapter(app.adapters[0], &app, 0);
    std::string reason;
    ASSERT_TRUE(write_synthetic_folder(0, env.path("set0"), {}, reason)) << reason;
    std::filesystem::create_directories(test_fs_path(env.path("empty")));
    // rom_loaded is still false from the zeroed context, so version 0 is really verified and not
    // taken as ready because it is loaded.
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", env.path("set0").c_str());
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "%s", env.path("empty").c_str());
    snprintf(g_fe.version_rom_paths[2], FE_PATH_MAX, "%s", env.path("gone.zip").c_str());

    // A remembered folder stays, usable or not; a missing path stays when
    // nothing of the name is found.
    char path[FE_PATH_MAX];
    // The search works on a copy, so the remembered path stays in g_fe to compare with.
    snprintf(path, sizeof path, "%s", g_fe.version_rom_paths[1]);
    fe_find_rom(app.adapters[1].rom_file_name, path);
    EXPECT_STREQ(path, g_fe.version_rom_paths[1]);

    fe_refresh_rom_status();
    for (int i = 0; i < 3; i++) {
        // Such a version reports its adapter's text whatever its path holds, so the checks of the
        // three paths below are made only for playable versions.
        if (app.adapters[i].not_playable) {
            EXPECT_EQ(g_fe.version_rom_status[i], FE_ROM_NOT_PLAYABLE);
            EXPECT_STREQ(g_fe.version_rom_status_text[i], app.adapters[i].not_playable);
        }
    }
    if (!app.adapters[0].not_playable) {
        EXPECT_EQ(g_fe.version_rom_status[0], FE_ROM_READY) << g_fe.version_rom_status_text[0];
        EXPECT_STREQ(g_fe.version_rom_status_text[0], "");
    }
    if (!app.adapters[1].not_playable) {
        EXPECT_EQ(g_fe.version_rom_status[1], FE_ROM_NOT_USABLE);
        std::string text = g_fe.version_rom_status_text[1];
        // Two fragments are matched, so the set's name and what is reported missing may change
        // without breaking the test.
        EXPECT_NE(text.find("(ROM set '"), std::string::npos) << text;
        EXPECT_NE(text.find("): missing "), std::string::npos) << text;
    }
    if (!app.adapters[2].not_playable) {
        EXPECT_EQ(g_fe.version_rom_status[2], FE_ROM_NOT_USABLE);
        EXPECT_EQ(std::string(g_fe.version_rom_status_text[2]), "cannot open " + env.path("gone.zip"));
    }
}

// A complete set of one version, refused by another: named as the set of
// its own version, with the id that starts it.
TEST(RomStatusGame, SetOfAnotherVersion) {
    fe_test_env env;
    const fe_app &app = game_app();
    std::string reason;
    ASSERT_TRUE(write_synthetic_folder(0, env.path("vantrele"), {}, reason)) << reason;
    char text[FE_ROM_STATUS_TEXT_SIZE] = {};
    // The call below takes no version argument; which version is asking comes from the context set
    // here.
    fe_test_env::use_adapter(app.adapters[1], &app, 1);
    ASSERT_TRUE(fe_rom_other_version(env.path("vantrele").c_str(), text, sizeof text));
    EXPECT_EQ(std::string(text), std::string("vantrele is the ROM set of ") + app.adapters[0].title + ", not of " +
                                     app.adapters[1].title + ". Start it with --version " + app.adapters[0].id + ".");
    // The folder is the same, but now it belongs to the current version, so there is no other
    // version to name and the call returns false.
    fe_test_env::use_adapter(app.adapters[0], &app, 0);
    EXPECT_FALSE(fe_rom_other_version(env.path("vantrele").c_str(), text, sizeof text)) << "its own version";
    std::filesystem::create_directories(test_fs_path(env.path("empty")));
    EXPECT_FALSE(fe_rom_other_version(env.path("empty").c_str(), text, sizeof text)) << "no version's set";
}

} // namespace
