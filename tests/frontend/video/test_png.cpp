// The PNG writer and screenshots, checked with an independent decoder
// (python3-pil) pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/png_write.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/video/fe_screenshot.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"
#include "tests/support/test_process.h"

namespace fs = std::filesystem;

namespace {

// A Python with PIL, or "" (the distribution's, not a user's shim).  Words
// in double quotes, which both sh and cmd take.
std::string pil_python() {
    for (const char *py : {"/usr/bin/python3", "python3"}) {
        std::string said;
        if (test_run(std::string(py) + " -c \"import PIL.Image\" 2>&1", said) == 0)
            return py;
    }
    return "";
}

// The test frame: every pixel tells its position.
uint32_t pattern(int x, int y) { return uint32_t((x * 7 + y * 13) & 0xff) << 16 | uint32_t(x & 0xff) << 8 | uint32_t(y & 0xff); }

// Decodes `png` with PIL and compares it with the w x h pattern turned by
// `rotation` clockwise quarter turns (PIL's own transposes); prints "ok" or
// the first difference.
const char *k_check_script = R"PY(
import sys
from PIL import Image
path, w, h, rot = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
img = Image.open(path)
img.load()
if img.mode != "RGB":
    print("mode", img.mode); sys.exit(0)
src = Image.new("RGB", (w, h))
src.putdata([((x * 7 + y * 13) & 255, x & 255, y & 255) for y in range(h) for x in range(w)])
turn = {0: None, 1: Image.Transpose.ROTATE_270, 2: Image.Transpose.ROTATE_180, 3: Image.Transpose.ROTATE_90}[rot]
want = src if turn is None else src.transpose(turn)
if img.size != want.size:
    print("size", img.size, want.size); sys.exit(0)
a, b = list(img.getdata()), list(want.getdata())
for i in range(len(a)):
    if a[i] != b[i]:
        print("pixel", i % img.size[0], i // img.size[0], a[i], b[i]); sys.exit(0)
print("ok")
)PY";

std::string run_check(const std::string &py, const std::string &dir, const std::string &png, int w, int h, int rot) {
    const std::string script = test_join(dir, "check.py");
    std::ofstream(test_fs_path(script)) << k_check_script;
    std::string cmd = py + " \"" + script + "\" \"" + png + "\" " + std::to_string(w) + " " + std::to_string(h) +
                      " " + std::to_string(rot) + " 2>&1";
    std::string out;
    test_run(cmd, out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<std::string> files_in(const std::string &dir, const char *suffix) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(test_fs_path(dir)))
        if (e.path().extension() == suffix)
            out.push_back(test_utf8(e.path()));
    return out;
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_temp_dir("fe-shot-");
        ASSERT_FALSE(dir.empty());
        adapter = fake_adapter();
        g_fe.adapter = &adapter;
        frame.assign(size_t(adapter.width) * size_t(adapter.height), 0);
        for (int y = 0; y < adapter.height; ++y)
            for (int x = 0; x < adapter.width; ++x)
                frame[size_t(y) * size_t(adapter.width) + size_t(x)] = pattern(x, y);
        g_fe.frame_xrgb = frame.data();
        g_fe.frame_counter = 1234;
        g_fe.settings.rotation = 0;
        g_fe.toast_text[0] = 0;
        std::snprintf(g_fe.screenshots_dir, sizeof g_fe.screenshots_dir, "%s", test_join(dir, "screenshots").c_str());
    }
    void TearDown() override {
        g_fe.frame_xrgb = nullptr;
        g_fe.adapter = nullptr;
        test_remove_tree(dir);
    }
    std::string dir;
    fe_adapter adapter;
    std::vector<uint32_t> frame;
};

}  // namespace

TEST(PngWrite, LayoutOfASinglePixel) {
    const uint8_t rgb[3] = {0x12, 0x34, 0x56};
    std::vector<uint8_t> png;
    ASSERT_TRUE(png_encode(png, rgb, 1, 1));
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(png.size(), 57u);
    EXPECT_EQ(std::memcmp(png.data(), sig, 8), 0);
    EXPECT_EQ(be32(&png[8]), 13u);
    EXPECT_EQ(std::memcmp(&png[12], "IHDR", 4), 0);
    EXPECT_EQ(be32(&png[16]), 1u);
    EXPECT_EQ(be32(&png[20]), 1u);
    const uint8_t ihdr_tail[5] = {8, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&png[24], ihdr_tail, 5), 0);
    const uint32_t p = be32(&png[33]);
    EXPECT_EQ(std::memcmp(&png[37], "IDAT", 4), 0);
    EXPECT_EQ(png.size(), 57u + p);
    EXPECT_EQ(be32(&png[45 + p]), 0u);
    EXPECT_EQ(std::memcmp(&png[49 + p], "IEND", 4), 0);

    // Refused: nothing to draw, or sizes beyond the bound.
    EXPECT_FALSE(png_encode(png, rgb, 0, 1));
    EXPECT_FALSE(png_encode(png, rgb, 1, -1));
    EXPECT_FALSE(png_encode(png, nullptr, 1, 1));
    EXPECT_FALSE(png_encode(png, rgb, 0x7fffffff, 0x7fffffff));
}

TEST(PngWrite, DecodedByPil) {
    const std::string py = pil_python();
    if (py.empty())
        GTEST_SKIP() << "python3-pil is not installed";
    const std::string dir = test_temp_dir("fe-png-");
    // 1 x 1 and a size whose rows do not align to anything.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{37, 5}, std::pair{3, 300}}) {
        std::vector<uint32_t> xrgb(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                xrgb[size_t(y) * size_t(w) + size_t(x)] = pattern(x, y);
        std::vector<uint8_t> rgb;
        png_rgb24_from_xrgb(rgb, xrgb.data(), w, h, size_t(w));
        const std::string path = test_join(dir, "p.png");
        ASSERT_TRUE(png_write(path.c_str(), rgb.data(), w, h));
        EXPECT_EQ(run_check(py, dir, path, w, h, 0), "ok") << w << "x" << h;
    }
    // A folder that does not exist: false, nothing left behind.
    const uint8_t one[3] = {1, 2, 3};
    EXPECT_FALSE(png_write(test_join(dir, test_native("missing/p.png")).c_str(), one, 1, 1));
    test_remove_tree(dir);
}

TEST_F(Screenshot, FourRotationsDecodeAsTurned) {
    const std::string py = pil_python();
    if (py.empty())
        GTEST_SKIP() << "python3-pil is not installed";
    for (int rot = 0; rot < 4; ++rot) {
        SCOPED_TRACE(rot);
        g_fe.settings.rotation = rot;
        g_fe.frame_counter = 1000 + uint64_t(rot);  // a name of its own
        fe_screenshot();
        const std::string toast = g_fe.toast_text;
        ASSERT_EQ(toast.rfind("Screenshot saved: ", 0), 0u) << toast;
        const std::string name = toast.substr(18);
        // "fake-shot-YYYYmmdd-HHMMSS-NNN.png"
        EXPECT_EQ(name.size(), std::strlen("fake-shot-20260101-000000-000.png")) << name;
        EXPECT_EQ(name.rfind("fake-shot-", 0), 0u);
        char tail[16];
        std::snprintf(tail, sizeof tail, "-%03d.png", rot);
        EXPECT_EQ(name.substr(name.size() - 8), tail);
        EXPECT_EQ(run_check(py, dir, test_join(g_fe.screenshots_dir, name), adapter.width, adapter.height, rot), "ok");
    }
    // The corners the text names: rotation 1 puts the frame's bottom-left
    // pixel first, rotation 3 its top-right one.
    std::vector<uint8_t> out;
    ASSERT_TRUE(fe_turn_frame_rgb24(out, frame.data(), adapter.width, adapter.height, 1));
    const uint32_t bl = pattern(0, adapter.height - 1), tr = pattern(adapter.width - 1, 0);
    EXPECT_EQ(uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | out[2], bl);
    ASSERT_TRUE(fe_turn_frame_rgb24(out, frame.data(), adapter.width, adapter.height, 3));
    EXPECT_EQ(uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | out[2], tr);
}

TEST_F(Screenshot, SameSecondSameFrameTakesTheNextName) {
    // A paused game: the counter stands still, so two shots within one
    // second are given one name.  The second takes the next free one, and
    // each toast names the file it wrote.  Tried until both fall in one
    // second, which the clock may deny once.
    bool same_second = false;
    for (int attempt = 0; attempt < 5 && !same_second; attempt++) {
        fs::remove_all(test_fs_path(g_fe.screenshots_dir));
        const time_t before = time(nullptr);
        fe_screenshot();
        const std::string first = g_fe.toast_text;
        fe_screenshot();
        const std::string second = g_fe.toast_text;
        same_second = time(nullptr) == before;
        if (!same_second)
            continue;
        ASSERT_EQ(first.rfind("Screenshot saved: ", 0), 0u) << first;
        ASSERT_EQ(second.rfind("Screenshot saved: ", 0), 0u) << second;
        const std::string a = first.substr(18), b = second.substr(18);
        ASSERT_GT(a.size(), 4u);
        EXPECT_EQ(b, a.substr(0, a.size() - 4) + "_2.png");
        const auto files = files_in(g_fe.screenshots_dir, ".png");
        EXPECT_EQ(files.size(), 2u);
        for (const std::string &name : {a, b})
            EXPECT_TRUE(fs::is_regular_file(test_fs_path(test_join(g_fe.screenshots_dir, name)))) << name;
        for (const auto &e : fs::directory_iterator(test_fs_path(g_fe.screenshots_dir)))
            EXPECT_EQ(e.path().extension(), ".png") << "left behind: " << e.path();
    }
    EXPECT_TRUE(same_second);
}

TEST_F(Screenshot, FailureNamesTheFullPath) {
    // The screenshots folder lies in a "folder" that is a regular file:
    // nothing can be written.
    const std::string blocker = test_join(dir, "blocker"), shots = test_join(blocker, "screenshots");
    std::ofstream(test_fs_path(blocker)) << "x";
    snprintf(g_fe.screenshots_dir, sizeof g_fe.screenshots_dir, "%s", shots.c_str());
    testing::internal::CaptureStderr();
    fe_screenshot();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string toast = g_fe.toast_text;
    // The screen names the file and why; the log its whole path.
    EXPECT_EQ(toast.rfind("Screenshot failed: fake-shot-", 0), 0u) << toast;
    const std::string why = ": cannot create a file in " + shots + ": Not a directory";
    EXPECT_NE(toast.find(".png" + why), std::string::npos) << toast;
    EXPECT_NE(err.find("] Screenshot failed: " + test_join(shots, "fake-shot-")), std::string::npos) << err;
    EXPECT_NE(err.find(".png" + why + "\n"), std::string::npos) << err;
    // No frame yet: nothing happens.
    g_fe.toast_text[0] = 0;
    g_fe.frame_xrgb = nullptr;
    fe_screenshot();
    EXPECT_EQ(g_fe.toast_text[0], 0);
}
