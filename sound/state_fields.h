#pragma once
// The two directions of a device's field list: one visit function per device
// walks its fields in layout order with one of these.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/state_io.h"

// Arrays of numbers are stored as the little-endian bytes of their elements
// in order, which on a little-endian host is the array's own memory: one
// copy instead of a call per element.  (bool has no field form at all.)
template <class T>
constexpr bool state_bulk_field = std::endian::native == std::endian::little && std::is_array_v<T> &&
                                  std::is_arithmetic_v<std::remove_all_extents_t<T>> &&
                                  !std::is_same_v<std::remove_cv_t<std::remove_all_extents_t<T>>, bool>;

struct state_save_io {
    state_writer &w;

    template <class T>
    void field(const T &v) {
        if constexpr (state_bulk_field<T>) {
            w.write_bytes(&v, sizeof v);
        } else if constexpr (std::is_array_v<T>) {
            for (const auto &e : v)
                field(e);
        } else if constexpr (std::is_same_v<T, double>) {
            w.write_f64(v);
        } else {
            static_assert(std::is_integral_v<T>);
            using U = std::make_unsigned_t<T>;
            const U u = U(v);
            if constexpr (sizeof(T) == 1)
                w.write_u8(uint8_t(u));
            else if constexpr (sizeof(T) == 2)
                w.write_u16(uint16_t(u));
            else if constexpr (sizeof(T) == 4)
                w.write_u32(uint32_t(u));
            else
                w.write_u64(uint64_t(u));
        }
    }
    template <class T>
    void kept(const T &v) {
        field(v);
    }
};

struct state_load_io {
    state_reader &r;

    template <class T>
    void field(T &v) {
        if constexpr (state_bulk_field<T>) {
            r.read_bytes(&v, sizeof v);
        } else if constexpr (std::is_array_v<T>) {
            for (auto &e : v)
                field(e);
        } else if constexpr (std::is_same_v<T, double>) {
            v = r.read_f64();
        } else {
            static_assert(std::is_integral_v<T>);
            if constexpr (sizeof(T) == 1)
                v = T(r.read_u8());
            else if constexpr (sizeof(T) == 2)
                v = T(r.read_u16());
            else if constexpr (sizeof(T) == 4)
                v = T(r.read_u32());
            else
                v = T(r.read_u64());
        }
    }
    // Read and dropped: the value stays what construction made it.
    template <class T>
    void kept(T &) {
        r.take(sizeof(T));
    }
};
