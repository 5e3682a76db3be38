#pragma once
// The C text of one module: prelude, memory macros, one labelled block per
// instruction with its exit, and the dynamic-dispatch tail.
#include <cstdint>
#include <string>
#include <vector>

struct recomp_insn;

// The fixed prelude; the memory macros are inserted right behind it.
extern const char recomp_prelude[];
constexpr size_t RECOMP_PRELUDE_SIZE = 1913;

// What the memory macros and the tail are built from.
struct recomp_text_layout {
    uint32_t rom_size = 0;
    uint32_t ram_base = 0;
    uint32_t ram_size = 0;
    uint32_t idle_addr = 0;
    uintptr_t rom_host = 0;      // host address of the ROM words
    uintptr_t ram_host = 0;      // host address of the RAM words
    uintptr_t codemap_host = 0;  // host address of the first code-map counter
};

// The module text for records sorted by address.
std::string recomp_module_text(const std::vector<recomp_insn> &records, const recomp_text_layout &layout);

// The six memory macros RB, RW, RL, WB, WW, WL, one line each.
std::string recomp_memory_macros(const recomp_text_layout &layout);
