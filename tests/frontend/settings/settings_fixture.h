#pragma once
// The settings tests' world: a stand-in game with two versions, a run's
// settings loaded from the scratch folder's settings.ini, and the text its
// first save writes.  For every system (test_settings.cpp) and the cases
// only POSIX systems have (test_settings_posix.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/frontend/settings/fe_test_env.h"

inline const fe_input_def test_inputs[] = {
    {"tg_up", "Up", 1, 0x1, 82, -1, 11, 0},
    {"tg_fire", "Fire", 1, 0x10, 29, 224, 0, 0},
    {"tg_coin", "Coin", 0, 0x100, 34, -1, -1, 8},
};
inline const fe_gadget_def test_gadgets[] = {{"tg_score", "Score", nullptr}, {"tg_lives", "Lives", nullptr}};
inline const fe_dip_def test_dips[] = {
    {"difficulty", "Difficulty", 0, 0x0003, 0x0002, 0, {}},
    {"lives", "Lives", 0, 0x000C, 0x0004, 0, {}},
};

inline fe_adapter make_adapter(const char *id) {
    fe_adapter a{};
    a.id = id;
    a.title = "Test Game";
    a.rom_file_name = "tg.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.rotation = 3;
    a.players = 2;
    a.inputs = test_inputs;
    a.input_count = 3;
    a.gadgets = test_gadgets;
    a.gadget_count = 2;
    a.dips = test_dips;
    a.dip_count = 2;
    a.dip_bank_count = 1;
    return a;
}

inline const fe_adapter single = make_adapter("tg");
inline const fe_adapter versions[2] = {make_adapter("tg"), make_adapter("tg2")};
inline const fe_app two_versions = {"tgapp", "Test App", "", versions, 2, nullptr, nullptr, nullptr, nullptr};

struct SettingsTest : ::testing::Test {
    fe_test_env env;
    scoped_env deck1{"SteamDeck", nullptr};
    scoped_env deck2{"STEAM_DECK", nullptr};

    void start(const fe_app *app = nullptr) {
        fe_test_env::use_adapter(app ? app->adapters[0] : single, app);
        snprintf(g_fe.settings_path, sizeof g_fe.settings_path, "%s", env.path("settings.ini").c_str());
    }
    // A fresh run: the store dropped, the context as start-up leaves it.
    void restart(const fe_app *app = nullptr) {
        ini_clear(&g_fe.settings_store);
        memset(&g_fe, 0, sizeof g_fe);
        start(app);
        g_fe.current_slot = 1;
        fe_settings_load();
    }
};

// "fullscreen", "rotation" and "accent", whose defaults the run decides
// (the environment, the adapter and its profile), are not among them: they
// are written once the player sets them.
inline const char *const fresh_single =
    "# Settings written by the frontend. Safe to edit while the game is closed.\n"
    "\n[paths]\nrom = \nbrowse_dir = \n"
    "\n[display]\nwindow_scale = 3\nscale_mode = 0\naspect_mode = 0\nfilter = 0\nvsync = 1\n"
    "pacing = 0\nscanlines = 0\nmask = 0\nmask_strength = 30\nbrightness = 100\ngamma = 100\nborder = 1\n"
    "\n[audio]\nvolume = 80\nmute = 0\nlatency_ms = 64\ndevice = \n"
    "\n[ui]\nautosave_exit = 1\nautosave_menu = 1\npause_on_focus_loss = 1\nrewind = 0\n"
    "rewind_mb = 64\nslot = 1\n"
    "\n[input]\ndeadzone = 30\nmenu_combo = 0\np1_controller = 0\np2_controller = 1\np3_controller = 2\n"
    "p4_controller = 3\ntg_up = 82,-1,11\ntg_fire = 29,224,0\ntg_coin = 34,-1,-1\n"
    "\n[hotkeys]\nmenu = 41,-1,-1\nquick_save = 62,-1,-1\nquick_load = 66,-1,-1\nslot_prev = 63,-1,-1\n"
    "slot_next = 64,-1,-1\nscreenshot = 69,-1,-1\nfullscreen = 68,-1,-1\nrewind = 42,-1,-1\npause = 72,19,-1\n"
    "toggle_fps = 67,-1,-1\nreset = 60,-1,-1\n"
    "\n[gameplay]\ndsw1 = 0xFFF6\n"
    "\n[gadgets]\nfps = 0,1,1,0,0\nframe_time = 0,0,1,0,0\ninput_display = 0,3,1,0,0\ntg_score = 0,2,1,0,0\n"
    "tg_lives = 0,0,1,0,0\n";

// After a save that met a settings.ini the run could not take (`reason`),
// holding `text`: the file moved aside whole, the defaults written, both
// logged; later saves replace the new file as usual.
inline void expect_kept_aside(SettingsTest &t, const std::string &text, const std::string &reason) {
    const std::string path = t.env.path("settings.ini"), aside = path + ".refused";
    EXPECT_TRUE(t.env.read("settings.ini.refused") == text) << "moved aside whole";
    EXPECT_EQ(t.env.read("settings.ini"), fresh_single);
    EXPECT_TRUE(t.env.logged("settings file " + path + " cannot be read (" + reason + "); the defaults are used"));
    EXPECT_TRUE(t.env.logged(path + " was not used (" + reason + "); moved to " + aside));
    t.restart();
    fe_settings_save();
    EXPECT_EQ(t.env.read("settings.ini"), fresh_single);
    EXPECT_FALSE(std::filesystem::exists(test_fs_path(aside + "-2")));
    std::filesystem::remove(test_fs_path(aside));
}

// Something else (`kind`: "a folder", "a FIFO") that `plant` put at
// settings.ini's place while the program runs: moved aside once, and every
// save after it lands.
inline void expect_moved_aside_once(SettingsTest &t, const std::string &kind,
                                    const std::function<bool(const std::string &)> &plant) {
    SCOPED_TRACE(kind);
    const std::string path = t.env.path("settings.ini");
    t.restart();
    fe_settings_save();
    std::filesystem::remove(test_fs_path(path));
    ASSERT_TRUE(plant(path));
    const std::string planted = test_file_identity(path);
    ASSERT_FALSE(planted.empty());
    for (int save = 0; save < 2; save++) {
        fe_settings_save();
        EXPECT_EQ(t.env.read("settings.ini"), fresh_single) << save;
    }
    EXPECT_FALSE(t.env.logged("could not write settings to " + path));
    EXPECT_TRUE(t.env.logged(path + " was " + kind + " in the place of a file; moved to " + path + "-2"));
    EXPECT_EQ(test_file_identity(path + "-2"), planted);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(test_fs_path(path + "-3")))) << "moved once";
    std::filesystem::remove_all(test_fs_path(path + "-2"));
}
