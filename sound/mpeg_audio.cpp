// Frame level of the decoder: bit readers, sync search, id dispatch, headers,
// the state image.
#include "sound/mpeg_audio.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/state_io.h"
#include "sound/state_fields.h"

namespace {

const int sampling_rates[8] = {44100, 48000, 32000, 0, 22050, 24000, 16000, 0};
const int bands_per_table[8] = {27, 30, 8, 12, 30, 0, 0, 0};
const int joint_bounds[4] = {4, 8, 12, 16};

// Layer II table choice by [channels - 1][sampling frequency][bit-rate index];
// -1 where no encoder may produce the combination.
const int8_t table_selection[2][4][16] = {
    {{1, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1},
     {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1},
     {1, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {{1, -1, -1, -1, 2, -1, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1},
     {0, -1, -1, -1, 2, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1},
     {1, -1, -1, -1, 3, -1, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
};

int leading_ones(uint32_t byte) {
    int n = 0;
    while (n < 8 && (byte & (0x80u >> n)))
        ++n;
    return n;
}

int trailing_ones(uint32_t w) {
    int n = 0;
    while (w & 1) {
        w >>= 1;
        ++n;
    }
    return n;
}

uint32_t reverse_byte(uint32_t b) {
    b = ((b & 0xF0) >> 4) | ((b & 0x0F) << 4);
    b = ((b & 0xCC) >> 2) | ((b & 0x33) << 2);
    b = ((b & 0xAA) >> 1) | ((b & 0x55) << 1);
    return b;
}

}  // namespace

mpeg_audio::mpeg_audio(const uint8_t *d, int flags, uint8_t lsb_first, int alignment)
    : data(d), type_flags(flags), align_mask(alignment ? alignment - 1 : 0) {
    read_bits = lsb_first ? &read_bits_lsb_first : &read_bits_msb_first;
    lsb_first_ = lsb_first != 0;
    std::memcpy(dct_table, mpeg_audio_tables::dct_cos, sizeof dct_table);
    clear();
}

void mpeg_audio::clear() {
    std::memset(fifo, 0, sizeof fifo);
    fifo_pos[0] = fifo_pos[1] = 512;
}

uint32_t mpeg_audio::read_bits_msb_first(const uint8_t *d, int *position, int n) {
    uint32_t v = 0;
    int i = *position;
    for (int k = 0; k < n; ++k, ++i)
        v = (v << 1) | ((d[i >> 3] >> (7 - (i & 7))) & 1u);
    *position = i;
    return v;
}

uint32_t mpeg_audio::read_bits_lsb_first(const uint8_t *d, int *position, int n) {
    uint32_t v = 0;
    int i = *position;
    for (int k = 0; k < n; ++k, ++i)
        v = (v << 1) | ((d[i >> 3] >> (i & 7)) & 1u);
    *position = i;
    return v;
}

uint32_t mpeg_audio::get(int n) {
    if (int64_t(bit_pos) + n > int64_t(bit_limit))
        throw limit_hit{};
    return read_bits(data, &bit_pos, n);
}

// Slides bit by bit until the last 12 bits read are all ones; false when the
// limit comes first.  Whole bytes that cannot complete a sync are taken in one
// step, so long runs of fill cost a byte compare each, not twelve reads.
bool mpeg_audio::find_sync(uint32_t &w) {
    while (w != 0xFFF) {
        if (bit_pos >= bit_limit)
            return false;
        if ((bit_pos & 7) == 0 && int64_t(bit_pos) + 8 <= int64_t(bit_limit)) {
            const uint8_t *p = data + (bit_pos >> 3);
            if (w == 0 && int64_t(bit_pos) + 64 <= int64_t(bit_limit)) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                if (word == 0) {
                    bit_pos += 64;
                    continue;
                }
            }
            uint32_t b = lsb_first_ ? reverse_byte(*p) : *p;
            if (trailing_ones(w) + leading_ones(b) < 12) {
                w = ((w << 8) | b) & 0xFFF;
                bit_pos += 8;
                continue;
            }
        }
        w = ((w << 1) | read_bits(data, &bit_pos, 1)) & 0xFFF;
    }
    return true;
}

void mpeg_audio::set_channels(int mode, int mode_extension) {
    band_limit = bands_per_table[alloc_table & 7];
    joint_bound = band_limit;
    if (mode == 3) {
        channel_count = 1;
    } else {
        channel_count = 2;
        if (mode == 1 && joint_bounds[mode_extension] < band_limit)
            joint_bound = joint_bounds[mode_extension];
    }
}

void mpeg_audio::read_compact_header(int id2_flag) {
    get(1);
    int b = int(get(4));
    int rate = int(get(2));
    int c = int(get(2));
    int mode = int(get(2));
    int mode_extension = int(get(2));
    int table = int(get(3));
    get(1);
    sampling_index = rate + 4 * id2_flag;
    blocks = 3 * b + c;
    alloc_table = table;
    set_channels(mode, mode_extension);
}

bool mpeg_audio::read_standard_header(int id2_flag) {
    int protection = int(get(1));
    int bitrate_index = int(get(4));
    int frequency = int(get(2));
    get(1);  // padding: the frame ends where its audio data ends
    get(1);  // private
    int mode = int(get(2));
    int mode_extension = int(get(2));
    get(2);  // copyright, original
    get(2);  // emphasis
    if (protection == 0)
        get(16);  // CRC, not verified
    int table;
    if (id2_flag) {
        // The lower sampling frequencies use one allocation table at every
        // bit rate; index 15 is forbidden.
        table = bitrate_index == 15 ? -1 : 4;
    } else {
        table = table_selection[mode == 3 ? 0 : 1][frequency][bitrate_index];
    }
    if (table < 0)
        return false;
    sampling_index = frequency + 4 * id2_flag;
    blocks = max_blocks;
    alloc_table = table;
    set_channels(mode, mode_extension);
    return true;
}

bool mpeg_audio::decode_frame(int *position, int limit, int16_t *out, int *count, int *rate,
                              int *channels) {
    // Wide arithmetic: a negative position must not slip past the guard.
    if (*position < 0 || limit < 0 || int64_t(limit) - int64_t(*position) < 16)
        return false;
    bit_pos = *position;
    bit_limit = limit;
    uint32_t w = read_bits(data, &bit_pos, 12);
    for (;;) {
        if (!find_sync(w))
            return false;
        if (bit_limit - bit_pos < 4)
            return false;
        const int after_sync = bit_pos;
        const int id = int(read_bits(data, &bit_pos, 3));
        int header = 0;  // 0 skip, 1 standard, 2 compact
        if (id == 6)
            header = (type_flags & (type_mpeg1 | type_standard)) ? 1 : (type_flags & type_compact) ? 2 : 0;
        else if (id == 2)
            header = (type_flags & type_standard) ? 1 : (type_flags & type_compact) ? 2 : 0;
        // Layer I and Layer III frames are never decoded: their flags only
        // say they would not be skipped, and no caller sets them.
        if (header != 0) {
            try {
                const int id2 = id == 2 ? 1 : 0;
                bool ok = true;
                if (header == 1) {
                    ok = read_standard_header(id2);
                    if (ok) {
                        read_side_info();
                        decode_blocks(out, count);
                    }
                } else {
                    read_compact_header(id2);
                    read_side_info();
                    if (blocks != 0)
                        decode_blocks(out, count);
                }
                if (ok)
                    break;
            } catch (const limit_hit &) {
                return false;
            }
        }
        // Resume one bit after the sync.
        bit_pos = after_sync;
        w = 0xFFE | read_bits(data, &bit_pos, 1);
        // Inside a run of one bits every position is a sync followed by id 7:
        // step over whole 0xFF bytes at once (same outcome as sliding).
        while (w == 0xFFF && (bit_pos & 7) == 0 && int64_t(bit_pos) + 16 <= int64_t(bit_limit) &&
               data[bit_pos >> 3] == 0xFF && data[(bit_pos >> 3) + 1] == 0xFF)
            bit_pos += 8;
    }
    if (align_mask != 0)
        bit_pos = (bit_pos + align_mask) & ~align_mask;
    *position = bit_pos;
    *rate = sampling_rates[sampling_index & 7];
    *channels = channel_count;
    return true;
}

// One field list for both directions of the state image.  `kept` fields are
// written but never taken from a loaded image: they are fixed at construction.
template <class self_t, class io_t>
void mpeg_audio::visit_state(self_t &s, io_t &io) {
    io.kept(s.type_flags);
    io.kept(s.align_mask);
    io.field(s.sampling_index);
    io.field(s.blocks);
    io.field(s.alloc_table);
    io.field(s.channel_count);
    io.field(s.band_limit);
    io.field(s.joint_bound);
    io.field(s.allocation);
    io.field(s.scfsi);
    io.field(s.scale_index);
    io.field(s.scale_factor);
    io.field(s.sample);
    io.field(s.synth_in);
    io.field(s.fifo);
    io.field(s.fifo_pos);
    io.kept(s.dct_table);
    io.field(s.bit_pos);
    io.field(s.bit_limit);
}

void mpeg_audio::save_state(state_writer &w) const {
    state_save_io io{w};
    visit_state(*this, io);
}

namespace {

template <class T, size_t N>
bool all_in(const T (&a)[N], int lo, int hi) {
    for (const auto &e : a) {
        if constexpr (std::is_array_v<T>) {
            if (!all_in(e, lo, hi))
                return false;
        } else if (e < lo || e > hi) {
            return false;
        }
    }
    return true;
}

template <class T, size_t N>
void zero_non_finite(T (&a)[N]) {
    for (auto &e : a) {
        if constexpr (std::is_array_v<T>)
            zero_non_finite(e);
        else if (!std::isfinite(e))
            e = 0.0;
    }
}

}  // namespace

bool mpeg_audio::load_state(state_reader &r, std::string &reason) {
    state_load_io io{r};
    visit_state(*this, io);
    zero_non_finite(scale_factor);
    zero_non_finite(sample);
    zero_non_finite(synth_in);
    zero_non_finite(fifo);
    const char *bad = nullptr;
    if (fifo_pos[0] < 0 || fifo_pos[0] > 512 || (fifo_pos[0] & 31) || fifo_pos[1] < 0 ||
        fifo_pos[1] > 512 || (fifo_pos[1] & 31))
        bad = "synthesis history position out of range";
    else if (sampling_index < 0 || sampling_index > 7 || blocks < 0 || blocks > 48 || alloc_table < 0 ||
             alloc_table > 7 || channel_count < 0 || channel_count > 2 || band_limit < 0 ||
             band_limit > 30 || joint_bound < 0 || joint_bound > band_limit)
        bad = "frame header fields out of range";
    else if (!all_in(allocation, 0, 17) || !all_in(scfsi, 0, 3) || !all_in(scale_index, 0, 63))
        bad = "side information out of range";
    if (!bad)
        return true;
    reason = std::string("sound: decoder state refused: ") + bad;
    // Leave a decoder that can run: empty history, a neutral frame.
    clear();
    sampling_index = blocks = alloc_table = channel_count = band_limit = joint_bound = 0;
    std::memset(allocation, 0, sizeof allocation);
    std::memset(scfsi, 0, sizeof scfsi);
    std::memset(scale_index, 0, sizeof scale_index);
    return false;
}
