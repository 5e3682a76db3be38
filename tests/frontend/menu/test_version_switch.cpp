// Switching versions and choosing ROM sets.
#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_version.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/ui/ui_draw.h"
#include "menu_fixture.h"

namespace {

// Every test starts on the Main Menu with default settings and bindings and with audio open. The
// base fixture is set up first and torn down last, so the audio opened here is closed before the
// context under it goes.
struct VersionSwitch : menu_fixture {
    void SetUp() override
    {
        menu_fixture::SetUp();
        fe_settings_defaults();
        fe_bindings_defaults();
        fe_audio_open();
        fe_open_menu(FE_PAGE_MAIN);
    }
    void TearDown() override
    {
        fe_audio_close();
        menu_fixture::TearDown();
    }
    // Frees the stream and clears its pointer, which turns the pointer into a marker: non-null
    // after a switch means audio was reopened, null means it was left alone. Clearing it also
    // keeps later code from seeing the freed stream.
    void drop_audio_stream()
    {
        if (g_fe.audio_stream)
            SDL_FreeAudioStream(g_fe.audio_stream);
        g_fe.audio_stream = nullptr;
    }
};

TEST_F(VersionSwitch, another_frame_size_recreates_texture_and_audio)
{
    // Must be stored before the switch, which takes the set from the new version's remembered
    // path. Without one the switch still happens but loads nothing.
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "%s", "/roms/good-beta.zip");
    SDL_Texture *before = g_fe.game_texture;
    drop_audio_stream(); // a reopen brings it back
    fe_switch_version(1);
    EXPECT_EQ(g_fe.current_version, 1);
    EXPECT_STREQ(g_fe.adapter->id, "beta");
    // A lower bound, so further unload calls during the switch do not matter.
    EXPECT_GE(test_unload_calls, 1);
    int w = 0, h = 0;
    ASSERT_NE(g_fe.game_texture, nullptr);
    // The texture is asked for its size because comparing pointers would prove nothing: a new
    // texture may be given the address of the freed one.
    SDL_QueryTexture(g_fe.game_texture, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
    (void)before;
    EXPECT_EQ(g_fe.scanline_texture, nullptr); // rebuilt for the new size when drawn
    EXPECT_EQ(g_fe.mask_texture, nullptr);
    EXPECT_NE(g_fe.audio_stream, nullptr);
    EXPECT_STREQ(g_fe.rom_path, "/roms/good-beta.zip");
    EXPECT_TRUE(g_fe.rom_loaded);
    EXPECT_FALSE(g_fe.game_started);
    EXPECT_TRUE(g_fe.release_wait);
    EXPECT_TRUE(g_fe.slots_changed);
    EXPECT_STREQ(g_fe.toast_text, "Game: Beta Game");
}

TEST_F(VersionSwitch, same_sizes_keep_texture_and_audio)
{
    // Switching to the version that is current runs every step but keeps
    // what does not depend on a change.
    SDL_Texture *before = g_fe.game_texture;
    // Nothing but a reopen would fill the pointer again, so null after the switch shows that audio
    // was not reopened.
    drop_audio_stream();
    fe_switch_version(0);
    EXPECT_EQ(g_fe.game_texture, before);
    EXPECT_EQ(g_fe.audio_stream, nullptr);
}

TEST_F(VersionSwitch, no_remembered_path_leaves_the_hint)
{
    fe_switch_version(1);
    EXPECT_FALSE(g_fe.rom_loaded);
    // The switch itself succeeds without a set; the text names both the game and the file to look
    // for.
    EXPECT_STREQ(g_fe.rom_status_text, "No ROM set for Beta Game. Open ROM Configuration and pick beta.zip.");
    // The Main Menu shows it.
    frame();
    frame();
}

TEST_F(VersionSwitch, select_version_yes_while_running_switches_and_lands_on_main)
{
    g_fe.rom_loaded = true;
    g_fe.game_started = true;
    // Any value but 0 will do, so that the 0 expected at the end shows a reset and not a selection
    // that never moved.
    g_fe.menu.selected[FE_PAGE_MAIN] = 5;
    fe_open_menu(FE_PAGE_PAUSED);
    fe_menu_push(FE_PAGE_SELECT_VERSION);
    fe_confirm(CONFIRM_SWITCH_VERSION, 1, "Switch?");
    // Left moves the box's choice to Yes and select takes it, one press per frame.
    frame(key(&fe_ui_input::left));
    frame(key(&fe_ui_input::select));
    EXPECT_EQ(g_fe.current_version, 1);
    EXPECT_FALSE(g_fe.game_started);
    // Depth 1 means that the paused page, the version list and the question have all left the
    // stack.
    EXPECT_EQ(fe_menu_depth(), 1);
    EXPECT_EQ(fe_menu_top(), FE_PAGE_MAIN);
    EXPECT_EQ(g_fe.menu.selected[FE_PAGE_MAIN], 0);
}

TEST_F(VersionSwitch, rejected_set_shows_the_box_over_the_browser)
{
    fe_menu_push(FE_PAGE_ROM_SELECTION);
    // Tells fe_rom_chosen which version the set is for; 0 is why the message expects alpha.zip.
    g_fe.rom_config_version = 0;
    fe_rom_chosen("/downloads/bad.zip");
    EXPECT_EQ(fe_menu_top(), FE_PAGE_MESSAGE);
    EXPECT_STREQ(g_fe.message_title, "ROM not usable");
    // The box gives the file name without its folder, then the reason, then the expected set, with
    // a blank line between them.
    EXPECT_STREQ(g_fe.message_text, "bad.zip\n\nmissing file prog.u1\n\nExpected: alpha.zip (ROM set, unmodified).");
    frame(key(&fe_ui_input::select));
    EXPECT_EQ(fe_menu_top(), FE_PAGE_ROM_SELECTION);
    EXPECT_FALSE(g_fe.rom_loaded);
}

// The trace hook is a plain function without a context argument, so it reaches the test's list
// through this pointer, which must be set before the hook is installed.
std::vector<std::string> *g_drawn;

void note_drawn(const char *text, int32_t, int32_t, int32_t, int32_t)
{
    g_drawn->push_back(text);
}

// A set's file name with control bytes: kept as it came in the box's text,
// drawn with them escaped, and the box's own line breaks stay.
TEST_F(VersionSwitch, set_names_are_shown_with_their_control_bytes_escaped)
{
    fe_menu_push(FE_PAGE_ROM_SELECTION);
    g_fe.rom_config_version = 0;
    // The hex escape ends at the bracket, which is no hex digit, so the name holds the single byte
    // 0x1b followed by "]0.zip".
    fe_rom_chosen("/downloads/bad\n[19:00:00] FAKE\x1b]0.zip");
    EXPECT_STREQ(g_fe.message_text, "bad\n[19:00:00] FAKE\x1b]0.zip\n\nmissing file prog.u1\n\n"
                                    "Expected: alpha.zip (ROM set, unmodified).");
    std::vector<std::string> drawn;
    g_drawn = &drawn;
    ui_text_trace = note_drawn;
    frame();
    // The hook is removed before the local list goes out of scope; a later frame would otherwise
    // write through a dangling pointer.
    ui_text_trace = nullptr;
    const auto has = [&drawn](const std::string &text) {
        return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
    };
    // In message_text the name's newline and the box's own are the same byte, yet only the name's
    // is drawn as a backslash and an n. The reason below it still gets a line of its own.
    EXPECT_TRUE(has("bad\\n[19:00:00] FAKE\\x1b]0.zip"));
    EXPECT_TRUE(has("missing file prog.u1"));
    frame(key(&fe_ui_input::select));
    g_fe.rom_config_version = 1;
    fe_rom_chosen("/roms/good-beta\x1b[2J.zip");
    EXPECT_STREQ(g_fe.toast_text, "Beta Game: good-beta\x1b[2J.zip ready");
}

TEST_F(VersionSwitch, set_for_another_version_is_only_remembered)
{
    snprintf(g_fe.rom_path, FE_PATH_MAX, "%s", "/roms/good-alpha.zip");
    fe_menu_push(FE_PAGE_ROM_CONFIG);
    fe_menu_push(FE_PAGE_ROM_SELECTION);
    g_fe.rom_config_version = 1;
    fe_rom_chosen("/roms/good-beta.zip");
    EXPECT_STREQ(g_fe.version_rom_paths[1], "/roms/good-beta.zip");
    EXPECT_STREQ(g_fe.rom_path, "/roms/good-alpha.zip");
    EXPECT_STREQ(g_fe.toast_text, "Beta Game: good-beta.zip ready");
    // Only the browser is closed here. A set loaded for the current version leads to the Main Menu
    // instead.
    EXPECT_EQ(fe_menu_top(), FE_PAGE_ROM_CONFIG);
}

// With no game started there is nothing to lose, so the set loads without a question.
TEST_F(VersionSwitch, current_version_without_a_game_loads_at_once)
{
    fe_menu_push(FE_PAGE_ROM_SELECTION);
    g_fe.rom_config_version = 0;
    fe_rom_chosen("/roms/good-alpha.zip");
    EXPECT_TRUE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.toast_text, "ROM ready: good-alpha.zip");
    EXPECT_EQ(fe_menu_top(), FE_PAGE_MAIN);
}

// The chosen path waits in full for the answer, whatever message box is
// shown meanwhile.
TEST_F(VersionSwitch, long_pending_path_survives_a_message_box)
{
    g_fe.rom_loaded = true;
    // A started game is what makes the choice ask first.
    g_fe.game_started = true;
    fe_open_menu(FE_PAGE_PAUSED);
    fe_menu_push(FE_PAGE_ROM_SELECTION);
    g_fe.rom_config_version = 0;
    std::string path = "/roms/";
    // Starting from 6 bytes and adding 12 each time, the loop stops at 2,010; the file name's 14
    // make 2,024, which still fits the buffer.
    while (path.size() < 2000)
        path += "deep-folder/";
    path += "good-alpha.zip";
    ASSERT_LT(path.size(), static_cast<size_t>(FE_PATH_MAX));
    fe_rom_chosen(path.c_str());
    ASSERT_EQ(fe_menu_top(), FE_PAGE_CONFIRM);
    EXPECT_STREQ(g_fe.confirm_text, "Switch to good-alpha.zip? The current game will end.");
    EXPECT_TRUE(g_fe.game_started); // nothing loaded before Yes
    // This box lies over the question. Once it is acknowledged, the question must be on top again
    // with its path complete.
    fe_error_box("Something else", "%s", "an unrelated message");
    frame(key(&fe_ui_input::select)); // acknowledge it
    ASSERT_EQ(fe_menu_top(), FE_PAGE_CONFIRM);
    frame(key(&fe_ui_input::left));
    frame(key(&fe_ui_input::select));
    EXPECT_TRUE(g_fe.rom_loaded);
    EXPECT_FALSE(g_fe.game_started);
    EXPECT_EQ(std::string(g_fe.rom_path), path);
    EXPECT_EQ(fe_menu_top(), FE_PAGE_MAIN);
    EXPECT_EQ(fe_menu_depth(), 1);
}

TEST_F(VersionSwitch, path_longer_than_the_buffer_is_refused)
{
    std::string path(FE_PATH_MAX + 10, 'a');
    fe_rom_chosen(path.c_str());
    EXPECT_EQ(fe_menu_top(), FE_PAGE_MESSAGE);
    EXPECT_FALSE(g_fe.rom_loaded);
}

// One byte past the limit, a path whose first 2,047 bytes name a good set:
// refused as too long, for the current version and for another, and neither
// version's set is touched.
TEST_F(VersionSwitch, path_one_byte_too_long_is_refused_though_its_cut_names_a_good_set)
{
    std::string cut = "/roms/";
    // The padding makes the cut exactly FE_PATH_MAX - 1 bytes: 6 for the root, 2,028 for the
    // folder name and 13 for the file, 2,047 in all. The added x then leaves no room for the
    // terminating zero.
    cut.append(FE_PATH_MAX - 1 - cut.size() - strlen("/good-set.zip"), 'd');
    cut += "/good-set.zip";
    ASSERT_EQ(cut.size(), static_cast<size_t>(FE_PATH_MAX - 1));
    const std::string path = cut + "x";
    const struct {
        int32_t version;
        const char *expected;
    } cases[] = {{0, "alpha.zip"}, {1, "beta.zip"}};
    for (const auto &c : cases) {
        // Both paths are written anew in each round, so the checks below start from known values
        // for either version.
        snprintf(g_fe.rom_path, FE_PATH_MAX, "%s", "/roms/good-alpha.zip");
        snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "%s", "/roms/good-beta.zip");
        g_fe.rom_loaded = true;
        // The counter may already hold earlier calls, so the check compares with its value just
        // before the choice.
        const int unloads = test_unload_calls;
        fe_menu_push(FE_PAGE_ROM_SELECTION);
        g_fe.rom_config_version = c.version;
        fe_rom_chosen(path.c_str());
        ASSERT_EQ(fe_menu_top(), FE_PAGE_MESSAGE) << c.version;
        // The name ends in zipx, which shows that the message is built from the whole path and not
        // from the part that would fit.
        EXPECT_EQ(std::string(g_fe.message_text), std::string("good-set.zipx\n\n" FE_PATH_TOO_LONG "\n\nExpected: ") +
                                                      c.expected + " (ROM set, unmodified).");
        EXPECT_TRUE(g_fe.rom_loaded);
        EXPECT_EQ(test_unload_calls, unloads);
        EXPECT_STREQ(g_fe.rom_path, "/roms/good-alpha.zip");
        EXPECT_STREQ(g_fe.version_rom_paths[1], "/roms/good-beta.zip");
        frame(key(&fe_ui_input::select));
        EXPECT_EQ(fe_menu_top(), FE_PAGE_ROM_SELECTION);
        // Takes the browser off again, so the second round starts from the same stack as the
        // first.
        fe_menu_pop();
    }
}

} // namespace
