#pragma once
// The SH-3 recompiler: translates the game's SH-3 code into C modules,
// compiles them in memory with TinyCC, keeps the directory of translated
// entry points that the CPU loop consults, and invalidates modules when the
// game writes over translated code.
//
// Everything runs on the emulation thread except the compile of one job,
// which runs on the recompiler's compile thread and touches only that job.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cpu/sh3/sh3_device.h"
#include "recomp/recomp_table.h"
#include "recomp/sh3_decode.h"

struct TCCState;

// The memory the recompiler translates from.  Both images hold big-endian
// data in 64-bit host words (byte address a at host byte a XOR 7).
struct recomp_memory {
    const uint64_t *rom_words = nullptr;
    uint32_t rom_size = 0;
    uint64_t *ram_words = nullptr;
    uint32_t ram_base = 0;
    uint32_t ram_size = 0;
    uint32_t idle_addr = 0;  // the game's idle-loop word: never read directly
};

// One entry of the entry list, as every module's prelude declares it.
struct E_ {
    uint32_t vaddr;   // full PC installed for; 1 once unlinked
    uint32_t module;
    uint32_t index;   // position in the module's goto table
};

// The block every module reads, as its prelude declares it.
struct C_ {
    const uint8_t *rom;
    uint8_t *ram;
    const uint8_t *codemap;
    const uint32_t *dir;
    const E_ *ents;
    volatile int32_t exit_req;
};

// One discovered instruction.
struct recomp_insn {
    uint32_t vaddr;
    uint16_t opcode;
    uint16_t slot_opcode;  // kinds 2 and 3: the delay slot's opcode
    int32_t kind;
    uint8_t conditional;
    uint8_t call;
    int32_t disp;
};

using recomp_setup_fn = void (*)(C_ *c, uint32_t me);

// One compile job: discovered instructions, module text, compiled result.
struct recomp_job {
    std::vector<recomp_insn> insns;
    std::vector<uint32_t> entries;
    std::string source;
    TCCState *state = nullptr;  // owns the compiled code until installed
    sh3_native_code m = nullptr;
    recomp_setup_fn setup = nullptr;
    std::string error;  // empty: compiled
    double compile_ms = 0;

    // Compiles `source` with TinyCC; sets state, m, setup or error.
    void compile();
};

// One installed module.
struct recomp_module {
    TCCState *state = nullptr;  // null once its code has been freed
    sh3_native_code m = nullptr;
    std::vector<uint32_t> addrs;     // every instruction, delay slots included
    std::vector<uint16_t> opcodes;
    uint8_t live = 0;
};

class sh3_recompiler {
public:
    // --- fields, in the record's order ------------------------------------
    recomp_job *job = nullptr;  // the compile in flight
    std::thread worker;
    std::atomic<uint8_t> job_done{0};
    uint32_t builds_started = 0;
    uint32_t jobs_discarded = 0;
    const uint64_t *rom_words = nullptr;
    uint32_t rom_size = 0;
    uint64_t *ram_words = nullptr;
    uint32_t ram_base = 0;
    uint32_t ram_size = 0;
    uint32_t idle_addr = 0;
    C_ ctx{};
    recomp_table<uint32_t> dir;    // per slot: entry index, 0 = none
    std::vector<E_> ents;          // entry 0 is a dummy
    recomp_table<uint8_t> codemap;  // per RAM halfword: live modules holding it
    recomp_table<uint8_t> code_state;  // per slot: 0 unknown, 1 untranslatable, 2 queued
    std::vector<recomp_module> modules;
    std::vector<uint32_t> misses;
    uint32_t insns_translated = 0;
    uint32_t modules_installed = 0;
    uint32_t modules_invalidated = 0;
    double compile_ms = 0;
    uint64_t source_bytes = 0;

    // Live entries that a newer entry for another alias of the same halfword
    // has replaced in the directory, by full PC.  A lookup of such a PC
    // relinks the entry instead of translating the code once more.
    std::unordered_map<uint32_t, uint32_t> shadowed;
    // Code-map counts beyond 255, by counter index, so that no counter wraps.
    std::unordered_map<uint32_t, uint32_t> codemap_overflow;
    // The CPU this recompiler is hooked into and the RAM handlers' code-map
    // pointer, both cleared when the recompiler goes away.
    sh3_device *hooked_cpu = nullptr;
    const uint8_t **hooked_code_map = nullptr;

    static constexpr uint32_t AM = 0x1FFFFFFF;
    static constexpr size_t MAX_RECORDS = 24000;
    static constexpr size_t MAX_BATCH = 2000;

    // --- record, directory, lookup ----------------------------------------
    sh3_recompiler();
    ~sh3_recompiler();
    sh3_recompiler(const sh3_recompiler &) = delete;
    sh3_recompiler &operator=(const sh3_recompiler &) = delete;

    void attach(const recomp_memory &mem);
    void reset();
    sh3_native_code lookup(uint32_t pc, int32_t &k);
    bool is_code_address(uint32_t p) const {
        return p < rom_size || p - ram_base < ram_size;
    }
    // Slot of a physical code address (is_code_address must hold).
    uint32_t slot_of(uint32_t p) const {
        return p < rom_size ? p / 2 : (rom_size + (p - ram_base)) / 2;
    }
    uint16_t read_opcode(uint32_t p) const {
        uint64_t w = p < rom_size ? rom_words[p / 8] : ram_words[(p - ram_base) / 8];
        return uint16_t(w >> ((((p / 2) & 3) ^ 3) * 16));
    }

    // Installs the CPU hook (native_lookup) and hands the code map to the RAM
    // write handlers through *code_map_slot (may be null); both are cleared
    // by unhook_cpu and by the destructor.
    void hook_cpu(sh3_device *cpu, const uint8_t **code_map_slot);
    void unhook_cpu();
    static sh3_native_code cpu_lookup(void *context, uint32_t pc, int32_t *k, S_ *regs);

    // --- discovery and module text ---------------------------------------
    bool build_module(const std::vector<uint32_t> &entries, recomp_job &job);

    // --- compile jobs and the per-frame pump -----------------------------
    bool translate_misses(std::string &error);
    bool install_module(recomp_job &job);
    bool translate(const std::vector<uint32_t> &entries, std::string &error);
    bool translate_batch(const std::vector<uint32_t> &entries, std::string &error);

    // --- invalidation ------------------------------------------------------
    void code_written(uint32_t address, uint32_t size);
    void invalidate_module(uint32_t index);
    void revalidate();

    // Whether an exact PC is translated by a live module (linked or shadowed).
    bool translated_at(uint32_t pc) const;
    // One more, or one fewer, live occurrence of the RAM halfword at p.
    void codemap_raise(uint32_t p);
    void codemap_lower(uint32_t p);

private:
    void discover(const std::vector<uint32_t> &entries, std::vector<recomp_insn> &records);
    void emit_module(const std::vector<recomp_insn> &records, recomp_job &job);
    void join_worker();
};

// The recompiler that rc_codew reports to: the most recently constructed one.
extern sh3_recompiler *sh3_recompiler_current;

// Runtime entry points of translated code (bound into every module by name).
extern "C" {
uint32_t rc_rb(void *D, uint32_t a);
uint32_t rc_rw(void *D, uint32_t a);
uint32_t rc_rl(void *D, uint32_t a);
void rc_wb(void *D, uint32_t a, uint32_t v);
void rc_ww(void *D, uint32_t a, uint32_t v);
void rc_wl(void *D, uint32_t a, uint32_t v);
void rc_exec(void *D, uint32_t opcode);
void rc_irq(void *D);
void rc_codew(void *D, uint32_t a, uint32_t size);
}

// Checks that executable memory can be had, as TinyCC's relocation needs it
// (libtcc ends the process when it is refused).  Replaceable for tests.
extern bool (*recomp_exec_memory_probe)();
