// Select Version with its card, Extras and About.
#include <filesystem>
#include <fstream>

#include "frontend/menu/fe_menu.h"
#include "frontend/profile/fe_profile.h"
#include "frontend/rom/fe_rom_status.h"
#include "frontend/video/fe_display.h"
#include "tests/frontend/pages/version_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

namespace fs = std::filesystem;

// Only the second version is given a ROM path, so one page shows both outcomes. The footer follows
// the row under the cursor, the first one, and so names the missing set.
TEST_F(VersionTest, RowsTellEachVersionsState) {
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "%s", rom.c_str());
    fe_refresh_rom_status();
    open(FE_PAGE_SELECT_VERSION);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(value_of("Fake Game"), "selected - no ROM");
    EXPECT_EQ(value_of("Fake Game Two"), "ready");
    EXPECT_STREQ(g_fe.menu.footer, "A test pattern and a tone:  No ROM set configured (expected fake.zip).");
}

// A toast is one line on the screen: a line feed and an ESC it names are
// drawn as escapes, inside the one line.
TEST_F(PagesTest, AToastIsDrawnWithItsControlBytesEscaped) {
    open(FE_PAGE_EXTRAS);
    // The hex escape ends at ']', which is no hex digit, so the toast holds a line feed, an ESC, a
    // ']' and a '0'. The expected text spells the first two with real backslashes.
    fe_toast("Cannot open %s", "/roms/x\n[19:00:00] FAKE\x1b]0");
    render();
    EXPECT_TRUE(drew("Cannot open /roms/x\\n[19:00:00] FAKE\\x1b]0"));
    EXPECT_EQ(drawn_control_byte(), "");
}

// The current version has no ROM path here either, yet choosing it goes back to the main page and
// not to the ROM browser: being current counts before having no ROM.
TEST_F(VersionTest, TheCurrentVersionJustReturns) {
    fe_refresh_rom_status();
    open(FE_PAGE_SELECT_VERSION);
    select_row("Fake Game");
    EXPECT_EQ(top_page(), FE_PAGE_MAIN);
    EXPECT_EQ(g_fe.current_version, 0);
}

TEST_F(VersionTest, AVersionWithoutRomsOpensTheBrowserForIt) {
    fe_refresh_rom_status();
    open(FE_PAGE_SELECT_VERSION);
    select_row("Fake Game Two");
    EXPECT_EQ(top_page(), FE_PAGE_ROM_SELECTION);
    // The browser's pick is meant for version 1, the chosen row, and not for the current version
    // 0.
    EXPECT_EQ(g_fe.rom_config_version, 1);
    EXPECT_STREQ(g_fe.toast_text, "Pick the ROM set for Fake Game Two");
}

TEST_F(VersionTest, AReadyVersionSwitchesAtOnceWithoutAGame) {
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "%s", rom.c_str());
    fe_refresh_rom_status();
    // A cursor away from the top is planted first, so that the 0 checked at the end shows that the
    // switch resets it.
    g_fe.menu.selected[FE_PAGE_MAIN] = 5;
    open(FE_PAGE_SELECT_VERSION);
    select_row("Fake Game Two");
    EXPECT_EQ(g_fe.current_version, 1);
    EXPECT_STREQ(g_fe.adapter->id, "fake2");
    EXPECT_TRUE(g_fe.rom_loaded);
    // A depth of 1 leaves the main page alone on the menu stack, with Select Version gone from
    // under it.
    EXPECT_EQ(g_fe.menu.depth, 1);
    EXPECT_EQ(top_page(), FE_PAGE_MAIN);
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_MAIN], 0);
}

// The same ready version as in the test above, but with a game started: the choice only opens the
// confirm page. confirm_value carries the target's index, 1, while current_version stays 0 until
// the player answers.
TEST_F(VersionTest, ARunningGameAsksFirst) {
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "%s", rom.c_str());
    fe_refresh_rom_status();
    g_fe.game_started = true;
    open(FE_PAGE_SELECT_VERSION);
    ASSERT_NE(row("Save State First"), nullptr);
    select_row("Fake Game Two");
    EXPECT_EQ(top_page(), FE_PAGE_CONFIRM);
    EXPECT_EQ(g_fe.confirm_kind, 11);
    EXPECT_EQ(g_fe.confirm_value, 1);
    EXPECT_STREQ(g_fe.confirm_text, "Switch to Fake Game Two? This game ends and is autosaved first.");
    EXPECT_EQ(g_fe.current_version, 0);
}

// Each version looks for a profile named after its own id, fake.json and fake2.json. The second
// file calls itself "other", which does not match "fake2", so it is refused and none of it reaches
// the card.
TEST_F(VersionTest, TheCardTakesEachVersionsOwnProfile) {
    std::string folder = test_join(data_dir, "profiles");
    fs::create_directory(test_fs_path(folder));
    std::ofstream(test_fs_path(test_join(folder, "fake.json")))
        << R"({"manufacturer": "Maker", "year": 1999, "theme": {"accent": "Jade"}})";
    std::ofstream(test_fs_path(test_join(folder, "fake2.json"))) << R"({"id": "other", "manufacturer": "Nobody"})";
    fe_refresh_rom_status();
    open(FE_PAGE_SELECT_VERSION);
    ASSERT_TRUE(g_fe.version_profiles_loaded);
    EXPECT_TRUE(g_fe.version_profiles[0].valid);
    EXPECT_STREQ(g_fe.version_profiles[0].manufacturer, "Maker");
    EXPECT_FALSE(g_fe.version_profiles[1].valid);
    // The card's accent bar: Jade for the first, Azure for the second.
    EXPECT_EQ(pixel(640 + 20, 152), 0x40ce84u);
    // The card follows the row under the cursor, and pixel() reads what was last drawn, so a frame
    // has to run between moving the cursor and reading the colour. Azure is what a version without
    // a valid profile shows.
    g_fe.menu.selected[FE_PAGE_SELECT_VERSION] = 1;
    frame();
    EXPECT_EQ(pixel(640 + 20, 152), 0x409cffu);
}

// The operations are cleared before the profile is applied and the page opened. A game is marked
// as started so that the rows are grey for want of state operations and not for want of a game.
TEST_F(PagesTest, ExtrasWithoutStateOperations) {
    g_fe.adapter_copy.save_state = nullptr;
    g_fe.adapter_copy.check_state = nullptr;
    g_fe.adapter_copy.load_state = nullptr;
    fe_apply_profile(nullptr);
    g_fe.game_started = true;
    open(FE_PAGE_EXTRAS);
    EXPECT_EQ(value_of("Rewind"), "Unsupported");
    EXPECT_FALSE(row("Rewind")->enabled);
    EXPECT_FALSE(row("Record Input Movie")->enabled);
    // A press on a greyed row must leave the setting alone.
    on_row("Rewind", press_right());
    EXPECT_EQ(g_fe.settings.rewind, 0);
}

// A profile's "rewind": false greys Rewind and its budget whatever the
// player's setting, which stays as it is.
TEST_F(PagesTest, ExtrasUnderAProfileWithoutRewind) {
    const std::string path = test_join(data_dir, "off.json");
    std::ofstream(test_fs_path(path)) << "{\"features\": {\"rewind\": false}}";
    fe_apply_profile(path.c_str());
    // The setting is on and a game is started, so only the profile can be what makes the row read
    // "Unsupported".
    g_fe.settings.rewind = 1;
    g_fe.game_started = true;
    open(FE_PAGE_EXTRAS);
    EXPECT_EQ(value_of("Rewind"), "Unsupported");
    EXPECT_FALSE(row("Rewind")->enabled);
    EXPECT_FALSE(row("Rewind Memory Limit")->enabled);
    EXPECT_EQ(g_fe.settings.rewind, 1);
}

// No game is started here. Rewind can still be switched, because its row depends on the setting
// and on what the adapter supports, and its memory limit follows the setting alone: it turns from
// grey to enabled without a game.
TEST_F(PagesTest, ExtrasGreysWhatCannotRunNow) {
    g_fe.settings.rewind = 0;
    open(FE_PAGE_EXTRAS);
    EXPECT_EQ(value_of("Rewind"), "Off");
    EXPECT_FALSE(row("Rewind Memory Limit")->enabled);
    EXPECT_FALSE(row("Take Screenshot")->enabled);
    EXPECT_FALSE(row("Play Latest Movie")->enabled);
    EXPECT_FALSE(row("Record Input Movie")->enabled);
    EXPECT_EQ(row("Rewind History"), nullptr);
    EXPECT_EQ(value_of("Data Folder"), data_dir);
    EXPECT_FALSE(row("Data Folder")->enabled);
    select_row("Rewind");
    EXPECT_EQ(g_fe.settings.rewind, 1);
    // The rows are those of the last frame, so another one must run before the memory limit shows
    // its new state.
    frame();
    EXPECT_TRUE(row("Rewind Memory Limit")->enabled);
    on_row("Autosave on Exit", press_left());
    // The saved values are looked up after the page has been left.
    back();
    EXPECT_EQ(saved("ui", "rewind"), "1");
    EXPECT_EQ(saved("ui", "autosave_exit"), "0");
}

// The Rewind row's help names the hotkey's key (else its alternate key) as
// the keyboard labels it, and no key when it has none.
TEST_F(PagesTest, ExtrasNamesTheRewindKey) {
    // Inside this test the name hides the fixture's row(). A -1 marks a slot with nothing bound;
    // the last case has only its third slot filled, which gives the help no key to name.
    struct row {
        fe_binding rewind;
        const char *help;
    } rows[] = {
        {{SDL_SCANCODE_BACKSPACE, -1, -1}, "Hold the Rewind hotkey (Backspace) to step back in time."},
        {{SDL_SCANCODE_R, SDL_SCANCODE_F8, -1}, "Hold the Rewind hotkey (R) to step back in time."},
        {{-1, SDL_SCANCODE_F8, -1}, "Hold the Rewind hotkey (F8) to step back in time."},
        {{-1, -1, 3}, "Hold the Rewind hotkey to step back in time."},
    };
    open(FE_PAGE_EXTRAS);
    for (const row &r : rows) {
        g_fe.hotkeys[FE_HK_REWIND] = r.rewind;
        // An input with nothing pressed goes to the row without changing the setting; the frame
        // after it draws the help for the binding just set.
        on_row("Rewind", fe_ui_input{});
        frame();
        EXPECT_TRUE(drew(r.help)) << r.help;
    }
}

TEST_F(PagesTest, ResetAllSettingsAsksFirst) {
    open(FE_PAGE_EXTRAS);
    select_row("Reset All Settings");
    EXPECT_EQ(top_page(), FE_PAGE_CONFIRM);
    // The kind tells the confirm page which action waits for the answer: 7 here, 11 for a version
    // switch.
    EXPECT_EQ(g_fe.confirm_kind, 7);
    EXPECT_STREQ(g_fe.confirm_text, "Reset all settings and controls to defaults? Save states are kept.");
}

TEST_F(PagesTest, AboutLeavesWithSelectOrBack) {
    // About has no rows to choose, so the page itself must take both inputs. It is opened anew for
    // each, as the first one already leaves it.
    for (const fe_ui_input &input : {press_select(), press_back()}) {
        open(FE_PAGE_ABOUT);
        EXPECT_TRUE(rows.empty());
        frame(input);
        EXPECT_EQ(top_page(), FE_PAGE_MAIN);
    }
}

// A profile at a long path applies, and About names it whole.
TEST_F(PagesTest, AboutNamesAProfileAtALongPathWhole) {
    // The folder grows in pieces of at most 100 characters, since file systems limit the length of
    // a single name. The last piece is cut to stop at 580; a separator and the 9 characters of
    // "mine.json" then make 590.
    std::string folder = data_dir;
    while (folder.size() < 580) folder.append(1, test_separator()).append(std::min<size_t>(100, 580 - folder.size()), 'p');
    ASSERT_TRUE(fs::create_directories(test_fs_path(folder)));
    const std::string path = test_join(folder, "mine.json");
    std::ofstream(test_fs_path(path)) << "{}";
    ASSERT_GE(path.size(), 590u);
    fe_apply_profile(path.c_str());
    ASSERT_TRUE(g_fe.profile.valid);
    open(FE_PAGE_ABOUT);
    // The path may be drawn as several texts, so they are put together with nothing between them
    // before the search.
    std::string shown;
    for (const std::string &t : drawn_texts) shown += t;
    EXPECT_NE(shown.find("Profile: " + path), std::string::npos) << shown;
}

} // namespace
