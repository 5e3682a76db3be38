// The display frame in a real window (Xvfb, SDL's own renderer, usually
// OpenGL), captured from the X server as a person would see it, decoded by
// python3-pil and checked at a few exact places; the capture is kept in
// build/video_images/ for a look.  Skips when Xvfb, ImageMagick's import or
// PIL is missing.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include "frontend/fe_context.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/video/fe_display.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/shell_output.h"

namespace fs = std::filesystem;

namespace {

bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server of our own on a free display number; stopped by its pid.
struct xvfb {
    pid_t pid = -1;
    int display = -1;
    bool start() {
        for (int n = 90 + int(getpid() % 40); n < 200; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            char d[16];
            std::snprintf(d, sizeof d, ":%d", n);
            pid = fork();
            if (pid == 0) {
                int null = ::open("/dev/null", O_WRONLY);
                dup2(null, 1), dup2(null, 2);
                execlp("Xvfb", "Xvfb", d, "-screen", "0", "1280x800x24", "-nolisten", "tcp", (char *)nullptr);
                _exit(127);
            }
            for (int i = 0; i < 100; ++i) {
                if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    display = n;
                    return true;
                }
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break;  // taken meanwhile: try the next number
                }
                usleep(50000);
            }
            if (pid > 0)
                stop();
        }
        return false;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~xvfb() { stop(); }
};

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
    xvfb x;
    if (!x.start())
        GTEST_SKIP() << "Xvfb did not start";
    const std::string display = ":" + std::to_string(x.display);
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
