// The ROM browser over a temporary tree, and ROM Configuration.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/rom/fe_rom_status.h"
#include "tests/frontend/pages/rom_pages_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

// Drives the ROM browser and the ROM Configuration page by row label and checks what each choice
// leaves in g_fe: the folder, the chosen path, the toast and the page on top. A test prepares
// files and settings, opens the page, acts on a row and reads the result. State in g_fe changes
// with the press, but the drawn rows follow only with the next frame, so frame() stands between a
// choice and a look at the new listing.
TEST_F(RomPagesTest, ListsFoldersThenGameFiles) {
    open(FE_PAGE_ROM_SELECTION);
    // The order is the rule under test: fixed rows, then folders, then files. Letter case does not
    // count in sorting, or "GAME.ZIP" would come before "fake.zip", as capitals have the lower
    // byte values.
    std::vector<std::string> expected = {".. (parent folder)",
                                         "Use this folder's ROM",
                                         "Use this folder",
                                         "Show",
                                         folder_row("locked"),
                                         folder_row("set"),
                                         "fake.zip",
                                         "GAME.ZIP",
                                         k_unicode};
    EXPECT_EQ(labels(), expected);
    EXPECT_EQ(value_of("Use this folder's ROM"), "fake.zip");
    EXPECT_EQ(value_of("Show"), "ZIP archives");
    EXPECT_EQ(value_of(folder_row("set")), "folder");
    EXPECT_EQ(value_of("fake.zip"), "expected name");
    EXPECT_EQ(value_of("GAME.ZIP"), "zip");
    EXPECT_EQ(value_of(k_unicode), "zip");
    // Switching to all files brings in notes.txt with an empty value, while .hidden.zip stays out
    // under either filter.
    select_row("Show");
    frame();
    EXPECT_EQ(value_of("Show"), "All files");
    ASSERT_NE(row("notes.txt"), nullptr);
    EXPECT_EQ(value_of("notes.txt"), "");
    EXPECT_EQ(row(".hidden.zip"), nullptr);
}

TEST_F(RomPagesTest, TheAdaptersFilterPassesItsEndings) {
    // With the adapter's own endings, notes.txt gets the value "zip", which was empty under "All
    // files" above: the value follows the filter, not the name's real ending.
    g_fe.adapter_copy.file_filter = ".txt;.bin";
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(value_of("Show"), "Game files");
    EXPECT_EQ(value_of("notes.txt"), "zip");
}

TEST_F(RomPagesTest, UseThisFolderChoosesAnUnzippedSet) {
    open(FE_PAGE_ROM_SELECTION);
    select_row(folder_row("set"));
    frame();
    EXPECT_EQ(g_fe.browse_dir, in_tree("set"));
    // The highlight returns to the first row on entering a folder, as an index kept from the old
    // listing would point at an unrelated row.
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_ROM_SELECTION], 0);
    select_row("Use this folder");
    // For an unzipped set the ROM path is the folder itself, and the toast shows just its last
    // part.
    EXPECT_EQ(std::string(g_fe.rom_path), in_tree("set"));
    EXPECT_TRUE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.toast_text, "ROM ready: set");
    EXPECT_EQ(top_page(), FE_PAGE_MAIN);
}

TEST_F(RomPagesTest, ANonAsciiNameIsChosenAsItStands) {
    open(FE_PAGE_ROM_SELECTION);
    select_row(k_unicode);
    // The path is compared byte for byte, so any conversion of the name on its way from the
    // listing to rom_path would show here.
    EXPECT_EQ(std::string(g_fe.rom_path), in_tree(k_unicode));
    EXPECT_EQ(std::string(g_fe.toast_text), std::string("ROM ready: ") + k_unicode);
}

TEST_F(RomPagesTest, AboveTheRootAreTheLocations) {
    // The first location: "/", or a drive.
    fe_dir_entry *locations = nullptr;
    ASSERT_GT(fe_list_drives(&locations), 0);
    // The name is copied out before the list is freed, since root is used down to the end of the
    // test.
    const std::string root = locations[0].name;
    free(locations);
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", root.c_str());
    open(FE_PAGE_ROM_SELECTION);
    select_row(".. (parent folder)");
    frame();
    EXPECT_TRUE(g_fe.browser_locations);
    ASSERT_GE(rows.size(), 3u);
    // Above the root there is no folder to use, so neither "Use this folder" row appears; the
    // locations follow "Show" directly.
    EXPECT_EQ(rows[0].label, "(locations)");
    EXPECT_EQ(rows[1].label, "Show");
    EXPECT_EQ(rows[2].label, root);
    // The heading row leads nowhere: selecting it leaves the list of locations open.
    select_row("(locations)");
    EXPECT_TRUE(g_fe.browser_locations);
    frame();
    select_row(root);
    EXPECT_FALSE(g_fe.browser_locations);
    EXPECT_EQ(g_fe.browse_dir, root);
}

// An entry whose whole path would pass the limit is listed all the same,
// and opening it says why it cannot be opened.
TEST_F(RomPagesTest, AnEntryWhosePathIsTooLongIsListedAndSaysWhy) {
    std::string deep = tree;
    // Grows the path to exactly 2030 bytes in folder names of at most 200, with one byte kept for
    // each separator. At 1900 bytes, n is 2030 - 1900 - 1 = 129, and separator plus name end at
    // 2030.
    while (deep.size() < 2030) {
        const size_t n = std::min<size_t>(200, 2030 - deep.size() - 1);
        deep += test_separator();
        deep.append(n, 'd');
    }
    ASSERT_EQ(deep.size(), 2030u);
    // Both names take the path over 2047 bytes: 2030 + 1 + 27 = 2058 for the folder, 2030 + 1 + 28
    // = 2059 for the file.
    const std::string folder = "folder_whose_path_passes_it", file = "set_whose_path_passes_it.zip";
    std::filesystem::create_directories(test_fs_path(test_join(deep, folder)));
    std::ofstream(test_fs_path(test_join(deep, file))) << "FAKE";
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", deep.c_str());
    open(FE_PAGE_ROM_SELECTION);
    ASSERT_NE(row(folder_row(folder)), nullptr);
    EXPECT_EQ(value_of(folder_row(folder)), "folder");
    ASSERT_NE(row(file), nullptr);
    struct {
        std::string label, name;
    } entries[] = {{folder_row(folder), folder}, {file, file}};
    for (const auto &e : entries) {
        select_row(e.label);
        EXPECT_EQ(std::string(g_fe.toast_text), "Cannot open " + e.name + ": the path is longer than 2047 bytes");
        // A refused entry must leave the current folder as it was; the second pass also relies on
        // this to find its row.
        EXPECT_EQ(g_fe.browse_dir, deep);
        EXPECT_FALSE(g_fe.rom_loaded);
        frame();
    }
}

TEST_F(RomPagesTest, TheLastFolderIsRemembered) {
    open(FE_PAGE_ROM_SELECTION);
    select_row(folder_row("set"));
    back();
    EXPECT_EQ(top_page(), FE_PAGE_MAIN);
    // Closing the browser drops its listing, while the folder is written to the settings for next
    // time.
    EXPECT_EQ(g_fe.browser_entries, nullptr);
    EXPECT_EQ(saved("paths", "browse_dir"), in_tree("set"));
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(g_fe.browse_dir, in_tree("set"));
}

TEST_F(RomPagesTest, AMissingStartFolderFallsBackToTheRomsFolderThenHome) {
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", in_tree("gone").c_str());
    // The file need not be opened here: only its folder matters, as the first place to fall back
    // to.
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", in_tree("set/a.bin").c_str());
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(g_fe.browse_dir, in_tree("set"));
    back();
    // Without a ROM path the first fallback is gone, which leaves the home folder, pointed at the
    // tree below.
    g_fe.rom_path[0] = 0;
    snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", in_tree("gone").c_str());
    test_setenv(test_home_variable(), tree.c_str());
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_EQ(g_fe.browse_dir, tree);
}

TEST_F(RomPagesTest, RomConfigurationOpensTheBrowserForThatVersion) {
    use_app(&fake_app());
    // Set after use_app, which tears the fixture down first and would lose an earlier value.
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
    // The pick belongs to version 1, not the current one, so its path is stored in that version's
    // slot and nothing is loaded.
    EXPECT_EQ(std::string(g_fe.version_rom_paths[1]), in_tree("GAME.ZIP"));
    EXPECT_FALSE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.toast_text, "Fake Game Two: GAME.ZIP ready");
    EXPECT_EQ(top_page(), FE_PAGE_ROM_CONFIG);
    frame();
    EXPECT_EQ(value_of("Fake Game Two"), "GAME.ZIP");
    std::ofstream(test_fs_path(in_tree("GAME.ZIP"))) << "BAD";
    // The row shows the stored status, so the spoiled file is noticed only once the status is
    // refreshed and a new frame drawn.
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
    // Unlike the pick for version 1 above, one for the current version is loaded at once.
    ASSERT_TRUE(g_fe.rom_loaded);
    ASSERT_EQ(top_page(), FE_PAGE_ROM_CONFIG);
    frame();
    // An empty input only highlights the row, which brings its path into the footer.
    on_row(current, fe_ui_input{});
    EXPECT_EQ(std::string(g_fe.menu.footer), in_tree("fake.zip"));
    EXPECT_EQ(g_fe.version_rom_status[0], FE_ROM_READY);
}

TEST_F(RomPagesTest, AfterARomSwitchTheBrowserListsAfresh) {
    open(FE_PAGE_ROM_SELECTION);
    // With a game running, choosing another ROM asks first instead of switching directly.
    g_fe.game_started = true;
    select_row("GAME.ZIP");
    ASSERT_EQ(top_page(), FE_PAGE_CONFIRM);
    fe_ui_input yes{};
    // Both presses go in one frame: left moves to the answer that goes ahead, select gives it.
    yes.left = 1;
    yes.select = 1;
    frame(yes);
    ASSERT_EQ(std::string(g_fe.rom_path), in_tree("GAME.ZIP"));
    ASSERT_EQ(top_page(), FE_PAGE_MAIN);
    // Created after the first listing, so it can appear only if the browser reads the folder
    // again.
    std::ofstream(test_fs_path(in_tree("new.zip"))) << "FAKE";
    open(FE_PAGE_ROM_SELECTION);
    EXPECT_NE(row("new.zip"), nullptr);
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_ROM_SELECTION], 0);
}

} // namespace
