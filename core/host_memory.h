#pragma once
// Memory straight from the system: zeroed pages that cost nothing until
// they are touched, handed back as zero without being written, and memory
// files whose pages copy-on-write views share.  One implementation per
// system (host_memory_posix.cpp, host_memory_win32.cpp).
#include <cstddef>
#include <cstdint>

// `bytes` (> 0) zeroed bytes, page aligned.  Failure throws std::bad_alloc.
void *host_pages_zeroed(size_t bytes);
// Makes every page of a host_pages_zeroed block read as zero again without
// writing it.  False when the system would not (the caller clears it).
bool host_pages_drop(void *p, size_t bytes);
void host_pages_free(void *p, size_t bytes);

// A memory file: `bytes` zeroed bytes of system memory with no name on disk,
// mapped writable at the address returned, that views can map
// copy-on-write.  Null (and `file` HOST_NO_MEMORY_FILE) where the system has
// none or the mapping fails.
using host_memory_file = intptr_t;
constexpr host_memory_file HOST_NO_MEMORY_FILE = -1;
void *host_memory_file_create(size_t bytes, host_memory_file &file);
// A private copy-on-write view of the whole file: it reads the file's bytes
// until written.  Null on failure.
void *host_memory_file_view(host_memory_file file, size_t bytes);
// Drops what a view wrote, so that it reads the file's bytes again.  False
// when the system cannot (the caller maps a new view).
bool host_memory_view_drop(void *view, size_t bytes);
// Unmaps the writable mapping or a view.
void host_memory_unmap(void *p, size_t bytes);
// Closes the file; its pages go once no mapping is left.
void host_memory_file_close(host_memory_file file);

// Whether pages of the C heap can be made executable in place, as TinyCC's
// relocation does (it ends the process when the system refuses).
bool host_heap_can_execute();
