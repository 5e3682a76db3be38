// ROM Configuration over the program's own three versions, so the refusals
// are the real verification's.
#include <string>

#include "frontend/menu/fe_menu.h"
#include "frontend/rom/fe_rom_status.h"
#include "game/game_glue.h"
#include "tests/board/synthetic_set.h"
#include "tests/frontend/pages/pages_fixture.h"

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
        const std::string folder = data_dir + "/" + owner.id;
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

} // namespace
