// The settings cases only POSIX systems have: read permission, FIFOs, and a
// variable set to the empty text (which the Windows C runtime cannot hold).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>

#include "tests/core/test_guard.h"
#include "tests/frontend/settings/settings_fixture.h"

namespace {

TEST_F(SettingsTest, FileWithoutReadPermissionIsKeptAside) {
    const std::string mine = "[display]\nwindow_scale = 5\n";
    const std::string path = env.path("settings.ini"), aside = path + ".refused";
    // The file's 5 differs from the default 3, so the check after the restart tells a refused file
    // from one that was read.
    env.write("settings.ini", mine);
    {
        unreadable_file lock(path);
        if (!lock.works()) GTEST_SKIP() << "this process reads mode-000 files";
        restart();
        EXPECT_EQ(g_fe.settings.window_scale, 3) << "the defaults";
        EXPECT_EQ(g_fe.settings.volume, 80) << "the defaults";
        fe_settings_save();
    }
    // The contents are compared next, which needs read permission on the file at its new name.
    chmod(aside.c_str(), 0644);
    expect_kept_aside(*this, mine, "cannot read: Permission denied");
}

TEST_F(SettingsTest, FifoAtTheFilesPlaceIsMovedAsideOnce) {
    expect_moved_aside_once(*this, "a FIFO", [](const std::string &path) { return mkfifo(path.c_str(), 0644) == 0; });
}

TEST_F(SettingsTest, SteamDeckDefaultsToFullscreenButTheFileWins) {
    {
        // The variable counts by being set, even to an empty text.
        scoped_env deck("SteamDeck", "");
        restart();
        EXPECT_EQ(g_fe.settings.fullscreen, 1);
        // Saved while the default is 1: if that 1 went into the file, the restart after this
        // block, without the variable, would still show it.
        fe_settings_save();
    }
    restart();
    EXPECT_EQ(g_fe.settings.fullscreen, 0) << "the Deck's default is not the player's choice";
    scoped_env deck("SteamDeck", "");
    // With the variable set the default is 1, so a 0 after the restart can only come from the
    // file.
    env.write("settings.ini", "[display]\nfullscreen = 0\n");
    restart();
    EXPECT_EQ(g_fe.settings.fullscreen, 0);
}

} // namespace
