// The rewind ring with the fake game, in the adapter's form and in the
// frontend's compressed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "tests/frontend/state/fake_session.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

fe_adapter without_snapshots() {
    fe_adapter a = fake_adapter();
    a.rewind_snapshot = nullptr;
    a.rewind_restore = nullptr;
    return a;
}

int64_t sum_of_sizes() {
    const fe_rewind_ring &r = g_fe.rewind_ring;
    int64_t sum = 0;
    int held = 0;
    for (int i = 0; i < r.capacity; i++) {
        if (r.entries[i]) held++;
        sum += int64_t(r.sizes[i]);
    }
    EXPECT_EQ(held, r.count);
    return sum;
}

// Each form of the ring: true = the adapter's snapshots.
class RewindTest : public ::testing::TestWithParam<bool> {
protected:
    fake_session s;
    fe_adapter plain = without_snapshots();
    void SetUp() override {
        s.open(GetParam() ? nullptr : &plain);
        g_fe.settings.rewind = 1;
        g_fe.feature_on[FE_FEATURE_REWIND] = 1; // as a game without a profile has it
        g_fe.settings.rewind_mb = 16;
        fe_rewind_reset();
    }
    void TearDown() override { s.close(); }
};

TEST_P(RewindTest, OffMeansNoRing) {
    g_fe.settings.rewind = 0;
    fe_rewind_reset();
    EXPECT_EQ(g_fe.rewind_ring.capacity, 0);
    for (int f = 0; f < 40; f++) s.step(0);
    EXPECT_EQ(g_fe.rewind_ring.count, 0);
    EXPECT_FALSE(fe_rewind_restore_step());
    EXPECT_EQ(fake_frame_counter(), 40u);
}

TEST_P(RewindTest, ResetAsksTheAdapterForAFreshKeyframe) {
    int before = fake_get_probe().rewind_reset_calls;
    fe_rewind_reset();
    EXPECT_EQ(fake_get_probe().rewind_reset_calls, before + 1);
    EXPECT_EQ(g_fe.rewind_ring.budget, 16ll << 20);
}

TEST_P(RewindTest, SteppingBackReturnsEarlierFrames) {
    std::map<uint64_t, uint32_t> hash_at; // frame counter -> picture
    for (int f = 1; f <= 200; f++) {
        uint32_t h = s.step(uint32_t(f) & 0xFF);
        if (f % 4 == 0) hash_at[uint64_t(f)] = h;
    }
    ASSERT_EQ(g_fe.rewind_ring.count, 50);
    // Newest first: the capture at 200, then 196, ... down to 8; the oldest
    // (at 4) is never restored.
    for (int f = 200; f >= 8; f -= 4) {
        ASSERT_TRUE(fe_rewind_restore_step()) << f;
        ASSERT_EQ(fake_frame_counter(), uint64_t(f));
        g_fe.adapter->get_frame_xrgb8888(s.frame.data());
        ASSERT_EQ(s.frame_hash(), hash_at[uint64_t(f)]) << f;
    }
    EXPECT_EQ(g_fe.rewind_ring.count, 1);
    EXPECT_FALSE(fe_rewind_restore_step());
    EXPECT_EQ(g_fe.rewind_ring.count, 1);
    EXPECT_EQ(fake_frame_counter(), 8u);
    EXPECT_EQ(sum_of_sizes(), g_fe.rewind_ring.total);
}

TEST_P(RewindTest, ThousandsOfCapturesStayWithinCountAndBudget) {
    // Count bound: 4097 captures with room to spare keep 4096 (the bound is
    // the same for both forms; zlib's set-up per packed capture makes the
    // frontend's form too slow to fill 4096 places here).
    int captures = GetParam() ? 4097 : 100;
    for (int i = 0; i < captures; i++) fe_rewind_capture();
    EXPECT_EQ(g_fe.rewind_ring.count, std::min(captures, int(FE_REWIND_CAPACITY)));
    EXPECT_LE(g_fe.rewind_ring.total, g_fe.rewind_ring.budget);
    EXPECT_EQ(sum_of_sizes(), g_fe.rewind_ring.total);

    // Byte bound: a budget that holds a few dozen entries.
    int64_t entry = g_fe.rewind_ring.total / g_fe.rewind_ring.count;
    g_fe.rewind_ring.budget = entry * 40 + entry / 2;
    // The ring adapts at the next capture.
    for (int f = 0; f < 400; f++) {
        s.step(uint32_t(f));
        if (f >= FE_REWIND_INTERVAL) {
            ASSERT_LE(g_fe.rewind_ring.total, g_fe.rewind_ring.budget) << f;
        }
    }
    // Packed entries differ in size a little; the adapter's are all alike.
    if (GetParam())
        EXPECT_EQ(g_fe.rewind_ring.count, 40);
    else
        EXPECT_GE(g_fe.rewind_ring.count, 20);
    EXPECT_EQ(sum_of_sizes(), g_fe.rewind_ring.total);

    // A budget below one entry still keeps the newest.
    g_fe.rewind_ring.budget = 1;
    fe_rewind_capture();
    EXPECT_EQ(g_fe.rewind_ring.count, 1);
}

TEST_P(RewindTest, TwoEntriesRestoreTheNewerThenStop) {
    for (int f = 0; f < 8; f++) s.step(0);
    ASSERT_EQ(g_fe.rewind_ring.count, 2);
    s.step(0);
    ASSERT_TRUE(fe_rewind_restore_step());
    EXPECT_EQ(fake_frame_counter(), 8u);
    EXPECT_FALSE(fe_rewind_restore_step());
    EXPECT_EQ(g_fe.rewind_ring.count, 1);
}

TEST_P(RewindTest, AFailedCaptureLeavesTheRing) {
    for (int f = 0; f < 8; f++) s.step(0);
    int64_t total = g_fe.rewind_ring.total;
    fake_get_probe().fail_save_state = true;
    fe_rewind_capture();
    EXPECT_EQ(g_fe.rewind_ring.count, 2);
    EXPECT_EQ(g_fe.rewind_ring.total, total);
}

TEST_P(RewindTest, AStepBackEndsARunningMovie) {
    for (int f = 0; f < 8; f++) s.step(0);
    fe_movie_record();
    for (int f = 0; f < 8; f++) s.step(0);
    ASSERT_TRUE(fe_rewind_restore_step());
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_EQ(last_toast(), "Rewind: movie recording stopped and saved");

    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    for (int f = 0; f < 4; f++) s.step(0);
    if (!GetParam()) {
        // The frontend's ring outlived the movie start: a step back ends it.
        ASSERT_TRUE(fe_rewind_restore_step());
        EXPECT_FALSE(fe_movie_playing());
        EXPECT_EQ(last_toast(), "Rewind: movie playback stopped");
    } else {
        // The adapter's ring starts afresh with the movie.
        EXPECT_EQ(g_fe.rewind_ring.count, 1);
        EXPECT_FALSE(fe_rewind_restore_step());
        EXPECT_TRUE(fe_movie_playing());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RewindTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "adapter" : "frontend"; });

} // namespace
