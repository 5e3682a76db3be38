#pragma once
// Little-endian state streams.  state_writer appends to a byte vector;
// state_reader is bounded: a read that would pass the end yields zeros, sets
// the error flag and leaves the position where it was.  Every device's state
// code uses these, so one visit order per device can serve both directions.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/emu_time.h"

struct state_writer {
    std::vector<uint8_t> &out;
    explicit state_writer(std::vector<uint8_t> &o) : out(o) {}

    void write_bytes(const void *p, size_t n);
    void write_u8(uint8_t v) { out.push_back(v); }
    void write_u16(uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        write_bytes(b, 2);
    }
    void write_u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        write_bytes(b, 4);
    }
    void write_u64(uint64_t v) {
        write_u32(uint32_t(v));
        write_u32(uint32_t(v >> 32));
    }
    void write_s32(int32_t v) { write_u32(uint32_t(v)); }
    void write_s64(int64_t v) { write_u64(uint64_t(v)); }
    void write_f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        write_u32(u);
    }
    void write_f64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        write_u64(u);
    }
    // seconds as s32, then attoseconds as s64
    void write_time(emu_time t) {
        write_s32(t.seconds);
        write_s64(t.attoseconds);
    }
};

struct state_reader {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool error = false;

    state_reader() = default;
    state_reader(const uint8_t *d, size_t n) : data(d), size(n) {}
    explicit state_reader(const std::vector<uint8_t> &v) : data(v.data()), size(v.size()) {}

    size_t remaining() const { return size - pos; }
    bool at_end() const { return pos == size; }

    bool read_bytes(void *dst, size_t n) {
        if (n > size - pos) {
            if (n)
                std::memset(dst, 0, n);
            error = true;
            return false;
        }
        if (n)
            std::memcpy(dst, data + pos, n);
        pos += n;
        return true;
    }
    // Skips n bytes (with the same bound rule), returning where they start.
    const uint8_t *take(size_t n) {
        if (n > size - pos) {
            error = true;
            return nullptr;
        }
        const uint8_t *p = data + pos;
        pos += n;
        return p;
    }
    uint8_t read_u8() {
        uint8_t b = 0;
        read_bytes(&b, 1);
        return b;
    }
    uint16_t read_u16() {
        uint8_t b[2];
        read_bytes(b, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t read_u32() {
        uint8_t b[4];
        read_bytes(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    uint64_t read_u64() {
        uint64_t lo = read_u32();
        uint64_t hi = read_u32();
        return lo | (hi << 32);
    }
    int32_t read_s32() { return int32_t(read_u32()); }
    int64_t read_s64() { return int64_t(read_u64()); }
    float read_f32() {
        uint32_t u = read_u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    double read_f64() {
        uint64_t u = read_u64();
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    emu_time read_time() {
        emu_time t;
        t.seconds = read_s32();
        t.attoseconds = read_s64();
        return t;
    }
};
