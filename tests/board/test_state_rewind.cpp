// Rewind deltas: applied newest first they give back each earlier full state
// byte for byte, sprites drawn across the VRAM corner included.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/compress.h"
#include "test_machine_fixture.h"

namespace {

machine_options rewind_options(bool translate) {
    machine_options o;
    o.translate = translate;
    o.sprites = 6;
    o.mode = 1;  // one sprite across the bottom right corner of VRAM
    return o;
}

// Inflates a delta's body, lets `edit` change it, packs it again.
std::vector<uint8_t> repack(const std::vector<uint8_t> &delta, const std::function<void(std::vector<uint8_t> &)> &edit) {
    uint32_t raw = uint32_t(delta[0]) | uint32_t(delta[1]) << 8 | uint32_t(delta[2]) << 16 | uint32_t(delta[3]) << 24;
    std::vector<uint8_t> body;
    EXPECT_TRUE(tb_uncompress(body, delta.data() + 8, delta.size() - 8, raw));
    edit(body);
    std::vector<uint8_t> packed;
    EXPECT_TRUE(tb_compress(packed, body.data(), body.size(), 1));
    std::vector<uint8_t> out;
    out.reserve(8 + packed.size());
    for (size_t v : {body.size(), packed.size()})
        for (int i = 0; i < 4; i++)
            out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

class RewindTest : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(RewindTest, DeltasNewestFirstGiveBackEachState) {
    auto m = make_machine(rewind_options(GetParam()));
    m->run_frame();
    std::vector<std::vector<uint8_t>> fulls, deltas;
    for (int i = 0; i < 6; i++) {
        for (int f = 0; f < 3; f++)
            m->run_frame();
        fulls.emplace_back();
        m->save_state_to(fulls.back());
        deltas.emplace_back();
        m->capture_rewind_delta(deltas.back());
        ASSERT_FALSE(deltas.back().empty());
    }
    // The corner tile was drawn into and travelled with the deltas.
    EXPECT_NE(m->blitter.vram.pixels[size_t(4095) * 8192 + 8191], 0u);
    for (int f = 0; f < 5; f++)
        m->run_frame();
    for (int i = 5; i >= 0; i--) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m->rewind_apply(deltas[size_t(i)].data(), deltas[size_t(i)].size(), true));
        std::vector<uint8_t> now;
        m->save_state_to(now);
        EXPECT_TRUE(now == fulls[size_t(i)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RewindTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Translated" : "Interpreted"; });

TEST(Rewind, FirstAndRepeatedCapturesAndApplyWithoutFlag) {
    auto m = make_machine(rewind_options(false));
    for (int f = 0; f < 3; f++)
        m->run_frame();
    std::vector<uint8_t> first, second;
    m->capture_rewind_delta(first);
    m->capture_rewind_delta(second);
    ASSERT_FALSE(first.empty());
    // Nothing changed in between: a delta of no pages and no tiles.
    auto count_entries = [](const std::vector<uint8_t> &d, const board_machine &) {
        uint32_t raw = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
        std::vector<uint8_t> body;
        EXPECT_TRUE(tb_uncompress(body, d.data() + 8, d.size() - 8, raw));
        // The body ends with the page count 0 and the tile count 0.
        return body.size() >= 8 && std::all_of(body.end() - 8, body.end(), [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(count_entries(first, *m));
    EXPECT_TRUE(count_entries(second, *m));

    for (int f = 0; f < 3; f++)
        m->run_frame();
    std::vector<uint8_t> at_capture, delta;
    m->save_state_to(at_capture);
    m->capture_rewind_delta(delta);
    m->run_frame();
    ASSERT_TRUE(m->rewind_apply(delta.data(), delta.size(), false));
    std::vector<uint8_t> once;
    m->save_state_to(once);
    m->run_frame();
    ASSERT_TRUE(m->rewind_apply(delta.data(), delta.size(), false));
    std::vector<uint8_t> twice;
    m->save_state_to(twice);
    EXPECT_TRUE(once == at_capture);
    EXPECT_TRUE(twice == at_capture);
}

// A blitter rebuilt in place (by configure) keeps no old tiles for the keyframe:
// deltas made before cannot apply, and the next capture starts afresh.
TEST(Rewind, RebuiltBlitterStartsANewKeyframe) {
    auto m = make_machine(rewind_options(false));
    for (int f = 0; f < 3; f++)
        m->run_frame();
    std::vector<uint8_t> before, after;
    m->capture_rewind_delta(before);
    ASSERT_EQ(m->blitter.dirty_copy, m->keyframe_vram.data());
    m->configure(nullptr, 0);  // rebuilds every device, the blitter too
    ASSERT_EQ(m->keyframe_valid, 1);
    EXPECT_FALSE(m->rewind_apply(before.data(), before.size(), true));
    m->capture_rewind_delta(after);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(m->blitter.dirty_copy, m->keyframe_vram.data());
}

TEST(Rewind, BadDeltasAreRefused) {
    auto m = make_machine(rewind_options(false));
    m->run_frame();
    std::vector<uint8_t> delta;
    EXPECT_FALSE(m->rewind_apply(nullptr, 0, true));
    m->capture_rewind_delta(delta);
    for (int f = 0; f < 2; f++)
        m->run_frame();
    std::vector<uint8_t> state_part;
    m->save_state(state_part, true);
    const size_t lists = state_part.size();
    m->capture_rewind_delta(delta);

    // Another ROM revision: refused before anything changes.
    std::vector<uint8_t> before;
    m->save_state_to(before);
    auto other_rom = repack(delta, [](std::vector<uint8_t> &b) { b[16] ^= 1; });
    EXPECT_FALSE(m->rewind_apply(other_rom.data(), other_rom.size(), true));
    std::vector<uint8_t> after;
    m->save_state_to(after);
    EXPECT_TRUE(after == before);

    std::vector<uint8_t> short_delta(delta.begin(), delta.end() - 1);
    EXPECT_FALSE(m->rewind_apply(short_delta.data(), short_delta.size(), true));
    EXPECT_FALSE(m->rewind_apply(delta.data(), 7, true));

    // Page and tile numbers past the end.
    auto bad_page = repack(delta, [&](std::vector<uint8_t> &b) {
        ASSERT_GT(b[lists], 0);  // frames ran: RAM pages changed
        b[lists + 4] = 0x00;
        b[lists + 5] = 0x08;  // page 2048
        b[lists + 6] = b[lists + 7] = 0;
    });
    EXPECT_FALSE(m->rewind_apply(bad_page.data(), bad_page.size(), false));
    auto bad_tile = repack(delta, [&](std::vector<uint8_t> &b) {
        uint32_t pages = uint32_t(b[lists]) | uint32_t(b[lists + 1]) << 8;
        size_t tiles = lists + 4 + size_t(pages) * 4100;
        ASSERT_GT(b[tiles], 0);  // sprites were drawn
        b[tiles + 4] = 0x00;
        b[tiles + 5] = 0x80;  // tile 0x8000
        b[tiles + 6] = b[tiles + 7] = 0;
    });
    EXPECT_FALSE(m->rewind_apply(bad_tile.data(), bad_tile.size(), false));

    // Without a keyframe nothing applies.
    m->keyframe_valid = 0;
    EXPECT_FALSE(m->rewind_apply(delta.data(), delta.size(), true));
}

// The frame on show is composed at vblank: a rewind step or a state load,
// which run none, must compose it from the VRAM they put back.
TEST(Rewind, EachStepAndLoadShowsTheRestoredFrame) {
    auto m = make_machine(rewind_options(false));
    m->run_frame();
    std::vector<uint8_t> delta;
    m->capture_rewind_delta(delta);
    std::vector<std::vector<uint32_t>> shown;
    std::vector<std::vector<uint8_t>> deltas;
    for (int i = 0; i < 5; i++) {
        for (int f = 0; f < 4; f++)
            m->run_frame();
        shown.push_back(m->frame_buffer);
        deltas.emplace_back();
        m->capture_rewind_delta(deltas.back());
        ASSERT_FALSE(deltas.back().empty());
    }
    std::vector<uint8_t> full;
    m->save_state_to(full);
    for (size_t i = 1; i < shown.size(); i++)
        ASSERT_NE(shown[i], shown[i - 1]) << "the program's picture must move for the test to mean much";

    for (int f = 0; f < 4; f++)
        m->run_frame();
    ASSERT_NE(m->frame_buffer, shown.back());
    ASSERT_TRUE(m->load_state(full.data(), full.size()));
    EXPECT_EQ(frame_crc(*m), crc_of(shown.back().data(), shown.back().size() * 4)) << "after a state load";

    m->capture_rewind_delta(delta);  // a new keyframe after the load
    for (int i = 0; i < 5; i++) {
        for (int f = 0; f < 4; f++)
            m->run_frame();
        shown[size_t(i)] = m->frame_buffer;
        m->capture_rewind_delta(deltas[size_t(i)]);
    }
    for (int f = 0; f < 4; f++)
        m->run_frame();
    for (int i = 4; i >= 0; i--) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m->rewind_apply(deltas[size_t(i)].data(), deltas[size_t(i)].size(), true));
        EXPECT_EQ(frame_crc(*m), crc_of(shown[size_t(i)].data(), shown[size_t(i)].size() * 4));
    }
}
