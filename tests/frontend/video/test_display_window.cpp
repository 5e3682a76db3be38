// The display frame in a real window (Xvfb, SDL's own renderer, usually
// OpenGL), captured from the X server as a person would see it, decoded by
// python3-pil and checked at a few exact places; the capture is kept in
// build/video_images/ for a look.  Skips when Xvfb, ImageMagick's import or
// PIL is missing.  Also, with the frontend started as the program starts it:
// the menus' text after every display change, read back from the renderer,
// and the window's size and place on a small screen, read back from the X
// server.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/pages/page_rows.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/video/fe_picture.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/video/fe_display.h"
#include "tests/core/test_guard.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/shell_output.h"
#include "tests/frontend/support/test_xvfb.h"

namespace fs = std::filesystem;

namespace {

bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}


uint32_t rgb_of(uint32_t abgr) { return (abgr & 0xff) << 16 | (abgr & 0xff00) | (abgr >> 16 & 0xff); }

}  // namespace

TEST(DisplayWindow, ToastAndGadgetsInARealWindow) {
    std::string py;
    for (const char *p : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(p) + " -c 'import PIL.Image' 2>/dev/null").c_str()) == 0) {
            py = p;
            break;
        }
    if (!have("Xvfb") || !have("import") || py.empty())
        GTEST_SKIP() << "needs Xvfb, ImageMagick and python3-pil";
    test_xvfb x;
    if (!x.start(90))
        GTEST_SKIP() << "Xvfb did not start";
    const std::string display = x.display;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *win = SDL_CreateWindow("display test", 0, 0, 1280, 760, SDL_WINDOW_SHOWN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_Renderer *ren = SDL_CreateRenderer(win, -1, 0);
    ASSERT_NE(ren, nullptr) << SDL_GetError();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(ren, &info);

    fe_adapter adapter = fake_adapter();
    g_fe.adapter = &adapter;
    g_fe.renderer = ren;
    g_fe.settings = fe_settings{};
    g_fe.game_started = true;
    g_fe.menu_open = false;
    g_fe.paused = true;
    g_fe.game_fps = 60.0;
    g_fe.perf_frequency = SDL_GetPerformanceFrequency();
    for (auto &g : g_fe.settings.gadget_cfg)
        g = fe_gadget_cfg{};
    g_fe.settings.gadget_cfg[0] = fe_gadget_cfg{1, 1, 1, 0, 0};
    g_fe.settings.gadget_cfg[2] = fe_gadget_cfg{1, 2, 1, 0, 0};
    g_fe.input_word = 0x1; // player 1's first input
    ASSERT_TRUE(ui_font_load(ren));
    fe_toast("Recording saved: fake-20261216-001500.fem");
    // A few frames, as the loop would draw them, so the window is mapped and
    // the last one is on screen.
    for (int i = 0; i < 10; ++i) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        fe_render();
        SDL_Delay(20);
    }
    const fs::path dir = fs::path(TB77_BINARY_DIR) / "video_images";
    fs::create_directories(dir);
    const std::string shot = (dir / "window_toast.png").string();
    fs::remove(shot);
    ASSERT_EQ(std::system(("import -display " + display + " -window root '" + shot + "' 2>/dev/null").c_str()), 0);

    // The toast's accent bar and the lit input of player 1, read back by PIL.
    const int32_t ts = ui_u(22);
    const int32_t bw = ui_text_width(g_fe.toast_text, ts) + ui_u(40), bh = ui_line_height(ts) + ui_u(18);
    const int32_t tx = (1280 - bw) / 2, ty = 760 - bh - ui_u(40);
    const int32_t t = ui_u(24), m = ui_u(16), box_h = t / 3 + 2 * (t + t / 3);
    const int32_t ix = m + 2 * t + t / 2, iy = 760 - box_h - m + t / 3 + 3 * t / 8;
    char script[1024];
    std::snprintf(script, sizeof script,
                  "from PIL import Image; im = Image.open('%s').convert('RGB'); "
                  "p = lambda x, y: '%%02x%%02x%%02x' %% im.getpixel((x, y)); "
                  "print(im.size[0], im.size[1], p(%d, %d), p(%d, %d), p(%d, %d), p(5, 400))",
                  shot.c_str(), tx + 2, ty + bh - 1, tx + bw - 3, ty + bh - 2, ix, iy);
    const std::string got = shell_output(py + " -c \"" + script + "\"");
    char want[128];
    const uint32_t accent = rgb_of(fe_accent_colour());
    std::snprintf(want, sizeof want, "1280 800 %06x %06x %06x 000000", accent, accent, accent);
    EXPECT_EQ(got, want) << "renderer " << info.name;

    ui_font_unload();
    fe_render_free();
    g_fe.renderer = nullptr;
    g_fe.adapter = nullptr;
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_Quit();
}

namespace {

// The frontend started as the program starts it, on the stand-in game in a
// real window of its own X server, with a data folder of its own holding
// `settings`; shut down at the end.
struct live_frontend {
    std::string home;
    bool started = false;
    void start(const test_xvfb &x, const std::string &name, const std::string &settings,
               std::vector<std::string> args = {}) {
        home = std::string(TB77_BINARY_DIR) + "/fe_video_window_" + name;
        const std::string dir = home + "/Harrowmist/Fake Game";
        ASSERT_EQ(std::system(("rm -rf '" + home + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/settings.ini") << settings;
        std::ofstream(home + "/fake.zip") << "stand-in";
        const std::string display = x.display;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        args.insert(args.begin(), {"fake", "--rom", home + "/fake.zip"});
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        fake_reset_all();
        std::memset(&g_fe, 0, sizeof g_fe);
        g_fe.adapter_copy = fake_adapter();
        g_fe.adapter = &g_fe.adapter_copy;
        ASSERT_EQ(fe_startup(int(args.size()), argv.data()), -1);
        started = true;
        settle();
    }
    // Lets the X server and SDL catch up with the last change: the renderer
    // takes a new window size from its event.
    static void settle() {
        for (int i = 0; i < 100; ++i) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            SDL_Delay(20);
            int w = 0, h = 0;
            SDL_Rect view{};
            SDL_GetRendererOutputSize(g_fe.renderer, &w, &h);
            SDL_RenderGetViewport(g_fe.renderer, &view);
            if (i >= 1 && view.w == w && view.h == h)
                break;
        }
    }
    std::string saved_settings() const {
        std::ifstream in(home + "/Harrowmist/Fake Game/settings.ini");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ~live_frontend() {
        if (started)
            fe_shutdown();
    }
};

std::vector<std::string> *g_row_labels;
void collect_row(const char *label, const char *, bool) {
    if (g_row_labels)
        g_row_labels->push_back(label ? label : "");
}

// One menu pass as the loop draws it, over a plain backdrop that no page
// draws, read back from the renderer before it is presented.
struct menu_frame {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    std::vector<std::string> rows; // the labels of the rows drawn
    static constexpr uint8_t backdrop[3] = {60, 60, 90};

    explicit menu_frame(const fe_ui_input &input = {}) {
        SDL_Renderer *r = g_fe.renderer;
        SDL_GetRendererOutputSize(r, &w, &h);
        g_fe.output_w = w;
        g_fe.output_h = h;
        g_fe.ui_scale = fe_ui_scale_for(w, h);
        g_fe.ui_input = input;
        g_fe.ui_input.mouse_x = g_fe.ui_input.mouse_y = -1;
        g_fe.menu.page_change_time = 0;  // the title fully faded in
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, backdrop[0], backdrop[1], backdrop[2], 255);
        SDL_RenderClear(r);
        g_row_labels = &rows;
        page_row_trace = collect_row;
        menu_dispatch();
        page_row_trace = nullptr;
        g_row_labels = nullptr;
        pixels.assign(size_t(w) * size_t(h), 0);
        const SDL_Rect all{0, 0, w, h};
        SDL_RenderReadPixels(r, &all, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
        SDL_RenderPresent(r);
    }
    // Kept in the build tree for a look when a check fails.
    void save(const std::string &name) const {
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(pixels.data()), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
        if (!s)
            return;
        const fs::path dir = fs::path(TB77_BINARY_DIR) / "video_images";
        fs::create_directories(dir);
        SDL_SaveBMP(s, (dir / (name + ".bmp")).string().c_str());
        SDL_FreeSurface(s);
    }
    int row_index(const std::string &label) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == label)
                return int(i);
        return -1;
    }
    // Over the page title's line: the share of pixels lit by its glyphs, and
    // the share still showing the backdrop between and around them.  Glyphs
    // drawn as solid boxes leave no backdrop there.
    void title_shares(const char *title, double *lit, double *clear) const {
        const int32_t x0 = ui_u(40), y0 = ui_u(36) + ui_u(30);
        const int32_t bw = ui_text_width(title, ui_u(44)), bh = ui_u(54);
        int n = 0, lit_n = 0, clear_n = 0;
        for (int y = y0; y < y0 + bh && y < h; ++y)
            for (int x = x0; x < x0 + bw && x < w; ++x) {
                const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
                const int c[3] = {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
                ++n;
                if (c[0] > 200 && c[1] > 200 && c[2] > 200)
                    ++lit_n;
                if (std::abs(c[0] - backdrop[0]) < 8 && std::abs(c[1] - backdrop[1]) < 8 &&
                    std::abs(c[2] - backdrop[2]) < 8)
                    ++clear_n;
            }
        *lit = n ? double(lit_n) / n : 0;
        *clear = n ? double(clear_n) / n : 0;
    }
};

fe_ui_input press(int32_t fe_ui_input::*key) {
    fe_ui_input in{};
    in.*key = 1;
    return in;
}

// The Display page's title after every change the page can make, and after
// Reset All Settings: its text stays text.
void check_text_after_display_changes(const char *about) {
    g_fe.menu.pages[g_fe.menu.depth++] = FE_PAGE_DISPLAY;
    const menu_frame first;
    ASSERT_EQ(first.rows.size(), 16u) << about;
    auto expect_text = [&](const std::string &after) {
        const menu_frame f;
        double lit = 0, clear = 0;
        f.title_shares("Display", &lit, &clear);
        EXPECT_GT(lit, 0.05) << about << ", after " << after;
        EXPECT_GT(clear, 0.4) << about << ", after " << after;
        if (lit <= 0.05 || clear <= 0.4) {
            std::string name = std::string("text_") + about + "_" + after;
            for (char &c : name)
                if (!std::isalnum(uint8_t(c)))
                    c = '_';
            f.save(name);
            std::printf("%s: %dx%d, lit %.3f, clear %.3f\n", name.c_str(), f.w, f.h, lit, clear);
        }
    };
    expect_text("opening the page");
    for (const std::string &label : first.rows) {
        g_fe.menu.selected[FE_PAGE_DISPLAY] = first.row_index(label);
        menu_frame();  // scrolls it into view
        if (label == "Restore Defaults") {
            menu_frame(press(&fe_ui_input::select));
            live_frontend::settle();
            expect_text(label);
            continue;
        }
        // Right, then left puts the row back as it was.
        menu_frame(press(&fe_ui_input::right));
        live_frontend::settle();
        expect_text(label + " right");
        menu_frame(press(&fe_ui_input::left));
        live_frontend::settle();
        expect_text(label + " left");
    }
    fe_confirm(CONFIRM_RESET_SETTINGS, 0, "Reset all settings?");
    menu_frame(press(&fe_ui_input::left));  // Yes
    menu_frame(press(&fe_ui_input::select));
    live_frontend::settle();
    expect_text("Reset All Settings");
}

}  // namespace

namespace {

// Glyphs drawn after a display setting changes (the filter above all) are
// text, not boxes, on the renderer SDL picks for a real window: on the Main
// Menu with no game, or on the Paused menu over a game that ran a frame.
void text_after_display_changes(bool with_game) {
    if (!have("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    test_xvfb x;
    if (!x.start(90))
        GTEST_SKIP() << "Xvfb did not start";
    live_frontend fe;
    const char *settings = "[display]\nwindow_scale=2\nvsync=0\n";
    if (with_game)
        fe.start(x, "text_game", settings, {"--no-menu"});
    else
        fe.start(x, "text_menu", settings);
    ASSERT_TRUE(fe.started);
    ASSERT_EQ(g_fe.game_started, with_game);
    if (with_game) {
        fe_frame_step();
        fe_fetch_frame();
        fe_upload_frame();
        fe_open_menu(FE_PAGE_PAUSED);
    }
    check_text_after_display_changes(with_game ? "a game running" : "no game");
}

}  // namespace

TEST(DisplayWindow, TextAfterEachDisplayChangeWithoutAGame) { text_after_display_changes(false); }

TEST(DisplayWindow, TextAfterEachDisplayChangeWithAGame) { text_after_display_changes(true); }

namespace {

// The window as the X server has it: x, y, width, height.
struct x_geometry {
    int x = -1, y = -1, w = -1, h = -1;
};

x_geometry window_geometry(const test_xvfb &x, const char *title) {
    x_geometry g;
    const std::string out = shell_output("DISPLAY=" + x.display + " xwininfo -name '" + title +
                                         "' 2>/dev/null | tr -s ' ' | grep -E 'Absolute|Width|Height' | "
                                         "cut -d: -f2 | tr '\\n' ' '");
    std::sscanf(out.c_str(), "%d %d %d %d", &g.x, &g.y, &g.w, &g.h);
    return g;
}

// The window of this size, all of it on the 800 x 600 screen.
void expect_whole_on_screen(const x_geometry &g, int w, int h) {
    EXPECT_EQ(g.w, w);
    EXPECT_EQ(g.h, h);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.w, 800) << "x " << g.x;
    EXPECT_LE(g.y + g.h, 600) << "y " << g.y;
}

// The Display page on top with this row selected and scrolled into view.
void on_display_row(const char *label) {
    g_fe.menu.pages[g_fe.menu.depth++] = FE_PAGE_DISPLAY;
    g_fe.menu.selected[FE_PAGE_DISPLAY] = menu_frame().row_index(label);
    menu_frame();
}

// What sets the window's size, from the Display page or elsewhere.
void restore_display_defaults() {
    on_display_row("Restore Defaults");
    menu_frame(press(&fe_ui_input::select));
}
void reset_all_settings() {
    fe_confirm(CONFIRM_RESET_SETTINGS, 0, "Reset all settings?");
    menu_frame(press(&fe_ui_input::left));  // Yes
    menu_frame(press(&fe_ui_input::select));
}
void largest_window_size() {
    on_display_row("Window Size");
    menu_frame(press(&fe_ui_input::right));
    EXPECT_EQ(g_fe.settings.window_scale, 8);
}
void fullscreen_and_back() {
    fe_toggle_fullscreen();
    live_frontend::settle();
    fe_toggle_fullscreen();
}

struct fit_row {
    const char *name;
    const char *settings;
    void (*change)();  // none: start-up alone
    int scale_kept;    // window_scale afterwards, in the record and the file
};

void PrintTo(const fit_row &r, std::ostream *os) { *os << r.name; }

// An X server with an 800 x 600 screen, or the test skipped.
struct SmallScreen : testing::Test {
    test_xvfb x;
    void SetUp() override {
        if (!have("Xvfb") || !have("xwininfo"))
            GTEST_SKIP() << "needs Xvfb and xwininfo";
        if (!x.start(90, "800x600x24"))
            GTEST_SKIP() << "Xvfb did not start";
    }
};

struct WindowFit : SmallScreen, testing::WithParamInterface<fit_row> {};

}  // namespace

// On an 800 x 600 screen the stand-in game (320 x 240) fits at twice its
// size: start-up, both resets, the largest Window Size and a return from
// fullscreen give a 640 x 480 window that lies on the screen, even when the
// window had been moved to the bottom right; the setting keeps its value.
TEST_P(WindowFit, WindowFitsASmallScreen) {
    const fit_row &r = GetParam();
    live_frontend fe;
    fe.start(x, std::string("fit_") + r.name, r.settings);
    ASSERT_TRUE(fe.started);
    if (r.change) {
        SDL_SetWindowPosition(g_fe.window, 500, 400);
        live_frontend::settle();
        r.change();
        live_frontend::settle();
    }
    expect_whole_on_screen(window_geometry(x, "Fake Game"), 640, 480);
    EXPECT_EQ(g_fe.settings.window_scale, r.scale_kept);
    fe_settings_save();
    EXPECT_NE(fe.saved_settings().find("window_scale = " + std::to_string(r.scale_kept) + "\n"), std::string::npos)
        << fe.saved_settings();
}

INSTANTIATE_TEST_SUITE_P(
    DisplayWindow, WindowFit,
    testing::Values(fit_row{"start_up", "[display]\nwindow_scale=3\nvsync=0\n", nullptr, 3},
                    fit_row{"restore_defaults", "[display]\nwindow_scale=1\nvsync=0\n", restore_display_defaults, 3},
                    fit_row{"reset_all", "[display]\nwindow_scale=1\nvsync=0\n", reset_all_settings, 3},
                    fit_row{"largest_size", "[display]\nwindow_scale=7\nvsync=0\n", largest_window_size, 8},
                    fit_row{"fullscreen_and_back", "[display]\nwindow_scale=3\nvsync=0\n", fullscreen_and_back, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// An exact size larger than the 800 x 600 screen is made smaller by the
// same room as a scale (40 x 80 less than the desktop), said on stderr, and
// the window lies on the screen.
TEST_F(SmallScreen, ExactSizeLargerThanTheScreenIsFitted) {
    live_frontend fe;
    testing::internal::CaptureStderr();
    fe.start(x, "fit_exact", "[display]\nwindow_scale=1\nvsync=0\n", {"--window", "1000x900"});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fe.started);
    EXPECT_NE(err.find("--window 1000x900: larger than the desktop; 760x520 is used\n"), std::string::npos) << err;
    expect_whole_on_screen(window_geometry(x, "Fake Game"), 760, 520);
}

namespace {

struct fullscreen_row {
    const char *name;
    bool start_fullscreen;  // else a 640 x 480 window moved to 60,40
    void (*change)();       // in, then out of fullscreen
};

void PrintTo(const fullscreen_row &r, std::ostream *os) { *os << r.name; }

void mode_row() {
    on_display_row("Mode");
    menu_frame(press(&fe_ui_input::right));
}

struct FullscreenWithoutManager : SmallScreen, testing::WithParamInterface<fullscreen_row> {};

}  // namespace

// With no window manager on the 800 x 600 screen, fullscreen (the hotkey,
// Display's Mode, or --fullscreen) covers the whole screen as the X server
// has it, leaving it puts the window back at its size and place, and
// fullscreen once more covers the screen again.
TEST_P(FullscreenWithoutManager, CoversTheScreenAndComesBack) {
    const fullscreen_row &r = GetParam();
    live_frontend fe;
    const char *settings = "[display]\nwindow_scale=2\nvsync=0\n";
    if (r.start_fullscreen)
        fe.start(x, std::string("fullscreen_") + r.name, settings, {"--fullscreen"});
    else
        fe.start(x, std::string("fullscreen_") + r.name, settings);
    ASSERT_TRUE(fe.started);
    x_geometry before{80, 60, 640, 480};  // where a window of the scale is made
    if (!r.start_fullscreen) {
        SDL_SetWindowPosition(g_fe.window, 60, 40);
        live_frontend::settle();
        before = window_geometry(x, "Fake Game");
        ASSERT_EQ(before.x, 60);
        r.change();
        live_frontend::settle();
    }
    const auto covers_the_screen = [&](const char *when) {
        ASSERT_TRUE(g_fe.settings.fullscreen) << when;
        const x_geometry g = window_geometry(x, "Fake Game");
        EXPECT_EQ(g.x, 0) << when;
        EXPECT_EQ(g.y, 0) << when;
        EXPECT_EQ(g.w, 800) << when;
        EXPECT_EQ(g.h, 600) << when;
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(g_fe.renderer, &w, &h);
        EXPECT_EQ(w, 800) << when;
        EXPECT_EQ(h, 600) << when;
    };
    covers_the_screen("first time");
    r.change();
    live_frontend::settle();
    ASSERT_FALSE(g_fe.settings.fullscreen);
    const x_geometry g = window_geometry(x, "Fake Game");
    EXPECT_EQ(g.x, before.x);
    EXPECT_EQ(g.y, before.y);
    EXPECT_EQ(g.w, 640);
    EXPECT_EQ(g.h, 480);
    // Put back once, the window is laid over the screen again.
    r.change();
    live_frontend::settle();
    covers_the_screen("after one round trip");
}

INSTANTIATE_TEST_SUITE_P(DisplayWindow, FullscreenWithoutManager,
                         testing::Values(fullscreen_row{"hotkey", false, fe_toggle_fullscreen},
                                         fullscreen_row{"display_mode", false, mode_row},
                                         fullscreen_row{"start_fullscreen", true, fe_toggle_fullscreen}),
                         [](const auto &info) { return std::string(info.param.name); });
