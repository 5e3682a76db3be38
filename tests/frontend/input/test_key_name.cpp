// What a key is called to the player: the keyboard layout's label of the
// key's position, else the position's own name.  First with no keymap and
// with SDL's dummy driver, then through a real X server whose layout is
// French, then German, switched while SDL runs.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "frontend/input/fe_input.h"
#include "tests/frontend/support/shell_output.h"
#include "tests/frontend/support/test_xvfb.h"

namespace {

std::string name_of(int32_t scancode)
{
    char out[FE_KEY_NAME_MAX];
    fe_key_name(scancode, out);
    return out;
}

// Before any video driver has given SDL a keymap no position has a key:
// each is named by its position.
TEST(KeyName, WithoutAKeymapThePositionsName)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    ASSERT_EQ(SDL_GetKeyFromScancode(SDL_SCANCODE_Z), SDLK_UNKNOWN);
    EXPECT_EQ(name_of(SDL_SCANCODE_Z), "Z");
    EXPECT_EQ(name_of(SDL_SCANCODE_RETURN), "Return");
}

// SDL's own keymap is the US one: every named position by its name.
TEST(KeyName, DummyDriver)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    struct row {
        int32_t scancode;
        const char *name, *why;
    } rows[] = {
        {-1, "-", "no key"},
        {SDL_SCANCODE_Z, "Z", "a letter"},
        {SDL_SCANCODE_1, "1", "a digit"},
        {SDL_SCANCODE_BACKSPACE, "Backspace", "a key without a character"},
        {SDL_SCANCODE_KP_ENTER, "Keypad Enter", "the keypad"},
        {SDL_SCANCODE_UNKNOWN, "?", "a position without a name"},
        {SDL_NUM_SCANCODES, "?", "past the last position"},
    };
    for (const row &r : rows)
        EXPECT_EQ(name_of(r.scancode), r.name) << r.why;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Until SDL has read the keymap the layout change made.
bool keymap_changed(int seconds)
{
    SDL_Event e;
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < Uint32(seconds) * 1000;)
        if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_KEYMAPCHANGED)
            return true;
    return false;
}

struct layout_row {
    int32_t scancode;
    const char *name, *why;
};

// AZERTY and QWERTZ: letters where the US keyboard has others, a dead key
// that gives no character of its own, and digits SDL keeps as digits.
TEST(KeyName, FrenchThenGermanLayout)
{
    std::string err;
    if (run("sh -c 'command -v Xvfb && command -v setxkbmap'", err) != 0)
        GTEST_SKIP() << "Xvfb or setxkbmap missing";
    test_xvfb x;
    ASSERT_TRUE(x.start(600)) << "no Xvfb display could be started";
    const std::string layout = "setxkbmap -display " + x.display + " ";
    ASSERT_EQ(run(layout + "fr", err), 0) << err;
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("keys", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    const layout_row french[] = {
        {SDL_SCANCODE_Z, "W", "Button A's default key"},
        {SDL_SCANCODE_Q, "A", ""},
        {SDL_SCANCODE_A, "Q", ""},
        {SDL_SCANCODE_SEMICOLON, "M", ""},
        {SDL_SCANCODE_LEFTBRACKET, "[", "the circumflex, a dead key: the position's name"},
        {SDL_SCANCODE_1, "1", "a digit"},
        {SDL_SCANCODE_F5, "F5", "a key without a character"},
    };
    for (const layout_row &r : french)
        EXPECT_EQ(name_of(r.scancode), r.name) << "fr: " << r.why;

    ASSERT_EQ(run(layout + "de", err), 0) << err;
    ASSERT_TRUE(keymap_changed(30)) << "SDL saw no keymap change";
    const layout_row german[] = {
        {SDL_SCANCODE_Z, "Y", "Button A's default key"},
        {SDL_SCANCODE_Y, "Z", ""},
        {SDL_SCANCODE_LEFTBRACKET, "\xc3\xbc", "a letter beyond ASCII, as SDL names it"},
        {SDL_SCANCODE_Q, "Q", ""},
    };
    for (const layout_row &r : german)
        EXPECT_EQ(name_of(r.scancode), r.name) << "de: " << r.why;

    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
