#pragma once
// ROM discovery over a scratch tree.  For every system (test_rom_status.cpp)
// and the cases only POSIX systems have (test_rom_status_posix.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "frontend/rom/fe_rom_status.h"
#include "tests/frontend/settings/fe_test_env.h"

namespace fs = std::filesystem;

// A tree with every folder discovery looks in, the home folder, APPIMAGE
// and the working folder pointing into it.
struct RomDiscovery : ::testing::Test {
    fe_test_env env;
    std::string name = "fe_rom_test_" + std::to_string(getpid()) + ".zip";
    const fs::path old_cwd = fs::current_path();
    scoped_env home{"HOME", nullptr};
    scoped_env profile{"USERPROFILE", nullptr};
    scoped_env appimage{"APPIMAGE", nullptr};
    char path[FE_PATH_MAX] = {};

    void SetUp() override {
        for (const char *d : {"data/roms", "home/Downloads", "home/roms", "app", "cwd"})
            fs::create_directories(test_fs_path(env.path(d)));
        test_setenv(test_home_variable(), env.path("home").c_str());
        test_setenv("APPIMAGE", env.path("app/Game.AppImage").c_str());
        fs::current_path(test_fs_path(env.path("cwd")));
        snprintf(g_fe.data_dir, sizeof g_fe.data_dir, "%s", env.path("data").c_str());
    }
    void TearDown() override { fs::current_path(old_cwd); }
    void put(const std::string &folder) { env.write(folder + "/" + name, "zip"); }
};
