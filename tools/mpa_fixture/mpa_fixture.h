#pragma once
// Test-fixture helper for the sound tests: walks a standard Layer II stream
// frame by frame (by the frame lengths its headers give), computes where each
// frame's audio data ends, and rewrites the frames into the sound chip's
// compact-header form, optionally cutting frames to fewer blocks.
#include <cstdint>
#include <string>
#include <vector>

struct mpa_frame_info {
    uint64_t start_bit = 0;     // first sync bit in the source stream
    uint64_t data_end_bit = 0;  // just after the 36 blocks of audio data
    uint64_t frame_bytes = 0;   // length of the frame by its bit rate
    int id = 0;                 // 6 MPEG-1, 2 MPEG-2 low sampling rates
    int frequency = 0;          // the header's 2-bit sampling field
    int mode = 0;
    int mode_extension = 0;
    int alloc_table = 0;        // 0..4
    int channels = 0;
    bool crc = false;
    uint64_t side_bits = 0;     // allocations, selections and scale factors
    uint64_t triplet_bits = 0;  // sample bits of one triplet of every subband
};

struct mpa_compact_frame {
    uint64_t start_bit = 0;  // first sync bit in the compact stream
    uint64_t end_bit = 0;    // just after the frame
    int blocks = 0;
};

// Parses every frame of a standard stream; false with a reason on a stream
// it does not understand (free format, Layer I/III, forbidden tables).
bool mpa_parse_stream(const std::vector<uint8_t> &in, std::vector<mpa_frame_info> &frames, std::string &reason);

// Appends the frames, in order, as compact frames to `out` (bit-packed, no
// gaps: each frame starts at the bit where the previous one ended, counted
// from `out`'s current end).  blocks[i] (0..36) gives frame i's block count;
// a shorter list means 36 for the rest.
void mpa_make_compact(const std::vector<uint8_t> &in, const std::vector<mpa_frame_info> &frames,
                      const std::vector<int> &blocks, std::vector<uint8_t> &out,
                      std::vector<mpa_compact_frame> &layout);
