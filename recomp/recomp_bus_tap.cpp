#include "recomp/recomp_bus_tap.h"

#include "recomp/sh3_recompiler.h"

namespace {

recomp_bus_tap &tap(void *user) {
    return *static_cast<recomp_bus_tap *>(user);
}

// Reports a write of `size` bytes at the aligned physical address a when a
// counter of one of its halfwords is set.
void report(recomp_bus_tap &t, uint32_t a, uint32_t size) {
    sh3_recompiler *r = t.rec;
    if (!r || r->codemap.empty() || a - r->ram_base >= r->ram_size)
        return;
    uint32_t i = (a - r->ram_base) / 2;
    bool hit = false;
    for (uint32_t h = 0; h < (size + 1) / 2; h++)
        hit |= r->codemap[i + h] != 0;
    if (hit)
        r->code_written(a, size);
}

uint64_t r8(void *u, uint32_t a) { return tap(u).inner.read8(tap(u).inner.user, a); }
uint64_t r16(void *u, uint32_t a) { return tap(u).inner.read16(tap(u).inner.user, a); }
uint64_t r32(void *u, uint32_t a) { return tap(u).inner.read32(tap(u).inner.user, a); }
uint64_t r64(void *u, uint32_t a) { return tap(u).inner.read64(tap(u).inner.user, a); }
void w8(void *u, uint32_t a, uint8_t v) {
    tap(u).inner.write8(tap(u).inner.user, a, v);
    report(tap(u), a, 1);
}
void w16(void *u, uint32_t a, uint16_t v) {
    tap(u).inner.write16(tap(u).inner.user, a, v);
    report(tap(u), a & ~1u, 2);
}
void w32(void *u, uint32_t a, uint32_t v) {
    tap(u).inner.write32(tap(u).inner.user, a, v);
    report(tap(u), a & ~3u, 4);
}
void w64(void *u, uint32_t a, uint64_t v) {
    tap(u).inner.write64(tap(u).inner.user, a, v);
    report(tap(u), a & ~7u, 8);
}

}  // namespace

void recomp_bus_tap::install(sh3_device *c, sh3_recompiler *r) {
    cpu = c;
    rec = r;
    inner = c->program;
    inner_rom = c->direct_rom;
    inner_ram = c->direct_ram;
    c->direct_rom = sh3_direct_region{};
    c->direct_ram = sh3_direct_region{};
    c->program.user = this;
    c->program.read8 = r8;
    c->program.read16 = r16;
    c->program.read32 = r32;
    c->program.read64 = r64;
    c->program.write8 = w8;
    c->program.write16 = w16;
    c->program.write32 = w32;
    c->program.write64 = w64;
}

void recomp_bus_tap::remove() {
    if (cpu && cpu->program.user == this) {
        cpu->program = inner;
        cpu->direct_rom = inner_rom;
        cpu->direct_ram = inner_ram;
    }
    cpu = nullptr;
}
