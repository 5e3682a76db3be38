// Every opcode, translated and interpreted, from a few register and SR
// states and with several cycle budgets: the register record must agree
// after every run, memory and the rest of the CPU after every batch.
#include <cstring>
#include <random>

#include "tests/recomp/recomp_rig.h"

namespace {

constexpr uint32_t CODE_BASE = 0x0C100000;  // one 16-byte snippet per opcode
constexpr uint32_t SCRATCH = 0x0C400000;    // where pointer registers point

void put16(sh3_bare_board &b, uint32_t a, uint16_t v) {
    uint64_t &w = b.ram[(a - SH3_BARE_RAM_BASE) / 8];
    unsigned shift = (3 - ((a / 2) & 3)) * 16;
    w = (w & ~(uint64_t(0xFFFF) << shift)) | (uint64_t(v) << shift);
}

// Values that stay clear of the store-queue area and of main RAM's code.
uint32_t safe_value(std::mt19937 &rng) {
    uint32_t v = rng(), r;
    switch (v % 4) {
    case 0: r = uint32_t(int32_t(int8_t(rng()))); break;
    case 1: r = (v & 0x80000000) | (rng() & 0x03FFFFFF); break;
    case 2: r = SCRATCH + (rng() & 0xFFFC) + ((v >> 8) & 3); break;
    default: r = uint32_t(int32_t(rng() % 65536) - 32768); break;
    }
    // Negative values stay negative but, taken as addresses, below the
    // on-chip register area (whose reserved words stop the core).
    return r >= 0xFFFFD000u ? r - 0x3000 : r;
}

S_ make_state(int kind, std::mt19937 &rng, const S_ &reset) {
    S_ s = reset;
    for (int i = 0; i < 16; i++)
        s.r[i] = kind == 0 ? SCRATCH + 0x100 * uint32_t(i) + (rng() & 0x3C) : safe_value(rng);
    for (int b = 0; b < 2; b++)
        for (int i = 0; i < 8; i++)
            s.m_rbnk[b][i] = safe_value(rng);
    s.gbr = SCRATCH + 0x8000 + (rng() & 0x3FC);
    s.vbr = SCRATCH + 0x20000;
    s.pr = SCRATCH + 0x30000 + (rng() & 0xFFC);
    s.mach = rng();
    s.macl = rng();
    s.m_spc = SCRATCH + 0x40000;
    s.m_ssr = 0x40000000;
    // T, S, Q, M, the mask and the register bank at random; never blocked.
    uint32_t sr = rng() & (SH_T | SH_S | SH_Q | SH_M | SH_I | SH_RB | SH_MD);
    s.sr = kind == 0 ? (rng() & (SH_T | SH_S)) : sr;
    s.m_delay = 0;
    s.sleep_mode = 0;
    return s;
}

struct opcode_pair {
    sh3_bare_board a, b;
    sh3_recompiler rec;
    opcode_pair() {
        std::vector<uint8_t> img = {0xA0, 0x02, 0x00, 0x09, 0x0C, 0x7F, 0xFF, 0xF0, 0x00, 0x1B, 0xAF, 0xFD, 0x00, 0x09};
        std::string why;
        a.load_rom(img.data(), img.size(), why);
        b.load_rom(img.data(), img.size(), why);
        a.power_on();
        b.power_on();
        rec.attach(rig_memory(b));
        rec.hook_cpu(b.cpu.get(), nullptr);
    }
    void place(uint32_t addr, uint16_t op) {
        const uint16_t snippet[8] = {op, 0x0009, 0x001B, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009};
        for (int i = 0; i < 8; i++) {
            put16(a, addr + 2 * i, snippet[i]);
            put16(b, addr + 2 * i, snippet[i]);
        }
        // As the board's write handlers would report it.
        rec.code_written(addr, 16);
    }
    void start(sh3_bare_board &x, const S_ &s, bool irq) {
        x.cpu->regs = s;
        if (irq) {
            x.cpu->sh4_set_irq_line(0, 1);
        } else {
            x.cpu->sh4_set_irq_line(0, 0);
        }
        x.cpu->check_pending_irq();
        x.cpu->sh4_execute();
    }
};

TEST(Opcodes, EveryOpcodeMatchesTheInterpreter) {
    opcode_pair p;
    std::mt19937 rng(12345);
    const S_ reset = p.a.cpu->regs;
    const int budgets[] = {1, 2, 3, 9};
    uint64_t translated_runs = 0;
    for (uint32_t first = 0; first < 65536; first += 2000) {
        uint32_t last = std::min<uint32_t>(first + 2000, 65536);
        std::vector<uint32_t> entries;
        for (uint32_t op = first; op < last; op++) {
            uint32_t addr = CODE_BASE + 16 * (op - first);
            p.place(addr, uint16_t(op));
            entries.push_back(addr);
        }
        std::string error;
        ASSERT_TRUE(p.rec.translate(entries, error)) << error;
        for (uint32_t op = first; op < last; op++) {
            uint32_t addr = CODE_BASE + 16 * (op - first);
            for (int kind = 0; kind < 3; kind++) {
                S_ s = make_state(kind == 2 ? 1 : kind, rng, reset);
                s.pc = addr;
                s.icount = budgets[(op + uint32_t(kind)) % 4];
                if (kind == 2)
                    s.sr &= ~(SH_I | SH_BL);
                int32_t k = 0;
                bool native = p.rec.lookup(addr, k) != nullptr;
                translated_runs += native;
                uint64_t before = p.b.cpu->native_cycles;
                p.start(p.a, s, kind == 2);
                p.start(p.b, s, kind == 2);
                ASSERT_EQ(std::memcmp(&p.a.cpu->regs, &p.b.cpu->regs, sizeof(S_)), 0)
                    << "opcode 0x" << std::hex << op << " state " << kind << " pc a " << p.a.cpu->regs.pc
                    << " pc b " << p.b.cpu->regs.pc << " r0 " << p.a.cpu->regs.r[0] << "/" << p.b.cpu->regs.r[0]
                    << " sr " << p.a.cpu->regs.sr << "/" << p.b.cpu->regs.sr << " mach "
                    << p.a.cpu->regs.mach << "/" << p.b.cpu->regs.mach << " macl " << p.a.cpu->regs.macl << "/"
                    << p.b.cpu->regs.macl << " ea " << p.a.cpu->regs.ea << "/" << p.b.cpu->regs.ea;
                if (native) {
                    ASSERT_GT(p.b.cpu->native_cycles, before) << std::hex << op;
                }
            }
        }
        std::vector<uint8_t> ca, cb;
        p.a.cpu->save_state(ca);
        p.b.cpu->save_state(cb);
        ASSERT_TRUE(ca == cb) << "CPU state after opcodes from 0x" << std::hex << first;
        ASSERT_TRUE(p.a.ram == p.b.ram) << "RAM after opcodes from 0x" << std::hex << first;
        ASSERT_TRUE(p.a.ram2 == p.b.ram2) << "RAM2 after opcodes from 0x" << std::hex << first;
    }
    // Only opcodes without a template (none) or whose snippet was overwritten
    // may run untranslated.
    EXPECT_GT(translated_runs, 3u * 65000);
}

}  // namespace
