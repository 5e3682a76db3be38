#include "core/host_memory.h"

#include <malloc.h>
#include <windows.h>

#include <new>

void *host_pages_zeroed(size_t bytes) {
    // Committed pages are zero-filled on first touch; only those take memory.
    void *p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!p)
        throw std::bad_alloc();
    return p;
}

bool host_pages_drop(void *p, size_t bytes) {
    if (!VirtualFree(p, bytes, MEM_DECOMMIT))
        return false;
    // The range stays reserved, so committing it again cannot land elsewhere;
    // failing here leaves pages that fault, so it ends the program instead.
    if (!VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE))
        throw std::bad_alloc();
    return true;
}

void host_pages_free(void *p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }

void *host_memory_file_create(size_t bytes, host_memory_file &file) {
    file = HOST_NO_MEMORY_FILE;
    uint64_t size = bytes;
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(size >> 32), DWORD(size),
                                  nullptr);
    if (!h)
        return nullptr;
    void *p = MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, bytes);
    if (!p) {
        CloseHandle(h);
        return nullptr;
    }
    file = reinterpret_cast<host_memory_file>(h);
    return p;
}

void *host_memory_file_view(host_memory_file file, size_t bytes) {
    return MapViewOfFile(reinterpret_cast<HANDLE>(file), FILE_MAP_COPY, 0, 0, bytes);
}

// A view's copied pages cannot be dropped in place: a new view it is.
bool host_memory_view_drop(void *, size_t) { return false; }

void host_memory_unmap(void *p, size_t) { UnmapViewOfFile(p); }

void host_memory_file_close(host_memory_file file) {
    if (file != HOST_NO_MEMORY_FILE)
        CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool host_heap_can_execute() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize ? info.dwPageSize : 4096;
    void *p = _aligned_malloc(page, page);
    if (!p)
        return false;
    DWORD old = 0;
    bool ok = VirtualProtect(p, page, PAGE_EXECUTE_READWRITE, &old) != 0;
    if (ok)
        VirtualProtect(p, page, old, &old);
    _aligned_free(p);
    return ok;
}
