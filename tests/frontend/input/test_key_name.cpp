// What a key is called to the player: the keyboard layout's label of the
// key's position, else the position's own name.  First with no keymap and
// with SDL's dummy driver, then through a real X server under French,
// German, Japanese, Russian and US layouts switched while SDL runs, a
// locked second group, XFree86's key codes and a key of one level.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/video/fe_x11.h"
#include "tests/frontend/support/shell_output.h"
#include "tests/frontend/support/test_xvfb.h"
// Last: it brings in Xlib, whose macros no other header expects.
#include <SDL_syswm.h>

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

// As a player's group switch does, through SDL's own connection.
bool lock_second_group(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const auto lock = reinterpret_cast<int (*)(void *, unsigned, unsigned)>(fe_x11_function("XkbLockGroup"));
    const auto sync = reinterpret_cast<int (*)(void *, int)>(fe_x11_function("XSync"));
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !lock || !sync)
        return false;
    return lock(info.info.x11.display, 0x100 /* XkbUseCoreKbd */, 1) && sync(info.info.x11.display, 0);
}

struct layout_row {
    int32_t scancode;
    const char *name, *why;
};

// SDL on an X server of the test's own, its keyboard set with setxkbmap
// before SDL starts, and a window of the frontend's (whose display is asked).
class KeyNameX : public ::testing::Test {
protected:
    test_xvfb x;
    std::string setxkbmap, err;
    SDL_Window *window = nullptr;

    void start(const std::string &keyboard)
    {
        if (run("sh -c 'command -v Xvfb && command -v setxkbmap'", err) != 0)
            GTEST_SKIP() << "Xvfb or setxkbmap missing";
        ASSERT_TRUE(x.start(600)) << "no Xvfb display could be started";
        setxkbmap = "setxkbmap -display " + x.display + " ";
        ASSERT_EQ(run(setxkbmap + keyboard, err), 0) << err;
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("keys", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        g_fe.window = window;
    }

    void TearDown() override
    {
        g_fe.window = nullptr;
        if (window)
            SDL_DestroyWindow(window);
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// Keys named as each layout's caps print them, the layout switched while
// SDL runs: letters where the US keyboard has others, dead keys by their
// accent, a capital where Shift gives it, the Japanese input keys by their
// symbols' names, and digits SDL keeps as digits.
TEST_F(KeyNameX, UnderRealLayouts)
{
    start("fr");
    if (IsSkipped() || HasFatalFailure())
        return;
    const struct {
        const char *layout;
        std::vector<layout_row> rows;
        bool second_group = false;  // locked before the switch to this layout
    } layouts[] = {
        {"fr",
         {
             {SDL_SCANCODE_Z, "W", "Button A's default key"},
             {SDL_SCANCODE_Q, "A", ""},
             {SDL_SCANCODE_A, "Q", ""},
             {SDL_SCANCODE_SEMICOLON, "M", ""},
             {SDL_SCANCODE_LEFTBRACKET, "^", "the circumflex, a dead key, by its first level"},
             {SDL_SCANCODE_APOSTROPHE, "\xc3\xb9", "u grave stays small: Shift gives %"},
             {SDL_SCANCODE_1, "1", "a digit"},
             {SDL_SCANCODE_F5, "F5", "a key without a character"},
         }},
        {"de",
         {
             {SDL_SCANCODE_Z, "Y", "Button A's default key"},
             {SDL_SCANCODE_Y, "Z", ""},
             {SDL_SCANCODE_GRAVE, "^", "the circumflex, a dead key"},
             {SDL_SCANCODE_EQUALS, "\xc2\xb4", "the acute, a dead key"},
             {SDL_SCANCODE_LEFTBRACKET, "\xc3\x9c", "u umlaut as its capital, which Shift gives"},
             {SDL_SCANCODE_SEMICOLON, "\xc3\x96", "o umlaut as its capital"},
             {SDL_SCANCODE_MINUS, "\xc3\x9f", "sharp s stays: Shift gives ?"},
             {SDL_SCANCODE_Q, "Q", ""},
         }},
        {"jp",
         {
             {SDL_SCANCODE_INTERNATIONAL4, "Henkan Mode", "SDL has no name for it"},
             {SDL_SCANCODE_INTERNATIONAL5, "Muhenkan", ""},
             {SDL_SCANCODE_INTERNATIONAL2, "Hiragana Katakana", ""},
             {SDL_SCANCODE_GRAVE, "Zenkaku Hankaku", "SDL gives the US symbol there"},
             {SDL_SCANCODE_LEFTBRACKET, "@", ""},
             {SDL_SCANCODE_Z, "Z", ""},
         }},
        {"ru",
         {
             {SDL_SCANCODE_A, "\xd1\x84", "a letter of a set beyond Unicode's symbols: as SDL names it"},
         }},
        {"us,jp",
         {
             {SDL_SCANCODE_GRAVE, "`", "the first group's symbol"},
         }},
        // A group locked stays through a change of keymap.
        {"jp,us",
         {
             {SDL_SCANCODE_GRAVE, "`", "the locked group's symbol"},
             {SDL_SCANCODE_INTERNATIONAL4, "Henkan Mode", "a key of one group: the group wraps"},
         },
         true},
        {"us",
         {
             {SDL_SCANCODE_GRAVE, "`", ""},
             {SDL_SCANCODE_LEFTBRACKET, "[", ""},
             {SDL_SCANCODE_EQUALS, "=", ""},
             {SDL_SCANCODE_Z, "Z", ""},
             {SDL_SCANCODE_RETURN, "Return", ""},
         }},
    };
    bool first = true;
    for (const auto &l : layouts) {
        if (!first) {
            if (l.second_group) {
                ASSERT_TRUE(lock_second_group(window));
            }
            ASSERT_EQ(run(setxkbmap + l.layout, err), 0) << err;
            ASSERT_TRUE(keymap_changed(30)) << "SDL saw no keymap change to " << l.layout;
        }
        first = false;
        for (const layout_row &r : l.rows)
            EXPECT_EQ(name_of(r.scancode), r.name) << l.layout << ": " << r.why;
    }
}

// A server whose key codes are XFree86's: the same positions by their
// names there, and a position that has no key of its own.
TEST_F(KeyNameX, XFree86KeyCodes)
{
    start("-keycodes xfree86 jp");
    if (IsSkipped() || HasFatalFailure())
        return;
    const layout_row rows[] = {
        {SDL_SCANCODE_INTERNATIONAL4, "Henkan Mode", "XFER"},
        {SDL_SCANCODE_INTERNATIONAL5, "Muhenkan", "NFER"},
        {SDL_SCANCODE_LANG3, "?", "no key for Katakana: SDL's name"},
        {SDL_SCANCODE_LEFTBRACKET, "@", ""},
    };
    for (const layout_row &r : rows)
        EXPECT_EQ(name_of(r.scancode), r.name) << r.why;
    ASSERT_EQ(run(setxkbmap + "-keycodes xfree86 us", err), 0) << err;
    ASSERT_TRUE(keymap_changed(30)) << "SDL saw no keymap change";
    EXPECT_EQ(name_of(SDL_SCANCODE_INTERNATIONAL3), "?") << "the Yen key, which the US layout gives no symbol";
}

// A letter key of one level has no Shift symbol to give a capital, whatever
// the key after it holds.
TEST_F(KeyNameX, OneLevelKey)
{
    start("us");
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string keymap = R"xkb(xkb_keymap {
        xkb_keycodes { include "evdev+aliases(qwerty)" };
        xkb_types { include "complete" };
        xkb_compat { include "complete" };
        xkb_symbols { include "pc+us+inet(evdev)"
            key <AC01> { type = "ONE_LEVEL", [ adiaeresis ] };
            key <AC02> { [ Adiaeresis, adiaeresis ] };
        };
    };)xkb";
    ASSERT_EQ(run("sh -c " + quote("printf %s " + quote(keymap) + " | xkbcomp -w0 - " + x.display), err), 0) << err;
    ASSERT_TRUE(keymap_changed(30)) << "SDL saw no keymap change";
    EXPECT_EQ(name_of(SDL_SCANCODE_A), "\xc3\xa4");
}

} // namespace
