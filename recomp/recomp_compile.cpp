// Compile jobs: TinyCC in memory, installation into the directory, the
// per-frame pump that compiles batches of misses on the compile thread, and
// the synchronous translation at power-on.
#include <libtcc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/host_memory.h"
#include "core/shown_text.h"
#include "recomp/recomp_tcc.h"
#include "recomp/recomp_tcc_system.h"
#include "recomp/sh3_recompiler.h"

namespace {

// Turns a job's C source into machine code and enters the result in the directory. Compiling holds
// a process-wide lock and reports trouble through the job's error string. Installing first checks
// that guest memory still holds the translated opcodes, then hands the TinyCC state to a module.
// Misses take this path over several calls with one worker job at a time, while a given list of
// entry points is compiled and installed batch by batch on the calling thread.
std::mutex &tcc_mutex() {
    static std::mutex m;
    return m;
}

void recomp_error_sink(void *opaque, const char *message) {
    std::string &text = *static_cast<std::string *>(opaque);
    // The limit is tested before appending, so the text can pass 2000 characters: at 1999 the next
    // message still goes in whole.
    if (text.size() >= 2000)
        return;
    text += message;
    text += "\n";
}

}  // namespace

// TinyCC's relocation turns heap pages executable and ends the process (or
// leaves them as they were) when that is refused; ask the same of one page
// first.
bool (*recomp_exec_memory_probe)() = host_heap_can_execute;

void recomp_tcc_delete(TCCState *state) {
    if (!state)
        return;
    std::lock_guard<std::mutex> lock(tcc_mutex());
    tcc_delete(state);
}

void recomp_job::compile() {
    auto start = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(tcc_mutex());
    if (!recomp_exec_memory_probe()) {
        error = "TinyCC: executable memory is not available";
        return;
    }
    TCCState *s = tcc_new();
    if (!s) {
        error = "TinyCC could not start";
        return;
    }
    std::string messages;
    tcc_set_error_func(s, &messages, recomp_error_sink);
    tcc_set_options(s, "-nostdlib -nostdinc");
    tcc_set_output_type(s, TCC_OUTPUT_MEMORY);
    tcc_add_symbol(s, "rc_rb", reinterpret_cast<const void *>(&rc_rb));
    tcc_add_symbol(s, "rc_rw", reinterpret_cast<const void *>(&rc_rw));
    tcc_add_symbol(s, "rc_rl", reinterpret_cast<const void *>(&rc_rl));
    tcc_add_symbol(s, "rc_wb", reinterpret_cast<const void *>(&rc_wb));
    tcc_add_symbol(s, "rc_ww", reinterpret_cast<const void *>(&rc_ww));
    tcc_add_symbol(s, "rc_wl", reinterpret_cast<const void *>(&rc_wl));
    tcc_add_symbol(s, "rc_exec", reinterpret_cast<const void *>(&rc_exec));
    tcc_add_symbol(s, "rc_irq", reinterpret_cast<const void *>(&rc_irq));
    tcc_add_symbol(s, "rc_codew", reinterpret_cast<const void *>(&rc_codew));
    // What TinyCC's own code calls for block copies and clears; not every
    // system's libtcc looks for them in the process.
    tcc_add_symbol(s, "memcpy", reinterpret_cast<const void *>(&std::memcpy));
    tcc_add_symbol(s, "memmove", reinterpret_cast<const void *>(&std::memmove));
    tcc_add_symbol(s, "memset", reinterpret_cast<const void *>(&std::memset));
    recomp_tcc_system_symbols(s);
    if (tcc_compile_string(s, source.c_str()) < 0 || tcc_relocate(s, TCC_RELOCATE_AUTO) < 0) {
        error = "TinyCC: " + messages;
        // The lock is already held here and std::mutex is not recursive, so this calls tcc_delete
        // directly; recomp_tcc_delete would lock it a second time.
        tcc_delete(s);
        return;
    }
    void *fm = tcc_get_symbol(s, "m");
    void *fs = tcc_get_symbol(s, "setup");
    if (!fm || !fs) {
        error = "TinyCC: no entry symbol";
        tcc_delete(s);
        return;
    }
    state = s;
    m = reinterpret_cast<sh3_native_code>(fm);
    setup = reinterpret_cast<recomp_setup_fn>(fs);
    std::string().swap(source);
    compile_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool sh3_recompiler::install_module(recomp_job &j) {
    // Guest memory may have changed while the worker compiled, so every opcode, delay slots
    // included, is read again. All records pass before anything is modified, so a discarded job
    // leaves the directory and counters as they were.
    for (const recomp_insn &r : j.insns) {
        uint32_t p = r.vaddr & AM;
        bool changed = read_opcode(p) != r.opcode ||
                       ((r.kind == SH3_KIND_DELAYED || r.kind == SH3_KIND_DYNAMIC) &&
                        read_opcode((r.vaddr + 2) & AM) != r.slot_opcode);
        if (changed || translated_at(r.vaddr)) {
            recomp_tcc_delete(j.state);
            j.state = nullptr;
            jobs_discarded++;
            return false;
        }
    }
    uint32_t me = uint32_t(modules.size());
    // The module keeps this number and compares it with the module field of directory entries, so
    // it must equal the position that push_back gives the module below.
    j.setup(&ctx, me);
    compile_ms += j.compile_ms;
    recomp_module mod;
    mod.state = j.state;
    mod.m = j.m;
    mod.live = 1;
    // The module owns the state from here on; null keeps the callers' later recomp_tcc_delete from
    // freeing installed code.
    j.state = nullptr;
    for (size_t i = 0; i < j.insns.size(); i++) {
        const recomp_insn &r = j.insns[i];
        uint32_t e = uint32_t(ents.size());
        ents.push_back(E_{r.vaddr, me, uint32_t(i)});
        uint32_t p = r.vaddr & AM;
        uint32_t s = slot_of(p);
        // An entry of another alias of this halfword stays relinkable.
        if (uint32_t old = dir[s])
            shadowed[ents[old].vaddr] = old;
        // The newest alias wins the slot. 0x8C001000 and 0x0C001000 both mask to 0x0C001000 and so
        // share one, while their entries keep the full address.
        dir[s] = e;
        mod.addrs.push_back(r.vaddr);
        mod.opcodes.push_back(r.opcode);
        if (p - ram_base < ram_size)
            codemap_raise(p);
        if (r.kind == SH3_KIND_DELAYED || r.kind == SH3_KIND_DYNAMIC) {
            uint32_t q = (r.vaddr + 2) & AM;
            // The slot is recorded with its branch because its code is part of the branch's block.
            // If it also has a record of its own, its halfword is counted twice and later lowered
            // twice.
            mod.addrs.push_back(r.vaddr + 2);
            mod.opcodes.push_back(r.slot_opcode);
            if (q - ram_base < ram_size)
                codemap_raise(q);
        }
    }
    // Appending may have moved the entries, so the pointers that translated code reads are
    // refreshed after the loop.
    ctx.dir = dir.data();
    ctx.ents = ents.data();
    modules.push_back(std::move(mod));
    insns_translated += uint32_t(j.insns.size());
    modules_installed++;
    return true;
}

bool sh3_recompiler::translate_misses(std::string &error) {
    if (job) {
        if (!job_done.load())
            return true;
        // Joining comes before the job is read or deleted, since the worker uses it through a raw
        // pointer.
        join_worker();
        std::string err = job->error;
        // A module discarded because memory changed is no error, so the result is not looked at.
        if (err.empty())
            install_module(*job);
        recomp_tcc_delete(job->state);
        delete job;
        job = nullptr;
        job_done.exchange(0);
        if (!err.empty()) {
            error = err;
            return false;
        }
    }
    // invalidate_module only marks a module dead, because the write that killed it may come from
    // that module's own running code. Its memory is released here instead. The element stays in
    // the vector, as entries refer to modules by index.
    for (recomp_module &m : modules) {
        if (!m.live && m.state) {
            recomp_tcc_delete(m.state);
            m.state = nullptr;
            m.m = nullptr;
            std::vector<uint32_t>().swap(m.addrs);
            std::vector<uint16_t>().swap(m.opcodes);
        }
    }
    if (misses.empty())
        return true;
    std::vector<uint32_t> batch;
    batch.swap(misses);
    if (std::getenv("TB77_RECOMP_DEBUG")) {
        std::string line;
        for (size_t i = 0; i < batch.size() && i < 8; i++) {
            char pc[12];
            std::snprintf(pc, sizeof pc, " %08X", batch[i]);
            line += pc;
        }
        stderr_line("translate %zu misses:%s", batch.size(), line.c_str());
    }
    // This runs before the batch is cut, so misses that are put back for later are reset as well.
    for (uint32_t pc : batch) {
        uint32_t p = pc & AM;
        if (is_code_address(p) && code_state[slot_of(p)] == 2)
            code_state[slot_of(p)] = 0;
    }
    // With MAX_BATCH + 5 misses, the last 5 go back to the list and wait for a later call.
    if (batch.size() > MAX_BATCH) {
        misses.assign(batch.begin() + MAX_BATCH, batch.end());
        batch.resize(MAX_BATCH);
    }
    recomp_job *j = new recomp_job;
    if (!build_module(batch, *j)) {
        delete j;
        return true;
    }
    job = j;
    job_done.exchange(0);
    worker = std::thread([this, j] {
        j->compile();
        // Set last, so that a caller who sees it finds the job's results complete.
        job_done.exchange(1);
    });
    return true;
}

bool sh3_recompiler::translate(const std::vector<uint32_t> &entries, std::string &error) {
    // Batches run in order and the first failure stops the loop; modules installed by earlier
    // batches stay.
    for (size_t at = 0; at < entries.size(); at += MAX_BATCH) {
        size_t end = std::min(entries.size(), at + MAX_BATCH);
        std::vector<uint32_t> batch(entries.begin() + long(at), entries.begin() + long(end));
        if (!translate_batch(batch, error))
            return false;
    }
    return true;
}

bool sh3_recompiler::translate_batch(const std::vector<uint32_t> &entries, std::string &error) {
    recomp_job j;
    // Nothing to compile counts as success.
    if (!build_module(entries, j))
        return true;
    j.compile();
    if (!j.error.empty()) {
        error = j.error;
        return false;
    }
    install_module(j);
    recomp_tcc_delete(j.state);
    return true;
}
