// The ROM browser over a temporary tree, and ROM Configuration.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "frontend/menu/fe_menu.h"
#include "frontend/rom/fe_rom_status.h"
#include "tests/frontend/pages/pages_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

const char *const k_unicode = "\xc3\x9cn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9.zip"; // Ünïcødé.zip

class RomPagesTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        tree = data_dir + "/tree";
        chmod(data_dir.c_str(), 0755);
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/set").c_str(), 0755);
        mkdir((tree + "/locked").c_str(), 0755);
        for (const char *name : {"GAME.ZIP", "fake.zip", "notes.txt", ".hidden.zip", "set/a.bin", k_unicode})
            std::ofstream(tree + "/" + name) << "FAKE";
        chmod((tree + "/locked").c_str(), 0);
        snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", tree.c_str());
    }
    void TearDown() override {
        chmod((tree + "/locked").c_str(), 0755);
        PagesTest::TearDown();
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const drawn_row &r : rows) out.push_back(r.label);
        return out;
    }
    std::string tree;
};

TEST_F(RomPagesTest, ListsFoldersThenGameFiles) {
    open(FE_PAGE_ROM_SELECTION);
    std::vector<std::string> expected = {".. (parent folder)",
                                         "Use this folder's ROM",
                                         "Use this folder",
                                         "Show",
                                         "locked/",
                                         "set/",
                                         "fake.zip",
                                         "GAME.ZIP",
                                         k_unicode};
    EXPECT_EQ(labels(), expected);
    EXPECT_EQ(value_of("Use this folder's ROM"), "fake.zip");
    EXPECT_EQ(value_of("Show"), "ZIP archives");
    EXPECT_EQ(value_of("set/"), "folder");
    EXPECT_EQ(value_of("fake.zip"), "expected name");
    EXPECT_EQ(value_of("GAME.ZIP"), "zip");
    EXPECT_EQ(value_of(k_unicode), "zip");
    select_row("Show");
    frame();
    EXPECT_EQ(value_of("Show"), "All files");
    ASSERT_NE(row("notes.txt"), nullptr);
    EXPECT_EQ(value_of("notes.txt"), "");
    EXPECT_EQ(row(".hidden.zip"), nullptr);
}

TEST_F(RomPagesTest, TheAdaptersFilterPassesItsEndings) {
    g_fe.adapter_copy.file_filter = ".txt;.bin";
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(value_of("Show"), "Game files");
    EXPECT_EQ(value_of("notes.txt"), "zip");
}

TEST_F(RomPagesTest, AFolderThatCannotBeOpenedLeavesTheFixedRows) {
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

TEST_F(RomPagesTest, UseThisFolderChoosesAnUnzippedSet) {
    open(FE_PAGE_ROM_SELECTION);
    select_row("set/");
    frame();
    EXPECT_EQ(g_fe.browse_dir, tree + "/set");
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_ROM_SELECTION], 0);
    select_row("Use this folder");
    EXPECT_EQ(std::string(g_fe.rom_path), tree + "/set");
    EXPECT_TRUE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.toast_text, "ROM ready: set");
    EXPECT_EQ(top_page(), FE_PAGE_MAIN);
}

TEST_F(RomPagesTest, ANonAsciiNameIsChosenAsItStands) {
    open(FE_PAGE_ROM_SELECTION);
    select_row(k_unicode);
    EXPECT_EQ(std::string(g_fe.rom_path), tree + "/" + k_unicode);
    EXPECT_EQ(std::string(g_fe.toast_text), std::string("ROM ready: ") + k_unicode);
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

TEST_F(RomPagesTest, AboveTheRootAreTheLocations) {
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "/");
    open(FE_PAGE_ROM_SELECTION);
    select_row(".. (parent folder)");
    frame();
    EXPECT_TRUE(g_fe.browser_locations);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "(locations)");
    EXPECT_EQ(rows[1].label, "Show");
    EXPECT_EQ(rows[2].label, "/");
    select_row("(locations)");
    EXPECT_TRUE(g_fe.browser_locations);
    frame();
    select_row("/");
    EXPECT_FALSE(g_fe.browser_locations);
    EXPECT_STREQ(g_fe.browse_dir, "/");
}

// An entry whose whole path would pass the limit is listed all the same,
// and opening it says why it cannot be opened.
TEST_F(RomPagesTest, AnEntryWhosePathIsTooLongIsListedAndSaysWhy) {
    std::string deep = tree;
    while (deep.size() < 2030) {
        const size_t n = std::min<size_t>(200, 2030 - deep.size() - 1);
        deep += '/';
        deep.append(n, 'd');
    }
    ASSERT_EQ(deep.size(), 2030u);
    const std::string folder = "folder_whose_path_passes_it", file = "set_whose_path_passes_it.zip";
    std::filesystem::create_directories(deep + "/" + folder);
    std::ofstream(deep + "/" + file) << "FAKE";
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", deep.c_str());
    open(FE_PAGE_ROM_SELECTION);
    ASSERT_NE(row(folder + "/"), nullptr);
    EXPECT_EQ(value_of(folder + "/"), "folder");
    ASSERT_NE(row(file), nullptr);
    struct {
        std::string label, name;
    } entries[] = {{folder + "/", folder}, {file, file}};
    for (const auto &e : entries) {
        select_row(e.label);
        EXPECT_EQ(std::string(g_fe.toast_text), "Cannot open " + e.name + ": the path is longer than 2047 bytes");
        EXPECT_EQ(g_fe.browse_dir, deep);
        EXPECT_FALSE(g_fe.rom_loaded);
        frame();
    }
}

TEST_F(RomPagesTest, TheLastFolderIsRemembered) {
    open(FE_PAGE_ROM_SELECTION);
    select_row("set/");
    back();
    EXPECT_EQ(top_page(), FE_PAGE_MAIN);
    EXPECT_EQ(g_fe.browser_entries, nullptr);
    EXPECT_EQ(saved("paths", "browse_dir"), tree + "/set");
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(g_fe.browse_dir, tree + "/set");
}

TEST_F(RomPagesTest, AMissingStartFolderFallsBackToTheRomsFolderThenHome) {
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s/gone", tree.c_str());
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s/set/a.bin", tree.c_str());
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(g_fe.browse_dir, tree + "/set");
    back();
    g_fe.rom_path[0] = 0;
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s/gone", tree.c_str());
    setenv("HOME", tree.c_str(), 1);
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(g_fe.browse_dir, tree);
}

TEST_F(RomPagesTest, RomConfigurationOpensTheBrowserForThatVersion) {
    use_app(&fake_app());
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", tree.c_str());
    fe_refresh_rom_status();
    open(FE_PAGE_ROM_CONFIG);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(value_of("Fake Game Two"), "not set");
    select_row("Fake Game Two");
    EXPECT_EQ(top_page(), FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(g_fe.rom_config_version, 1);
    frame();
    select_row("GAME.ZIP");
    EXPECT_EQ(std::string(g_fe.version_rom_paths[1]), tree + "/GAME.ZIP");
    EXPECT_FALSE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.toast_text, "Fake Game Two: GAME.ZIP ready");
    EXPECT_EQ(top_page(), FE_PAGE_ROM_CONFIG);
    frame();
    EXPECT_EQ(value_of("Fake Game Two"), "GAME.ZIP");
    std::ofstream(tree + "/GAME.ZIP") << "BAD";
    fe_refresh_rom_status();
    frame();
    EXPECT_EQ(value_of("Fake Game Two"), "GAME.ZIP  (not usable)");
    back();
    EXPECT_EQ(top_page(), FE_PAGE_MAIN);
}

TEST_F(RomPagesTest, ASetPickedForTheCurrentVersionIsReadyAtOnce) {
    use_app(&fake_app());
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", tree.c_str());
    fe_refresh_rom_status();
    open(FE_PAGE_ROM_CONFIG);
    ASSERT_FALSE(rows.empty());
    const std::string current = rows[0].label;
    select_row(current);
    ASSERT_EQ(top_page(), FE_PAGE_ROM_SELECTION);
    frame();
    select_row("fake.zip");
    ASSERT_TRUE(g_fe.rom_loaded);
    ASSERT_EQ(top_page(), FE_PAGE_ROM_CONFIG);
    frame();
    on_row(current, fe_ui_input{});
    EXPECT_EQ(std::string(g_fe.menu.footer), tree + "/fake.zip");
    EXPECT_EQ(g_fe.version_rom_status[0], FE_ROM_READY);
}

TEST_F(RomPagesTest, AfterARomSwitchTheBrowserListsAfresh) {
    open(FE_PAGE_ROM_SELECTION);
    g_fe.game_started = true;
    select_row("GAME.ZIP");
    ASSERT_EQ(top_page(), FE_PAGE_CONFIRM);
    fe_ui_input yes{};
    yes.left = 1;
    yes.select = 1;
    frame(yes);
    ASSERT_EQ(std::string(g_fe.rom_path), tree + "/GAME.ZIP");
    ASSERT_EQ(top_page(), FE_PAGE_MAIN);
    std::ofstream(tree + "/new.zip") << "FAKE";
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_NE(row("new.zip"), nullptr);
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_ROM_SELECTION], 0);
}

} // namespace
