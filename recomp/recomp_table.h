#pragma once
// A fixed-size array of zero-initialised elements whose pages are mapped
// lazily: the directory and the per-halfword tables span every code
// halfword (tens of megabytes) but only the pages of translated code are
// ever touched, so neither allocating nor clearing them may touch the rest.
#include <cstddef>
#include <cstring>

#include "core/host_memory.h"

template <typename T>
class recomp_table {
public:
    recomp_table() = default;
    ~recomp_table() { release(); }
    recomp_table(const recomp_table &) = delete;
    recomp_table &operator=(const recomp_table &) = delete;

    // n zero elements; the previous contents are dropped.
    void assign_zero(size_t n) {
        if (n == n_) {
            clear_zero();
            return;
        }
        release();
        if (n == 0)
            return;
        p_ = static_cast<T *>(host_pages_zeroed(bytes(n)));
        n_ = n;
    }
    // Every element back to zero; the size stays.
    void clear_zero() {
        if (!p_)
            return;
        // Dropping the pages makes them read as zero again without writing.
        if (!host_pages_drop(p_, bytes(n_)))
            std::memset(static_cast<void *>(p_), 0, n_ * sizeof(T));
    }

    T &operator[](size_t i) { return p_[i]; }
    const T &operator[](size_t i) const { return p_[i]; }
    T *data() { return p_; }
    const T *data() const { return p_; }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    T *begin() { return p_; }
    T *end() { return p_ + n_; }

private:
    static size_t bytes(size_t n) { return n * sizeof(T); }
    void release() {
        if (p_)
            host_pages_free(p_, bytes(n_));
        p_ = nullptr;
        n_ = 0;
    }
    T *p_ = nullptr;
    size_t n_ = 0;
};
