// ROM Configuration over the program's own three versions, so the refusals
// are the real verification's.
#include <algorithm>
#include <string>
#include <vector>

#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/rom/fe_rom_status.h"
#include "frontend/video/fe_display.h"
#include "game/game_glue.h"
#include "tests/board/synthetic_set.h"
#include "tests/frontend/pages/pages_fixture.h"
#include "tests/support/test_host.h"

namespace {

using RomPagesGameTest = PagesTest;

// A whole set of one game picked for another: the box says whose set it is,
// as the version the player can switch to is called, and nothing is kept.
TEST_F(RomPagesGameTest, ASetOfAnotherGameIsNamedAsThatGames) {
    const fe_app &app = game_app();
    ASSERT_EQ(app.count, 3);
    const struct {
        int target, set; // versions: the one picked for, the one the set is of
    } cases[] = {{2, 0}, {0, 1}};
    for (const auto &c : cases) {
        use_app(&app);
        const fe_adapter &target = app.adapters[c.target], &owner = app.adapters[c.set];
        const std::string folder = test_join(data_dir, owner.id);
        std::string reason;
        ASSERT_TRUE(write_synthetic_folder(c.set, folder, {}, reason)) << reason;
        snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", folder.c_str());
        fe_refresh_rom_status();
        open(FE_PAGE_ROM_CONFIG);
        select_row(target.title);
        ASSERT_EQ(top_page(), FE_PAGE_ROM_SELECTION);
        frame();
        select_row("Use this folder");
        ASSERT_EQ(top_page(), FE_PAGE_MESSAGE) << owner.id << " for " << target.id;
        EXPECT_STREQ(g_fe.message_title, "ROM not usable");
        const std::string text = g_fe.message_text;
        const std::string tail = std::string(" - this looks like the set for ") + owner.title + "\n\nExpected: " +
                                 target.rom_file_name + " (ROM set, unmodified).";
        EXPECT_EQ(text.rfind(std::string(owner.id) + "\n\n" + target.title + " (ROM set '", 0), 0u) << text;
        EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            << text;
        EXPECT_FALSE(g_fe.rom_loaded);
        EXPECT_STREQ(g_fe.version_rom_paths[c.target], "");
    }
}

// The lines the message box drew in the last frame: those after its title,
// before its prompt.
std::vector<std::string> box_lines(const std::vector<std::string> &drawn) {
    std::vector<std::string> lines;
    const auto title = std::find(drawn.begin(), drawn.end(), std::string("ROM not usable"));
    const auto prompt = std::find(drawn.begin(), drawn.end(), std::string("Press Enter / A to continue"));
    if (title < prompt) lines.assign(title + 1, prompt);
    return lines;
}

std::string without_blanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Another game's zip under a 250-character name: at each window the
// program makes, the box shows why it was refused, whose set it is and the
// name expected, whole; the name is shortened in its middle to make room.
TEST_F(RomPagesGameTest, ALongNameLeavesTheReasonWhole) {
    const fe_app &app = game_app();
    const int target = 0, set = 1;
    const std::string blankless = std::string(246 - 5, 'n') + "-tail.zip";
    std::string blanks;
    while (blanks.size() < 246) blanks += "copy ";
    blanks = blanks.substr(0, 241) + "-tail.zip";
    const struct {
        int32_t w, h;
        bool whole;  // the box has room for the whole name
        size_t kept; // and so many of its characters at least (the name without blanks)
    } windows[] = {{320, 320, false, 120}, {480, 640, false, 45}, {720, 960, true, 250}, {1280, 760, false, 180}};
    for (const std::string &name : {blankless, blanks}) {
        ASSERT_EQ(name.size(), 250u);
        use_app(&app);
        const std::string folder = test_join(data_dir, "sets");
        fe_make_dirs(folder.c_str());
        std::string reason;
        ASSERT_TRUE(write_synthetic_zip(set, test_join(folder, name), {}, reason)) << reason;
        snprintf(g_fe.browse_dir, sizeof g_fe.browse_dir, "%s", folder.c_str());
        fe_refresh_rom_status();
        open(FE_PAGE_ROM_CONFIG);
        select_row(app.adapters[target].title);
        ASSERT_EQ(top_page(), FE_PAGE_ROM_SELECTION);
        frame();
        select_row(name);
        ASSERT_EQ(top_page(), FE_PAGE_MESSAGE);
        // name, reason, expected: the box's three paragraphs.
        const std::string text = g_fe.message_text;
        const size_t first = text.find("\n\n"), second = text.find("\n\n", first + 2);
        ASSERT_EQ(text.substr(0, first), name);
        ASSERT_NE(second, std::string::npos) << text;
        const std::string why = text.substr(first + 2, second - first - 2), expected = text.substr(second + 2);
        ASSERT_NE(why.find(std::string("this looks like the set for ") + app.adapters[set].title), std::string::npos)
            << why;
        ASSERT_EQ(expected, std::string("Expected: ") + app.adapters[target].rom_file_name + " (ROM set, unmodified).");
        for (const auto &w : windows) {
            SCOPED_TRACE(std::to_string(w.w) + "x" + std::to_string(w.h) + (name == blanks ? ", blanks" : ""));
            g_fe.output_w = w.w;
            g_fe.output_h = w.h;
            g_fe.ui_scale = fe_ui_scale_for(w.w, w.h);
            frame();
            const std::vector<std::string> lines = box_lines(drawn_texts);
            ASSERT_FALSE(lines.empty());
            std::string shown;
            for (const std::string &line : lines) shown += line;
            shown = without_blanks(shown);
            const size_t at = shown.find(without_blanks(why) + without_blanks(expected));
            ASSERT_NE(at, std::string::npos) << shown;
            // The name before them, whole or without its middle.
            const std::string shown_name = shown.substr(0, at), tail = "-tail.zip";
            EXPECT_EQ(shown_name == without_blanks(name), w.whole) << shown_name;
            if (name == blankless) {
                EXPECT_GE(shown_name.size(), w.kept) << "shortened no further than the room needs: " << shown_name;
            }
            if (!w.whole) {
                EXPECT_EQ(shown_name.rfind(without_blanks(name.substr(0, 12)), 0), 0u) << shown_name;
                EXPECT_NE(shown_name.find("..."), std::string::npos) << shown_name;
                EXPECT_TRUE(shown_name.size() > tail.size() &&
                            shown_name.compare(shown_name.size() - tail.size(), tail.size(), tail) == 0)
                    << shown_name;
            }
        }
    }
}

} // namespace
