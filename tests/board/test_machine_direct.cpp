// The CPU's direct regions: ROM and main RAM read and written in place must
// give exactly what the accessor block gives, reach the accessors for what
// the board has to see (the idle word, writes over translated code, every
// other address), and leave whole runs unchanged, slice by slice.
#include <gtest/gtest.h>

#include <cstring>

#include "recomp/sh3_recompiler.h"
#include "test_machine_fixture.h"

namespace {

// An accessor block in front of the machine's own that counts the calls
// reaching it; the CPU keeps its direct regions.  Put back when it goes.
struct counting_block {
    sh3_device &cpu;
    sh3_program_bus inner;
    int reads = 0, writes = 0;

    static counting_block &of(void *u) { return *static_cast<counting_block *>(u); }
    static const sh3_space_ops &in(void *u) { return of(u).inner.program; }
    static uint64_t r8(void *u, uint32_t a) { return of(u).reads++, in(u).read8(in(u).user, a); }
    static uint64_t r16(void *u, uint32_t a) { return of(u).reads++, in(u).read16(in(u).user, a); }
    static uint64_t r32(void *u, uint32_t a) { return of(u).reads++, in(u).read32(in(u).user, a); }
    static uint64_t r64(void *u, uint32_t a) { return of(u).reads++, in(u).read64(in(u).user, a); }
    static void w8(void *u, uint32_t a, uint8_t v) { of(u).writes++, in(u).write8(in(u).user, a, v); }
    static void w16(void *u, uint32_t a, uint16_t v) { of(u).writes++, in(u).write16(in(u).user, a, v); }
    static void w32(void *u, uint32_t a, uint32_t v) { of(u).writes++, in(u).write32(in(u).user, a, v); }
    static void w64(void *u, uint32_t a, uint64_t v) { of(u).writes++, in(u).write64(in(u).user, a, v); }

    explicit counting_block(sh3_device &c)
        : cpu(c), inner(c.swap_program({sh3_space_ops{this, r8, r16, r32, r64, w8, w16, w32, w64}, c.direct_rom,
                                         c.direct_ram})) {}
    ~counting_block() { cpu.swap_program(inner); }
    counting_block(const counting_block &) = delete;
    counting_block &operator=(const counting_block &) = delete;
};

board_machine &machine() {
    static std::unique_ptr<board_machine> m = make_machine();
    board_machine_current = m.get();
    return *m;
}

uint32_t cpu_read(sh3_device &c, unsigned width, uint32_t a) {
    return width == 1 ? c.RB(a) : width == 2 ? c.RW(a) : c.RL(a);
}

void cpu_write(sh3_device &c, unsigned width, uint32_t a, uint32_t v) {
    if (width == 1)
        c.WB(a, v);
    else if (width == 2)
        c.WW(a, v);
    else
        c.WL(a, v);
}

struct access_row {
    uint32_t address;
    unsigned width;
    bool direct;  // served in place: no accessor call
    const char *what;
};

// Reads through every alias the CPU forms, at the regions' ends and past them.
const access_row read_rows[] = {
    {0x00000104, 4, true, "ROM"},
    {0x00200104, 4, true, "ROM, the chip's repeat"},
    {0x80000105, 2, true, "ROM through P1, odd: aligned down"},
    {0xA0000107, 4, true, "ROM through P2, odd: aligned down"},
    {0xC0000103, 1, true, "ROM through P3, a byte"},
    {0x003FFFFE, 2, true, "ROM's last halfword"},
    {0x003FFFFF, 4, true, "ROM's last longword, odd"},
    {0x00400000, 4, false, "past ROM: the bus"},
    {0x0C000104, 4, true, "main RAM"},
    {0x8C000106, 2, true, "main RAM through P1"},
    {0xAC000105, 4, true, "main RAM through P2, odd: aligned down"},
    {0xCC000107, 1, true, "main RAM through P3, a byte"},
    {0x0C7FFFFD, 4, true, "main RAM's last longword, odd"},
    {0x0C7FFFFF, 1, true, "main RAM's last byte"},
    {0x0C800000, 4, false, "past main RAM: the bus"},
    {0x0BFFFFFC, 4, false, "below main RAM: the bus"},
    {0xEC000104, 4, false, "from 0xE0000000 up nothing is masked: the bus"},
    {0xF0000010, 4, false, "the 16 MB RAM"},
    {0x0C0024D8, 4, false, "the idle word"},
    {0x0C0024DE, 2, false, "the idle word's group"},
    {0x0C0024D7, 1, true, "the byte before the idle word's group"},
    {0x0C0024E0, 4, true, "the group after the idle word's"},
};

}  // namespace

TEST(MachineDirect, ReadsMatchTheAccessors) {
    board_machine &m = machine();
    for (uint32_t a = 0x0C000100; a < 0x0C000110; a += 8)
        m.write64(a, 0x0123456789ABCDEFull ^ a);
    m.write64(0x0C7FFFF8, 0xFEDCBA9876543210ull);
    m.write64(0x0C0024D8, 0x1122334455667788ull);
    m.write64(0x0C0024D0, 0x99AABBCCDDEEFF00ull);
    m.write64(0x0C0024E0, 0x0FEDCBA987654321ull);
    m.write64(0xF0000010, 0x5566778899AABBCCull);
    m.cpu.regs.pc = 0x0C000000;  // not the idle loop
    for (const access_row &r : read_rows) {
        uint32_t direct, plain;
        int calls;
        {
            counting_block count(m.cpu);
            direct = cpu_read(m.cpu, r.width, r.address);
            calls = count.reads;
        }
        m.clear_direct_regions();
        plain = cpu_read(m.cpu, r.width, r.address);
        m.set_direct_regions();
        EXPECT_EQ(direct, plain) << r.what;
        EXPECT_EQ(calls, r.direct ? 0 : 1) << r.what;
    }
    EXPECT_EQ(m.cpu_exec.next_suspend & SUSPEND_REASON_TRIGGER, 0u);
}

TEST(MachineDirect, WritesMatchTheAccessors) {
    board_machine &m = machine();
    // A code map of the machine's own with two marked halfwords (no
    // recompiler: the board tests the map and reports to nobody).
    std::vector<uint8_t> map(BOARD_MAIN_RAM_SIZE / 2, 0);
    map[(0x0C000200 - BOARD_MAIN_RAM_BASE) / 2] = 1;
    map[(0x0C000302 - BOARD_MAIN_RAM_BASE) / 2] = 1;
    struct row {
        uint32_t address;
        unsigned width;
        bool mapped;  // the code map is in place
        bool direct;
        const char *what;
    };
    const row rows[] = {
        {0x0C000101, 1, false, true, "a byte, odd"},
        {0x8C000103, 2, false, true, "a halfword through P1, odd: aligned down"},
        {0xAC000105, 4, false, true, "a longword through P2, odd: aligned down"},
        {0x0C7FFFFF, 4, false, true, "main RAM's last longword"},
        {0x0C000201, 1, true, false, "a byte of a marked halfword"},
        {0x0C000200, 2, true, false, "a marked halfword"},
        {0x0C000300, 4, true, false, "a longword whose second halfword is marked"},
        {0x0C000202, 2, true, true, "the halfword after a marked one"},
        {0x0C000304, 4, true, true, "the longword after a marked halfword"},
        {0x0C000300, 2, true, true, "the halfword before a marked one"},
        {0x0C000200, 2, false, true, "marked, with no code map in place"},
        {0x0C0024D8, 4, false, true, "the idle word: writes are plain"},
        {0x00000100, 4, false, false, "ROM: dropped by the board"},
        {0xF0000010, 4, false, false, "the 16 MB RAM"},
        {0x0C800000, 4, false, false, "past main RAM: the bus"},
    };
    const uint32_t value = 0xA5C3E1F7;
    for (const row &r : rows) {
        uint32_t group = (r.address & 0x1FFFFFFF) & ~7u;
        bool ram = group - BOARD_MAIN_RAM_BASE < BOARD_MAIN_RAM_SIZE;
        uint64_t before = 0x0102030405060708ull, direct = 0, plain = 0;
        m.code_map = r.mapped ? map.data() : nullptr;
        int calls;
        {
            if (ram)
                m.write64(group, before);
            counting_block count(m.cpu);
            cpu_write(m.cpu, r.width, r.address, value);
            calls = count.writes;
            direct = m.read64(group);
        }
        m.clear_direct_regions();
        if (ram)
            m.write64(group, before);
        cpu_write(m.cpu, r.width, r.address, value);
        plain = m.read64(group);
        m.set_direct_regions();
        EXPECT_EQ(direct, plain) << r.what;
        EXPECT_EQ(calls, r.direct ? 0 : 1) << r.what;
    }
    m.code_map = nullptr;
    EXPECT_EQ(m.read32(0x00000100), uint32_t(test_roms().program_words[0x20] >> 32));
}

TEST(MachineDirect, FetchesAreServedInPlace) {
    board_machine &m = machine();
    struct row {
        uint32_t pc;
        bool direct;
        const char *what;
    };
    const row rows[] = {
        {0xA0000000, true, "ROM through P2"},
        {0x0C04A2A8, true, "the idle loop in main RAM"},
        {0x8C000400, true, "main RAM through P1"},
        {0xEC000400, true, "fetches are reduced to 29 bits even from 0xE0000000 up"},
        {0x0C800000, false, "past main RAM: the bus"},
        {0x0C0024D8, false, "the idle word's group goes to the board"},
    };
    for (const row &r : rows) {
        counting_block count(m.cpu);
        uint16_t op = m.cpu.fetch(r.pc);
        EXPECT_EQ(op, uint16_t(m.read16(r.pc & 0x1FFFFFFF))) << r.what;
        EXPECT_EQ(count.reads, r.direct ? 0 : 1) << r.what;
    }
}

TEST(MachineDirect, IdleWordSpinsOnlyFromTheIdleLoop) {
    board_machine &m = machine();
    struct row {
        uint32_t address;
        uint32_t pc;
        bool spins;
        const char *what;
    };
    const uint32_t idle = BOARD_MAIN_RAM_BASE + m.idle_offset;
    const row rows[] = {
        {idle, m.idle_pc, true, "the idle word from the idle loop"},
        {idle | 0xA0000000, m.idle_pc + 2 + 0x80000000, true, "through P2, from the loop's P1 alias"},
        {idle + 6, m.idle_pc, true, "another halfword of its group"},
        {idle, m.idle_pc + 4, false, "from past the loop"},
        {idle + 8, m.idle_pc, false, "the next group"},
        {idle - 1, m.idle_pc, false, "the byte before the group"},
    };
    for (const row &r : rows) {
        m.cpu_exec.next_suspend = 0;
        m.cpu.regs.pc = r.pc;
        m.cpu.RW(r.address);
        EXPECT_EQ((m.cpu_exec.next_suspend & SUSPEND_REASON_TRIGGER) != 0, r.spins) << r.what;
    }
    m.cpu_exec.next_suspend = 0;
}

TEST(MachineDirect, RegionsFollowTheRomSetAndPowerOn) {
    auto m = make_machine();
    EXPECT_EQ(m->cpu.direct_rom.words, m->rom_images.program_words.data());
    EXPECT_EQ(m->cpu.direct_ram.words, m->main_ram.get());
    // A new set replaces the image the ROM region points into: until the
    // next power-on the CPU reads it through the accessors.
    std::string message;
    ASSERT_TRUE(m->load_rom_set(TEST_GAME, test_set_path().c_str(), message)) << message;
    EXPECT_EQ(m->cpu.direct_rom.size, 0u);
    EXPECT_EQ(m->cpu.direct_ram.size, 0u);
    EXPECT_EQ(m->cpu.RL(0xA0000004), uint32_t(m->rom_images.program_words[0]));
    power_on_with(*m, {});
    EXPECT_EQ(m->cpu.direct_rom.words, m->rom_images.program_words.data());
    EXPECT_EQ(m->cpu.direct_rom.size, ROM_PROGRAM_REGION_SIZE);
}

namespace {

// What a slice leaves behind, for comparing two runs slice by slice.
struct slice_view {
    S_ regs;
    uint64_t insns, cycles, total;
    uint32_t suspend;
    emu_time time;

    explicit slice_view(const board_machine &m)
        : regs(m.cpu.regs), insns(m.cpu.interp_insns), cycles(m.cpu.interp_cycles), total(m.cpu_exec.total_cycles),
          suspend(m.cpu_exec.next_suspend), time(m.scheduler.time()) {}
};

// Runs one slice of m; the idle skips it made (each one ends the slice,
// so a slice makes few and the counter's wrap at 256 does not hide any).
int run_slice(board_machine &m) {
    board_machine_current = &m;
    int32_t before = spin_trigger_counter_get();
    m.scheduler.timeslice();
    return (spin_trigger_counter_get() - before + 256) % 256;
}

struct lockstep_totals {
    int slices = 0, skips = 0;
};

// The same set run with the direct regions (a) and with the accessors
// only (b), slice by slice: registers, counters, cycles, suspension, time
// and idle skips after every slice; RAM, picture and CPU state chunk after
// every frame.
lockstep_totals run_lockstep(const machine_options &opt, int frames) {
    auto a = make_machine(opt);
    auto b = make_machine(opt);
    b->clear_direct_regions();
    lockstep_totals t;
    for (int f = 0; f < frames; f++) {
        a->frame_done = b->frame_done = 0;
        a->audio_queue.clear();
        b->audio_queue.clear();
        while (!a->frame_done) {
            int skips = run_slice(*a);
            EXPECT_EQ(run_slice(*b), skips) << "frame " << f << ", slice " << t.slices;
            t.skips += skips;
            t.slices++;
            slice_view va(*a), vb(*b);
            EXPECT_EQ(std::memcmp(&va.regs, &vb.regs, sizeof(S_)), 0) << "frame " << f << ", slice " << t.slices;
            EXPECT_EQ(va.insns, vb.insns);
            EXPECT_EQ(va.cycles, vb.cycles);
            EXPECT_EQ(va.total, vb.total);
            EXPECT_EQ(va.suspend, vb.suspend);
            EXPECT_EQ(va.time, vb.time);
            EXPECT_EQ(a->frame_done, b->frame_done);
            if (testing::Test::HasFailure())
                return t;
        }
        std::vector<uint8_t> ca, cb;
        a->cpu.save_state(ca);
        b->cpu.save_state(cb);
        EXPECT_TRUE(ca == cb) << "frame " << f;
        EXPECT_EQ(ram_crc(*a), ram_crc(*b)) << "frame " << f;
        EXPECT_EQ(frame_crc(*a), frame_crc(*b)) << "frame " << f;
        if (testing::Test::HasFailure())
            return t;
    }
    EXPECT_EQ(a->cpu.direct_ram.size, BOARD_MAIN_RAM_SIZE);
    EXPECT_EQ(b->cpu.direct_ram.size, 0u);
    EXPECT_EQ(mailbox(*a, MB_FRAMES), mailbox(*b, MB_FRAMES));
    EXPECT_EQ(mailbox(*a, MB_IRQS), mailbox(*b, MB_IRQS));
    return t;
}

constexpr int LOCKSTEP_FRAMES = TEST_UNDER_TSAN ? 6 : 24;

}  // namespace

TEST(MachineDirect, IdleSetRunsAsWithTheAccessors) {
    lockstep_totals t = run_lockstep({}, LOCKSTEP_FRAMES);
    EXPECT_GT(t.skips, 100 * LOCKSTEP_FRAMES);  // the skip fires, at the same instructions
}

TEST(MachineDirect, BusySetRunsAsWithTheAccessors) {
    machine_options busy;
    busy.sprites = 300;
    busy.work = 20000;
    busy.mode = 1;
    lockstep_totals t = run_lockstep(busy, LOCKSTEP_FRAMES);
    EXPECT_GT(t.skips, 0);
    machine_options no_skip = busy;
    no_skip.idle_skip = false;
    t = run_lockstep(no_skip, LOCKSTEP_FRAMES / 2);
    EXPECT_EQ(t.skips, 0);
}

TEST(MachineDirect, WritesOverTranslatedCodeStillInvalidate) {
    machine_options opt;
    opt.translate = true;
    auto m = make_machine(opt);
    ASSERT_TRUE(m->recompiler_ready) << m->recompiler_error;
    ASSERT_EQ(m->cpu.direct_ram.code_map, &m->code_map);
    // The idle loop in RAM is translated once its misses are compiled.
    const uint32_t loop = 0x0C04A2AA;
    auto marked = [&](uint32_t a) { return m->code_map[(a - BOARD_MAIN_RAM_BASE) / 2] != 0; };
    for (int i = 0; i < 3000 && !marked(loop); i++)
        run_frame_and_compile(*m);
    ASSERT_TRUE(marked(loop));
    const uint32_t data = 0x0C04B000;
    ASSERT_FALSE(marked(data) || marked(data + 2));
    uint32_t before = m->recompiler->modules_invalidated;
    m->cpu.WL(data, m->cpu.RL(data));  // no code there: nothing to invalidate
    EXPECT_EQ(m->recompiler->modules_invalidated, before);
    uint16_t op = uint16_t(m->cpu.RW(loop));
    m->cpu.WB(0x80000000 | (loop + 1), op & 0xFF);  // the same code, rewritten through P1
    EXPECT_GT(m->recompiler->modules_invalidated, before);
    EXPECT_FALSE(marked(loop));
    EXPECT_EQ(m->cpu.RW(loop), op);
    // The program goes on.
    uint32_t frames = mailbox(*m, MB_FRAMES);
    for (int i = 0; i < 10; i++)
        m->run_frame();
    EXPECT_EQ(m->recompiler_error, "");
    EXPECT_EQ(mailbox(*m, MB_FRAMES), frames + 10);
}
