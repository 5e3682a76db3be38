// Layer II audio data: allocations, scale factors, requantisation and the
// polyphase synthesis through a 32-point transform and a 1024-value history.
#include <cmath>
#include <cstring>

#include "sound/mpeg_audio.h"

namespace {

// Quantisation classes 0..17: levels, bits per sample (per code when grouped).
struct quant_class {
    // Number of quantiser steps; the sample codes run from 0 to levels - 1.
    int levels;
    int bits;
    int group_bits;  // 0 unless the three samples share one code
    // c and d are the scale and offset that read_band_triplet applies to turn a code into a
    // fraction.
    double c;
    double d;
};

// The ratio c stretches the steps so they lie evenly around zero. For 7 levels in 3 bits, c is 8/7
// and d is 0.25, so codes 0, 3 and 6 become -6/7, 0 and 6/7. Grouped classes need d = 0.5 for the
// same symmetry: with 3 levels, codes 0, 1 and 2 give -2/3, 0 and 2/3.
constexpr quant_class make_class(int levels, int bits, int group_bits) {
    double two_bits = double(1 << bits);
    return {levels, bits, group_bits, two_bits / levels,
            group_bits ? 0.5 : 2.0 / two_bits};  // 2^(1 - bits)
}

// The position in this array is the class number stored in the code lists below and in allocation,
// so entries must not be reordered.
const quant_class classes[18] = {
    {0, 0, 0, 0.0, 0.0},
    make_class(3, 2, 5),       make_class(5, 3, 7),       make_class(7, 3, 0),
    make_class(9, 4, 10),      make_class(15, 4, 0),      make_class(31, 5, 0),
    make_class(63, 6, 0),      make_class(127, 7, 0),     make_class(255, 8, 0),
    make_class(511, 9, 0),     make_class(1023, 10, 0),   make_class(2047, 11, 0),
    make_class(4095, 12, 0),   make_class(8191, 13, 0),   make_class(16383, 14, 0),
    make_class(32767, 15, 0),  make_class(65535, 16, 0),
};

// Allocation codes to classes, by the layout of the subband.
const uint8_t codes_a[16] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const uint8_t codes_b[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17};
const uint8_t codes_c[8] = {0, 1, 2, 3, 4, 5, 6, 17};
const uint8_t codes_d[4] = {0, 1, 2, 17};
const uint8_t codes_e[16] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t codes_f[8] = {0, 1, 2, 4, 5, 6, 7, 8};
const uint8_t codes_g[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t codes_h[4] = {0, 1, 2, 4};

struct band_layout {
    int bits;
    const uint8_t *codes;
};

// Each list has exactly 1 << bits entries, so no code read from the stream can index past it. In
// table 0, subband 11 takes a 3-bit code, and code 7 selects class 17. The upper subband bounds
// match bands_per_table.
band_layout layout(int table, int sb) {
    switch (table) {
    case 0:
    case 1:
        if (sb < 3)
            return {4, codes_a};
        if (sb < 11)
            return {4, codes_b};
        if (sb < 23)
            return {3, codes_c};
        if (sb < (table == 0 ? 27 : 30))
            return {2, codes_d};
        break;
    case 2:
    case 3:
        if (sb < 2)
            return {4, codes_e};
        if (sb < (table == 2 ? 8 : 12))
            return {3, codes_f};
        break;
    case 4:
        if (sb < 4)
            return {4, codes_g};
        if (sb < 11)
            return {3, codes_f};
        if (sb < 30)
            return {2, codes_h};
        break;
    }
    // Zero bits means the subband has no allocation field; callers must test bits before touching
    // the null list.
    return {0, nullptr};
}

double window_coefficient(int i) {
    return double(mpeg_audio_tables::window_units[i]) / 65536.0;
}

struct window_table {
    double d[512];
    window_table() {
        for (int i = 0; i < 512; ++i)
            d[i] = window_coefficient(i);
    }
};
// Filled once during static initialisation; dividing by 65536 is exact in a double, so no
// precision is lost.
const window_table window;

}  // namespace

int mpeg_audio::read_band_allocation(int subband) {
    band_layout l = layout(alloc_table, subband);
    if (l.bits == 0)
        return 0;
    return l.codes[get(l.bits)];
}

void mpeg_audio::read_allocations() {
    // Below joint_bound each channel has its own code, interleaved by channel within a subband. In
    // mono joint_bound equals band_limit, so the shared loop that follows does not run and row 1
    // keeps old values there, which the channel_count loops do not read.
    for (int sb = 0; sb < joint_bound; ++sb)
        for (int ch = 0; ch < channel_count; ++ch)
            allocation[ch][sb] = read_band_allocation(sb);
    for (int sb = joint_bound; sb < band_limit; ++sb)
        allocation[0][sb] = allocation[1][sb] = read_band_allocation(sb);
    for (int sb = band_limit; sb < 32; ++sb)
        allocation[0][sb] = allocation[1][sb] = 0;
}

void mpeg_audio::read_scfsi() {
    std::memset(scfsi, 0, sizeof scfsi);
    // Subbands from joint_bound up share an allocation but still carry a selector and scale
    // factors per channel, so this loop does not stop at the bound.
    for (int sb = 0; sb < band_limit; ++sb)
        for (int ch = 0; ch < channel_count; ++ch)
            if (allocation[ch][sb] != 0)
                scfsi[ch][sb] = int(get(2));
}

void mpeg_audio::read_scale_factors() {
    std::memset(scale_index, 0, sizeof scale_index);
    for (int sb = 0; sb < band_limit; ++sb) {
        for (int ch = 0; ch < channel_count; ++ch) {
            if (allocation[ch][sb] == 0)
                continue;
            int32_t *idx[3] = {&scale_index[ch][0][sb], &scale_index[ch][1][sb], &scale_index[ch][2][sb]};
            // The selector says which of the three parts of the frame share an index, so a subband
            // costs 18, 12, 6 or 12 bits for selectors 0 to 3.
            switch (scfsi[ch][sb]) {
            case 0:
                *idx[0] = int(get(6));
                *idx[1] = int(get(6));
                *idx[2] = int(get(6));
                break;
            case 1:
                *idx[0] = *idx[1] = int(get(6));
                *idx[2] = int(get(6));
                break;
            case 2:
                *idx[0] = *idx[1] = *idx[2] = int(get(6));
                break;
            default:
                *idx[0] = int(get(6));
                *idx[1] = *idx[2] = int(get(6));
                break;
            }
        }
    }
}

// The order is fixed by the stream and by the data: allocations decide which selectors are
// present, and selectors decide how many scale indices follow.
void mpeg_audio::read_side_info() {
    read_allocations();
    read_scfsi();
    read_scale_factors();
}

void mpeg_audio::build_scale_factors() {
    // Subbands without an allocation keep a factor of 0.
    std::memset(scale_factor, 0, sizeof scale_factor);
    for (int sb = 0; sb < band_limit; ++sb) {
        for (int ch = 0; ch < (channel_count != 1 ? 2 : 1); ++ch) {
            if (allocation[ch][sb] == 0)
                continue;
            for (int p = 0; p < 3; ++p)
                scale_factor[ch][p][sb] = mpeg_audio_tables::scale_factors[scale_index[ch][p][sb] & 63];
        }
    }
}

void mpeg_audio::read_band_triplet(int ch, int sb) {
    const int k = allocation[ch][sb];
    double *dst[3] = {&sample[ch][0][sb], &sample[ch][1][sb], &sample[ch][2][sb]};
    // A silent subband consumes no bits.
    if (k <= 0 || k > 17) {
        *dst[0] = *dst[1] = *dst[2] = 0.0;
        return;
    }
    const quant_class &q = classes[k];
    uint32_t x[3];
    if (q.group_bits) {
        uint32_t code = get(q.group_bits);
        const uint32_t l = uint32_t(q.levels);
        // A grouped code holds three base-levels digits, lowest first: with 3 levels, code 14
        // gives 2, 1, 1. The last remainder matters too, since a 5-bit code can reach 31, past the
        // 27 valid combinations, and would otherwise give a third digit of 3.
        x[0] = code % l;
        x[1] = (code / l) % l;
        x[2] = (code / l / l) % l;
    } else {
        x[0] = get(q.bits);
        x[1] = get(q.bits);
        x[2] = get(q.bits);
    }
    const double m = double(1 << (q.bits - 1));
    for (int s = 0; s < 3; ++s)
        *dst[s] = ((double(x[s]) - m) / m + q.d) * q.c;
}

void mpeg_audio::read_band_values(int p) {
    for (int sb = 0; sb < 32; ++sb) {
        // Bits must be consumed in ascending subband order, channel 0 before channel 1, as the
        // triplets have no markers.
        if (sb < joint_bound) {
            for (int ch = 0; ch < channel_count; ++ch) {
                read_band_triplet(ch, sb);
                for (int s = 0; s < 3; ++s)
                    sample[ch][s][sb] *= scale_factor[ch][p][sb];
            }
        } else if (sb < band_limit) {
            // One triplet shared by both channels, each with its own scale.
            read_band_triplet(0, sb);
            for (int s = 0; s < 3; ++s) {
                // Saved first because sample[0] is overwritten in place before channel 1 is
                // scaled.
                const double v = sample[0][s][sb];
                sample[0][s][sb] = v * scale_factor[0][p][sb];
                sample[1][s][sb] = v * scale_factor[1][p][sb];
            }
        } else {
            // dct32 sums all 32 inputs, so unused subbands must be cleared of the previous frame's
            // values.
            for (int s = 0; s < 3; ++s)
                sample[0][s][sb] = sample[1][s][sb] = 0.0;
        }
    }
}

void mpeg_audio::gather_block(int s) {
    for (int ch = 0; ch < 2; ++ch)
        std::memcpy(synth_in[ch], sample[ch][s], sizeof synth_in[ch]);
}

void mpeg_audio::dct32(const double *input, double *output) const {
    for (int i = 0; i < 32; ++i) {
        double sum = 0.0;
        for (int k = 0; k < 32; ++k)
            sum = sum + dct_table[i][k] * input[k];
        output[i] = sum;
    }
}

// Each of the 8 steps moves 64 values, or two 32-value blocks, further into the past and reads
// p[0] to p[32]. The furthest read is therefore p[480].
void mpeg_audio::synthesis_window(const double *p, double *o) {
    for (int j = 0; j < 32; ++j)
        o[j] = 0.0;
    const double *w = window.d;
    for (int t = 0; t < 8; ++t, p += 64, w += 64) {
        for (int j = 0; j < 16; ++j)
            o[j] = (p[j] * w[j] - p[32 - j] * w[32 + j]) + o[j];
        o[16] = o[16] - p[16] * w[48];
        for (int m = 1; m < 16; ++m)
            o[16 + m] = o[16 + m] - (p[16 - m] * w[16 + m] + p[16 + m] * w[48 + m]);
    }
}

void mpeg_audio::build_output(const double *values, int16_t *out, int stride) {
    for (int j = 0; j < 32; ++j) {
        const double v = values[j] * 32768.0 + 0.5;
        int16_t s;
        // Clamping comes before the cast because converting an out-of-range double to int is
        // undefined. A value of 1.0 gives 32768.5 and is stored as 32767.
        if (v >= 32767.0)
            s = 32767;
        else if (v > -32768.0)
            s = int16_t(int(v));
        else if (v <= -32768.0)
            s = -32768;
        else
            s = 0;  // NaN: a history that running cannot produce
        out[j * stride] = s;
    }
}

void mpeg_audio::synthesise(int ch, int16_t *out, int channels) {
    double *h = fifo[ch];
    int pos = fifo_pos[ch];
    if (pos < 0 || pos > 512)  // only a damaged image; keep inside the history
        pos = 512;
    // The newest block goes in at pos, with older blocks at rising addresses after it.
    dct32(synth_in[ch], h + pos);
    double o[32];
    synthesis_window(h + pos + 16, o);
    build_output(o, out, channels);
    pos -= 32;
    if (pos < 0) {
        // After the block at position 0, the newest 480 values (15 blocks) move to the top of the
        // history, directly after the slot at 512 that is written next. The window reaches back
        // exactly those 15 blocks, so keeping fewer would break the output.
        std::memmove(h + 544, h, 480 * sizeof(double));
        pos = 512;
    }
    fifo_pos[ch] = pos;
}

// The three parts hold 12 blocks each, so at most 36 blocks come out even if the compact header
// asks for up to 48. The caller must not pass blocks == 0, because done is already 1 at its first
// comparison.
void mpeg_audio::decode_blocks(int16_t *out, int *count) {
    *count = 0;
    build_scale_factors();
    const int channels = channel_count == 2 ? 2 : 1;
    int done = 0;
    for (int p = 0; p < 3; ++p) {
        for (int t = 0; t < 4; ++t) {
            read_band_values(p);
            for (int s = 0; s < 3; ++s) {
                gather_block(s);
                for (int ch = 0; ch < channels; ++ch)
                    synthesise(ch, out + 32 * done * channels + ch, channels);
                *count += 32;
                // The check sits inside a triplet whose bits are already read: with blocks = 4,
                // two triplets are consumed and only the first block of the second is played.
                if (++done == blocks)
                    return;
            }
        }
    }
}
