/*
 * Measures the frames of a Layer II stream and repacks them bit by bit, without decoding a sample.
 * mpa_parse_stream walks headers and side information to learn each frame's start, side length and
 * bits per triplet. mpa_make_compact then uses those figures to copy the right bits behind a new
 * 32-bit header, so it needs the same input bytes that were parsed. The table helpers turn header
 * fields into allocation widths, level counts and sample bits.
 */
#include "tools/mpa_fixture/mpa_fixture.h"

namespace {

// Reads the most significant bit first. Past the end of d it returns zero bits while pos still
// advances, so positions stay countable.
struct bit_in {
    const std::vector<uint8_t> &d;
    uint64_t pos;
    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos) {
            uint32_t bit = pos / 8 < d.size() ? (d[pos / 8] >> (7 - pos % 8)) & 1 : 0;
            v = v << 1 | bit;
        }
        return v;
    }
};

// Writes the most significant bit first: put(5, 3) at bit 0 gives 0xA0. Bits are only ORed in, so
// those from pos on must still be zero, and pos may not lie beyond the end of d, which grows one
// byte at a time.
struct bit_out {
    std::vector<uint8_t> &d;
    uint64_t pos;
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i, ++pos) {
            if (pos / 8 >= d.size())
                d.push_back(0);
            if ((v >> i) & 1)
                d[pos / 8] |= uint8_t(0x80 >> (pos % 8));
        }
    }
};

// Bit rates in kbit/s by the header's 4-bit index. The zeros at both ends are rejected by
// mpa_parse_stream before they are used.
const int bitrates_mpeg1[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
const int bitrates_lsf[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
const int rates_mpeg1[3] = {44100, 48000, 32000};
const int rates_lsf[3] = {22050, 24000, 16000};

// Allocation field width of a subband, and the sample bits of each code:
// written out per table the plain way, apart from the decoder's tables.
int alloc_bits(int table, int sb) {
    switch (table) {
    case 0:
    case 1:
        return sb < 11 ? 4 : sb < 23 ? 3 : sb < (table == 0 ? 27 : 30) ? 2 : 0;
    case 2:
        return sb < 2 ? 4 : sb < 8 ? 3 : 0;
    case 3:
        return sb < 2 ? 4 : sb < 12 ? 3 : 0;
    case 4:
        return sb < 4 ? 4 : sb < 11 ? 3 : sb < 30 ? 2 : 0;
    }
    return 0;
}

int bands(int table) {
    const int n[5] = {27, 30, 8, 12, 30};
    return n[table];
}

// Levels of allocation code `code` in subband sb.
int levels(int table, int sb, int code) {
    // Each row has as many entries as alloc_bits allows codes: 16 for 4 bits, 8 for 3, 4 for 2.
    // Changing a subband limit in one function requires the same change in the other.
    if (code == 0)
        return 0;
    static const int a[16] = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
    static const int b[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
    static const int c[8] = {0, 3, 5, 7, 9, 15, 31, 65535};
    static const int dd[4] = {0, 3, 5, 65535};
    static const int e[16] = {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
    static const int f[8] = {0, 3, 5, 9, 15, 31, 63, 127};
    static const int g[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
    static const int h[4] = {0, 3, 5, 9};
    switch (table) {
    case 0:
    case 1:
        return sb < 3 ? a[code] : sb < 11 ? b[code] : sb < 23 ? c[code] : dd[code];
    case 2:
    case 3:
        return sb < 2 ? e[code] : f[code];
    default:
        return sb < 4 ? g[code] : sb < 11 ? f[code] : h[code];
    }
}

// Bits for three successive samples of one subband. With 3, 5 or 9 levels they share one codeword:
// 27, 125 and 729 combinations fit 5, 7 and 10 bits. Otherwise each has its own code: 7 levels
// take 3 bits each, 9 in all.
int triplet_bits_for(int lv) {
    switch (lv) {
    case 0:
        return 0;
    case 3:
        return 5;
    case 5:
        return 7;
    case 9:
        return 10;
    }
    int bits = 0;
    while ((1 << bits) < lv + 1)
        ++bits;
    return 3 * bits;
}

int select_table(int id, int freq, int br, int channels) {
    if (id == 2)
        return 4;
    const int per_channel = bitrates_mpeg1[br] / channels;
    if (freq == 1 ? per_channel >= 56 : (per_channel >= 56 && per_channel <= 80))
        return 0;
    if (per_channel >= 96)
        return 1;
    return freq == 2 ? 3 : 2;
}

}  // namespace

// Fewer than 4 bytes left over end the walk without an error, so an empty stream succeeds with no
// frames. On failure, frames keeps those parsed before the bad one.
bool mpa_parse_stream(const std::vector<uint8_t> &in, std::vector<mpa_frame_info> &frames, std::string &reason) {
    frames.clear();
    uint64_t byte = 0;
    while (byte + 4 <= in.size()) {
        bit_in b{in, byte * 8};
        if (b.get(12) != 0xFFF) {
            reason = "no sync at byte " + std::to_string(byte);
            return false;
        }
        mpa_frame_info f;
        f.start_bit = byte * 8;
        // One version bit and two layer bits read together; binary 10 in the layer bits is Layer
        // II, hence 6 or 2.
        f.id = int(b.get(3));
        if (f.id != 6 && f.id != 2) {
            reason = "not a Layer II frame";
            return false;
        }
        f.crc = b.get(1) == 0;
        const int br = int(b.get(4));
        f.frequency = int(b.get(2));
        const int padding = int(b.get(1));
        b.get(1);
        f.mode = int(b.get(2));
        f.mode_extension = int(b.get(2));
        b.get(4);
        if (f.crc)
            b.get(16);
        // Must precede the look-ups below: frequency 3 would index past the rate tables, and a
        // zero bit rate could give a zero frame length that never advances the loop.
        if (br == 0 || br == 15 || f.frequency == 3) {
            reason = "free-format or reserved header";
            return false;
        }
        f.channels = f.mode == 3 ? 1 : 2;
        f.alloc_table = select_table(f.id, f.frequency, br, f.channels);
        const int rate = f.id == 6 ? rates_mpeg1[f.frequency] : rates_lsf[f.frequency];
        const int kbps = f.id == 6 ? bitrates_mpeg1[br] : bitrates_lsf[br];
        // 1152 samples at kbps * 1000 / 8 bytes per second give the factor 144000. For 192 kbit/s
        // at 44100 Hz that is 626 bytes, or 627 with padding.
        f.frame_bytes = uint64_t(144000) * kbps / rate + padding;
        const int limit = bands(f.alloc_table);
        int bound = limit;
        // In joint stereo, subbands from bound up share one allocation and one set of samples.
        // Extension 1 gives bound 8; the minimum matters for tables with fewer subbands than the
        // extension names.
        if (f.mode == 1)
            bound = std::min(limit, 4 * (f.mode_extension + 1));
        const uint64_t side_start = b.pos;
        int alloc[2][32] = {};
        for (int sb = 0; sb < limit; ++sb)
            for (int ch = 0; ch < (sb < bound ? f.channels : 1); ++ch)
                alloc[ch][sb] = int(b.get(alloc_bits(f.alloc_table, sb)));
        // Shared subbands still carry selections and scale factors per channel, so the second
        // channel needs the allocation too.
        for (int sb = bound; sb < limit; ++sb)
            alloc[1][sb] = alloc[0][sb];
        int scfsi[2][32] = {};
        for (int sb = 0; sb < limit; ++sb)
            for (int ch = 0; ch < f.channels; ++ch)
                if (alloc[ch][sb])
                    scfsi[ch][sb] = int(b.get(2));
        // Scale factors are 6 bits each: selection 0 sends three, 2 sends one, 1 and 3 send two.
        // Only the position matters here.
        for (int sb = 0; sb < limit; ++sb)
            for (int ch = 0; ch < f.channels; ++ch)
                if (alloc[ch][sb])
                    b.get(scfsi[ch][sb] == 0 ? 18 : scfsi[ch][sb] == 2 ? 6 : 12);
        f.side_bits = b.pos - side_start;
        // Shared subbands count once, as their samples are sent once.
        for (int sb = 0; sb < limit; ++sb)
            for (int ch = 0; ch < (sb < bound ? f.channels : 1); ++ch)
                f.triplet_bits += triplet_bits_for(levels(f.alloc_table, sb, alloc[ch][sb]));
        f.data_end_bit = b.pos + 12 * f.triplet_bits;
        if (f.data_end_bit > (byte + f.frame_bytes) * 8) {
            reason = "audio data runs past the frame";
            return false;
        }
        frames.push_back(f);
        // Steps by the declared length, not data_end_bit, to skip any bits after the audio data.
        byte += f.frame_bytes;
    }
    return true;
}

void mpa_make_compact(const std::vector<uint8_t> &in, const std::vector<mpa_frame_info> &frames,
                      const std::vector<int> &blocks, std::vector<uint8_t> &out,
                      std::vector<mpa_compact_frame> &layout) {
    bit_out o{out, uint64_t(out.size()) * 8};
    for (size_t i = 0; i < frames.size(); ++i) {
        const mpa_frame_info &f = frames[i];
        const int n = i < blocks.size() ? blocks[i] : 36;
        mpa_compact_frame c;
        c.start_bit = o.pos;
        c.blocks = n;
        o.put(0xFFF, 12);
        o.put(uint32_t(f.id), 3);
        o.put(0, 1);
        // The block count takes the place of bit rate, padding and private bit: 20 blocks are
        // stored as 6 and 2.
        o.put(uint32_t(n / 3), 4);
        o.put(uint32_t(f.frequency), 2);
        o.put(uint32_t(n % 3), 2);
        o.put(uint32_t(f.mode), 2);
        o.put(uint32_t(f.mode_extension), 2);
        // Stored outright, since the bit rate that selected the table is no longer in the header.
        o.put(uint32_t(f.alloc_table), 3);
        o.put(0, 1);
        const uint64_t header_bits = 32 + (f.crc ? 16 : 0);
        // A started triplet is copied whole, because a grouped codeword cannot be split: 20 blocks
        // take 7 triplets.
        const uint64_t copy = n == 0 ? f.side_bits : f.side_bits + uint64_t((n + 2) / 3) * f.triplet_bits;
        // Starts past the source header and its CRC, which is not carried over.
        bit_in src{in, f.start_bit + header_bits};
        for (uint64_t k = 0; k < copy; ++k)
            o.put(src.get(1), 1);
        c.end_bit = o.pos;
        layout.push_back(c);
    }
}
