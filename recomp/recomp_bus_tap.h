#pragma once
// Reports main-RAM writes over translated code to a recompiler, for hosts
// whose memory handlers do not test the code map themselves (the stand-in
// board of the tools and tests).  The tap sits in front of a CPU's program
// accessor block and forwards every access to the block it replaced; after a
// write into the RAM window it tests the code-map counters of the written
// halfwords and calls code_written with the aligned address and size, as the
// board's own handlers do.
#include "cpu/sh3/sh3_device.h"

class sh3_recompiler;

struct recomp_bus_tap {
    // The block the tap replaced, with the CPU's direct regions, which the
    // CPU goes without while the tap is in place.
    sh3_program_bus inner;
    sh3_recompiler *rec = nullptr;
    sh3_device *cpu = nullptr;

    // Puts the tap in front of cpu->program; the tap must outlive its use.
    void install(sh3_device *cpu, sh3_recompiler *rec);
    // Puts the replaced block back.
    void remove();
};
