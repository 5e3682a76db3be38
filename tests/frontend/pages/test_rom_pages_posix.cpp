// The ROM browser's cases only POSIX systems have: a folder without
// permissions, a link, and names with control bytes (which Windows names
// cannot hold).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/frontend/pages/rom_pages_fixture.h"

namespace {

// A folder no one but root may open, for as long as this lives, in a data
// folder anyone may pass through (root reads any folder; the test drops to
// nobody).
struct no_entry {
    std::string folder;
    no_entry(const std::string &data_dir, const std::string &f) : folder(f) {
        chmod(data_dir.c_str(), 0755);
        chmod(folder.c_str(), 0);
    }
    ~no_entry() { chmod(folder.c_str(), 0755); }
};

TEST_F(RomPagesTest, AFolderThatCannotBeOpenedLeavesTheFixedRows) {
    const no_entry locked(data_dir, tree + "/locked");
    open(FE_PAGE_ROM_SELECTION);
    bool root = geteuid() == 0;
    if (root) { ASSERT_EQ(seteuid(65534), 0); } // root reads any folder; nobody does not
    on_row("locked/", press_select());
    if (root) { ASSERT_EQ(seteuid(0), 0); }
    EXPECT_EQ(std::string(g_fe.toast_text), "Cannot open " + tree + "/locked");
    frame();
    std::vector<std::string> expected = {".. (parent folder)", "Use this folder", "Show"};
    EXPECT_EQ(labels(), expected);
    EXPECT_EQ(g_fe.browse_dir, tree + "/locked");
    select_row(".. (parent folder)");
    EXPECT_EQ(g_fe.browse_dir, tree);
}

// A link is listed as what it leads to: a folder's opens like the folder.
TEST_F(RomPagesTest, ALinkToAFolderIsListedAsAFolder) {
    ASSERT_EQ(symlink((tree + "/set").c_str(), (tree + "/linked").c_str()), 0);
    open(FE_PAGE_ROM_SELECTION);
    ASSERT_NE(row("linked/"), nullptr);
    EXPECT_EQ(value_of("linked/"), "folder");
    select_row("linked/");
    EXPECT_EQ(g_fe.browse_dir, tree + "/linked");
    frame();
    select_row("Show");
    frame();
    EXPECT_NE(row("a.bin"), nullptr);
}

// Names on the disk stay as they are for choosing, and reach the screen with
// their control bytes as escapes: the current folder in the subtitle, a
// folder's and a file's row.
TEST_F(RomPagesTest, ControlBytesInNamesAreDrawnAsEscapes) {
    const std::string odd = tree + "/odd\x1b[2J\n";
    const std::string file = "evil\n[19:00:00] FAKE\x1b]0.zip";
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((odd + "/sub\x7f").c_str(), 0755), 0);
    std::ofstream(odd + "/" + file) << "FAKE";
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", odd.c_str());
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_TRUE(drew(tree + "/odd\\x1b[2J\\n"));
    EXPECT_TRUE(drew("sub\\x7f/"));
    EXPECT_TRUE(drew("evil\\n[19:00:00] FAKE\\x1b]0.zip"));
    EXPECT_EQ(drawn_control_byte(), "");
    select_row(file);
    EXPECT_EQ(std::string(g_fe.rom_path), odd + "/" + file);
    EXPECT_TRUE(g_fe.rom_loaded);
}

} // namespace
