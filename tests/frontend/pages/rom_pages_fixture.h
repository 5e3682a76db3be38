#pragma once
// The ROM browser's pages over a temporary tree: a folder of sets, a game
// file under a name outside ASCII, a hidden one, a file no filter passes.
// For every system (test_rom_pages.cpp) and the cases only POSIX systems
// have (test_rom_pages_posix.cpp).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_platform.h"
#include "tests/frontend/pages/pages_fixture.h"
#include "tests/support/test_host.h"

inline const char *const k_unicode = "\xc3\x9cn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9.zip"; // Ünïcødé.zip

// A folder's row: its name and the separator the program writes.
inline std::string folder_row(const std::string &name) { return name + test_separator(); }

class RomPagesTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        tree = in_data("tree");
        for (const char *folder : {"tree", "tree/set", "tree/locked"})
            ASSERT_TRUE(std::filesystem::create_directory(test_fs_path(in_data(folder)))) << folder;
        for (const char *name : {"GAME.ZIP", "fake.zip", "notes.txt", ".hidden.zip", "set/a.bin", k_unicode})
            std::ofstream(test_fs_path(in_tree(name))) << "FAKE";
        ASSERT_TRUE(test_hide(in_tree(".hidden.zip")));
        snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", tree.c_str());
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const drawn_row &r : rows) out.push_back(r.label);
        return out;
    }
    // A path in the tree or the data folder, spelt with '/'.
    std::string in_tree(const std::string &rel) const { return test_join(tree, test_native(rel)); }
    std::string in_data(const std::string &rel) const { return test_join(data_dir, test_native(rel)); }
    std::string tree;
};
