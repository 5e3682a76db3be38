/*
 * Puts forwarding accessors in front of a CPU's program bus. Reads pass straight through, while
 * writes reach the replaced block first and are then checked against the code map, so code_written
 * runs with the new value already stored. The tap's own address is the user pointer through which
 * the accessors find that block and the recompiler.
 */
#include "recomp/recomp_bus_tap.h"

#include "recomp/sh3_recompiler.h"

namespace {

recomp_bus_tap &tap(void *user) {
    return *static_cast<recomp_bus_tap *>(user);
}

const sh3_space_ops &inner(void *user) { return tap(user).inner.program; }

// Reports a write of `size` bytes at the aligned physical address a when a
// counter of one of its halfwords is set.
void report(recomp_bus_tap &t, uint32_t a, uint32_t size) {
    sh3_recompiler *r = t.rec;
    // An address below the RAM base wraps to a large unsigned value, so one comparison covers both
    // ends.
    if (!r || r->codemap.empty() || a - r->ram_base >= r->ram_size)
        return;
    uint32_t i = (a - r->ram_base) / 2;
    bool hit = false;
    // A byte write tests one counter, an 8-byte write four.
    for (uint32_t h = 0; h < (size + 1) / 2; h++)
        hit |= r->codemap[i + h] != 0;
    if (hit)
        r->code_written(a, size);
}

uint64_t r8(void *u, uint32_t a) { return inner(u).read8(inner(u).user, a); }
uint64_t r16(void *u, uint32_t a) { return inner(u).read16(inner(u).user, a); }
uint64_t r32(void *u, uint32_t a) { return inner(u).read32(inner(u).user, a); }
uint64_t r64(void *u, uint32_t a) { return inner(u).read64(inner(u).user, a); }
void w8(void *u, uint32_t a, uint8_t v) {
    inner(u).write8(inner(u).user, a, v);
    report(tap(u), a, 1);
}
void w16(void *u, uint32_t a, uint16_t v) {
    inner(u).write16(inner(u).user, a, v);
    report(tap(u), a & ~1u, 2);
}
void w32(void *u, uint32_t a, uint32_t v) {
    inner(u).write32(inner(u).user, a, v);
    report(tap(u), a & ~3u, 4);
}
void w64(void *u, uint32_t a, uint64_t v) {
    inner(u).write64(inner(u).user, a, v);
    report(tap(u), a & ~7u, 8);
}

}  // namespace

void recomp_bus_tap::install(sh3_device *c, sh3_recompiler *r) {
    cpu = c;
    rec = r;
    inner = c->swap_program({sh3_space_ops{this, r8, r16, r32, r64, w8, w16, w32, w64}});
}

void recomp_bus_tap::remove() {
    // Restores only while the tap is still installed, so a block set later is not overwritten.
    if (cpu && cpu->program.user == this)
        cpu->swap_program(inner);
    cpu = nullptr;
}
