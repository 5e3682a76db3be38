// Invalidation of modules whose code has been written, revalidation after a
// state load, and the runtime entry points that translated code calls.
#include "recomp/sh3_recompiler.h"

// Keeps translated code in step with guest memory and serves the calls that code makes. A write
// that hits a counted halfword kills each live module containing it, and a state load compares
// every live module's recorded opcodes with memory. Both set exit_req to make running translated
// code leave; the modules' memory is freed elsewhere. The C-linkage functions take the device as
// an untyped pointer and pass accesses, single instructions and interrupts on to it.
void sh3_recompiler::code_written(uint32_t address, uint32_t size) {
    // Nothing was written: at address 0 the range arithmetic below would
    // otherwise wrap and walk the whole address space.
    if (size == 0)
        return;
    uint32_t first = address & ~1u;
    // Four bytes at 0x0C000101 touch the halfwords at 0x0C000100, 0x0C000102 and 0x0C000104. A
    // range that wraps past the top of the address space ends below its start and is ignored.
    uint32_t last = (address + size - 1) & ~1u;
    if (last < first)
        return;
    bool invalidated = false;
    for (uint32_t h = first;; h += 2) {
        // The address is compared unmasked, so callers pass physical addresses, as the write
        // macros do.
        if (h - ram_base < ram_size && codemap[(h - ram_base) / 2] != 0) {
            for (uint32_t i = 0; i < modules.size(); i++) {
                recomp_module &m = modules[i];
                if (!m.live)
                    continue;
                for (uint32_t a : m.addrs) {
                    if ((a & AM) == h) {
                        invalidate_module(i);
                        invalidated = true;
                        break;
                    }
                }
            }
        }
        // Testing for equality ends the loop even at 0xFFFFFFFE, where h + 2 would wrap to 0.
        if (h == last)
            break;
    }
    if (invalidated)
        ctx.exit_req = 1;
}

void sh3_recompiler::invalidate_module(uint32_t index) {
    // A second call for a dead module must do nothing, or the code-map counters would be lowered
    // twice.
    if (index >= modules.size() || !modules[index].live)
        return;
    recomp_module &m = modules[index];
    m.live = 0;
    modules_invalidated++;
    for (uint32_t a : m.addrs) {
        uint32_t p = a & AM;
        uint32_t s = slot_of(p);
        uint32_t e = dir[s];
        // The slot may belong to another module's alias by now, and that entry must survive. The
        // value 1 is odd, so it matches no instruction address.
        if (e && ents[e].module == index) {
            dir[s] = 0;
            ents[e].vaddr = 1;
        }
        if (!shadowed.empty()) {
            auto it = shadowed.find(a);
            if (it != shadowed.end() && ents[it->second].module == index) {
                ents[it->second].vaddr = 1;
                shadowed.erase(it);
            }
        }
        if (p - ram_base < ram_size)
            codemap_lower(p);
        code_state[s] = 0;
    }
}

void sh3_recompiler::revalidate() {
    for (uint32_t i = 0; i < modules.size(); i++) {
        recomp_module &m = modules[i];
        if (!m.live)
            continue;
        for (size_t j = 0; j < m.addrs.size(); j++) {
            if (read_opcode(m.addrs[j] & AM) != m.opcodes[j]) {
                invalidate_module(i);
                break;
            }
        }
    }
    ctx.exit_req = 1;
}

extern "C" {

uint32_t rc_rb(void *D, uint32_t a) {
    return static_cast<sh3_device *>(D)->RB(a) & 0xFF;
}
uint32_t rc_rw(void *D, uint32_t a) {
    return static_cast<sh3_device *>(D)->RW(a) & 0xFFFF;
}
uint32_t rc_rl(void *D, uint32_t a) {
    return static_cast<sh3_device *>(D)->RL(a);
}
void rc_wb(void *D, uint32_t a, uint32_t v) {
    static_cast<sh3_device *>(D)->WB(a, v & 0xFF);
}
void rc_ww(void *D, uint32_t a, uint32_t v) {
    static_cast<sh3_device *>(D)->WW(a, v & 0xFFFF);
}
void rc_wl(void *D, uint32_t a, uint32_t v) {
    static_cast<sh3_device *>(D)->WL(a, v);
}
void rc_exec(void *D, uint32_t opcode) {
    static_cast<sh3_device *>(D)->execute_one(uint16_t(opcode));
}

// The acceptance scan the CPU loop makes after an interpreted instruction.
void rc_irq(void *D) {
    sh3_device *cpu = static_cast<sh3_device *>(D);
    cpu->exception_taken = 0;
    int32_t best = -1;
    int chosen = 0;
    for (int k = 0; k < SH3_EXCEPTION_COUNT; k++) {
        // Equal priorities go to the lowest index: with priority 5 requested at 3 and 7, 3 is
        // chosen. Starting from -1 lets priority 0 count.
        if (cpu->exception_requested[k] && cpu->exception_priority[k] > best) {
            best = cpu->exception_priority[k];
            chosen = k;
        }
    }
    if (best >= 0)
        cpu->accept_interrupt("sh4_execute", chosen);
}

void rc_codew(void *, uint32_t a, uint32_t size) {
    if (sh3_recompiler_current)
        sh3_recompiler_current->code_written(a, size);
}

}  // extern "C"
