// Delay slots, interrupts between a branch and its slot, self-modifying code,
// address aliases, an overwrite while a job compiles, and the fallback to the
// interpreter when translation fails.
#include "tests/recomp/recomp_pair.h"

namespace {

using namespace sh3asm;

constexpr uint32_t HANDLER = 0x0C300600;  // VBR + 0x600

struct branch_form {
    const char *name;
    int t_bit;  // -1: either; 0/1: the T bit the run starts with
};

// One snippet: the branch, its slot, the fall-through and a target 0x40 on.
std::vector<uint16_t> snippet(const char *form, uint32_t x, uint16_t slot) {
    uint32_t t = x + 0x40;
    uint16_t br = 0;
    std::string f = form;
    if (f == "BRA") br = bra(x, t);
    else if (f == "BSR") br = bsr(x, t);
    else if (f == "BTS") br = bts(x, t);
    else if (f == "BFS") br = bfs(x, t);
    else if (f == "BRAF") br = braf(8);
    else if (f == "BSRF") br = bsrf(8);
    else if (f == "JMP") br = jmp(9);
    else if (f == "JSR") br = jsr(9);
    else if (f == "RTS") br = RTS;
    else br = RTE;
    return {br, slot, addi(1, 1), SLEEP, NOP};
}

TEST(DelaySlots, EveryFormSlotBudgetAndInterrupt) {
    recomp_pair p;
    const char *forms[] = {"BRA", "BSR", "BTS", "BFS", "BRAF", "BSRF", "JMP", "JSR", "RTS", "RTE"};
    const uint16_t slots[] = {add(3, 3), lds_fpul(3), movl_store(3, 10), mova0()};
    const char *slot_names[] = {"C text", "interpreted", "store", "reads pc"};
    p.put(HANDLER, {addi(4, 4), SLEEP, NOP});
    std::vector<uint32_t> entries = {HANDLER};
    uint32_t at = 0x0C200000;
    std::vector<uint32_t> where;
    for (const char *f : forms) {
        for (uint16_t s : slots) {
            std::vector<uint16_t> code = snippet(f, at, s);
            for (size_t i = 0; i < code.size(); i++)
                p.put(at + 2 * uint32_t(i), {code[i]});
            p.put(at + 0x40, {addi(2, 2), SLEEP, NOP});
            entries.push_back(at);
            entries.push_back(at + 0x40);
            where.push_back(at);
            at += 0x100;
        }
    }
    ASSERT_TRUE(p.translate(entries));
    size_t i = 0;
    for (const char *f : forms) {
        for (int s = 0; s < 4; s++, i++) {
            uint32_t x = where[i];
            for (int budget : {1, 2, 3, 4, 40}) {
                for (int irq = 0; irq < 2; irq++) {
                    for (int t = 0; t < 2; t++) {
                        SCOPED_TRACE(std::string(f) + " slot " + slot_names[s] + " budget " + std::to_string(budget) +
                                     (irq ? " irq" : "") + " T=" + std::to_string(t));
                        S_ st = p.base;
                        st.pc = x;
                        st.sr = 0x40000000 | uint32_t(t);
                        st.r[8] = x + 0x40 - (x + 4);  // BRAF/BSRF offset
                        st.r[9] = x + 0x40;
                        st.pr = x + 0x40;
                        st.m_spc = x + 0x40;
                        st.m_ssr = st.sr;
                        st.r[10] = 0x0C380800;
                        p.set(st);
                        p.irq(irq != 0);
                        int32_t k;
                        ASSERT_NE(p.rec->lookup(x, k), nullptr);
                        p.run(budget);
                        ASSERT_TRUE(p.regs_same()) << "after the first run: pc " << std::hex << p.a.cpu->regs.pc
                                                   << "/" << p.b.cpu->regs.pc << " delay " << p.a.cpu->regs.m_delay
                                                   << "/" << p.b.cpu->regs.m_delay;
                        p.run(40);
                        ASSERT_TRUE(p.regs_same()) << "at the end: pc " << std::hex << p.a.cpu->regs.pc << "/"
                                                   << p.b.cpu->regs.pc;
                        p.irq(false);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(p.all_same());
    EXPECT_GT(p.b.cpu->native_cycles, 0u);
}

// A store over code of a module from another module: the written module dies
// and the new instructions run.
TEST(SelfModifying, StoreIntoAnotherModule) {
    recomp_pair p;
    const uint32_t victim = 0x0C210000, writer = 0x0C220000;
    p.put(victim, {addi(1, 1), SLEEP, NOP});
    p.put(writer, {movw_store(2, 3), jmp(4), NOP});
    ASSERT_TRUE(p.translate({victim}));
    ASSERT_TRUE(p.translate({writer}));
    ASSERT_EQ(p.rec->modules.size(), 2u);
    S_ st = p.base;
    st.pc = writer;
    st.r[2] = addi(1, 100);
    st.r[3] = victim;
    st.r[4] = victim;
    st.r[1] = 0;
    p.set(st);
    p.run(20);
    EXPECT_TRUE(p.regs_same());
    EXPECT_EQ(p.b.cpu->regs.r[1], 100u);
    EXPECT_EQ(p.rec->modules[0].live, 0);
    EXPECT_EQ(p.rec->modules[1].live, 1);
    EXPECT_EQ(p.rec->modules_invalidated, 1u);
    int32_t k;
    EXPECT_EQ(p.rec->lookup(victim, k), nullptr);  // queued again
    EXPECT_NE(std::find(p.rec->misses.begin(), p.rec->misses.end(), victim), p.rec->misses.end());
}

// A store over the module's own next instruction: the module finishes the
// store, returns, and the new instruction runs.
TEST(SelfModifying, StoreIntoTheNextInstruction) {
    recomp_pair p;
    const uint32_t x = 0x0C230000;
    p.put(x, {movw_store(2, 3), addi(1, 1), addi(1, 1), SLEEP, NOP});
    ASSERT_TRUE(p.translate({x}));
    S_ st = p.base;
    st.pc = x;
    st.r[1] = 0;
    st.r[2] = addi(1, 50);
    st.r[3] = x + 2;
    p.set(st);
    p.run(30);
    EXPECT_TRUE(p.regs_same());
    EXPECT_EQ(p.b.cpu->regs.r[1], 51u);
    EXPECT_EQ(p.rec->modules[0].live, 0);
    // The dead module's code stays until the pump frees it.
    EXPECT_NE(p.rec->modules[0].state, nullptr);
    std::string error;
    ASSERT_TRUE(pump_sync(*p.rec, error)) << error;
    EXPECT_EQ(p.rec->modules[0].state, nullptr);
}

// A store that rewrites a delay slot before its branch runs, and a store in
// a delay slot that rewrites the branch target.
TEST(SelfModifying, DelaySlots) {
    recomp_pair p;
    const uint32_t x = 0x0C240000, t = 0x0C240040;
    p.put(x, {movw_store(2, 3), NOP, bra(x + 4, t), addi(1, 1), SLEEP});
    p.put(t, {movw_store(5, 6), bra(t + 2, t + 0x20), movw_store(7, 8), SLEEP});
    p.put(t + 0x20, {addi(4, 1), SLEEP, NOP});
    ASSERT_TRUE(p.translate({x, t + 0x20}));
    S_ st = p.base;
    st.pc = x;
    st.r[1] = 0;
    st.r[2] = addi(1, 9);  // replaces the BRA's slot
    st.r[3] = x + 6;
    st.r[4] = 0;
    st.r[5] = NOP;
    st.r[6] = 0x0C250000;
    st.r[7] = addi(4, 70);  // written from the slot over the target
    st.r[8] = t + 0x20;
    p.set(st);
    p.run(60);
    EXPECT_TRUE(p.regs_same());
    EXPECT_TRUE(p.all_same());
    EXPECT_EQ(p.b.cpu->regs.r[1], 9u);
    EXPECT_EQ(p.b.cpu->regs.r[4], 70u);
    EXPECT_EQ(p.rec->modules_invalidated, 1u);
}

// Board writes of 8 bytes and DMA transfers report over translated code too.
TEST(SelfModifying, EightByteAndDmaWrites) {
    recomp_pair p;
    const uint32_t x = 0x0C260000, y = 0x0C260100, src = 0x0C270000;
    p.put(x, {addi(1, 1), addi(1, 1), addi(1, 1), SLEEP});
    p.put(y, {addi(2, 1), addi(2, 1), SLEEP, NOP});
    p.put(src, {addi(2, 40), addi(2, 2), SLEEP, NOP});
    ASSERT_TRUE(p.translate({x}));
    ASSERT_TRUE(p.translate({y}));
    // Replace the whole first word at x with four new instructions.
    uint64_t word = (uint64_t(addi(1, 10)) << 48) | (uint64_t(addi(1, 20)) << 32) | (uint64_t(addi(1, 30)) << 16) | SLEEP;
    p.a.cpu->program.write64(p.a.cpu->program.user, x, word);
    p.b.cpu->program.write64(p.b.cpu->program.user, x, word);
    EXPECT_EQ(p.rec->modules[0].live, 0);
    EXPECT_EQ(p.rec->modules[1].live, 1);
    // DMA channel 0, auto request, 16-byte units, incrementing both sides.
    for (sh3_bare_board *b : {&p.a, &p.b}) {
        b->cpu->WL(0x04000020, src);
        b->cpu->WL(0x04000024, y);
        b->cpu->WL(0x04000028, 1);
        b->cpu->WL(0x0400002C, 0x5000 | 0x0400 | 0x18 | 1);
        b->cpu->WW(0x04000060, 1);  // DMAOR: DME
    }
    EXPECT_EQ(p.rec->modules[1].live, 0);
    S_ st = p.base;
    st.pc = x;
    st.r[1] = 0;
    p.set(st);
    p.run(20);
    EXPECT_TRUE(p.regs_same());
    EXPECT_EQ(p.b.cpu->regs.r[1], 60u);
    st.pc = y;
    st.r[2] = 0;
    p.set(st);
    p.run(20);
    EXPECT_TRUE(p.regs_same());
    EXPECT_EQ(p.b.cpu->regs.r[2], 42u);
    EXPECT_TRUE(p.all_same());
}

// The same code run through two address aliases, back and forth: the two
// modules stay, nothing is translated again, and no counter grows.
// A CPU that writes its RAM in place, with no code map of its own: while
// the tap is in front of it the region is taken away, so the tap still sees
// every write over translated code; removing the tap hands the region back.
TEST(SelfModifying, TapTakesTheDirectRegionsAway) {
    recomp_pair p;
    p.tap.remove();
    sh3_device &cpu = *p.b.cpu;
    cpu.direct_ram.words = p.b.ram.data();
    cpu.direct_ram.base = SH3_BARE_RAM_BASE;
    cpu.direct_ram.size = SH3_BARE_RAM_SIZE;
    cpu.WL(0x0C250000, 0x12345678);  // in place
    EXPECT_EQ(p.b.ram[(0x0C250000 - SH3_BARE_RAM_BASE) / 8] >> 32, 0x12345678u);
    p.tap.install(&cpu, p.rec.get());
    EXPECT_EQ(cpu.direct_ram.size, 0u);
    const uint32_t x = 0x0C260000;
    p.put(x, {addi(1, 1), SLEEP});
    ASSERT_TRUE(p.translate({x}));
    ASSERT_EQ(p.rec->modules[0].live, 1);
    cpu.WW(0x8C000000 | x, addi(1, 2));
    EXPECT_EQ(p.rec->modules[0].live, 0);
    p.tap.remove();
    EXPECT_EQ(cpu.direct_ram.words, p.b.ram.data());
    EXPECT_EQ(cpu.direct_ram.size, SH3_BARE_RAM_SIZE);
    cpu.direct_ram = sh3_direct_region{};
}

TEST(Aliases, AlternatingAliasesKeepOneModuleEach) {
    recomp_pair p;
    const uint32_t phys = 0x0C280000;
    p.put(phys, {addi(1, 1), addi(1, 1), SLEEP, NOP});
    std::string error;
    for (int round = 0; round < 40; round++) {
        uint32_t pc = (round & 1) ? (0xA0000000 | phys) : (0x80000000 | phys);
        S_ st = p.base;
        st.pc = pc;
        p.set(st);
        p.run(10);
        ASSERT_TRUE(p.regs_same());
        ASSERT_TRUE(pump_sync(*p.rec, error)) << error;
    }
    EXPECT_EQ(p.rec->modules_installed, 2u);
    EXPECT_EQ(p.rec->modules[0].live + p.rec->modules[1].live, 2);
    EXPECT_EQ(p.rec->codemap[(phys - SH3_BARE_RAM_BASE) / 2], 2);
    int32_t k;
    EXPECT_NE(p.rec->lookup(0x80000000 | phys, k), nullptr);
    EXPECT_NE(p.rec->lookup(0xA0000000 | phys, k), nullptr);
    EXPECT_NE(p.rec->lookup(0x80000000 | phys, k), nullptr);
    // A write over the code kills both aliases' modules in one report.
    p.rec->code_written(phys, 2);
    EXPECT_EQ(p.rec->modules[0].live + p.rec->modules[1].live, 0);
    EXPECT_EQ(p.rec->codemap[(phys - SH3_BARE_RAM_BASE) / 2], 0);
    EXPECT_EQ(p.rec->ctx.exit_req, 1);
}

TEST(CodeMap, CountersSaturateWithoutWrapping) {
    recomp_pair p;
    const uint32_t a = 0x0C290000;
    for (int i = 0; i < 300; i++)
        p.rec->codemap_raise(a);
    EXPECT_EQ(p.rec->codemap[(a - SH3_BARE_RAM_BASE) / 2], 255);
    for (int i = 0; i < 299; i++)
        p.rec->codemap_lower(a);
    EXPECT_EQ(p.rec->codemap[(a - SH3_BARE_RAM_BASE) / 2], 1);
    p.rec->codemap_lower(a);
    p.rec->codemap_lower(a);
    EXPECT_EQ(p.rec->codemap[(a - SH3_BARE_RAM_BASE) / 2], 0);
}

// Code overwritten between discovery and installation: the job is dropped,
// and the next pump translates the new code.
TEST(Jobs, OverwriteWhileCompiling) {
    recomp_pair p;
    const uint32_t x = 0x0C2A0000;
    p.put(x, {addi(1, 1), SLEEP, NOP});
    int32_t k;
    ASSERT_EQ(p.rec->lookup(x, k), nullptr);
    std::string error;
    ASSERT_TRUE(p.rec->translate_misses(error));
    ASSERT_NE(p.rec->job, nullptr);
    p.put(x, {addi(1, 77)});  // no live module holds it yet: nothing reported
    ASSERT_TRUE(pump_sync(*p.rec, error)) << error;
    EXPECT_EQ(p.rec->jobs_discarded, 1u);
    EXPECT_EQ(p.rec->modules_installed, 0u);
    S_ st = p.base;
    st.pc = x;
    st.r[1] = 0;
    p.set(st);
    p.run(10);
    EXPECT_TRUE(p.regs_same());
    ASSERT_TRUE(pump_sync(*p.rec, error)) << error;
    EXPECT_EQ(p.rec->modules_installed, 1u);
    p.set(st);
    p.run(10);
    EXPECT_TRUE(p.regs_same());
    EXPECT_EQ(p.b.cpu->regs.r[1], 77u);
}

TEST(Jobs, PumpWhileCompilingChangesNothing) {
    recomp_pair p;
    p.put(0x0C2B0000, {addi(1, 1), SLEEP, NOP});
    p.put(0x0C2B0100, {addi(1, 1), SLEEP, NOP});
    int32_t k;
    p.rec->lookup(0x0C2B0000, k);
    std::string error;
    ASSERT_TRUE(p.rec->translate_misses(error));
    p.rec->lookup(0x0C2B0100, k);
    recomp_job *j = p.rec->job;
    // Until the worker reports, calls return at once.
    while (!p.rec->job_done.load()) {
        ASSERT_TRUE(p.rec->translate_misses(error));
        if (!p.rec->modules.empty())
            break;  // the compile ended during the call and was collected
        ASSERT_EQ(p.rec->job, j);
        ASSERT_EQ(p.rec->misses.size(), 1u);
    }
    ASSERT_TRUE(pump_sync(*p.rec, error));
    EXPECT_EQ(p.rec->modules_installed, 2u);
}

// Translation that fails leaves the game on the interpreter, whichever way
// it fails.
TEST(Failure, CompileErrorIsReported) {
    recomp_job j;
    j.source = "int m( { this is not C";
    j.compile();
    EXPECT_EQ(j.error.rfind("TinyCC: ", 0), 0u) << j.error;
    EXPECT_GT(j.error.size(), 8u);
    EXPECT_EQ(j.state, nullptr);
    recomp_job k;
    k.source = "int x;";
    k.compile();
    EXPECT_EQ(k.error, "TinyCC: no entry symbol");
}

struct refuse_exec_memory {
    bool (*saved)() = recomp_exec_memory_probe;
    refuse_exec_memory() { recomp_exec_memory_probe = [] { return false; }; }
    ~refuse_exec_memory() { recomp_exec_memory_probe = saved; }
};

TEST(Failure, ExecutableMemoryRefusedAtPowerOn) {
    recomp_rig rig;
    ASSERT_TRUE(rig.load_file(sh3prog_path("sort")));
    {
        refuse_exec_memory refuse;
        EXPECT_FALSE(rig.power_on(3));
    }
    EXPECT_NE(rig.error.find("executable memory"), std::string::npos) << rig.error;
    EXPECT_EQ(rig.trans.cpu->native_lookup, nullptr);
    rig.run(3000000);
    rig.expect_same("interpreter after a failed power-on translation");
}

TEST(Failure, CompileFailureInThePumpFallsBack) {
    recomp_rig rig;
    ASSERT_TRUE(rig.load_file(sh3prog_path("sort")));
    ASSERT_TRUE(rig.power_on(5)) << rig.error;
    {
        refuse_exec_memory refuse;
        rig.run(400000, 100000);
    }
    EXPECT_FALSE(rig.translating);
    EXPECT_NE(rig.error.find("executable memory"), std::string::npos) << rig.error;
    EXPECT_EQ(rig.trans.cpu->native_lookup, nullptr);
    rig.run(3000000);
    rig.expect_same("interpreter after a failed compile");
}

// MAC.L and MAC.W read two different operands: a module that let TinyCC
// fold both reads into one expression would multiply the second by itself.
TEST(Arithmetic, MultiplyAccumulateReadsBothOperands) {
    recomp_pair p;
    const uint32_t x = 0x0C2C0000, an = 0x0C2D0000, am = 0x0C2D0100;
    p.put(x, {0x021F, 0x021F, 0x424F, SLEEP, NOP});  // MAC.L @R1+,@R2+ twice; MAC.W @R4+,@R2+
    p.put(an, {0x0001, 0x2345, 0x7FFF, 0xFFF0, 0x1234});
    p.put(am, {0xFFFF, 0xFFFD, 0x0000, 0x0010});
    p.put(0x0C2D0200, {0xFFFE});
    ASSERT_TRUE(p.translate({x}));
    for (uint32_t s : {0u, SH_S}) {
        S_ st = p.base;
        st.pc = x;
        st.sr = 0x40000000 | s;
        st.mach = 0;
        st.macl = 0;
        st.r[2] = an;
        st.r[1] = am;
        st.r[4] = 0x0C2D0200;
        p.set(st);
        p.run(30);
        ASSERT_TRUE(p.regs_same()) << "S=" << s;
        int64_t expect = int64_t(0x00012345) * -3 + int64_t(int32_t(0x7FFFFFF0)) * 0x10;
        expect += int64_t(int16_t(0x1234)) * int16_t(0xFFFE);
        if (!s) {
            EXPECT_EQ(p.b.cpu->regs.macl, uint32_t(uint64_t(expect)));
            EXPECT_EQ(p.b.cpu->regs.mach, uint32_t(uint64_t(expect) >> 32));
        }
        EXPECT_EQ(p.b.cpu->regs.r[2], an + 10);
        EXPECT_EQ(p.b.cpu->regs.r[1], am + 8);
    }
}

TEST(Lifetime, DeletingTheRecompilerUnhooksTheCpu) {
    recomp_pair p;
    const uint8_t *code_map = nullptr;
    p.rec->hook_cpu(p.b.cpu.get(), &code_map);
    EXPECT_EQ(code_map, p.rec->codemap.data());
    EXPECT_NE(p.b.cpu->native_lookup, nullptr);
    p.tap.remove();
    p.rec.reset();
    EXPECT_EQ(p.b.cpu->native_lookup, nullptr);
    EXPECT_EQ(p.b.cpu->native_context, nullptr);
    EXPECT_EQ(code_map, nullptr);
}

}  // namespace
