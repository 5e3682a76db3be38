#pragma once
// Layer II MPEG-audio frame decoder.  Decodes one frame at a time from a bit
// stream in memory, either with the standard MPEG-1/MPEG-2 header or with the
// sound chip's compact header (which also carries the frame's block count).
// The caller keeps the bit position between frames; the decoder keeps the
// synthesis history.
#include <cstdint>
#include <string>

struct state_writer;
struct state_reader;

namespace mpeg_audio_tables {
extern const int32_t window_units[512];  // D[i] * 65536
extern const double scale_factors[64];
extern const double dct_cos[32][32];  // dct_table's values
}  // namespace mpeg_audio_tables

class mpeg_audio {
public:
    // Thrown by every reading step of a frame when a read would pass the
    // frame's limit; decode_frame catches it and reports "no frame".
    struct limit_hit {};

    using bit_reader = uint32_t (*)(const uint8_t *data, int *position, int n);

    enum : int32_t {
        type_layer1 = 1,       // id 7 frames not skipped (never decoded here)
        type_mpeg1 = 2,        // id 6 frames read with the standard header
        type_standard = 4,     // id 6 and id 2 frames read with the standard header
        type_layer3 = 8,       // id 5 frames not skipped (never decoded here)
        type_compact = 16,     // id 6 and id 2 frames otherwise read with the compact header
    };

    static constexpr size_t state_size = 29488;
    static constexpr int max_blocks = 36;

    mpeg_audio(const uint8_t *data, int type_flags, uint8_t lsb_first, int alignment);

    // Empties the synthesis history of both channels.
    void clear();

    // Decodes the first frame at or after bit *position, reading no bit at or
    // beyond bit limit.  On true: *position is just after the frame (aligned),
    // *rate and *channels describe it and *count is the number of samples per
    // channel written to out (interleaved).  On false nothing of *position,
    // *rate and *channels is written.
    bool decode_frame(int *position, int limit, int16_t *out, int *count, int *rate, int *channels);

    static uint32_t read_bits_msb_first(const uint8_t *data, int *position, int n);
    static uint32_t read_bits_lsb_first(const uint8_t *data, int *position, int n);

    // Header readers (called by decode_frame once a frame is found).
    void read_compact_header(int id2_flag);
    bool read_standard_header(int id2_flag);  // false: a combination no encoder may use

    // Layer II data.
    void read_side_info();
    void read_allocations();
    int read_band_allocation(int subband);
    void read_scfsi();
    void read_scale_factors();
    void decode_blocks(int16_t *out, int *count);
    void build_scale_factors();
    void read_band_values(int part);
    void read_band_triplet(int channel, int subband);
    void gather_block(int s);
    void dct32(const double *input, double *output) const;
    static void synthesis_window(const double *history, double *output);
    static void build_output(const double *values, int16_t *out, int channel_count);

    // State image: the fields from type_flags to bit_limit, little-endian.
    void save_state(state_writer &w) const;
    // Reads an image back.  The construction-time fields (type flags,
    // alignment, transform table) are kept; non-finite history values become
    // 0; values that running the decoder cannot produce are refused (false,
    // with the reason), and the decoder is left cleared and usable.
    bool load_state(state_reader &r, std::string &reason);

    template <class self_t, class io_t>
    static void visit_state(self_t &self, io_t &io);

    // Fields, in state-image order (data and read_bits are not in the image).
    const uint8_t *data = nullptr;
    int32_t type_flags = 0;
    int32_t align_mask = 0;
    int32_t sampling_index = 0;
    int32_t blocks = 0;
    int32_t alloc_table = 0;
    int32_t channel_count = 0;
    int32_t band_limit = 0;
    int32_t joint_bound = 0;
    int32_t allocation[2][32] = {};
    int32_t scfsi[2][32] = {};
    int32_t scale_index[2][3][32] = {};
    double scale_factor[2][3][32] = {};
    double sample[2][3][32] = {};
    double synth_in[2][32] = {};
    double fifo[2][1024] = {};
    int32_t fifo_pos[2] = {512, 512};
    double dct_table[32][32] = {};
    int32_t bit_pos = 0;
    int32_t bit_limit = 0;
    bit_reader read_bits = nullptr;

private:
    uint32_t get(int n);  // limit-checked read
    bool find_sync(uint32_t &w);
    void set_channels(int mode, int mode_extension);
    void synthesise(int channel, int16_t *out, int channels);
    bool lsb_first_ = false;
};
