#pragma once
// The SH-3 CPU: register record, accessor blocks, run loop, interrupt
// controller, on-chip register areas, timer unit and DMA controller.
//
// Everything here runs on the emulation thread.  Translated code works on
// `regs` and reaches the interpreter through execute_one, the memory helpers
// RB..WL and interrupt_scan (the same step the run loop makes).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/scheduler.h"
#include "core/state_io.h"
#include "cpu/sh3/sh3_direct_region.h"
#include "cpu/sh3/sh3_fatal.h"
#include "cpu/sh3/sh3_opcodes.h"
#include "cpu/sh3/sh3_regs.h"

// A memory accessor block: a context pointer and read/write functions.  Reads
// return the big-endian value in the low bits of a 64-bit result.
struct sh3_space_ops {
    void *user = nullptr;
    uint64_t (*read8)(void *user, uint32_t address) = nullptr;
    uint64_t (*read16)(void *user, uint32_t address) = nullptr;
    uint64_t (*read32)(void *user, uint32_t address) = nullptr;
    uint64_t (*read64)(void *user, uint32_t address) = nullptr;
    void (*write8)(void *user, uint32_t address, uint8_t value) = nullptr;
    void (*write16)(void *user, uint32_t address, uint16_t value) = nullptr;
    void (*write32)(void *user, uint32_t address, uint32_t value) = nullptr;
    void (*write64)(void *user, uint32_t address, uint64_t value) = nullptr;
};

// What the CPU reaches memory through: the accessor block and the direct
// regions that serve parts of it in place.  Whatever stands in front of the
// block takes the regions with it (none unless it names them): an access
// served in place would pass it by.
struct sh3_program_bus {
    sh3_space_ops program;
    sh3_direct_region rom = {}, ram = {};
};

// Translated code: called as fn(device, &regs, k); runs until its budget is
// spent or control leaves its module, subtracting its cycles from icount.
using sh3_native_code = void (*)(void *D, S_ *S, int k);
// The recompiler hook: translated code for pc (with its entry index in *k),
// or null.
using sh3_native_lookup_fn = sh3_native_code (*)(void *context, uint32_t pc, int32_t *k, S_ *regs);

// Size of the CPU state chunk in a machine state.
constexpr size_t SH3_STATE_CHUNK_SIZE = 95949;

// Exception sources.
constexpr int SH3_EXCEPTION_COUNT = 74;
constexpr int SH3_EXCEPTION_TABLE_SIZE = 128;
enum : int {
    SH3_SRC_NMI = 23,
    SH3_SRC_IRL15 = 24,  // 24..38: IRL levels 15 down to 1
    SH3_SRC_IRQ0 = 39,   // 39..42: IRQ0..IRQ3
    SH3_SRC_DMAC0 = 45,  // 45..48: DMA channel 0..3 transfer end
    SH3_SRC_TMU0 = 56,   // 56..58: timer channel 0..2 underflow
    SH3_SRC_TMU2_IC = 59,
    SH3_SRC_RTC_FIRST = 60,  // 60..62
};

// On-chip register areas: word counts and bases.
constexpr int SH3_LOWER_AREA_WORDS = 3072;  // 0xFFFFD000..0xFFFFFFFF
constexpr int SH3_UPPER_AREA_WORDS = 4096;  // 16 KB from 0x04000000
constexpr uint32_t SH3_LOWER_AREA_BASE = 0xFFFFD000;
constexpr uint32_t SH3_UPPER_AREA_BASE = 0x04000000;

// Word indexes of the registers that have a meaning.
namespace sh3_lower {
constexpr int CONST_84 = 2978;   // 0xFFFFFE88: reads 0x84000000
constexpr int TOCR_TSTR = 2980;  // 0xFFFFFE90
constexpr int TCOR0 = 2981;      // channel ch: TCOR0 + 3 ch, TCNT0 + 3 ch, TCR0 + 3 ch
constexpr int TCNT0 = 2982;
constexpr int TCR0 = 2983;
constexpr int TCPR2 = 2990;      // 0xFFFFFEB8
constexpr int ICR0_IPRA = 3000;  // 0xFFFFFEE0
constexpr int IPRB = 3001;
constexpr int TRA = 3060;        // 0xFFFFFFD0
constexpr int EXPEVT = 3061;     // 0xFFFFFFD4
constexpr int INTEVT = 3062;     // 0xFFFFFFD8
}  // namespace sh3_lower
namespace sh3_upper {
constexpr int INTEVT2 = 0;       // 0x04000000
constexpr int IRR0_IRR1 = 1;     // 0x04000004
constexpr int IPRC = 5;          // 0x04000014
constexpr int DMAC_FIRST = 8;    // SAR, DAR, DMATCR, CHCR of channel ch at 8 + 4 ch
constexpr int DMAOR = 24;        // 0x04000060
constexpr int PORT_FIRST = 72;   // 72..76: ports 0x80 + 16k / 0x88 + 16k
constexpr int PORT_D0 = 77;      // 0x04000134
constexpr int LAST_READABLE = 87;
}  // namespace sh3_upper

class sh3_device {
public:
    // --- fields, in the record's order -----------------------------------
    sh3_space_ops program;  // memory: every fetch and data access
    sh3_space_ops io;       // the board's I/O ports, for the port registers
    // The parts of `program` read in place: ROM (reads only) and main RAM.
    // Replaced with `program` through swap_program; the board sets them
    // alone over its own accessors.
    sh3_direct_region direct_rom;
    sh3_direct_region direct_ram;
    exec_state *exec = nullptr;

    sh3_native_lookup_fn native_lookup = nullptr;  // null: interpreter only
    void *native_context = nullptr;

    // Never reset by the CPU.
    uint64_t interp_insns = 0;
    uint64_t native_blocks = 0;
    uint64_t native_cycles = 0;
    uint64_t interp_cycles = 0;

    S_ regs = {};

    int32_t m_cpu_type = 2;
    int32_t md_pins[9] = {};  // 0..2 MD0..MD2, 7 slave select
    int32_t input_clock = 0;

    int32_t exception_priority[SH3_EXCEPTION_TABLE_SIZE] = {};
    int32_t exception_requested[SH3_EXCEPTION_TABLE_SIZE] = {};
    int8_t irq_line_state[17] = {};

    uint32_t m_m[16384] = {};  // the other CPU type's register file; carried only

    // On-chip peripheral registers.
    uint32_t tmu_tstr = 0;
    uint32_t tmu_tcnt[3] = {};
    uint32_t tmu_tcr[3] = {};
    uint32_t tmu_tcor[3] = {};
    uint32_t tmu_tocr = 0;
    uint32_t tmu_tcpr2 = 0;
    uint32_t intc_ipra = 0;
    uint32_t intc_iprc = 0;
    uint32_t dmac_sar[4] = {};
    uint32_t dmac_dar[4] = {};
    uint32_t dmac_chcr[4] = {};
    uint32_t dmac_dmatcr[4] = {};
    uint32_t dmac_dmaor = 0;

    int8_t nmi_line_state = 0;
    int32_t irl = 0;
    int32_t reserved0 = 0;
    int32_t reserved1 = 0;

    // On-chip timers, allocated by start and owned by the device.
    sched_timer *dma_timer[4] = {};   // ids 103..106
    sched_timer *refresh_timer = nullptr;  // id 107, never fires here
    sched_timer *rtc_timer = nullptr;      // id 108
    sched_timer *tmu_timer[3] = {};   // ids 100..102

    uint32_t refresh_timer_base = 0;

    // DMA transfer state.
    uint32_t dma_timer_active[4] = {};
    uint32_t dma_source[4] = {};
    uint32_t dma_destination[4] = {};
    uint32_t dma_count[4] = {};
    uint32_t dma_size[4] = {};
    uint32_t dma_src_mode[4] = {};
    uint32_t dma_dst_mode[4] = {};
    uint32_t dma_mode[4] = {};

    int32_t slave_flag = 0;
    int32_t cpu_clock = 0;
    int32_t bus_clock = 0;
    int32_t peripheral_clock = 0;

    uint32_t reserved_words[4] = {};
    uint32_t exception_taken = 0;  // set at every exception entry; read by nothing
    uint8_t mmu_flag = 0;

    uint32_t lower_internal_area[SH3_LOWER_AREA_WORDS] = {};
    uint32_t upper_internal_area[SH3_UPPER_AREA_WORDS] = {};

    // --- construction, clocks, reset, state ------------------------------
    sh3_device();
    sh3_device(const sh3_device &) = delete;
    sh3_device &operator=(const sh3_device &) = delete;

    // Allocates the nine on-chip timers from exec's scheduler (exec, the
    // accessor blocks, md_pins and input_clock must be set first).
    void start();
    void recompute_clocks();
    void sh4_reset();
    void sh3_reset();
    void switch_register_bank(int to_bank1);
    void store_register_bank(int bank);
    void init_exception_priorities();
    // Appends the 95,949-byte CPU state chunk.
    void save_state(std::vector<uint8_t> &out) const;
    // Reads the chunk back.  A short input zero-fills what is missing and sets
    // the reader's error flag; values that the CPU could not run with
    // (inconsistent FPU mode copies, a sleep mode or request count out of
    // range) are rejected: the reader's error flag is set, the reason given,
    // the offending fields are put in a safe form, and false is returned.
    bool load_state(state_reader &in, std::string &reason);

    // --- run loop and memory ---------------------------------------------
    void sh4_execute();
    // Executes one opcode; pc has already been advanced past it (or set to
    // the branch target for a delay-slot instruction).
    void execute_one(uint16_t opcode);

    // Puts `next` in place of the accessor block and the direct regions
    // together; gives back what was there.
    sh3_program_bus swap_program(const sh3_program_bus &next) {
        sh3_program_bus was{program, direct_rom, direct_ram};
        program = next.program;
        direct_rom = next.rom;
        direct_ram = next.ram;
        return was;
    }

    static uint32_t bus_address(uint32_t a) { return a < SH_P4_BASE ? (a & SH_AM) : a; }
    uint32_t RB(uint32_t a) { return read_bus<1>(bus_address(a)); }
    uint32_t RW(uint32_t a) { return read_bus<2>(bus_address(a)); }
    uint32_t RL(uint32_t a) { return read_bus<4>(bus_address(a)); }
    void WB(uint32_t a, uint32_t v) { write_bus<1>(bus_address(a), v & 0xFF); }
    void WW(uint32_t a, uint32_t v) { write_bus<2>(bus_address(a), v & 0xFFFF); }
    void WL(uint32_t a, uint32_t v) { write_bus<4>(bus_address(a), v); }
    // An instruction fetch: always reduced to 29 bits.
    uint16_t fetch(uint32_t pc) { return uint16_t(read_bus<2>(pc & SH_AM)); }

    // A read or write of `bytes` (1, 2 or 4) at a bus address: in place when
    // a direct region serves it, else through the accessor block.
    template <unsigned bytes> uint32_t read_bus(uint32_t p) {
        uint32_t A = p & ~(bytes - 1);
        if (A - direct_rom.base < direct_rom.size)
            return sh3_direct_load<bytes>(direct_rom.words, A - direct_rom.base);
        if (A - direct_ram.base < direct_ram.size && (A & ~7u) != direct_ram.watch)
            return sh3_direct_load<bytes>(direct_ram.words, A - direct_ram.base);
        return read_accessor<bytes>(p);
    }
    template <unsigned bytes> void write_bus(uint32_t p, uint32_t v) {
        uint32_t A = p & ~(bytes - 1);
        uint32_t offset = A - direct_ram.base;
        if (offset < direct_ram.size) {
            const uint8_t *map = direct_ram.code_map ? *direct_ram.code_map : nullptr;
            // Map bytes of the halfwords written (a byte: its halfword).
            if (!map || !(map[offset >> 1] | (bytes == 4 ? map[(offset >> 1) + 1] : 0))) {
                sh3_direct_store<bytes>(direct_ram.words, offset, v);
                return;
            }
        }
        write_accessor<bytes>(p, v);
    }
    template <unsigned bytes> [[gnu::noinline]] uint32_t read_accessor(uint32_t p) {
        if constexpr (bytes == 1)
            return uint32_t(program.read8(program.user, p));
        else if constexpr (bytes == 2)
            return uint32_t(program.read16(program.user, p));
        else
            return uint32_t(program.read32(program.user, p));
    }
    template <unsigned bytes> [[gnu::noinline]] void write_accessor(uint32_t p, uint32_t v) {
        if constexpr (bytes == 1)
            program.write8(program.user, p, uint8_t(v));
        else if constexpr (bytes == 2)
            program.write16(program.user, p, uint16_t(v));
        else
            program.write32(program.user, p, v);
    }

    // --- exceptions and interrupts ---------------------------------------
    void check_pending_irq();
    void exception_request(int index);
    void exception_unrequest(int index);
    // The acceptance scan after an instruction: clears exception_taken, picks
    // the requested source with the largest priority word (ties: lowest
    // index) and offers it to accept_interrupt.
    void interrupt_scan(const char *tag);
    void accept_interrupt(const char *tag, int index);
    void exception_take(int index, uint32_t vector_offset);
    void sh4_set_irq_line(int line, int state);
    void ipra_w(uint32_t data, uint32_t mask);
    void iprc_w(uint32_t data, uint32_t mask);

    // --- on-chip register areas, timer unit, ports -----------------------
    uint32_t lower_internal_r(uint32_t word, uint32_t mask);
    void lower_internal_w(uint32_t word, uint32_t data, uint32_t mask);
    uint32_t upper_internal_r(uint32_t word, uint32_t mask);
    void upper_internal_w(uint32_t word, uint32_t data, uint32_t mask);
    void tmu_arm(int ch);
    uint32_t tmu_live_count(int ch, uint32_t tcr) const;
    void tstr_w(uint32_t data, uint32_t mask);
    void tcr_w(int ch, uint32_t data, uint32_t mask);
    void tcr0_w(uint32_t data, uint32_t mask) { tcr_w(0, data, mask); }
    void tcr1_w(uint32_t data, uint32_t mask) { tcr_w(1, data, mask); }
    void tcr2_w(uint32_t data, uint32_t mask) { tcr_w(2, data, mask); }
    static void tmu_underflow(void *device, int32_t ch);
    static void rtc_tick(void *device, int32_t param);
    static void refresh_tick(void *device, int32_t param);

    // --- DMA controller ---------------------------------------------------
    void dmaor_w(uint32_t data, uint32_t mask);
    void dma_check_channel(int channel);
    int dma_transfer(int channel, uint32_t chcr, uint32_t *source, uint32_t *destination,
                     uint32_t *count);
    int dma_external_setup(int channel, uint32_t chcr, uint32_t source, uint32_t destination,
                           uint32_t count);
    static void dma_channel_end(void *device, int32_t channel);

    // --- instruction handlers (one per listing name) ----------------------
#define SH3_HANDLER_DECL(name, pattern) void name(uint16_t op);
#define SH3_HANDLER_SKIP(pattern)
    SH3_OPCODE_LIST(SH3_HANDLER_DECL, SH3_HANDLER_SKIP)
#undef SH3_HANDLER_DECL
#undef SH3_HANDLER_SKIP
    void pref(uint32_t address);
    void swap_fp_banks();
    void swap_fp_pairs();
    // FPSCR load with its bank and pair exchanges.
    void set_fpscr(uint32_t value);
};
