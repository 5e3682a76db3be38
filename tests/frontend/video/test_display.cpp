// The display frame on a software renderer: gadget placement, the input
// display, status texts and toasts, checked by pixels; a few frames are
// written as PNG (build/video_images/) for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/png_write.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/ui/canvas.h"

namespace fs = std::filesystem;

namespace {

uint32_t rgb_of(uint32_t abgr) { return (abgr & 0xff) << 16 | (abgr & 0xff00) | (abgr >> 16 & 0xff); }

struct box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

box lit(test_canvas &c) {
    box b;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) != 0) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

std::vector<uint32_t> pixels(test_canvas &c) {
    std::vector<uint32_t> out;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            out.push_back(c.at(x, y));
    return out;
}

void save_png(test_canvas &c, const std::string &name) {
    const fs::path dir = fs::path(TB77_BINARY_DIR) / "video_images";
    fs::create_directories(dir);
    EXPECT_TRUE(c.save_png((dir / name).string()));
}

const fe_gadget_def k_test_gadgets[] = {
    {"stage", "Stage", [](char *buf, size_t n) { return std::snprintf(buf, n, "Stage 3-2") > 0; }},
    {"none", "Nothing", [](char *, size_t) { return false; }},
};

class Display : public ::testing::Test {
protected:
    // A new renderer: what the old one made goes first.
    void open(int w, int h) {
        fe_render_free();
        ui_font_unload();
        if (g_fe.game_texture)
            SDL_DestroyTexture(g_fe.game_texture);
        g_fe.game_texture = nullptr;
        canvas = std::make_unique<test_canvas>(w, h);
        ASSERT_NE(canvas->renderer, nullptr) << SDL_GetError();
        g_fe.renderer = canvas->renderer;
        g_fe.ui_scale = fe_ui_scale_for(w, h);  // as the next frame will set it
        ASSERT_TRUE(ui_font_load(canvas->renderer));
    }
    void SetUp() override {
        adapter = fake_adapter();
        g_fe.adapter = &adapter;
        g_fe.settings = fe_settings{};
        g_fe.game_started = false;
        g_fe.menu_open = false;
        g_fe.paused = false;
        g_fe.rewinding = false;
        g_fe.input_word = 0;
        g_fe.toast_text[0] = 0;
        g_fe.toast_until = 0;
        g_fe.game_texture = nullptr;
        g_fe.perf_frequency = SDL_GetPerformanceFrequency();
        open(1280, 760);
    }
    void TearDown() override {
        fe_render_free();
        ui_font_unload();
        if (g_fe.game_texture)
            SDL_DestroyTexture(g_fe.game_texture);
        g_fe.game_texture = nullptr;
        g_fe.renderer = nullptr;
        g_fe.adapter = nullptr;
        canvas.reset();
    }
    void only_gadget(int i, int position, int size, int ox = 0, int oy = 0) {
        for (auto &g : g_fe.settings.gadget_cfg)
            g = fe_gadget_cfg{};
        g_fe.settings.gadget_cfg[i] = fe_gadget_cfg{1, position, size, ox, oy};
        g_fe.game_started = true;
    }
    // The fake game's picture in the game texture.
    void upload_pattern(uint64_t frame, uint32_t inputs) {
        if (!g_fe.game_texture)
            g_fe.game_texture = SDL_CreateTexture(canvas->renderer, SDL_PIXELFORMAT_ARGB8888,
                                                  SDL_TEXTUREACCESS_STREAMING, adapter.width, adapter.height);
        std::vector<uint32_t> px(size_t(adapter.width) * size_t(adapter.height));
        for (int y = 0; y < adapter.height; ++y)
            for (int x = 0; x < adapter.width; ++x)
                px[size_t(y) * size_t(adapter.width) + size_t(x)] = 0xff000000u | fake_pattern_pixel(x, y, frame, inputs);
        SDL_UpdateTexture(g_fe.game_texture, nullptr, px.data(), adapter.width * 4);
    }
    fe_adapter adapter;
    std::unique_ptr<test_canvas> canvas;
};

}  // namespace

TEST(DisplayScale, FromTheOutputSize) {
    struct {
        int32_t w, h, want;
    } cases[] = {{1280, 760, 100}, {640, 480, 50}, {320, 240, 45}, {2560, 1440, 189}, {1280, 380, 50}, {0, 0, 45}};
    for (auto c : cases)
        EXPECT_EQ(fe_ui_scale_for(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST_F(Display, EmptyFrameIsBlack) {
    fe_render();
    EXPECT_EQ(g_fe.ui_scale, 100);
    EXPECT_EQ(g_fe.output_w, 1280);
    EXPECT_EQ(lit(*canvas).x1, -1);
}

TEST_F(Display, GadgetPlacement) {
    g_fe.frame_ms_avg = 16.67;
    // "frame_time" at size 2 in the top left, offset (8, -8), at two scales.
    for (auto [w, h] : {std::pair{1280, 760}, std::pair{640, 380}}) {
        open(w, h);
        only_gadget(1, 0, 2, 8, -8);
        fe_render();
        box b = lit(*canvas);
        const int32_t t = ui_u(34);
        EXPECT_EQ(b.x0, ui_u(16) + ui_u(8)) << w;
        EXPECT_EQ(b.y0, ui_u(16) - ui_u(8)) << w;
        EXPECT_EQ(b.x1 - b.x0 + 1, ui_text_width("16.67 ms", t) + t) << w;
        EXPECT_EQ(b.y1 - b.y0 + 1, ui_line_height(t) + t / 2) << w;
    }
    // Every position (modulo 6, a negative remainder at the origin).
    g_fe.game_fps = 60.0;
    const int32_t t = ui_u(18), bw = ui_text_width("60.0 fps", t) + t, bh = ui_line_height(t) + t / 2, m = ui_u(16);
    const int W = canvas->width(), H = canvas->height();
    struct {
        int position, x, y;
    } cases[] = {{0, m, m},
                 {1, W - bw - m, m},
                 {2, m, H - bh - m},
                 {3, W - bw - m, H - bh - m},
                 {4, (W - bw) / 2, m},
                 {5, (W - bw) / 2, H - bh - m},
                 {7, W - bw - m, m},
                 {-1, 0, 0},
                 {-6, m, m}};
    for (auto c : cases) {
        only_gadget(0, c.position, 0);
        canvas->clear(0xff000000u);
        fe_render();
        box b = lit(*canvas);
        EXPECT_EQ(b.x0, c.x) << c.position;
        EXPECT_EQ(b.y0, c.y) << c.position;
    }
}

TEST_F(Display, AdapterGadgetsAndSkippedOnes) {
    // An adapter gadget draws its text in a box of the text's size; one whose
    // text says no is skipped; so is every gadget with the menu open.
    adapter.gadgets = k_test_gadgets;
    adapter.gadget_count = 2;
    only_gadget(3, 0, 1);
    fe_render();
    box b = lit(*canvas);
    EXPECT_EQ(b.x1 - b.x0 + 1, ui_text_width("Stage 3-2", ui_u(24)) + ui_u(24));
    only_gadget(4, 0, 1);
    canvas->clear(0xff000000u);
    fe_render();
    EXPECT_EQ(lit(*canvas).x1, -1);
}

TEST_F(Display, InputDisplayRowsAndLights) {
    struct {
        int32_t players, rows;
    } cases[] = {{0, 2}, {-3, 2}, {1, 1}, {3, 3}, {4, 4}, {6, 4}};
    const int32_t t = ui_u(24);
    for (auto c : cases) {
        adapter.players = c.players;
        only_gadget(2, 0, 1);
        canvas->clear(0xff000000u);
        fe_render();
        box b = lit(*canvas);
        EXPECT_EQ(b.x1 - b.x0 + 1, 14 * t) << c.players;
        EXPECT_EQ(b.y1 - b.y0 + 1, t / 3 + c.rows * (t + t / 3)) << c.players;
    }
    // Player 1's second input held: its light takes the accent colour, the
    // others stay dark; the ninth input of a player is not shown.
    adapter.players = 2;
    g_fe.input_word = 0x2;
    only_gadget(2, 0, 1);
    canvas->clear(0xff000000u);
    fe_render();
    const int32_t m = ui_u(16), step = t + t / 3;
    auto light = [&](int player, int k) {
        return canvas->at(m + 2 * t + k * step + t / 2, m + t / 3 + (player - 1) * step + 3 * t / 8);
    };
    EXPECT_EQ(light(1, 1), rgb_of(fe_accent_colour()));
    EXPECT_EQ(light(1, 0), rgb_of(0xff423632u));
    EXPECT_EQ(light(2, 1), rgb_of(0xff423632u));
    EXPECT_EQ(light(1, 7), rgb_of(0xff423632u));
    const uint32_t backdrop = canvas->at(m + 14 * t - 3, m + t / 3 + 3 * t / 8);
    EXPECT_EQ(light(1, 8), backdrop);
}

TEST_F(Display, StatusTextsAndTheMenu) {
    g_fe.game_started = true;
    for (auto &g : g_fe.settings.gadget_cfg)
        g = fe_gadget_cfg{};
    auto frame = [&] {
        canvas->clear(0xff000000u);
        fe_render();
        return pixels(*canvas);
    };
    const auto plain = frame();
    g_fe.paused = true;
    const auto paused = frame();
    EXPECT_NE(paused, plain);
    // "PAUSED" sits centred at the top.
    box b = lit(*canvas);
    EXPECT_NEAR((b.x0 + b.x1) / 2, 640, 2);
    EXPECT_GE(b.y0, ui_u(30));
    EXPECT_LT(b.y1, ui_u(30) + ui_line_height(ui_u(40)));
    // With the menu open "PAUSED" goes; "<< REWIND" does not.
    g_fe.menu_open = true;
    // A settled menu: past its fade-in, the highlight on its row.  The
    // Paused page shows the movie label as its subtitle, so it is there
    // from the start; the overlay's copy of it must not appear.
    std::snprintf(g_fe.movie.label, sizeof g_fe.movie.label, "REC %s", "fake-20261216.fem");
    fe_menu_stack_reset(FE_PAGE_PAUSED);
    g_fe.menu.page_change_time = 0;
    frame();
    const auto menu = frame();
    g_fe.paused = false;
    EXPECT_EQ(frame(), menu);
    g_fe.rewinding = true;
    EXPECT_NE(frame(), menu);
    g_fe.menu_open = false;
    g_fe.rewinding = false;
    frame();
    box l = lit(*canvas);
    // Right-aligned at W - u(24): the ink ends there, less the last
    // glyph's side bearing.
    EXPECT_LE(l.x1, 1280 - ui_u(24));
    EXPECT_GE(l.x1, 1280 - ui_u(24) - 4);
    EXPECT_GE(l.y0, 760 - ui_u(40));
    g_fe.movie.label[0] = 0;
    g_fe.rewinding = true;
    const auto rewinding = frame();
    box r = lit(*canvas);
    EXPECT_GE(r.x0, ui_u(30) - 3);
    EXPECT_GE(r.y0, ui_u(30));
    EXPECT_LT(r.x1, ui_u(30) + ui_text_width("<< REWIND", ui_u(30)) + 3);
    EXPECT_NE(rewinding, plain);
}

TEST_F(Display, MenuWithoutAGameHasItsBackdrop) {
    g_fe.menu_open = true;
    fe_render();
    // The accent bar over the top u(3) rows, then the gradient's first band.
    const uint32_t accent = fe_accent_colour();
    const uint32_t top = 0xff211714u;
    auto mix = [](uint32_t a, uint32_t b, int alpha, int shift) {
        return int((a >> shift & 0xff) * alpha + (b >> shift & 0xff) * (255 - alpha)) / 255;
    };
    const uint32_t bar = canvas->at(100, 0);
    EXPECT_NEAR(int(bar >> 16), mix(accent, top, 0xC8, 0), 2);
    EXPECT_NEAR(int(bar & 0xff), mix(accent, top, 0xC8, 16), 2);
    EXPECT_EQ(canvas->at(100, ui_u(3)), rgb_of(top));
}

TEST_F(Display, ToastBoxAndExpiry) {
    fe_toast("Saved to slot %d", 3);
    EXPECT_STREQ(g_fe.toast_text, "Saved to slot 3");
    fe_render();
    const int32_t ts = ui_u(22);
    const int32_t bw = ui_text_width("Saved to slot 3", ts) + ui_u(40), bh = ui_line_height(ts) + ui_u(18);
    const int32_t x = (1280 - bw) / 2, y = 760 - bh - ui_u(40);
    box b = lit(*canvas);
    EXPECT_EQ(b.x0, x);
    EXPECT_EQ(b.x1, x + bw - 1);
    EXPECT_EQ(b.y0, y);
    EXPECT_EQ(b.y1, y + bh - 1);
    // The accent bar along the bottom, full width.
    EXPECT_EQ(canvas->at(x, y + bh - 1), rgb_of(fe_accent_colour()));
    EXPECT_EQ(canvas->at(x + bw - 1, y + bh - ui_u(3)), rgb_of(fe_accent_colour()));
    EXPECT_NE(canvas->at(x + bw / 2, y + bh - ui_u(3) - 1), rgb_of(fe_accent_colour()));
    // Two seconds from the call; afterwards nothing shows, the text stays.
    const uint64_t now = SDL_GetPerformanceCounter();
    EXPECT_GT(g_fe.toast_until, now + g_fe.perf_frequency * 19 / 10);
    EXPECT_LE(g_fe.toast_until, now + 2 * g_fe.perf_frequency);
    g_fe.toast_until = now - 1;
    canvas->clear(0xff000000u);
    fe_render();
    EXPECT_EQ(lit(*canvas).x1, -1);
    EXPECT_STREQ(g_fe.toast_text, "Saved to slot 3");
}

// A toast is cut to the screen's one line; the log keeps it whole, with the
// path and the reason the screen had no room for.
TEST_F(Display, ToastsAreCutOnScreenAndLoggedWhole) {
    const fs::path dir = fs::temp_directory_path() / ("fe-toast-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string log = (dir / "frontend.log").string();
    log_open(log.c_str());
    fe_toast("%s", "first");
    const uint64_t first_until = g_fe.toast_until;
    SDL_Delay(2);
    fe_toast("%s", "second");
    EXPECT_STREQ(g_fe.toast_text, "second");
    EXPECT_GT(g_fe.toast_until, first_until);
    const std::string long_text(300, 'x');
    fe_toast("%s", long_text.c_str());
    EXPECT_EQ(std::string(g_fe.toast_text), std::string(159, 'x'));
    // A cut never splits a character: 158 bytes and a two-byte letter.
    const std::string accents = std::string(158, 'a') + "\xC3\xA9" + "tail";
    fe_toast("%s", accents.c_str());
    EXPECT_EQ(std::string(g_fe.toast_text), std::string(158, 'a'));
    // The toast's own text as an argument.
    fe_toast("again: %s", g_fe.toast_text);
    EXPECT_EQ(std::string(g_fe.toast_text).substr(0, 10), "again: aaa");
    // Text from outside is an argument, never the format.
    fe_toast("%s", "100% %n%s");
    EXPECT_STREQ(g_fe.toast_text, "100% %n%s");
    const std::string name = "movie-" + std::string(300, 'm') + "\xC3\xA9.femv";
    fe_toast("Cannot write %s: " FE_PATH_TOO_LONG, name.c_str());
    EXPECT_EQ(std::string(g_fe.toast_text), ("Cannot write " + name).substr(0, 159));
    log_close();
    std::stringstream all;
    {
        std::ifstream in(log);
        all << in.rdbuf();
    }
    const std::string text = all.str();
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_NE(text.find("] " + long_text + "\n"), std::string::npos);
    EXPECT_NE(text.find("] " + accents + "\n"), std::string::npos);
    EXPECT_NE(text.find("100% %n%s"), std::string::npos);
    EXPECT_NE(text.find("] Cannot write " + name + ": " FE_PATH_TOO_LONG "\n"), std::string::npos) << text;
    fs::remove_all(dir);
}

// A failed save's toast: whole when it fits the line; else how the reason
// begins and how it ends (the system's reason) around "...", never cut
// inside a character.
TEST(FailureToast, KeepsTheEndOfTheReason) {
    EXPECT_EQ(fe_failure_toast_text("Settings not saved", "cannot write s.ini: No space left on device"),
              "Settings not saved: cannot write s.ini: No space left on device");
    std::string accents;
    for (int i = 0; i < 150; i++) accents += "\xC3\xA9";
    struct row {
        const char *what;
        std::string filler;
    } rows[] = {{"plain", std::string(300, 'f')},
                {"two-byte characters", accents},
                {"two-byte characters, one byte on", accents + "x"}};
    for (const row &r : rows) {
        const std::string reason = "cannot write /" + r.filler + "/settings.ini: No space left on device";
        const std::string text = fe_failure_toast_text("Settings not saved", reason);
        EXPECT_LE(text.size(), size_t(FE_TOAST_MAX)) << r.what;
        EXPECT_GE(text.size(), size_t(FE_TOAST_MAX) - 3) << r.what;
        EXPECT_EQ(text.rfind("Settings not saved: cannot write /", 0), 0u) << r.what << ": " << text;
        const std::string end = "/settings.ini: No space left on device";
        ASSERT_GT(text.size(), end.size()) << r.what;
        EXPECT_EQ(text.substr(text.size() - end.size()), end) << r.what << ": " << text;
        const size_t dots = text.find("...");
        ASSERT_NE(dots, std::string::npos) << r.what << ": " << text;
        EXPECT_NE(static_cast<unsigned char>(text[dots - 1]), 0xC3) << r.what << ": cut before the dots: " << text;
        EXPECT_NE(static_cast<unsigned char>(text[dots + 3]) & 0xC0, 0x80) << r.what << ": cut after them: " << text;
    }
}

// A failed save is one line in the log, with its path and reason, and a
// toast on screen: the toast's shorter text is not logged again.
TEST_F(Display, AFailedSaveIsLoggedOnce) {
    const fs::path dir = fs::temp_directory_path() / ("fe-failed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string log = (dir / "frontend.log").string();
    log_open(log.c_str());
    fe_write_failed("could not write settings to /d/settings.ini: No space left on device", "Settings not saved",
                    "No space left on device");
    log_close();
    EXPECT_STREQ(g_fe.toast_text, "Settings not saved: No space left on device");
    std::stringstream all;
    {
        std::ifstream in(log);
        all << in.rdbuf();
    }
    const std::string text = all.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("] could not write settings to /d/settings.ini: No space left on device\n"), std::string::npos)
        << text;
    fs::remove_all(dir);
}

// Around the line's length: a toast that fits, to its last byte, keeps its
// whole reason; one byte more and the middle gives way.
TEST(FailureToast, WholeUpToTheLineLength) {
    const std::string what = "Settings not saved", end = ": No space left on device";
    struct row {
        size_t length; // of the whole toast
        bool whole;
    } const rows[] = {
        {size_t(FE_TOAST_MAX) - 1, true},
        {size_t(FE_TOAST_MAX), true},
        {size_t(FE_TOAST_MAX) + 1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.length);
        const size_t filler = r.length - what.size() - 2 - std::string("cannot write /").size() - end.size();
        const std::string reason = "cannot write /" + std::string(filler, 'f') + end;
        ASSERT_EQ(what.size() + 2 + reason.size(), r.length);
        const std::string text = fe_failure_toast_text(what.c_str(), reason);
        if (r.whole) {
            EXPECT_EQ(text, what + ": " + reason);
        } else {
            EXPECT_LE(text.size(), size_t(FE_TOAST_MAX));
            EXPECT_NE(text.find("..."), std::string::npos) << text;
            EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
        }
    }
}

// Frames for a look by eye: the game with every gadget, a toast and the
// status texts, at two window sizes; the Ambient glow and the wallpaper.
TEST_F(Display, FramesToLookAt) {
    for (auto [w, h] : {std::pair{1280, 760}, std::pair{640, 480}}) {
        open(w, h);
        upload_pattern(90, 0x11);
        g_fe.game_started = true;
        g_fe.game_fps = 59.9;
        g_fe.frame_ms_avg = 3.21;
        g_fe.input_word = 0x1011;
        g_fe.settings.border = 1;
        g_fe.settings.gadget_cfg[0] = fe_gadget_cfg{1, 0, 0, 0, 0};
        g_fe.settings.gadget_cfg[1] = fe_gadget_cfg{1, 1, 1, 0, 0};
        g_fe.settings.gadget_cfg[2] = fe_gadget_cfg{1, 2, 1, 0, 0};
        g_fe.settings.gadget_cfg[3] = fe_gadget_cfg{1, 4, 0, 0, 0};
        g_fe.settings.gadget_cfg[4] = fe_gadget_cfg{1, 3, 0, 0, -40};
        adapter.gadgets = k_test_gadgets;
        adapter.gadget_count = 2;
        g_fe.rewinding = true;
        fe_toast("Screenshot saved: fake-shot-20261215-235959-090.png");
        fe_render();
        save_png(*canvas, "display_" + std::to_string(w) + ".png");
        g_fe.rewinding = false;
        g_fe.paused = true;
        g_fe.settings.border = 2;
        fe_toast("State saved to slot 1 \xE2\x80\x94 \xC3\xA9t\xC3\xA9");
        canvas->clear(0xff000000u);
        fe_render();
        save_png(*canvas, "display_glow_paused_" + std::to_string(w) + ".png");
        // The Paused page over the dimmed game, settled.
        g_fe.menu_open = true;
        fe_menu_stack_reset(FE_PAGE_PAUSED);
        g_fe.menu.page_change_time = 0;
        for (int i = 0; i < 30; ++i)
            fe_render();
        save_png(*canvas, "display_menu_paused_" + std::to_string(w) + ".png");
        fe_menu_stack_clear();
        g_fe.menu_open = false;
        g_fe.paused = false;
    }
}
