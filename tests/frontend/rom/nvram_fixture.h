/*
 * Gives each test a fresh folder and a known g_fe, the global state that the code under test and
 * the helpers share. SetUp makes the files, clears g_fe and installs an adapter and folder; a test
 * then loads a ROM, changes the fake's NVRAM, saves, and reads the files back. Log text is checked
 * by capturing stderr, and captures cannot be nested, so `load` must not be called inside one.
 */
#pragma once
// NVRAM files and ROM loading over the stand-in game, in a scratch folder.
// For every system (test_nvram_files.cpp) and the cases only POSIX systems
// have (test_nvram_files_posix.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/rom/fe_nvram.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes and the size exact on every system.
inline std::string slurp(const std::string &path) {
    std::ifstream f(test_fs_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A missing folder gives an empty list, since the error code stops the iterator from throwing. The
// order is unspecified, and names starting with a dot are left out.
inline std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(test_fs_path(dir), ec)) {
        const std::string name = test_utf8(e.path().filename());
        if (name[0] != '.') out.push_back(name);
    }
    return out;
}

class NvramFiles : public testing::Test {
protected:
    std::string root, nvram, rom1, rom2, bad;

    void SetUp() override {
        root = test_temp_dir("fe_nvram_");
        nvram = test_join(root, "nvram");
        std::filesystem::create_directory(test_fs_path(nvram));
        rom1 = test_join(root, "fake.zip");
        rom2 = test_join(root, "fake-rev2.zip");
        bad = test_join(root, "bad.zip");
        std::ofstream(test_fs_path(rom1)) << "revision one";
        std::ofstream(test_fs_path(rom2)) << "revision two";
        std::ofstream(test_fs_path(bad)) << "BAD set";
        fake_reset_all();
        // Has to come before the adapter and the folder are set, as it would wipe both.
        memset(&g_fe, 0, sizeof g_fe);
        use(fake_adapter());
        snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s", nvram.c_str());
    }
    void TearDown() override {
        // Unloading comes before the tree is removed; an adapter may have no unload operation.
        if (g_fe.rom_loaded && g_fe.adapter->unload) g_fe.adapter->unload();
        test_remove_tree(root);
    }
    // Keeps a copy inside g_fe, so a test may pass a local adapter it has altered.
    void use(const fe_adapter &a) {
        g_fe.adapter_copy = a;
        g_fe.adapter = &g_fe.adapter_copy;
    }
    // Call it with a ROM loaded: the file name contains the ROM's fingerprint.
    std::string nv_path() {
        char p[FE_PATH_MAX];
        EXPECT_TRUE(fe_nvram_path(p, sizeof p));
        return p;
    }
    // Runs fe_load_rom and returns what it logged.
    std::string load(const std::string &path, bool expect) {
        testing::internal::CaptureStderr();
        bool ok = fe_load_rom(path.c_str());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, expect) << path << "\n" << log;
        return log;
    }
    // Something else that `plant` put in the nvram folder's place, or in
    // the file's (`row` says which): moved aside once, to a free name;
    // every save after it lands.
    void expect_moved_aside_once(const std::string &row, bool at_file,
                                 const std::function<bool(const std::string &)> &plant) {
        // Clears every name starting with "nvram", including a "-2" left by an earlier call, so
        // one test can try several obstacles.
        for (const auto &e : std::filesystem::directory_iterator(test_fs_path(root)))
            if (test_utf8(e.path().filename()).rfind("nvram", 0) == 0) test_remove_tree(test_utf8(e.path()));
        if (at_file) std::filesystem::create_directory(test_fs_path(nvram));
        const std::string odd = at_file ? nv_path() : nvram;
        ASSERT_TRUE(plant(odd)) << row;
        // Taken before any save, to prove later that the thing itself was renamed and not copied
        // or made again.
        const std::string planted = test_file_identity(odd);
        ASSERT_FALSE(planted.empty()) << row;
        for (int save = 0; save < 3; save++) {
            // Without a change, a save would write nothing once the file exists.
            fake_touch_nvram();
            testing::internal::CaptureStderr();
            fe_nvram_save();
            std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(log.find("NVRAM save failed"), std::string::npos) << row << " save " << save << log;
            EXPECT_EQ(slurp(nv_path()).size(), FAKE_NVRAM_SIZE) << row << " save " << save;
        }
        ASSERT_FALSE(test_file_identity(odd + "-2").empty()) << row;
        EXPECT_EQ(test_file_identity(odd + "-2"), planted) << row << ": the thing is kept";
        // The first save takes "-2"; a second move would have needed "-3".
        EXPECT_EQ(test_file_identity(odd + "-3"), "") << row << ": and moved once";
    }
};
