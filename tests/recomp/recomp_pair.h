/*
 * Encodes short SH-3 programs, places them on both boards and checks that translated code ends in
 * the same state as the interpreter. A test calls put, then translate, then set and run, and
 * compares with regs_same or all_same. Code, registers, interrupt line and budget go to both
 * boards alike, so a difference comes from how the code was run.
 */
#pragma once
// Two stand-in boards with hand-written code in main RAM: one interpreted,
// one with the recompiler hooked in and its writes tapped.  Runs go straight
// through the CPU loop with a chosen cycle budget.
#include <cstring>
#include <initializer_list>

#include "tests/recomp/recomp_rig.h"

namespace sh3asm {
// The immediate is a signed byte, -128 to 127; addi(1, 100) is 0x7164. Register numbers are not
// masked and must be 0 to 15.
inline uint16_t addi(int n, int imm) { return uint16_t(0x7000 | n << 8 | (imm & 0xFF)); }
inline uint16_t movi(int n, int imm) { return uint16_t(0xE000 | n << 8 | (imm & 0xFF)); }
inline uint16_t add(int m, int n) { return uint16_t(0x300C | n << 8 | m << 4); }
inline uint16_t movl_store(int m, int n) { return uint16_t(0x2002 | n << 8 | m << 4); }
inline uint16_t movw_store(int m, int n) { return uint16_t(0x2001 | n << 8 | m << 4); }
inline uint16_t movl_load(int m, int n) { return uint16_t(0x6002 | n << 8 | m << 4); }
inline uint16_t lds_fpul(int m) { return uint16_t(0x405A | m << 8); }
inline uint16_t mova0() { return 0xC700; }
constexpr uint16_t NOP = 0x0009, SLEEP = 0x001B, RTS = 0x000B, RTE = 0x002B;
// Branches count in 2-byte steps from the address of the branch plus 4. A target 0x40 ahead gives
// (0x40 - 4) / 2 = 0x1E. For a target behind, the subtraction wraps and the mask keeps the right
// low bits: 2 bytes back gives 0xFFD, which is -3.
inline uint16_t disp12(uint32_t at, uint32_t to) { return uint16_t(((to - at - 4) / 2) & 0xFFF); }
inline uint16_t disp8(uint32_t at, uint32_t to) { return uint16_t(((to - at - 4) / 2) & 0xFF); }
inline uint16_t bra(uint32_t at, uint32_t to) { return uint16_t(0xA000 | disp12(at, to)); }
inline uint16_t bsr(uint32_t at, uint32_t to) { return uint16_t(0xB000 | disp12(at, to)); }
inline uint16_t bts(uint32_t at, uint32_t to) { return uint16_t(0x8D00 | disp8(at, to)); }
inline uint16_t bfs(uint32_t at, uint32_t to) { return uint16_t(0x8F00 | disp8(at, to)); }
inline uint16_t bt(uint32_t at, uint32_t to) { return uint16_t(0x8900 | disp8(at, to)); }
inline uint16_t braf(int m) { return uint16_t(0x0023 | m << 8); }
inline uint16_t bsrf(int m) { return uint16_t(0x0003 | m << 8); }
inline uint16_t jmp(int m) { return uint16_t(0x402B | m << 8); }
inline uint16_t jsr(int m) { return uint16_t(0x400B | m << 8); }
}  // namespace sh3asm

// Writes RAM directly, past the bus and the tap, so the caller has to report the change. The mask
// folds address aliases together. The lowest address is the top of each 64-bit word: offset 0
// shifts by 48, offset 6 by 0.
inline void board_put16(sh3_bare_board &b, uint32_t a, uint16_t v) {
    a &= 0x1FFFFFFF;
    uint64_t &w = b.ram[(a - SH3_BARE_RAM_BASE) / 8];
    unsigned shift = (3 - ((a / 2) & 3)) * 16;
    w = (w & ~(uint64_t(0xFFFF) << shift)) | (uint64_t(v) << shift);
}

struct recomp_pair {
    sh3_bare_board a, b;
    std::unique_ptr<sh3_recompiler> rec;
    recomp_bus_tap tap;
    S_ base{};

    recomp_pair() {
        const std::vector<uint8_t> img = {0xA0, 0x02, 0x00, 0x09, 0x0C, 0x7F, 0xFF, 0xF0, 0x00, 0x1B, 0xAF, 0xFD, 0x00, 0x09};
        std::string why;
        a.load_rom(img.data(), img.size(), why);
        b.load_rom(img.data(), img.size(), why);
        a.power_on();
        b.power_on();
        rec = std::make_unique<sh3_recompiler>();
        rec->attach(rig_memory(b));
        rec->hook_cpu(b.cpu.get(), nullptr);
        tap.install(b.cpu.get(), rec.get());
        // Taken after power-on, so fields not set below keep their power-on values.
        base = a.cpu->regs;
        base.sr = 0x40000000;  // privileged, bank 0, unblocked, mask 0
        base.vbr = 0x0C300000;
        base.gbr = 0x0C380000;
        for (int i = 0; i < 16; i++)
            base.r[i] = 0x0C380100 + 0x10 * uint32_t(i);
    }
    // The tap goes first, while the CPU and recompiler it joins both exist. Deleting the
    // recompiler unhooks the CPU, so board b must still be alive then.
    ~recomp_pair() {
        tap.remove();
        rec.reset();
    }

    // Writes code on both boards, reported as the board would report it.
    void put(uint32_t addr, std::initializer_list<uint16_t> code) {
        uint32_t at = addr;
        for (uint16_t op : code) {
            board_put16(a, at, op);
            board_put16(b, at, op);
            at += 2;
        }
        // Reported once all the words are in place, by physical address and in bytes, so live
        // modules over the old code are dropped.
        rec->code_written(addr & 0x1FFFFFFF, uint32_t(code.size() * 2));
    }
    void set(const S_ &s) {
        a.cpu->regs = s;
        b.cpu->regs = s;
    }
    void irq(bool on) {
        a.cpu->sh4_set_irq_line(0, on ? 1 : 0);
        b.cpu->sh4_set_irq_line(0, on ? 1 : 0);
    }
    // The budget replaces whatever icount set gave. A second run carries on from where the first
    // stopped, even between a branch and its slot.
    void run(int32_t budget) {
        a.cpu->regs.icount = budget;
        b.cpu->regs.icount = budget;
        a.cpu->sh4_execute();
        b.cpu->sh4_execute();
    }
    bool translate(const std::vector<uint32_t> &entries) {
        std::string error;
        return rec->translate(entries, error);
    }
    bool regs_same() const { return std::memcmp(&a.cpu->regs, &b.cpu->regs, sizeof(S_)) == 0; }
    // Also catches a stray store, which leaves the registers equal.
    bool all_same() const {
        std::vector<uint8_t> ca, cb;
        a.cpu->save_state(ca);
        b.cpu->save_state(cb);
        return ca == cb && a.ram == b.ram && a.ram2 == b.ram2;
    }
};
