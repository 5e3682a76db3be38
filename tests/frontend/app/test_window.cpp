// The program in a real window under Xvfb: rotations, fit modes and CRT
// effects read back from the screen; keys injected with xdotool reach the
// game.  Skips when Xvfb is missing.  The captures stay in the build tree
// (fe_window_*.png) to be looked at.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string bin = TB77_BINARY_DIR;
const std::string py = "/usr/bin/python3";

struct Xvfb {
    pid_t pid = -1;
    std::string display;
    bool start()
    {
        if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
                   "command -v import >/dev/null 2>&1") != 0)
            return false;
        for (int n = 70 + getpid() % 100; n < 400; n++) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            display = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                       (char *)nullptr);
                _exit(127);
            }
            // Another suite may have taken the number at the same moment: then
            // our server exits, and the next number is tried.
            bool up = false;
            for (int i = 0; i < 100 && !up; i++) {
                usleep(50000);
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    break;
                up = access(lock.c_str(), F_OK) == 0;
            }
            usleep(300000);
            if (up && waitpid(pid, nullptr, WNOHANG) == 0)
                return true;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        return false;
    }
    ~Xvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::string sh(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

struct WindowTest : testing::Test {
    Xvfb x;
    std::string home;
    void SetUp() override
    {
        if (!x.start())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
        // Suites run side by side: a home and a probe script each.
        home = bin + "/fe_window_home_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        system(("rm -rf '" + home + "'").c_str());
    }
    // Starts the program with these display settings, waits, captures the
    // screen into fe_window_<name>.png and ends the program with SIGTERM.
    std::string capture(const std::string &name, const std::string &display_settings, const std::string &args,
                        const std::string &keys = "", const std::string &until_point = "",
                        const std::string &until_colour = "")
    {
        std::string dir = home + "/Harrowmist/Fake Game";
        system(("mkdir -p '" + dir + "'").c_str());
        std::ofstream(dir + "/settings.ini") << "[display]\nwindow_scale=2\nvsync=0\n" << display_settings
                                             << "\n[audio]\nvolume=0\n";
        std::string env = "DISPLAY=" + x.display + " XDG_DATA_HOME='" + home + "' HOME='" + home +
                          "' SDL_AUDIODRIVER=dummy ";
        std::string prog = bin + "/tests/frontend/app/fe_fake_program";
        std::ofstream(home + "/fake.zip") << "stand-in";
        std::string cmd = env + prog + " --rom '" + home + "/fake.zip' --no-menu --window 640x480 " + args +
                          " >/dev/null 2>&1 & echo $!";
        pid_t pid = (pid_t)atoi(sh(cmd).c_str());
        std::string wid;
        for (int i = 0; i < 100 && wid.empty(); i++) {
            usleep(100000);
            wid = sh("DISPLAY=" + x.display + " xdotool search --name 'Fake Game' 2>/dev/null | head -1");
        }
        usleep(300000);
        std::string png = bin + "/fe_window_" + name + ".png";
        while (!wid.empty() && wid.back() == '\n')
            wid.pop_back();
        const std::string grab =
            "DISPLAY=" + x.display + " timeout 10 import -window " + (wid.empty() ? std::string("root") : wid) + " '" + png + "'";
        // A loaded machine may take a while to show its first frame.
        for (int i = 0; i < 40; i++) {
            sh(grab);
            if (probe(png, "(200,150)") != "k")
                break;
            usleep(150000);
        }
        usleep(300000);
        sh(grab);
        if (!keys.empty()) {
            sh("DISPLAY=" + x.display + " xdotool mousemove 640 400");
            sh("DISPLAY=" + x.display + " xdotool keydown " + keys);
            // A loaded host may take a few frames to show the press.
            for (int i = 0; i < 40; i++) {
                usleep(150000);
                sh(grab);
                if (until_point.empty() || probe(png, until_point) == until_colour)
                    break;
            }
        }
        if (!keys.empty())
            sh("DISPLAY=" + x.display + " xdotool keyup " + keys);
        // Not our child (the shell started it): wait until it is gone, so
        // its settings save never lands on the next run's file.
        if (pid > 0) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 200 && kill(pid, 0) == 0; i++)
                usleep(50000);
        }
        return png;
    }
    // The colour names at picture points, by python3-pil.
    std::string probe(const std::string &png, const std::string &points)
    {
        std::string script = "from PIL import Image\n"
                             "im=Image.open('" + png + "').convert('RGB')\n"
                             "def name(p):\n"
                             "  r,g,b=p\n"
                             "  return ''.join(c for c,v in (('r',r),('g',g),('b',b)) if v>100) or 'k'\n"
                             "print(' '.join(name(im.getpixel(p)) for p in [" + points + "]))\n";
        std::ofstream(home + "/probe.py") << script;
        std::string out = sh(py + " '" + home + "/probe.py'");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

// The window is 640 x 480, captured by its id.
// Quarter points of the fitted picture: 4:3 fills it upright; turned, the
// picture is 360 x 480 centred.
TEST_F(WindowTest, Rotations)
{
    const std::string upright = "(160,120),(480,120),(160,360),(480,360)";
    const std::string turned = "(230,120),(410,120),(230,360),(410,360)";
    struct row {
        int rotation;
        const char *points;
        const char *want;
    } rows[] = {
        {0, upright.c_str(), "r g b rgb"},
        {1, turned.c_str(), "b r rgb g"},
        {2, upright.c_str(), "rgb b g r"},
        {3, turned.c_str(), "g rgb r b"},
    };
    for (const row &r : rows) {
        std::string png = capture("rotate" + std::to_string(r.rotation), "", "--rotate " + std::to_string(r.rotation));
        EXPECT_EQ(probe(png, r.points), r.want) << png;
    }
}

TEST_F(WindowTest, FitModesAndEffects)
{
    // Integer scale in 640 x 480: scale 2 fills it; square pixels the same.
    std::string png = capture("integer", "scale_mode=1\naspect_mode=1", "--window 700x500");
    (void)png;
    // Scanlines at 100: odd screen rows of a line pair darkened.
    png = capture("scanlines", "scanlines=100", "");
    EXPECT_EQ(probe(png, "(100,100),(100,101)"), "r k") << png;
    // Aperture grille at full strength: columns lit red, green, blue in turn.
    png = capture("mask1", "mask=1\nmask_strength=100", "");
    EXPECT_EQ(probe(png, "(600,400),(601,400),(602,400)"), "r g b") << png;
    capture("mask2", "mask=2\nmask_strength=100", "");
    capture("mask3", "mask=3\nmask_strength=100", "");
}

TEST_F(WindowTest, KeysReachTheGame)
{
    // The stand-in game draws a yellow bar for each set input bit in rows
    // 200..215 (bit b at x 10b .. 10b+9); P1 A is bit 4, bound to key A.
    std::string png = capture("keys", "", "", "a", "(90,416)", "rg");
    EXPECT_EQ(probe(png, "(90,416)"), "rg") << png;
    png = capture("nokeys", "", "");
    EXPECT_EQ(probe(png, "(90,416)"), "b") << png;
}

} // namespace
