#pragma once
// A fixed-size array of zero-initialised elements whose pages are mapped
// lazily: the directory and the per-halfword tables span every code
// halfword (tens of megabytes) but only the pages of translated code are
// ever touched, so neither allocating nor clearing them may touch the rest.
#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>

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
        void *p = mmap(nullptr, bytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        p_ = static_cast<T *>(p);
        n_ = n;
    }
    // Every element back to zero; the size stays.
    void clear_zero() {
        if (!p_)
            return;
        // Dropping the pages makes them read as zero again without writing.
        if (madvise(p_, bytes(n_), MADV_DONTNEED) != 0)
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
            munmap(p_, bytes(n_));
        p_ = nullptr;
        n_ = 0;
    }
    T *p_ = nullptr;
    size_t n_ = 0;
};
