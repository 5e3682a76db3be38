// Movies, slots and rewind through the real game glue on a synthetic ROM
// set: a 600-frame recording replays frame for frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/compress.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "game/game_glue.h"
#include "tests/game/glue_sets.h"
#include "tests/support/test_host.h"

namespace {

uint32_t script(int f) { return uint32_t(f * 2654435761u) >> 7 & 0x1FFFFF; }

class BoardStates : public ::testing::Test {
protected:
    std::string dir;
    std::vector<uint32_t> frame = std::vector<uint32_t>(320 * 240);
    std::vector<uint32_t> upload = std::vector<uint32_t>(320 * 240);
    std::vector<int16_t> audio = std::vector<int16_t>(2 * 4096);

    void SetUp() override {
        dir = test_temp_dir("fe_board_state_");
        g_fe.adapter_copy = game_adapters()[0];
        g_fe.adapter = &g_fe.adapter_copy;
        std::snprintf(g_fe.states_dir, sizeof g_fe.states_dir, "%s", test_join(dir, "states").c_str());
        std::snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", test_join(dir, "movies").c_str());
        fe_make_dirs(g_fe.movies_dir);
        char err[512] = "";
        ASSERT_TRUE(g_fe.adapter->load_rom(glue_set_path(0).c_str(), err, sizeof err)) << err;
        g_fe.rom_loaded = true;
        g_fe.game_started = true;
        g_fe.frame_xrgb = frame.data();
        g_fe.frame_upload = upload.data();
    }
    void TearDown() override {
        fe_movie_stop();
        fe_rewind_free();
        g_fe.adapter->unload();
        g_fe.rom_loaded = false;
        g_fe.frame_xrgb = nullptr;
        g_fe.frame_upload = nullptr;
        test_remove_tree(dir);
    }
    // The frontend's frame step, with a scripted word in place of the
    // bindings; the CRC-32 of the frame that followed.
    uint32_t step(uint32_t scripted, uint32_t *used = nullptr) {
        uint32_t word = scripted;
        if (fe_movie_playing() && !fe_movie_next_word(&word)) {
            fe_movie_stop();
            word = 0;
        }
        if (fe_movie_recording()) fe_movie_append(word);
        g_fe.adapter->set_inputs(word);
        int32_t n = 0;
        char err[300] = "";
        EXPECT_EQ(g_fe.adapter->run_frame(audio.data(), &n, err, sizeof err), 0);
        g_fe.frame_counter++;
        g_fe.adapter->get_frame_xrgb8888(frame.data());
        if (g_fe.frame_counter % FE_REWIND_INTERVAL == 0) fe_rewind_capture();
        if (used) *used = word;
        return tb_crc32(frame.data(), frame.size() * 4);
    }
};

TEST_F(BoardStates, SixHundredFrameMovieReplaysFrameForFrame) {
    for (int f = 0; f < 45; f++) step(script(5000 + f));
    fe_movie_record();
    ASSERT_TRUE(fe_movie_recording()) << g_fe.toast_text;
    std::vector<uint32_t> hashes;
    for (int f = 0; f < 600; f++) hashes.push_back(step(script(f)));
    fe_movie_stop();
    ASSERT_STREQ(g_fe.toast_text, "Recording saved");
    // The pictures must tell the frames apart for the replay to mean much.
    int distinct = 0;
    for (size_t i = 1; i < hashes.size(); i++) distinct += hashes[i] != hashes[i - 1];
    EXPECT_GT(distinct, 500);

    for (int f = 0; f < 75; f++) step(0x10010);
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing()) << g_fe.toast_text;
    for (int f = 0; f < 600; f++) {
        uint32_t used = 0;
        ASSERT_EQ(step(0, &used), hashes[size_t(f)]) << "frame " << f;
        ASSERT_EQ(used, script(f)) << "frame " << f;
    }
    step(0);
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_STREQ(g_fe.toast_text, "Playback finished");
}

TEST_F(BoardStates, SlotAndRewindReturnEarlierFrames) {
    g_fe.settings.rewind = 1;
    g_fe.feature_on[FE_FEATURE_REWIND] = 1; // as a game without a profile has it
    g_fe.settings.rewind_mb = 64;
    fe_rewind_reset();
    for (int f = 0; f < 20; f++) step(script(f));
    fe_save_slot(2);
    ASSERT_STREQ(g_fe.toast_text, "Saved to slot 2");
    std::vector<uint32_t> after;
    for (int f = 0; f < 40; f++) after.push_back(step(script(100 + f)));
    ASSERT_TRUE(fe_load_slot(2)) << g_fe.toast_text;
    for (int f = 0; f < 40; f++) ASSERT_EQ(step(script(100 + f)), after[size_t(f)]) << f;

    // After the load the ring started afresh: its captures step back.
    int held = g_fe.rewind_ring.count;
    ASSERT_GE(held, 5);
    int restored = 0;
    while (fe_rewind_restore_step()) restored++;
    EXPECT_EQ(restored, held - 1);
    EXPECT_EQ(g_fe.rewind_ring.count, 1);
}

} // namespace

// Held rewind, one step per pass: each step shows the frame of the capture
// it went back to, so the picture walks back with the game.
TEST_F(BoardStates, EachRewindStepShowsItsCapturedFrame) {
    g_fe.settings.rewind = 1;
    g_fe.feature_on[FE_FEATURE_REWIND] = 1; // as a game without a profile has it
    g_fe.settings.rewind_mb = 64;
    fe_rewind_reset();
    // The frame shown at each capture, whichever frames the captures fall on;
    // the last steps leave the picture past the newest capture.
    std::vector<uint32_t> at_capture;
    for (int f = 0; f < 43; f++) {
        const int32_t before = g_fe.rewind_ring.count;
        uint32_t hash = step(script(f));
        if (g_fe.rewind_ring.count != before) at_capture.push_back(hash);
    }
    ASSERT_GE(at_capture.size(), 5u);
    ASSERT_EQ(g_fe.rewind_ring.count, int(at_capture.size()));
    for (size_t i = at_capture.size() - 1; i >= 1; i--) {
        ASSERT_TRUE(fe_rewind_restore_step()) << i;
        EXPECT_EQ(tb_crc32(frame.data(), frame.size() * 4), at_capture[i]) << "step back to capture " << i;
        EXPECT_NE(at_capture[i], at_capture[i - 1]) << i;
    }
    EXPECT_FALSE(fe_rewind_restore_step());
}
