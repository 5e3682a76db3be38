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

#include "tests/core/test_guard.h"
#include "tests/frontend/support/shell_output.h"
#include "tests/frontend/support/test_xvfb.h"

namespace {

const std::string bin = TB77_BINARY_DIR;
const std::string py = "/usr/bin/python3";


// Screen grabs read by python3-pil: "probe PNG POINTS" prints the colour
// names at the points; "wait PNG GRAB POINTS WANT SECONDS" grabs until the
// points read WANT ("lit": anything on screen but black; "steady": two
// grabs in a row alike), then prints what the points read; "grab PNG TITLE"
// captures the newest mapped window of that title.  SDL can replace its X
// window while it sets up its renderer, so an id found a moment ago may be
// gone: a failed capture searches again, a few times with growing pauses.
// X hands a client its ids in rising order; the highest is the newest.
// Given a window that is gone, import waits for a click to pick one: each
// try has a time limit.
const char *probe_script = R"(import os, subprocess, sys, time
from PIL import Image
if sys.argv[1] == 'grab':
    png, title, pause = sys.argv[2], sys.argv[3], 0.25
    if os.path.exists(png):
        os.remove(png)
    for attempt in range(6):
        if attempt:
            time.sleep(pause)
            pause *= 2
        ids = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', title], capture_output=True,
                             text=True).stdout.split()
        if ids and subprocess.run(['timeout', '10', 'import', '-window', max(ids, key=int), png],
                                  capture_output=True).returncode == 0 and os.path.exists(png):
            sys.exit(0)
    sys.exit(1)
def name(p):
    r, g, b = p
    return ''.join(c for c, v in (('r', r), ('g', g), ('b', b)) if v > 100) or 'k'
def points(spec):
    return eval('[' + spec + ']', {})
def read(png, spec):
    im = Image.open(png).convert('RGB')
    return im, ' '.join(name(im.getpixel(p)) for p in points(spec))
if sys.argv[1] == 'probe':
    print(read(sys.argv[2], sys.argv[3])[1])
    sys.exit(0)
png, grab, spec, want, seconds = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], float(sys.argv[6])
deadline = time.time() + seconds
last = None
while True:
    im, got = None, None
    if subprocess.run(grab, shell=True).returncode == 0:
        try:
            im, got = read(png, spec)
        except Exception:
            pass
    if im is not None:
        if want == 'lit':
            done = im.convert('L').getextrema()[1] > 40
        elif want == 'steady':
            done = last is not None and im.tobytes() == last
            last = im.tobytes()
        else:
            done = got == want
        if done or time.time() > deadline:
            break
    elif time.time() > deadline:
        break
    time.sleep(0.1)
print(got)
)";

struct WindowTest : testing::Test {
    test_xvfb x;
    std::string home;
    void SetUp() override
    {
        if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
                   "command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
        if (!x.start(70))
            GTEST_SKIP() << "Xvfb did not start";
        // Suites run side by side: a home and a probe script each.
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char &c : test)
            if (c == '/')
                c = '_';
        home = bin + "/fe_window_home_" + test;
        system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
        std::ofstream(home + "/probe.py") << probe_script;
    }
    // Starts the program with these display settings, waits for a steady
    // picture, captures the window into fe_window_<name>.png and ends the
    // program with SIGTERM.  With keys, they are held until the point reads
    // the colour.
    std::string capture(const std::string &name, const std::string &display_settings, const std::string &args,
                        const std::string &keys = "", const std::string &until_point = "",
                        const std::string &until_colour = "")
    {
        std::string dir = home + "/Harrowmist/Fake Game";
        system(("mkdir -p '" + dir + "'").c_str());
        std::ofstream(dir + "/settings.ini") << "[display]\nwindow_scale=2\nvsync=0\n" << display_settings
                                             << "\n[audio]\nvolume=0\n";
        std::string env = "XDG_DATA_HOME='" + home + "' HOME='" + home + "' SDL_AUDIODRIVER=dummy ";
        std::string prog = bin + "/tests/frontend/app/fe_fake_program";
        std::ofstream(home + "/fake.zip") << "stand-in";
        scoped_child program(start(env + prog + " --rom '" + home + "/fake.zip' --no-menu --window 640x480 " + args));
        std::string png = bin + "/fe_window_" + name + ".png";
        const std::string grab = grab_command(png, "Fake Game");
        // A loaded machine may take a while to map the window and show its
        // first frame.
        wait(png, grab, "(0,0)", "lit", 60);
        wait(png, grab, "(0,0)", "steady", 10);
        if (!keys.empty()) {
            shell_output("DISPLAY=" + x.display + " xdotool mousemove 640 400");
            shell_output("DISPLAY=" + x.display + " xdotool keydown " + keys);
            // A loaded host may take a few frames to show the press.
            if (!until_point.empty())
                wait(png, grab, until_point, until_colour, 30);
            shell_output("DISPLAY=" + x.display + " xdotool keyup " + keys);
        }
        // Its settings save must never land on the next run's file.
        program.stop();
        return png;
    }
    // Starts a program in the background on our display, as our child (the
    // shell execs it); its pid.
    pid_t start(const std::string &command)
    {
        const std::string line = "exec env DISPLAY=" + x.display + " " + command + " >/dev/null 2>&1";
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", line.c_str(), (char *)nullptr);
            _exit(127);
        }
        return pid;
    }
    // A shell command that captures the newest window of this title into png
    // (and fails when none can be captured).
    std::string grab_command(const std::string &png, const std::string &title)
    {
        return "DISPLAY=" + x.display + " " + py + " '" + home + "/probe.py' grab '" + png + "' '" + title + "'";
    }
    std::string wait(const std::string &png, const std::string &grab, const std::string &points,
                     const std::string &want, int seconds)
    {
        return shell_output(py + " '" + home + "/probe.py' wait '" + png + "' \"" + grab + "\" '" + points + "' '" + want +
                  "' " + std::to_string(seconds));
    }
    // The colour names at picture points, by python3-pil.
    std::string probe(const std::string &png, const std::string &points)
    {
        return shell_output(py + " '" + home + "/probe.py' probe '" + png + "' '" + points + "'");
    }
};

// The window is 640 x 480, captured by its id.
// Quarter points of the fitted picture: 4:3 fills it upright; turned, the
// picture is 360 x 480 centred.  Each row is a program start of its own,
// run side by side with the others on displays of their own.
struct rotation_row {
    int rotation;
    const char *want;
};
const std::string upright = "(160,120),(480,120),(160,360),(480,360)";
const std::string turned = "(230,120),(410,120),(230,360),(410,360)";

void PrintTo(const rotation_row &r, std::ostream *os) { *os << r.rotation; }

struct WindowRotation : WindowTest, testing::WithParamInterface<rotation_row> {};

TEST_P(WindowRotation, Rotations)
{
    const rotation_row &r = GetParam();
    std::string png = capture("rotate" + std::to_string(r.rotation), "", "--rotate " + std::to_string(r.rotation));
    EXPECT_EQ(probe(png, r.rotation % 2 ? turned : upright), r.want) << png;
}

INSTANTIATE_TEST_SUITE_P(Window, WindowRotation,
                         testing::Values(rotation_row{0, "r g b rgb"}, rotation_row{1, "b r rgb g"},
                                         rotation_row{2, "rgb b g r"}, rotation_row{3, "g rgb r b"}),
                         [](const auto &info) { return std::to_string(info.param.rotation); });

// Fit modes and CRT effects; rows without points are captures to look at.
struct effect_row {
    const char *name, *settings, *args, *points, *want;
};

void PrintTo(const effect_row &r, std::ostream *os) { *os << r.name; }

struct WindowEffect : WindowTest, testing::WithParamInterface<effect_row> {};

TEST_P(WindowEffect, FitModesAndEffects)
{
    const effect_row &r = GetParam();
    std::string png = capture(r.name, r.settings, r.args);
    if (*r.points) {
        EXPECT_EQ(probe(png, r.points), r.want) << png;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowEffect,
    testing::Values(
        // Integer scale in 640 x 480: scale 2 fills it; square pixels the same.
        effect_row{"integer", "scale_mode=1\naspect_mode=1", "--window 700x500", "", ""},
        // Scanlines at 100: odd screen rows of a line pair darkened.
        effect_row{"scanlines", "scanlines=100", "", "(100,100),(100,101)", "r k"},
        // Aperture grille at full strength: columns lit red, green, blue in turn.
        effect_row{"mask1", "mask=1\nmask_strength=100", "", "(600,400),(601,400),(602,400)", "r g b"},
        effect_row{"mask2", "mask=2\nmask_strength=100", "", "", ""},
        effect_row{"mask3", "mask=3\nmask_strength=100", "", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, KeysReachTheGame)
{
    // The stand-in game draws a yellow bar for each set input bit in rows
    // 200..215 (bit b at x 10b .. 10b+9); P1 A is bit 4, bound to key A.
    std::string png = capture("keys", "", "", "a", "(90,416)", "rg");
    EXPECT_EQ(probe(png, "(90,416)"), "rg") << png;
    png = capture("nokeys", "", "");
    EXPECT_EQ(probe(png, "(90,416)"), "b") << png;
}

// A window replaced while it is watched (SDL does so while it sets up its
// renderer): the captures follow it to the new window.
TEST_F(WindowTest, CapturesFollowAReplacedWindow)
{
    const std::string flag = home + "/replace", png = home + "/replaced.png";
    scoped_child program(start(bin + "/tests/frontend/app/fe_replaced_window '" + flag + "'"));
    const std::string grab = grab_command(png, "Replaced Window");
    EXPECT_EQ(wait(png, grab, "(10,10)", "r", 60), "r");
    std::ofstream(flag) << "now";
    EXPECT_EQ(wait(png, grab, "(10,10)", "g", 60), "g");
}

// A test's own X server takes its number from TB77_XVFB_FIRST up, as the
// Python sessions' do, clear of the numbers a shared machine leaves to
// others (here the test's first choice, 70 on, lies below them).
TEST(TestXvfb, NumberFromTB77XvfbFirst)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb missing";
    const int given = test_xvfb::given_first(getenv("TB77_XVFB_FIRST"));
    const int first = given >= 0 ? given : 400;
    setenv("TB77_XVFB_FIRST", std::to_string(first).c_str(), 1);
    test_xvfb x;
    ASSERT_TRUE(x.start(70));
    const int number = atoi(x.display.c_str() + 1);
    EXPECT_GE(number, first) << x.display;
    EXPECT_LT(number, first + test_xvfb::tried) << x.display;
}

// The Python sessions read TB77_XVFB_FIRST by the same rule and try as many
// numbers: a value one side took and the other passed over would put the
// servers of the two in each other's way.
TEST(TestXvfb, PythonSessionsReadTB77XvfbFirstAlike)
{
    const struct row {
        const char *text;
        int number; // -1: not a number, the default applies
        const char *why;
    } rows[] = {
        {"700", 700, "a number"},
        {"00042", 42, "leading zeros"},
        {"99999", 99999, "five digits"},
        {"", -1, "empty"},
        {"123456", -1, "six digits"},
        {"7a", -1, "not all digits"},
        {"-1", -1, "a sign"},
        {" 7", -1, "a space"},
        {"\xd9\xa3", -1, "a digit, but not an ASCII one"},
    };
    std::string cmd = "cd '" + std::string(TB77_SOURCE_DIR) + "/tests/frontend/e2e' && " + py +
                      " -c 'import sys, xsession; print(xsession.XVFB_TRIED)\n"
                      "for a in sys.argv[1:]: print(xsession.given_first_display(a))'";
    std::string want = std::to_string(test_xvfb::tried);
    for (const row &r : rows) {
        EXPECT_EQ(test_xvfb::given_first(r.text), r.number) << r.why;
        cmd += std::string(" '") + r.text + "'";
        want += '\n';
        want += r.number < 0 ? std::string("None") : std::to_string(r.number);
    }
    EXPECT_EQ(shell_output(cmd + " 2>&1"), want);
}

} // namespace
