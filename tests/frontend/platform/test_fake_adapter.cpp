// The stand-in game behaves as the frontend's tests expect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/frontend/support/fake_adapter.h"

namespace {

// Every test starts from a reset fake with a small set loaded. The adapter is one shared object
// held by reference, so frames, inputs or probe flags left by an earlier test would otherwise
// carry over.
struct fake_fixture : testing::Test {
    const fe_adapter &a = fake_adapter();
    // The process id keeps test processes running side by side off each other's file.
    std::string rom = std::string("/tmp/fe_fake_rom_") + std::to_string(getpid()) + ".zip";
    // Samples are interleaved left and right, so this has room for 4096 pairs.
    std::vector<int16_t> audio = std::vector<int16_t>(2 * 4096);
    void SetUp() override {
        fake_reset_all();
        std::ofstream(rom) << "fake rom one";
        char err[256] = "";
        ASSERT_TRUE(a.load_rom(rom.c_str(), err, sizeof err)) << err;
    }
    void TearDown() override {
        a.unload();
        std::remove(rom.c_str());
    }
    int32_t frame() {
        // The preset -1 makes a count that run_frame never wrote show up in the caller's sum.
        int32_t n = -1;
        char err[64];
        EXPECT_EQ(a.run_frame(audio.data(), &n, err, sizeof err), 0);
        return n;
    }
};

TEST_F(fake_fixture, RecordLooksLikeAGame) {
    EXPECT_STREQ(a.id, "fake");
    EXPECT_EQ(a.input_count, 23);
    EXPECT_STREQ(a.inputs[0].name, "fake_p1_up");
    EXPECT_EQ(a.inputs[18].pulse_frames, 5);
    EXPECT_EQ(fake_app().count, 2);
    EXPECT_STREQ(fake_app().adapters[1].inputs[0].name, "fake2_p1_up");
    EXPECT_NE(a.rom_fingerprint(), 0u);
}

// 16000 / 60 is not a whole number, so single frames must differ in length. Summing one second
// shows whether the remainder is carried or lost.
TEST_F(fake_fixture, ToneAtTheAdaptersRate) {
    int total = 0;
    for (int i = 0; i < 60; i++) total += frame();
    EXPECT_EQ(total, 16000);
    int peak = 0;
    // The buffer holds the last frame only. 200 pairs stay inside it, as a frame is about 266
    // long. The samples may miss the very crest of the wave, hence the tolerance of 10 below.
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(audio[2 * i], audio[2 * i + 1]);
        peak = std::max(peak, std::abs(int(audio[2 * i])));
    }
    EXPECT_NEAR(peak, FAKE_TONE_AMPLITUDE, 10);
}

TEST_F(fake_fixture, PictureFollowsFramesAndInputs) {
    std::vector<uint32_t> p1(320 * 240), p2(320 * 240), p3(320 * 240);
    frame();
    a.get_frame_xrgb8888(p1.data());
    frame();
    a.get_frame_xrgb8888(p2.data());
    a.set_inputs(0x1);
    frame();
    a.get_frame_xrgb8888(p3.data());
    EXPECT_NE(p1, p2);
    // Column 5 of the bottom row, 239, lies in the square of input bit 0: white while held, grey
    // in p2, which was taken before the input was set.
    EXPECT_EQ(p3[239 * 320 + 5], 0xFFFFFFu) << "input bit 0 square lit";
    EXPECT_EQ(p2[239 * 320 + 5], 0x404040u);
    std::vector<uint16_t> q(320 * 240);
    a.get_frame_rgb555(q.data());
    // The same lit pixel at five bits a channel: 31 << 10 | 31 << 5 | 31 is 0x7FFF.
    EXPECT_EQ(q[239 * 320 + 5], 0x7FFF);
}

// Saved at frame 10, run on to 15, then loaded: the counter must be back at 10. A state one byte
// short is refused with a message. The caller owns the saved block and frees it.
TEST_F(fake_fixture, StateRoundTripAndCheck) {
    for (int i = 0; i < 10; i++) frame();
    size_t n = 0;
    void *s = a.save_state(&n);
    ASSERT_NE(s, nullptr);
    char err[128] = "";
    EXPECT_TRUE(a.check_state(s, n, err, sizeof err));
    for (int i = 0; i < 5; i++) frame();
    EXPECT_TRUE(a.load_state(s, n, err, sizeof err));
    EXPECT_EQ(fake_frame_counter(), 10u);
    EXPECT_FALSE(a.check_state(s, n - 1, err, sizeof err));
    EXPECT_STREQ(err, "This state belongs to another version, ROM revision or build of the runtime.");
    free(s);
}

TEST_F(fake_fixture, NvramChangesAndReloads) {
    std::vector<uint8_t> buf(1024);
    char err[64] = "";
    size_t n = a.nvram_save(buf.data(), buf.size());
    ASSERT_EQ(n, FAKE_NVRAM_SIZE);
    EXPECT_FALSE(a.nvram_changed());
    // Input bit 4 is what makes the fake alter its NVRAM within a frame. Loading the first copy
    // back makes it count as unchanged again, and a copy one byte short, 63 of 64, is refused.
    a.set_inputs(0x10);
    frame();
    EXPECT_TRUE(a.nvram_changed());
    std::vector<uint8_t> changed(1024);
    ASSERT_EQ(a.nvram_save(changed.data(), changed.size()), FAKE_NVRAM_SIZE);
    EXPECT_TRUE(a.nvram_load(buf.data(), n, err, sizeof err));
    EXPECT_TRUE(a.nvram_changed() == false);
    EXPECT_FALSE(a.nvram_load(buf.data(), n - 1, err, sizeof err));
    EXPECT_STREQ(err, "not a fake NVRAM (63 bytes)");
}

// Does without the fixture, whose SetUp loads a good set and would make the last check on "loaded"
// meaningless.
TEST(FakeAdapter, RefusesBadSets) {
    fake_reset_all();
    std::string bad = "/tmp/fe_fake_bad_" + std::to_string(getpid());
    std::ofstream(bad) << "BAD set";
    char err[128] = "";
    EXPECT_FALSE(fake_adapter().load_rom(bad.c_str(), err, sizeof err));
    EXPECT_STREQ(err, "Not a fake ROM set.");
    EXPECT_FALSE(fake_adapter().validate_rom("/nonexistent/x.zip", err, sizeof err));
    EXPECT_FALSE(fake_get_probe().loaded);
    std::remove(bad.c_str());
}

// The flag is used up by the failing call. That call advances neither the probe's count nor the
// frame counter, so the next frame is counted as the first.
TEST_F(fake_fixture, FailNextFrameFailsOnce) {
    fake_get_probe().fail_next_frame = true;
    int32_t n = -1;
    char err[64] = "";
    EXPECT_NE(a.run_frame(audio.data(), &n, err, sizeof err), 0);
    EXPECT_STREQ(err, "fake failure");
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    EXPECT_EQ(fake_frame_counter(), 0u);
    frame();
    EXPECT_EQ(fake_get_probe().frames_run, 1);
}

// The window tests read these colours off the screen.
TEST_F(fake_fixture, MarksPictureShowsOrientationAndInputs) {
    const fe_adapter &m = fake_marks_adapter();
    ASSERT_EQ(m.input_count, 2);
    EXPECT_EQ(m.inputs[0].default_key, 4); // SDL_SCANCODE_A
    EXPECT_EQ(m.inputs[0].mask, 0x10u);
    EXPECT_EQ(m.inputs[1].pulse_frames, 5);
    std::vector<uint32_t> p(320 * 240);
    m.set_inputs(0);
    // The sample count and the error buffer may be null when the caller wants neither.
    m.run_frame(audio.data(), nullptr, nullptr, 0);
    m.get_frame_xrgb8888(p.data());
    // The first four points are the middles of the quarters of a 320 x 240 picture, so a flipped
    // or turned picture puts a wrong colour under at least one of them.
    struct row {
        int x, y;
        uint32_t want;
        const char *why;
    } rows[] = {
        {80, 60, 0xF80000, "top left red"},   {240, 60, 0x00F800, "top right green"},
        {80, 180, 0x0000F8, "bottom left blue"}, {240, 180, 0xF8F8F8, "bottom right white"},
        {160, 120, 0x000000, "black centre"}, {45, 208, 0x0000F8, "no input bar"},
    };
    for (const row &r : rows) EXPECT_EQ(p[r.y * 320 + r.x], r.want) << r.why;
    // No frame is run after this: the picture shows the inputs as they are when it is fetched.
    // Bars stand ten pixels apart, so bit 4 is read at x 45 and bit 5 at x 55.
    m.set_inputs(0x10);
    m.get_frame_xrgb8888(p.data());
    EXPECT_EQ(p[208 * 320 + 45], 0xF8F800u) << "bit 4 bar";
    EXPECT_EQ(p[208 * 320 + 55], 0x0000F8u) << "bit 5 clear";
}

} // namespace
