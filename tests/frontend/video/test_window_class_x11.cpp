// The window's class as SDL's X11 and Wayland drivers read it at start: the
// application's, unless the player named one.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "frontend/fe_context.h"
#include "frontend/video/fe_window.h"
#include "tests/support/test_host.h"

namespace {

constexpr const char *variable = "SDL_VIDEO_X11_WMCLASS";

struct class_case {
    const char *about;
    const char *players;   // the player's own variable (null: none)
    const char *app_class; // the application record's (null: none)
    const char *expected;  // the variable SDL reads (null: none)
};

const class_case class_cases[] = {
    {"the application's class where the player named none", nullptr, "appclass", "appclass"},
    {"the player's own class kept", "players-own", "appclass", "players-own"},
    {"no class named: SDL takes the file's name", nullptr, nullptr, nullptr},
};

class WindowClass : public ::testing::TestWithParam<class_case> {
protected:
    void SetUp() override {
        if (const char *v = SDL_getenv(variable))
            kept = v, had = true;
        kept_app = g_fe.app;
    }
    void TearDown() override {
        test_setenv(variable, had ? kept.c_str() : nullptr);
        g_fe.app = kept_app;
    }
    std::string kept;
    bool had = false;
    const fe_app *kept_app = nullptr;
};

TEST_P(WindowClass, IsTheApplicationsUnlessThePlayerNamedOne) {
    const class_case &c = GetParam();
    fe_app app{};
    app.window_class = c.app_class;
    g_fe.app = &app;
    test_setenv(variable, c.players);
    fe_name_window_class();
    const char *got = SDL_getenv(variable);
    if (c.expected)
        EXPECT_STREQ(got, c.expected) << c.about;
    else
        EXPECT_EQ(got, nullptr) << c.about;
}

INSTANTIATE_TEST_SUITE_P(Window, WindowClass, ::testing::ValuesIn(class_cases));

} // namespace
