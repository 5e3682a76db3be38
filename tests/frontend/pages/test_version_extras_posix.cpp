// Select Version's cases only POSIX systems have: a set whose name holds
// control bytes (which Windows names cannot hold).
#include <fstream>
#include <string>

#include "frontend/menu/fe_menu.h"
#include "frontend/rom/fe_rom_status.h"
#include "tests/frontend/pages/version_fixture.h"

namespace {

// The ROM path in a row's description reaches the screen with its control
// bytes as escapes.
TEST_F(VersionTest, ARowsRomPathIsDrawnWithItsControlBytesEscaped) {
    const std::string odd = data_dir + "/fa\x1b[2Jke\n.zip";
    std::ofstream(odd) << "FAKE";
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "%s", odd.c_str());
    fe_refresh_rom_status();
    open(FE_PAGE_SELECT_VERSION);
    ASSERT_EQ(value_of("Fake Game Two"), "ready");
    g_fe.menu.selected[FE_PAGE_SELECT_VERSION] = 1;
    frame();
    EXPECT_TRUE(drew("A test pattern and a tone:  " + data_dir + "/fa\\x1b[2Jke\\n.zip"));
    EXPECT_EQ(drawn_control_byte(), "");
}

} // namespace
