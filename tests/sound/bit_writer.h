#pragma once
// Builds bit streams for the decoder tests, most significant bit first.
#include <cstdint>
#include <vector>

struct bit_writer {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;

    bit_writer &put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++pos) {
            if (pos / 8 >= bytes.size())
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes[pos / 8] |= uint8_t(0x80 >> (pos % 8));
        }
        return *this;
    }
    bit_writer &ones(int n) {
        for (int i = 0; i < n; ++i)
            put(1, 1);
        return *this;
    }
    bit_writer &zeros(int n) {
        for (int i = 0; i < n; ++i)
            put(0, 1);
        return *this;
    }
    // Sync, id and the chip's 17-bit compact header.
    bit_writer &compact(int id, int blocks, int rate, int mode, int mode_extension, int table) {
        ones(12).put(uint32_t(id), 3).put(0, 1);
        const int b = blocks / 3 > 15 ? 15 : blocks / 3;  // blocks = 3b + c
        put(uint32_t(b), 4).put(uint32_t(rate), 2).put(uint32_t(blocks - 3 * b), 2);
        put(uint32_t(mode), 2).put(uint32_t(mode_extension), 2).put(uint32_t(table), 3).put(0, 1);
        return *this;
    }
    // Pads with zero bytes so that readers near the end stay inside.
    std::vector<uint8_t> data(size_t slack = 8) const {
        std::vector<uint8_t> d = bytes;
        d.resize(d.size() + slack, 0);
        return d;
    }
};
