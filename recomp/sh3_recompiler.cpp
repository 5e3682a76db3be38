// The recompiler record: construction, attachment, reset, the code directory
// and the lookup the CPU loop makes before each instruction it would
// interpret.
#include "recomp/sh3_recompiler.h"

#include "recomp/recomp_tcc.h"

// Connects translated modules to the CPU: attach sizes the tables for the given ROM and RAM,
// hook_cpu hands the CPU a lookup callback and the code map, and lookup turns a PC into module
// code plus a goto index. A PC without code is queued once in misses for later translation. The
// directory has one slot per halfword, so PCs that differ only in their upper bits compete for it,
// and a displaced entry waits in shadowed. Attach has to precede hook_cpu, because it unhooks the
// CPU and rebuilds the tables.
sh3_recompiler *sh3_recompiler_current = nullptr;

sh3_recompiler::sh3_recompiler() {
    if (!sh3_decode_table_built)
        sh3_decode_table_build();
    sh3_recompiler_current = this;
}

sh3_recompiler::~sh3_recompiler() {
    join_worker();
    if (job) {
        recomp_tcc_delete(job->state);
        delete job;
        job = nullptr;
    }
    for (recomp_module &m : modules)
        recomp_tcc_delete(m.state);
    unhook_cpu();
    if (sh3_recompiler_current == this)
        sh3_recompiler_current = nullptr;
}

void sh3_recompiler::join_worker() {
    if (worker.joinable())
        worker.join();
}

void sh3_recompiler::attach(const recomp_memory &mem) {
    // The directory is rebuilt, so a hook or code map handed out before
    // would point at stale tables.
    unhook_cpu();
    reset();
    rom_words = mem.rom_words;
    rom_size = mem.rom_size;
    ram_words = mem.ram_words;
    ram_base = mem.ram_base;
    ram_size = mem.ram_size;
    idle_addr = mem.idle_addr;
    size_t slots = (size_t(rom_size) + ram_size) / 2;
    dir.assign_zero(slots);
    code_state.assign_zero(slots);
    codemap.assign_zero(ram_size / 2 + 4);
    ents.assign(1, E_{0, 0, 0});
    ctx.rom = reinterpret_cast<const uint8_t *>(rom_words);
    ctx.ram = reinterpret_cast<uint8_t *>(ram_words);
    ctx.codemap = codemap.data();
    ctx.dir = dir.data();
    ctx.ents = ents.data();
    ctx.exit_req = 0;
}

void sh3_recompiler::reset() {
    // The worker may still be writing into the job, so it is joined before the job and its
    // compiler state are freed.
    join_worker();
    if (job) {
        recomp_tcc_delete(job->state);
        delete job;
        job = nullptr;
    }
    job_done.exchange(0);
    for (recomp_module &m : modules)
        recomp_tcc_delete(m.state);
    modules.clear();
    modules.shrink_to_fit();
    dir.clear_zero();
    code_state.clear_zero();
    codemap.clear_zero();
    codemap_overflow.clear();
    shadowed.clear();
    // Entry 0 stays a dummy so that 0 in the directory can mean "none"; the context pointer is
    // then refreshed because the vector may have moved.
    ents.assign(1, E_{0, 0, 0});
    ctx.ents = ents.data();
    misses.clear();
    insns_translated = 0;
    modules_installed = 0;
    modules_invalidated = 0;
    compile_ms = 0;
    source_bytes = 0;
}

sh3_native_code sh3_recompiler::lookup(uint32_t pc, int32_t &k) {
    ctx.exit_req = 0;
    if (pc & 1)
        return nullptr;
    uint32_t p = pc & AM;
    if (!is_code_address(p))
        return nullptr;
    uint32_t s = slot_of(p);
    uint32_t e = dir[s];
    // The slot ignores the top three bits: 0x8C001000 and 0xAC001000 both mask to 0x0C001000. Only
    // the full PC decides whether this entry matches.
    if (e && ents[e].vaddr == pc) {
        k = int32_t(ents[e].index);
        return modules[ents[e].module].m;
    }
    if (!shadowed.empty()) {
        // The same code through another alias: put its entry back in the
        // directory instead of translating it once more.
        auto it = shadowed.find(pc);
        if (it != shadowed.end()) {
            uint32_t old = it->second;
            shadowed.erase(it);
            if (ents[old].vaddr == pc && modules[ents[old].module].live) {
                if (e)
                    shadowed[ents[e].vaddr] = e;
                dir[s] = old;
                k = int32_t(ents[old].index);
                return modules[ents[old].module].m;
            }
        }
    }
    // Both nonzero states stop here, so a PC that is untranslatable or already waiting is not
    // queued again.
    if (code_state[s])
        return nullptr;
    code_state[s] = 2;
    misses.push_back(pc);
    return nullptr;
}

bool sh3_recompiler::translated_at(uint32_t pc) const {
    uint32_t p = pc & AM;
    if ((pc & 1) || !is_code_address(p))
        return false;
    uint32_t e = dir[slot_of(p)];
    if (e && ents[e].vaddr == pc)
        return true;
    auto it = shadowed.find(pc);
    return it != shadowed.end() && ents[it->second].vaddr == pc && modules[ents[it->second].module].live;
}

void sh3_recompiler::codemap_raise(uint32_t p) {
    uint32_t i = (p - ram_base) / 2;
    // The byte stays at 255 and the excess is counted aside: 257 raises leave 255 plus 2, and
    // three lowers then give 254.
    if (codemap[i] == 255)
        codemap_overflow[i]++;
    else
        codemap[i]++;
}

void sh3_recompiler::codemap_lower(uint32_t p) {
    uint32_t i = (p - ram_base) / 2;
    if (codemap[i] == 0)
        return;
    if (codemap[i] == 255) {
        auto it = codemap_overflow.find(i);
        if (it != codemap_overflow.end()) {
            if (--it->second == 0)
                codemap_overflow.erase(it);
            return;
        }
    }
    codemap[i]--;
}

sh3_native_code sh3_recompiler::cpu_lookup(void *context, uint32_t pc, int32_t *k, S_ *) {
    return static_cast<sh3_recompiler *>(context)->lookup(pc, *k);
}

void sh3_recompiler::hook_cpu(sh3_device *cpu, const uint8_t **code_map_slot) {
    unhook_cpu();
    hooked_cpu = cpu;
    hooked_code_map = code_map_slot;
    cpu->native_lookup = &sh3_recompiler::cpu_lookup;
    cpu->native_context = this;
    if (code_map_slot)
        *code_map_slot = codemap.data();
}

void sh3_recompiler::unhook_cpu() {
    // Another recompiler may have hooked the same CPU since, and its hook has to survive.
    if (hooked_cpu && hooked_cpu->native_context == this) {
        hooked_cpu->native_lookup = nullptr;
        hooked_cpu->native_context = nullptr;
    }
    // This compares with the current table address, so unhooking must come before the code map is
    // reallocated.
    if (hooked_code_map && *hooked_code_map == codemap.data())
        *hooked_code_map = nullptr;
    hooked_cpu = nullptr;
    hooked_code_map = nullptr;
}
