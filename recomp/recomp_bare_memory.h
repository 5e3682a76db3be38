#pragma once
// The recompiler's view of the stand-in board's memory, for the tools, tests
// and benchmarks that run bare images on it.
#include "cpu/sh3/sh3_bare_board.h"
#include "recomp/sh3_recompiler.h"

// idle_addr names the idle-loop word; by default the word past RAM, so no
// RAM word is one.
inline recomp_memory bare_board_memory(sh3_bare_board &b, uint32_t idle_addr = SH3_BARE_RAM_BASE + SH3_BARE_RAM_SIZE) {
    recomp_memory m;
    m.rom_words = b.rom.data();
    m.rom_size = SH3_BARE_ROM_REGION;
    m.ram_words = b.ram.data();
    m.ram_base = SH3_BARE_RAM_BASE;
    m.ram_size = SH3_BARE_RAM_SIZE;
    m.idle_addr = idle_addr;
    return m;
}
