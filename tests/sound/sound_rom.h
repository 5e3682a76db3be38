#pragma once
// Small sound ROMs for the chip tests: phrase and sequence tables, scripts,
// and phrases of synthetic compact frames with deterministic content.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bit_writer.h"
#include "sound/mpeg_audio.h"

struct sound_rom {
    std::vector<uint8_t> bytes;

    explicit sound_rom(size_t size = 0x48000, uint8_t fill = 0) : bytes(size, fill) {}

    void put24(size_t at, uint32_t v) {
        bytes[at] = uint8_t(v >> 16);
        bytes[at + 1] = uint8_t(v >> 8);
        bytes[at + 2] = uint8_t(v);
    }
    void phrase(int n, uint32_t offset, int entry_bits = 0) {
        bytes[4 * size_t(n)] = uint8_t(entry_bits << 4);
        put24(4 * size_t(n) + 1, offset);
    }
    void sequence(int n, uint32_t offset) { put24(0x400 + 4 * size_t(n) + 1, offset); }
    void script(uint32_t offset, const std::vector<std::pair<uint8_t, uint8_t>> &pairs) {
        for (const auto &p : pairs) {
            bytes[offset++] = p.first;
            bytes[offset++] = p.second;
        }
    }

    // One mono frame (16 kHz, table 2): a 15-bit class in subband 0 and a
    // grouped 9-level class in subband 1, random codes and scale factors.
    static void synthetic_frame(bit_writer &w, int blocks, std::mt19937 &rng) {
        w.compact(2, blocks, 2, 3, 0, 2);
        w.put(15, 4).put(3, 4);
        for (int sb = 2; sb < 8; ++sb)
            w.put(0, 3);
        w.put(2, 2).put(0, 2);
        w.put(uint32_t(4 + rng() % 16), 6);
        for (int p = 0; p < 3; ++p)
            w.put(uint32_t(4 + rng() % 16), 6);
        const int triplets = blocks > 36 ? 12 : (blocks + 2) / 3;
        for (int t = 0; t < triplets; ++t) {
            for (int s = 0; s < 3; ++s)
                w.put(uint32_t(rng() % 32767), 15);
            w.put(uint32_t(rng() % 729), 10);
        }
    }

    // A mono frame with all 27 subbands of table 0 allocated (a busy frame,
    // as a real phrase has), random codes and scale factors.
    static void busy_frame(bit_writer &w, int blocks, std::mt19937 &rng) {
        w.compact(2, blocks, 2, 3, 0, 0);
        auto widths = [](int sb) { return sb < 11 ? 4 : sb < 23 ? 3 : 2; };
        auto code = [](int sb) { return sb < 11 ? 5 : sb < 23 ? 3 : 1; };
        for (int sb = 0; sb < 27; ++sb)
            w.put(uint32_t(code(sb)), widths(sb));
        for (int sb = 0; sb < 27; ++sb)
            w.put(0, 2);
        for (int sb = 0; sb < 27; ++sb)
            for (int p = 0; p < 3; ++p)
                w.put(uint32_t(6 + rng() % 20), 6);
        // Classes 7 (6 bits), 5 (4 bits), 3 (3 bits) and grouped class 1.
        auto bits = [](int sb) { return sb < 3 ? 6 : sb < 11 ? 4 : sb < 23 ? 3 : 0; };
        const int triplets = blocks > 36 ? 12 : (blocks + 2) / 3;
        for (int t = 0; t < triplets; ++t) {
            for (int sb = 0; sb < 27; ++sb) {
                if (bits(sb) == 0) {
                    w.put(uint32_t(rng() % 27), 5);
                    continue;
                }
                const uint32_t levels = sb < 3 ? 63 : sb < 11 ? 15 : 7;
                for (int s = 0; s < 3; ++s)
                    w.put(uint32_t(rng() % levels), bits(sb));
            }
        }
    }

    // Writes frames of the given block counts from byte `offset`, back to
    // back; returns the first byte after them.
    uint32_t frames(uint32_t offset, const std::vector<int> &blocks, uint32_t seed, bool busy = false) {
        std::mt19937 rng(seed);
        bit_writer w;
        for (int b : blocks) {
            if (busy)
                busy_frame(w, b, rng);
            else
                synthetic_frame(w, b, rng);
        }
        for (size_t i = 0; i < w.bytes.size(); ++i)
            bytes[offset + i] = w.bytes[i];
        return offset + uint32_t(w.bytes.size());
    }

    // The PCM that a decoder of its own gives for `count` frames from a byte
    // offset, history carried across `passes` repetitions of the phrase.
    std::vector<int16_t> decode(uint32_t offset, int count, int passes = 1) const {
        mpeg_audio dec(bytes.data(), mpeg_audio::type_compact, 0, 0);
        std::vector<int16_t> pcm;
        int16_t out[4096];
        for (int p = 0; p < passes; ++p) {
            int pos = int(offset * 8);
            for (int i = 0; i < count; ++i) {
                int n = 0, rate = 0, ch = 0;
                if (!dec.decode_frame(&pos, int(bytes.size() * 8), out, &n, &rate, &ch))
                    return pcm;
                pcm.insert(pcm.end(), out, out + n);
            }
        }
        return pcm;
    }
};
