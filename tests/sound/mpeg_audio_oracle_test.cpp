// The decoder against an independent encoder and decoder: twolame encodes
// tones and noise in every mode, sampling family and allocation table; the
// reference PCM comes from mpg123 (or ffmpeg).  Both the standard-header path
// and the chip's compact-header path must match it within 1 LSB,
// sample-aligned, and every frame must end at the bit its allocations give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "oracle_util.h"
#include "sound/ymz770.h"
#include "sound_rom.h"
#include "sound/mpeg_audio.h"
#include "tools/mpa_fixture/mpa_fixture.h"

namespace {

constexpr int frames_per_case = 8;

const oracle::encode_case cases[] = {
    // name                          rate  ch mode kbps crc table
    {"mpeg1_mono_44k_48", 44100, 1, 'm', 48, false, 2},
    {"mpeg1_mono_32k_48_crc", 32000, 1, 'm', 48, true, 3},
    {"mpeg1_mono_48k_64", 48000, 1, 'm', 64, false, 0},
    {"mpeg1_mono_44k_96", 44100, 1, 'm', 96, false, 1},
    {"mpeg1_stereo_48k_128_crc", 48000, 2, 's', 128, true, 0},
    {"mpeg1_stereo_44k_256", 44100, 2, 's', 256, false, 1},
    {"mpeg1_stereo_48k_64", 48000, 2, 's', 64, false, 2},
    {"mpeg1_stereo_32k_96_crc", 32000, 2, 's', 96, true, 3},
    {"mpeg1_joint_44k_128", 44100, 2, 'j', 128, false, 0},
    {"mpeg1_joint_32k_64_crc", 32000, 2, 'j', 64, true, 3},
    {"mpeg1_dual_32k_224", 32000, 2, 'd', 224, false, 1},
    {"lsf_mono_16k_32", 16000, 1, 'm', 32, false, 4},
    {"lsf_stereo_22k_64_crc", 22050, 2, 's', 64, true, 4},
    {"lsf_joint_24k_96", 24000, 2, 'j', 96, false, 4},
    {"lsf_dual_16k_48", 16000, 2, 'd', 48, false, 4},
};

class decoder_oracle : public ::testing::TestWithParam<oracle::encode_case> {};

struct decoded {
    std::vector<int16_t> pcm;
    std::vector<int> ends;
};

decoded decode_all(const std::vector<uint8_t> &stream, int flags, size_t frame_count, int expect_rate,
                   int expect_channels) {
    decoded d;
    mpeg_audio dec(stream.data(), flags, 0, 0);
    int pos = 0;
    const int limit = int(stream.size() * 8);
    int16_t out[4096];
    for (size_t i = 0; i < frame_count; ++i) {
        int count = -1, rate = 0, channels = 0;
        if (!dec.decode_frame(&pos, limit, out, &count, &rate, &channels)) {
            ADD_FAILURE() << "frame " << i << " did not decode";
            break;
        }
        EXPECT_EQ(rate, expect_rate) << "frame " << i;
        EXPECT_EQ(channels, expect_channels) << "frame " << i;
        d.ends.push_back(pos);
        d.pcm.insert(d.pcm.end(), out, out + count * channels);
    }
    return d;
}

TEST_P(decoder_oracle, matches_reference_decoder) {
    const oracle::encode_case &c = GetParam();
    const std::string missing = oracle::missing_tools();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    std::vector<uint8_t> mp2;
    std::vector<int16_t> ref;
    std::string reason;
    ASSERT_TRUE(oracle::make_fixture(c, frames_per_case, mp2, ref, reason)) << reason;

    std::vector<mpa_frame_info> frames;
    ASSERT_TRUE(mpa_parse_stream(mp2, frames, reason)) << reason;
    ASSERT_GE(frames.size(), size_t(frames_per_case));
    bool joint_seen = false;
    for (const auto &f : frames) {
        ASSERT_EQ(f.alloc_table, c.expect_table) << "the encoder chose another allocation table";
        joint_seen |= f.mode == 1;
    }
    if (c.mode == 'j') {
        EXPECT_TRUE(joint_seen) << "no frame uses joint stereo";
    }

    const decoded std_path = decode_all(mp2, mpeg_audio::type_mpeg1 | mpeg_audio::type_standard,
                                        frames.size(), c.rate, c.channels);
    ASSERT_EQ(std_path.ends.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(uint64_t(std_path.ends[i]), frames[i].data_end_bit) << "frame " << i;

    ASSERT_EQ(std_path.pcm.size(), ref.size()) << "sample count differs from the reference decoder";
    // The reference rounds to nearest; this decoder adds 0.5 and truncates
    // toward zero, which lands one above round-to-nearest on every negative
    // output.  Shift the reference's negative samples by that one step and
    // require agreement within 1 LSB.
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const int expect = ref[i] < 0 ? ref[i] + 1 : ref[i];
        const int diff = std::abs(int(std_path.pcm[i]) - expect);
        if (diff > worst) {
            worst = diff;
            worst_at = i;
        }
    }
    EXPECT_LE(worst, 1) << "at sample " << worst_at << ": " << std_path.pcm[worst_at] << " vs " << ref[worst_at];

    // The same frames with the chip's compact header decode to the same PCM,
    // each ending exactly where the rewritten frame ends.
    std::vector<uint8_t> compact;
    std::vector<mpa_compact_frame> layout;
    mpa_make_compact(mp2, frames, {}, compact, layout);
    const decoded chip_path = decode_all(compact, mpeg_audio::type_compact, frames.size(), c.rate, c.channels);
    ASSERT_EQ(chip_path.ends.size(), layout.size());
    for (size_t i = 0; i < layout.size(); ++i)
        EXPECT_EQ(uint64_t(chip_path.ends[i]), layout[i].end_bit) << "frame " << i;
    EXPECT_EQ(chip_path.pcm, std_path.pcm);

    // Frame 0 cut to 13 blocks carries part 0 and the first triplet of
    // part 1 only: it yields the first 416 samples and frame 1 follows
    // exactly where the cut frame ends.
    std::vector<uint8_t> cut;
    std::vector<mpa_compact_frame> cut_layout;
    mpa_make_compact(mp2, frames, {13}, cut, cut_layout);
    mpeg_audio dec(cut.data(), mpeg_audio::type_compact, 0, 0);
    int pos = 0, count = 0, rate = 0, channels = 0;
    int16_t out[4096];
    ASSERT_TRUE(dec.decode_frame(&pos, int(cut.size() * 8), out, &count, &rate, &channels));
    EXPECT_EQ(count, 416);
    EXPECT_EQ(uint64_t(pos), cut_layout[0].end_bit);
    EXPECT_TRUE(std::equal(out, out + 416 * channels, std_path.pcm.begin()));
    ASSERT_TRUE(dec.decode_frame(&pos, int(cut.size() * 8), out, &count, &rate, &channels));
    EXPECT_EQ(uint64_t(pos), cut_layout[1].end_bit);
}

// Real audio through the chip: the 16 kHz mono fixture as a phrase of compact
// frames (the last one cut short so the phrase ends), under the identity
// setting, comes out of the first output as the decoder's PCM exactly.
TEST(chip_oracle, phrase_of_encoded_frames_plays_as_decoded) {
    const std::string missing = oracle::missing_tools();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const oracle::encode_case c = {"chip_lsf_mono_16k_64", 16000, 1, 'm', 64, false, 4};
    std::vector<uint8_t> mp2;
    std::vector<int16_t> ref;
    std::string reason;
    ASSERT_TRUE(oracle::make_fixture(c, frames_per_case, mp2, ref, reason)) << reason;
    std::vector<mpa_frame_info> frames;
    ASSERT_TRUE(mpa_parse_stream(mp2, frames, reason)) << reason;
    std::vector<int> blocks(frames.size(), 36);
    blocks.back() = 20;

    sound_rom rom(0x48000);
    std::vector<uint8_t> phrase;
    std::vector<mpa_compact_frame> layout;
    mpa_make_compact(mp2, frames, blocks, phrase, layout);
    ASSERT_LT(0x1000 + phrase.size(), rom.bytes.size());
    std::copy(phrase.begin(), phrase.end(), rom.bytes.begin() + 0x1000);
    rom.phrase(7, 0x1000);
    const std::vector<int16_t> want = rom.decode(0x1000, int(frames.size()));
    ASSERT_EQ(want.size(), (frames.size() - 1) * 1152 + 640);

    ymz770_device dev;
    dev.rate = 16000;
    dev.set_rom(rom.bytes.data(), rom.bytes.size());
    dev.reset();
    const std::pair<int, int> writes[] = {{0x01, 128}, {0x41, 128}, {0x42, 0}, {0x40, 7}, {0x43, 2}};
    for (const auto &w : writes) {
        dev.write(0, uint8_t(w.first));
        dev.write(1, uint8_t(w.second));
    }
    std::vector<float> out1(want.size() + 50), out2(out1.size());
    dev.render(out1.data(), out2.data(), int(out1.size()));
    for (size_t i = 0; i < out1.size(); ++i)
        ASSERT_EQ(out1[i] * 32768.0f, i < want.size() ? float(want[i]) : 0.0f) << "sample " << i;
    EXPECT_FALSE(dev.channels[0].playing);
}

INSTANTIATE_TEST_SUITE_P(twolame, decoder_oracle, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<oracle::encode_case> &i) { return std::string(i.param.name); });

}  // namespace
