// Decoder cases built bit by bit: readers, sync search and id dispatch,
// headers, quantisation classes, output rounding and the state image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include "bit_writer.h"
#include "core/state_io.h"
#include "sound/mpeg_audio.h"

namespace {

// One read on five literal bytes: lsb_first picks the reader, start and n are in bits, and value
// is right-aligned, so 12 bits of AB CD give 0xABC.
struct reader_case {
    const char *what;
    bool lsb_first;
    uint8_t b0, b1, b2, b3, b4;
    int start, n;
    uint32_t value;
};

TEST(mpeg_audio_bits, readers) {
    const reader_case cases[] = {
        {"nothing read for n = 0", false, 0xFF, 0, 0, 0, 0, 3, 0, 0},
        {"first stream bit is bit 7 of byte 0", false, 0x80, 0, 0, 0, 0, 0, 1, 1},
        {"msb-first 12 bits", false, 0xAB, 0xCD, 0, 0, 0, 0, 12, 0xABC},
        {"msb-first across a byte boundary", false, 0x0F, 0xF0, 0, 0, 0, 4, 8, 0xFF},
        {"msb-first 32 bits", false, 0x12, 0x34, 0x56, 0x78, 0x9A, 4, 32, 0x23456789},
        {"lsb-first: first bit is bit 0, read as the top of the value", true, 0x01, 0, 0, 0, 0, 0, 3, 4},
        {"lsb-first 8 bits reverse the byte", true, 0x12, 0, 0, 0, 0, 0, 8, 0x48},
        {"lsb-first across a byte boundary", true, 0xF0, 0x0F, 0, 0, 0, 4, 8, 0xFF},
    };
    for (const auto &c : cases) {
        const uint8_t d[5] = {c.b0, c.b1, c.b2, c.b3, c.b4};
        int pos = c.start;
        uint32_t v = c.lsb_first ? mpeg_audio::read_bits_lsb_first(d, &pos, c.n)
                                 : mpeg_audio::read_bits_msb_first(d, &pos, c.n);
        EXPECT_EQ(v, c.value) << c.what;
        EXPECT_EQ(pos, c.start + c.n) << c.what;
    }
}

// The odd starting values of count, rate and channels show which outputs a call left alone. The
// buffer takes two channels of 1152 samples, 2304 in all, with room to spare.
struct result {
    bool ok = false;
    int position = 0, count = -7, rate = -1, channels = -1;
    int16_t out[4096] = {};
};

// Runs one frame on a new decoder, so no history comes in from an earlier case. position and limit
// are bit offsets; the updated position comes back in the result.
result decode(const std::vector<uint8_t> &d, int flags, int position, int limit, int alignment = 0) {
    mpeg_audio dec(d.data(), flags, 0, alignment);
    result r;
    r.position = position;
    r.ok = dec.decode_frame(&r.position, limit, r.out, &r.count, &r.rate, &r.channels);
    return r;
}

// A frame with no bands (table 5): header only, 32 bits.
bit_writer empty_frame(int id, int blocks, int rate, int lead_zeros = 0) {
    bit_writer w;
    w.zeros(lead_zeros).compact(id, blocks, rate, 3, 0, 5);
    return w;
}

// For a failing row end, count, rate and channels are not compared, so their zeros mean nothing.
struct sync_case {
    const char *what;
    bit_writer stream;
    int flags, start, limit;
    bool ok;
    int end, count, rate, channels;
};

TEST(mpeg_audio_frames, sync_dispatch_and_compact_header) {
    const int c = mpeg_audio::type_compact;
    bit_writer fifteen_ones;  // the first sync is followed by id 7
    fifteen_ones.ones(15).put(0, 1);
    // One bit on, bits 1 to 12 are ones and bits 13 to 15 read 1, 1, 0, which is id 6. The frame
    // is therefore 32 bits counted from bit 1 and ends at 33.
    fifteen_ones.put(0, 1).put(0, 4).put(2, 2).put(1, 2).put(3, 2).put(0, 2).put(5, 3).put(0, 1);

    bit_writer mono_table2;  // eight bands, every allocation 0: 26 bits of data
    // The 26 bits are two 4-bit and six 3-bit allocations. A band with allocation 0 has no
    // selection code, scale factors or samples, so the frame ends at 32 + 26 = 58.
    mono_table2.compact(6, 36, 1, 3, 0, 2).zeros(26);
    bit_writer stereo_table2;  // two channels: 52 bits of allocations
    stereo_table2.compact(6, 36, 0, 0, 0, 2).zeros(52);
    bit_writer joint_table2;  // bound 4 of 8 bands: 2x(2x4 + 2x3) + 4x3 bits
    joint_table2.compact(2, 36, 0, 1, 0, 2).zeros(28 + 12);

    // Each expected end is the bits ahead of the sync + 32 header bits + allocation bits, such as
    // 13 + 32 = 45. A block is 32 samples per channel, so 2 blocks give 64 and the cap of 36 gives
    // 1152, for stereo as well as mono.
    const sync_case cases[] = {
        {"15 bits before the limit: no frame", empty_frame(6, 1, 0), c, 0, 15, false, 0, 0, 0, 0},
        {"id 6, rate field without offset", empty_frame(6, 1, 1), c, 0, 64, true, 32, 32, 48000, 1},
        {"id 2, rate field + 4", empty_frame(2, 1, 1), c, 0, 64, true, 32, 32, 24000, 1},
        {"id 2 rate 2 is 16000 Hz", empty_frame(2, 1, 2), c, 0, 64, true, 32, 32, 16000, 1},
        {"id 6 rate 2 is 32000 Hz", empty_frame(6, 1, 2), c, 0, 64, true, 32, 32, 32000, 1},
        {"sampling index 3 gives rate 0", empty_frame(6, 1, 3), c, 0, 64, true, 32, 32, 0, 1},
        {"sync after leading zeros", empty_frame(6, 2, 0, 13), c, 0, 80, true, 45, 64, 44100, 1},
        {"search starts at the position", empty_frame(6, 2, 0, 13), c, 5, 80, true, 45, 64, 44100, 1},
        {"id 7 skipped, sync found again one bit on", fifteen_ones, c, 0, 64, true, 33, 32, 32000, 1},
        {"b = 0 and c = 0: no audio data, count untouched", empty_frame(6, 0, 0), c, 0, 64, true, 32, -7, 44100, 1},
        {"blocks above 36 stop at 36", empty_frame(6, 48, 0), c, 0, 64, true, 32, 1152, 44100, 1},
        {"ends exactly at the limit", empty_frame(6, 1, 0), c, 0, 32, true, 32, 32, 44100, 1},
        {"one bit short of the limit", empty_frame(6, 1, 0), c, 0, 31, false, 0, 0, 0, 0},
        {"id 6 without flags is skipped", empty_frame(6, 1, 0), 0, 0, 64, false, 0, 0, 0, 0},
        {"id 0 is skipped", empty_frame(0, 1, 0), c, 0, 64, false, 0, 0, 0, 0},
        {"id 5 is skipped even with its flag", empty_frame(5, 1, 0), c | mpeg_audio::type_layer3, 0, 64, false, 0,
         0, 0, 0},
        {"mono, table 2", mono_table2, c, 0, 128, true, 58, 1152, 48000, 1},
        {"stereo, table 2", stereo_table2, c, 0, 128, true, 84, 1152, 44100, 2},
        {"joint stereo shares allocations above the bound", joint_table2, c, 0, 128, true, 72, 1152, 22050, 2},
    };
    for (const auto &k : cases) {
        const std::vector<uint8_t> d = k.stream.data();
        const result r = decode(d, k.flags, k.start, k.limit);
        EXPECT_EQ(r.ok, k.ok) << k.what;
        if (!k.ok) {
            EXPECT_EQ(r.position, k.start) << k.what << ": position written on failure";
            EXPECT_EQ(r.rate, -1) << k.what;
            continue;
        }
        EXPECT_EQ(r.position, k.end) << k.what;
        // The frame with no blocks succeeds and moves the position, yet count keeps its preset -7,
        // so a caller has to initialise count itself.
        EXPECT_EQ(r.count, k.count) << k.what;
        EXPECT_EQ(r.rate, k.rate) << k.what;
        EXPECT_EQ(r.channels, k.channels) << k.what;
    }
}

TEST(mpeg_audio_frames, alignment_rounds_the_end_up) {
    bit_writer w = empty_frame(6, 1, 0, 971);  // ends at bit 1003
    const std::vector<uint8_t> d = w.data();
    EXPECT_EQ(decode(d, mpeg_audio::type_compact, 0, 2000, 0).position, 1003);
    // 971 zeros and 32 header bits end at 1003; the next multiple of 8 is 126 x 8 = 1008.
    // Alignment 0 leaves the end as it is.
    EXPECT_EQ(decode(d, mpeg_audio::type_compact, 0, 2000, 8).position, 1008);
}

TEST(mpeg_audio_frames, bands_of_no_table_synthesise_the_history_tail) {
    for (int table : {5, 6, 7}) {
        bit_writer w;
        w.compact(6, 2, 0, 3, 0, table);
        const std::vector<uint8_t> d = w.data();
        const result r = decode(d, mpeg_audio::type_compact, 0, int(d.size() * 8));
        ASSERT_TRUE(r.ok) << table;
        EXPECT_EQ(r.position, 32) << table;
        EXPECT_EQ(r.count, 64) << table;
        // The 2 blocks still go through synthesis and give 2 x 32 samples. With a new decoder the
        // history holds only zeros, so its tail is silence.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(r.out[i], 0) << table;
    }
}

// The standard header is 17 bits after the id, 33 with the CRC.
TEST(mpeg_audio_frames, standard_header_length) {
    for (bool crc : {false, true}) {
        bit_writer w;
        // MPEG-1, 44.1 kHz, 48 kbit/s mono: table 2, eight bands of zeros.
        w.ones(12).put(6, 3).put(crc ? 0 : 1, 1).put(2, 4).put(0, 2).put(0, 1).put(0, 1);
        w.put(3, 2).put(0, 2).put(0, 2).put(0, 2);
        // The word is there only when the protection bit above is 0. Its value is not computed
        // from the frame, and the frame is still expected to decode.
        if (crc)
            w.put(0xBEEF, 16);
        w.zeros(26);
        const std::vector<uint8_t> d = w.data();
        const result r = decode(d, mpeg_audio::type_mpeg1, 0, int(w.pos));
        ASSERT_TRUE(r.ok) << crc;
        // Sync and id take 15 bits, the header 17 and the allocations 26, which makes 58; the CRC
        // word adds 16.
        EXPECT_EQ(r.position, crc ? 74 : 58);
        EXPECT_EQ(r.count, 1152);
        EXPECT_EQ(r.rate, 44100);
    }
}

TEST(mpeg_audio_frames, forbidden_standard_table_is_skipped) {
    bit_writer w;
    // Stereo at 32 kbit/s has no table; the frame after it decodes.
    w.ones(12).put(6, 3).put(1, 1).put(1, 4).put(0, 2).put(0, 2).put(0, 2).put(0, 2).put(0, 4);
    // Zeros cannot form a sync, so the next match after the refused header is the second frame, at
    // bit 32 + 64 = 96. Its end is then 96 + 58 = 154.
    w.zeros(64);
    const int second = int(w.pos);
    w.ones(12).put(6, 3).put(1, 1).put(2, 4).put(0, 2).put(0, 2).put(3, 2).put(0, 2).put(0, 4).zeros(26);
    const std::vector<uint8_t> d = w.data();
    const result r = decode(d, mpeg_audio::type_mpeg1, 0, int(w.pos));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.position, second + 58);
}

TEST(mpeg_audio_frames, negative_position_is_refused) {
    const std::vector<uint8_t> d = empty_frame(6, 1, 0).data();
    EXPECT_FALSE(decode(d, mpeg_audio::type_compact, -64, 64).ok);
    // The lowest int is a case of its own: 64 minus it does not fit in an int, so the refusal has
    // to come before a length is computed from the two.
    EXPECT_FALSE(decode(d, mpeg_audio::type_compact, std::numeric_limits<int>::min(), 64).ok);
}

TEST(mpeg_audio_frames, fill_gives_no_frame) {
    // Zeros hold no sync at all; ones hold a sync at every bit, but the id after it reads 7, which
    // is not claimed. Start 3 repeats the scan from inside a byte.
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
        const std::vector<uint8_t> d(1 << 20, fill);
        EXPECT_FALSE(decode(d, mpeg_audio::type_compact, 0, int(d.size() * 8)).ok) << int(fill);
        EXPECT_FALSE(decode(d, mpeg_audio::type_compact, 3, int(d.size() * 8)).ok) << int(fill);
    }
}

// The search as the plain rule states it, one bit at a time: the first k at
// which the 12 bits before k are ones and the id at k is claimed.
int plain_search(const std::vector<uint8_t> &d, int pos, int limit) {
    auto bit = [&](int i) { return (d[size_t(i) >> 3] >> (7 - (i & 7))) & 1; };
    if (limit - pos < 16)
        return -1;
    for (int k = pos + 12; k <= limit; ++k) {
        bool sync = true;
        for (int i = k - 12; i < k && sync; ++i)
            sync = bit(i) == 1;
        if (!sync)
            continue;
        // Later values of k leave even fewer bits, so the search can end here instead of going on.
        if (limit - k < 4)
            return -1;
        const int id = bit(k) << 2 | bit(k + 1) << 1 | bit(k + 2);
        if (id == 6 || id == 2)
            return k;
    }
    return -1;
}

TEST(mpeg_audio_frames, fast_search_matches_the_plain_rule) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> d(512 + 16);
        // Runs of zero fill, one fill and noise, so syncs sit at every offset.
        for (size_t i = 0; i < 512;) {
            const int kind = int(rng() % 3);
            const size_t run = 1 + rng() % 40;
            for (size_t k = 0; k < run && i < 512; ++k, ++i)
                d[i] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : uint8_t(rng() & (rng() | 0xE0));
        }
        const int limit = int(8 * (256 + rng() % 256));
        const int start = int(rng() % 256);
        const int k = plain_search(d, start, limit);
        const result fast = decode(d, mpeg_audio::type_compact, start, limit);
        if (k < 0) {
            EXPECT_FALSE(fast.ok) << "round " << round;
            continue;
        }
        // Decoding from the sync itself leaves nothing to search.
        const result direct = decode(d, mpeg_audio::type_compact, k - 12, limit);
        // A sync does not promise a frame, since its data may run past the limit. Both runs may
        // fail then, but they must agree.
        ASSERT_EQ(fast.ok, direct.ok) << "round " << round;
        if (fast.ok) {
            EXPECT_EQ(fast.position, direct.position) << "round " << round;
            EXPECT_EQ(fast.count, direct.count) << "round " << round;
            // The whole buffer is compared, including samples past count. Both results start
            // zeroed, so a stray write in just one of them shows up.
            EXPECT_EQ(0, std::memcmp(fast.out, direct.out, sizeof fast.out)) << "round " << round;
        }
    }
}

// Decoder positioned over the given bits, for one reading step.
struct step_decoder {
    // Declared before dec because members are built in this order and dec is given d.data().
    std::vector<uint8_t> d;
    mpeg_audio dec;
    explicit step_decoder(const bit_writer &w)
        : d(w.data()), dec(d.data(), mpeg_audio::type_compact, 0, 0) {
        // The reading steps are called without decode_frame, so the bit range is set by hand. The
        // limit is the number of bits written, not the padded byte size, so that one bit too many
        // is noticed.
        dec.bit_pos = 0;
        dec.bit_limit = int(w.pos);
    }
};

TEST(mpeg_audio_layer2, quantisation_classes) {
    struct triplet_case {
        const char *what;
        int klass;
        std::vector<uint32_t> codes;
        int code_bits;
        double v0, v1, v2;
    };
    const double third = 2.0 / 3.0;
    // With n levels, code c stands for (2c - (n - 1)) / n: class 1 has n = 3, so c = 2 gives 2/3.
    // A grouped code packs three such digits, lowest first: 21 = 0 + 1 x 3 + 2 x 9 gives -2/3, 0,
    // 2/3. Class 17 has n = 65535, where 0x8000 gives 2/65535.
    const triplet_case cases[] = {
        {"class 1 value 0, 1, 2 (code 0 + 3 + 18)", 1, {21}, 5, -third, 0.0, third},
        {"class 1 grouped code 26: three times 2/3", 1, {26}, 5, third, third, third},
        {"class 2 grouped code 124: 4, 4, 4", 2, {124}, 7, 0.8, 0.8, 0.8},
        {"class 4 grouped code 0: three times -8/9", 4, {0}, 10, -8.0 / 9.0, -8.0 / 9.0, -8.0 / 9.0},
        {"class 3 ungrouped 3 bits: 0, 3, 6", 3, {0, 3, 6}, 3, -6.0 / 7.0, 0.0, 6.0 / 7.0},
        {"class 17 code 0x8000", 17, {0x8000, 0x8000, 0x8000}, 16, (0 + 1.0 / 32768) * 65536.0 / 65535.0,
         (0 + 1.0 / 32768) * 65536.0 / 65535.0, (0 + 1.0 / 32768) * 65536.0 / 65535.0},
    };
    for (const auto &c : cases) {
        bit_writer w;
        for (uint32_t code : c.codes)
            w.put(code, c.code_bits);
        step_decoder s(w);
        s.dec.allocation[1][4] = c.klass;
        s.dec.read_band_triplet(1, 4);
        EXPECT_DOUBLE_EQ(s.dec.sample[1][0][4], c.v0) << c.what;
        EXPECT_DOUBLE_EQ(s.dec.sample[1][1][4], c.v1) << c.what;
        EXPECT_DOUBLE_EQ(s.dec.sample[1][2][4], c.v2) << c.what;
        EXPECT_EQ(s.dec.bit_pos, int(w.pos)) << c.what;
    }
}

TEST(mpeg_audio_layer2, read_past_the_limit_throws) {
    bit_writer w;
    // Class 17 reads 16-bit codes, so 15 bits are one short of even the first of the three.
    w.put(0, 15);
    step_decoder s(w);
    s.dec.allocation[0][0] = 17;  // needs 48 bits
    EXPECT_THROW(s.dec.read_band_triplet(0, 0), mpeg_audio::limit_hit);
}

TEST(mpeg_audio_layer2, scale_factor_selection) {
    struct scfsi_case {
        int scfsi;
        std::vector<uint32_t> indexes;
        int p0, p1, p2;
    };
    // A row holds the selection code, the indexes in the stream, and the index each of the three
    // parts ends up with. Code 1 shares the first index between parts 0 and 1, code 3 shares the
    // second between parts 1 and 2, and code 2 uses one for all.
    const scfsi_case cases[] = {
        {0, {1, 2, 3}, 1, 2, 3}, {1, {4, 5}, 4, 4, 5}, {2, {6}, 6, 6, 6}, {3, {7, 8}, 7, 8, 8}};
    for (const auto &c : cases) {
        bit_writer w;
        w.put(uint32_t(c.scfsi), 2);
        for (uint32_t i : c.indexes)
            w.put(i, 6);
        step_decoder s(w);
        s.dec.band_limit = 1;
        s.dec.channel_count = 1;
        s.dec.allocation[0][0] = 5;
        // The order follows the stream: the 2-bit code comes first and decides whether one, two or
        // three 6-bit indexes follow, so code 2 uses 2 + 6 = 8 bits and code 0 uses 20.
        s.dec.read_scfsi();
        s.dec.read_scale_factors();
        EXPECT_EQ(s.dec.scale_index[0][0][0], c.p0) << c.scfsi;
        EXPECT_EQ(s.dec.scale_index[0][1][0], c.p1) << c.scfsi;
        EXPECT_EQ(s.dec.scale_index[0][2][0], c.p2) << c.scfsi;
        EXPECT_EQ(s.dec.bit_pos, int(w.pos)) << c.scfsi;
    }
    // Three steps halve the factor, so index 0 is 2.0 and index 3 is 1.0; index 63 breaks the
    // series and is 0.
    EXPECT_EQ(mpeg_audio_tables::scale_factors[0], 2.0);
    EXPECT_EQ(mpeg_audio_tables::scale_factors[3], 1.0);
    EXPECT_EQ(mpeg_audio_tables::scale_factors[63], 0.0);
    // The window is in units of 1/65536: 75038 / 65536 = 1.144989.
    EXPECT_EQ(mpeg_audio_tables::window_units[256], 75038);  // D[256] = 1.144989...
    EXPECT_EQ(mpeg_audio_tables::window_units[1], -1);
}

// The matrixing coefficients are written out, not computed: every one within
// a unit in the last place of the system's cos, and bit for bit the values
// the decoder always had, the one where C libraries round apart included.
TEST(mpeg_audio_layer2, matrixing_coefficients) {
    for (int i = 0; i < 32; i++)
        for (int k = 0; k < 32; k++) {
            double want = std::cos((double(i * (2 * k + 1)) * std::numbers::pi) * 0.015625);
            double got = mpeg_audio_tables::dct_cos[i][k];
            EXPECT_LE(std::fabs(got - want), std::fabs(std::nextafter(want, 2.0) - want)) << i << ", " << k;
        }
    struct pinned {
        int i, k;
        double value;
    };
    // Hexadecimal literals name the exact double, so the comparison below can be exact. Entry {16,
    // 0} is cos(16 pi / 64), the root of one half.
    const pinned cases[] = {
        {0, 0, 1.0},
        {16, 0, 0x1.6a09e667f3bcdp-1},
        {25, 22, 0x1.f19f97b215f2ep-3},
        {31, 31, -0x1.91f65f10dd9e1p-5},
    };
    for (const pinned &c : cases)
        EXPECT_EQ(mpeg_audio_tables::dct_cos[c.i][c.k], c.value) << c.i << ", " << c.k;
    mpeg_audio decoder(nullptr, mpeg_audio::type_compact, 0, 0);
    EXPECT_EQ(std::memcmp(decoder.dct_table, mpeg_audio_tables::dct_cos, sizeof decoder.dct_table), 0);
}

TEST(mpeg_audio_layer2, output_rounding) {
    struct rounding_case {
        const char *what;
        double value;
        int16_t sample;
    };
    const double lsb = 1.0 / 32768.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The expected samples follow from scaling by 32768, adding 0.5 and dropping the fraction
    // toward zero, with clipping: -1.0 becomes -32767.5 and then -32767, while -1.6 LSB becomes
    // -1.1 and then -1.
    const rounding_case cases[] = {
        {"-1.0 truncates toward zero", -1.0, -32767},
        {"-32768.5 LSB reaches the floor", -32768.5 * lsb, -32768},
        {"1.0 clips", 1.0, 32767},
        {"-0.6 LSB is 0", -0.6 * lsb, 0},
        {"-1.6 LSB is -1", -1.6 * lsb, -1},
        {"0.5 LSB is 1", 0.5 * lsb, 1},
        {"0.49 LSB is 0", 0.49 * lsb, 0},
        {"far above clips", 7.0, 32767},
        {"NaN is silence", nan, 0},
        {"+inf clips", inf, 32767},
        {"-inf clips", -inf, -32768},
    };
    for (const auto &c : cases) {
        double v[32] = {};
        v[5] = c.value;
        int16_t out[64] = {};
        mpeg_audio::build_output(v, out, 2);
        // Value 5 of the block lands at 5 x 2 = 10 with a stride of 2; slot 11 lies between two
        // outputs and must stay untouched.
        EXPECT_EQ(out[10], c.sample) << c.what;
        EXPECT_EQ(out[11], 0) << c.what << ": stride not kept";
    }
}

TEST(mpeg_audio_state, image_layout_and_round_trip) {
    mpeg_audio a(nullptr, mpeg_audio::type_compact, 0, 0);
    a.fifo_pos[1] = 96;
    a.fifo[1][3] = 0.25;
    a.bit_pos = 0x01020304;
    a.bit_limit = 77;
    a.allocation[1][2] = 9;
    std::vector<uint8_t> img;
    state_writer w(img);
    a.save_state(w);
    ASSERT_EQ(img.size(), mpeg_audio::state_size);
    auto s32 = [&](size_t off) { return int32_t(img[off] | img[off + 1] << 8 | img[off + 2] << 16 | img[off + 3] << 24); };
    EXPECT_EQ(s32(0), mpeg_audio::type_compact);
    // Offsets are counted from the array sizes: allocations start at 32 and a channel has 32 of
    // them at 4 bytes, so [1][2] sits at 32 + 128 + 8 = 168.
    EXPECT_EQ(s32(32 + 128 + 8), 9);
    EXPECT_EQ(s32(21284), 96);
    EXPECT_EQ(s32(29480), 0x01020304);
    EXPECT_EQ(s32(29484), 77);
    double f;
    std::memcpy(&f, &img[4896 + 8192 + 24], 8);
    EXPECT_EQ(f, 0.25);
    std::memcpy(&f, &img[21288 + 256 * 1 + 8 * 0], 8);
    EXPECT_EQ(f, a.dct_table[1][0]);

    mpeg_audio b(nullptr, mpeg_audio::type_compact, 0, 0);
    state_reader r(img);
    std::string why;
    ASSERT_TRUE(b.load_state(r, why)) << why;
    EXPECT_TRUE(r.at_end());
    std::vector<uint8_t> again;
    state_writer w2(again);
    b.save_state(w2);
    // Saving b again and comparing bytes catches a field that load_state drops or changes, without
    // listing the fields.
    EXPECT_EQ(again, img);
}

TEST(mpeg_audio_state, hostile_images) {
    mpeg_audio good(nullptr, mpeg_audio::type_compact, 0, 0);
    std::vector<uint8_t> base;
    state_writer w(base);
    good.save_state(w);
    auto put32 = [](std::vector<uint8_t> &img, size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            img[off + i] = uint8_t(v >> (8 * i));
    };
    auto put64 = [](std::vector<uint8_t> &img, size_t off, double v) { std::memcpy(&img[off], &v, 8); };
    struct hostile_case {
        const char *what;
        size_t offset;
        uint32_t value;
        bool accepted;
    };
    // Each row overwrites one 32-bit field of a good image. 33, 18 and 64 are one past the highest
    // band limit, class and scale index; 100 is within range but lies 4 past 3 x 32, so only the
    // grid check can refuse it.
    const hostile_case cases[] = {
        {"history position past the history", 21280, 600, false},
        {"negative history position", 21284, uint32_t(-32), false},
        {"history position off the block grid", 21280, 100, false},
        {"allocation table out of range", 16, 9, false},
        {"channel count 3", 20, 3, false},
        {"band limit 33", 24, 33, false},
        {"class 18", 32 + 4 * 5, 18, false},
        {"scale index 64", 544 + 12, 64, false},
        {"other type flags are kept, not taken", 0, 0x7FFFFFFF, true},
        {"other alignment is kept", 4, 7, true},
        {"last history position", 21280, 0, true},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> img = base;
        put32(img, c.offset, c.value);
        mpeg_audio d(nullptr, mpeg_audio::type_compact, 0, 0);
        state_reader r(img);
        std::string why;
        EXPECT_EQ(d.load_state(r, why), c.accepted) << c.what;
        // Checked after refusals too: flags and alignment stay the constructor's, and the history
        // position stays within 0 to 512 whatever the image said.
        EXPECT_EQ(d.type_flags, mpeg_audio::type_compact) << c.what;
        EXPECT_EQ(d.align_mask, 0) << c.what;
        EXPECT_TRUE(d.fifo_pos[0] >= 0 && d.fifo_pos[0] <= 512) << c.what;
        if (!c.accepted) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
    // NaNs and infinities in the history and tables become 0; the transform
    // table stays the constructor's.
    std::vector<uint8_t> img = base;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These hit fifo[0][600], fifo[1][1], sample[0][0][0] and, as 40 = 32 + 8, dct_table[1][8].
    put64(img, 4896 + 8 * 600, nan);
    put64(img, 4896 + 8192 + 8, std::numeric_limits<double>::infinity());
    put64(img, 2848, nan);
    put64(img, 21288 + 8 * 40, nan);
    mpeg_audio d(nullptr, mpeg_audio::type_compact, 0, 0);
    state_reader r(img);
    std::string why;
    ASSERT_TRUE(d.load_state(r, why)) << why;
    EXPECT_EQ(d.fifo[0][600], 0.0);
    EXPECT_EQ(d.fifo[1][1], 0.0);
    EXPECT_EQ(d.sample[0][0][0], 0.0);
    EXPECT_EQ(d.dct_table[1][8], good.dct_table[1][8]);

    // A short image zero-fills, flags the reader, and leaves a decoder that runs.
    std::vector<uint8_t> short_img(base.begin(), base.begin() + 1000);
    mpeg_audio e(nullptr, mpeg_audio::type_compact, 0, 0);
    state_reader rs(short_img);
    e.load_state(rs, why);
    EXPECT_TRUE(rs.error);
    bit_writer fw;
    fw.compact(6, 3, 0, 3, 0, 5);
    const std::vector<uint8_t> fd = fw.data();
    // The decoder was built without a stream, so it has to be given one before decode_frame. The
    // 32-bit limit is exactly the frame, and its 3 blocks give 96 samples.
    e.data = fd.data();
    int pos = 0, count = 0, rate = 0, chans = 0;
    int16_t out[4096];
    EXPECT_TRUE(e.decode_frame(&pos, 32, out, &count, &rate, &chans));
    EXPECT_EQ(count, 96);
}

}  // namespace
