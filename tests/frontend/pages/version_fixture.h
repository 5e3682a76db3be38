#pragma once
// Select Version over the fake application, its first version's set in the
// data folder.  For every system (test_version_extras.cpp) and the cases
// only POSIX systems have (test_version_extras_posix.cpp).
#include <cstdint>
#include <fstream>
#include <string>

#include "tests/frontend/pages/pages_fixture.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

class VersionTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        use_app(&fake_app());
        rom = test_join(data_dir, "fake.zip");
        std::ofstream(test_fs_path(rom)) << "FAKE";
    }
    // 0x00RRGGBB of the drawn frame.
    uint32_t pixel(int x, int y) {
        SDL_RenderFlush(g_fe.renderer);
        const auto *p = static_cast<const uint8_t *>(surface->pixels) + size_t(y) * surface->pitch;
        return reinterpret_cast<const uint32_t *>(p)[x] & 0xffffff;
    }
    std::string rom;
};
