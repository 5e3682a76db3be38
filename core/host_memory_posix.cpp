/*
 * Gets memory from the kernel with mmap. Zeroed blocks are anonymous private mappings. A memory
 * file is a descriptor mapped shared, so that writes reach the file, and views are private
 * mappings of the same descriptor. Outside Linux no memory file is made and the caller gets null.
 */
#include "core/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

void *host_pages_zeroed(size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

bool host_pages_drop(void *p, size_t bytes) { return madvise(p, bytes, MADV_DONTNEED) == 0; }

void host_pages_free(void *p, size_t bytes) { munmap(p, bytes); }

void *host_memory_file_create(size_t bytes, host_memory_file &file) {
    file = HOST_NO_MEMORY_FILE;
#if defined(__linux__)
    // MFD_CLOEXEC keeps the descriptor out of programs started with exec.
    int f = memfd_create("tb77-image", MFD_CLOEXEC);
    if (f >= 0 && ftruncate(f, off_t(bytes)) == 0) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
        if (p != MAP_FAILED) {
            file = f;
            return p;
        }
    }
    // Reached with f open when ftruncate or mmap failed; the descriptor would leak otherwise.
    if (f >= 0)
        close(f);
#else
    (void)bytes;
#endif
    return nullptr;
}

void *host_memory_file_view(host_memory_file file, size_t bytes) {
    // MAP_PRIVATE keeps what is written in the view out of the file and the other views.
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, int(file), 0);
    return p == MAP_FAILED ? nullptr : p;
}

// A private file mapping's dropped pages are read from the file again.
bool host_memory_view_drop(void *view, size_t bytes) { return madvise(view, bytes, MADV_DONTNEED) == 0; }

void host_memory_unmap(void *p, size_t bytes) { munmap(p, bytes); }

void host_memory_file_close(host_memory_file file) {
    if (file != HOST_NO_MEMORY_FILE)
        close(int(file));
}

bool host_heap_can_execute() {
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        page = 4096;
    void *p = nullptr;
    // The trial block is one whole aligned page, so changing its protection touches no other heap
    // data.
    if (posix_memalign(&p, size_t(page), size_t(page)) != 0)
        return false;
    bool ok = mprotect(p, size_t(page), PROT_READ | PROT_WRITE | PROT_EXEC) == 0;
    // The heap will reuse this page, so it goes back to plain read and write before the free.
    if (ok)
        mprotect(p, size_t(page), PROT_READ | PROT_WRITE);
    std::free(p);
    return ok;
}
