// Lookup, discovery and the module text on plain memory images, without a
// CPU: directory and miss queue, discovery's stop rules, the exact pieces of
// the generated text, the dump folder, the debug line, batches, and reports
// of written code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/host_env.h"
#include "recomp/recomp_text.h"
#include "recomp/sh3_recompiler.h"

namespace {

constexpr uint32_t ROM = 0x400000, RAM_BASE = 0x0C000000, RAM = 0x800000;

struct images {
    std::vector<uint64_t> rom = std::vector<uint64_t>(ROM / 8, 0);
    std::vector<uint64_t> ram = std::vector<uint64_t>(RAM / 8, 0);
    sh3_recompiler rec;
    images() {
        recomp_memory m{rom.data(), ROM, ram.data(), RAM_BASE, RAM, RAM_BASE + 0x1000};
        rec.attach(m);
    }
    void put(uint32_t a, std::initializer_list<uint16_t> ops) {
        for (uint16_t op : ops) {
            uint32_t p = a & 0x1FFFFFFF;
            uint64_t &w = p < ROM ? rom[p / 8] : ram[(p - RAM_BASE) / 8];
            unsigned shift = (3 - ((p / 2) & 3)) * 16;
            w = (w & ~(uint64_t(0xFFFF) << shift)) | (uint64_t(op) << shift);
            a += 2;
        }
    }
    recomp_job build(std::vector<uint32_t> entries, bool *ok = nullptr) {
        recomp_job j;
        bool r = rec.build_module(entries, j);
        if (ok)
            *ok = r;
        return j;
    }
};

size_t count(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        n++;
    return n;
}

TEST(Lookup, UnusablePcsQueueNothing) {
    images im;
    int32_t k = -1;
    const uint32_t pcs[] = {0x0C000001, 0xF0000000, 0xFFFFFE90, 0x04000000, 0x0C800000};
    for (uint32_t pc : pcs) {
        im.rec.ctx.exit_req = 1;
        EXPECT_EQ(im.rec.lookup(pc, k), nullptr) << std::hex << pc;
        EXPECT_EQ(im.rec.ctx.exit_req, 0);
    }
    EXPECT_TRUE(im.rec.misses.empty());
    EXPECT_EQ(im.rec.ents.size(), 1u);
}

TEST(Lookup, MissesQueueOnceAndUntranslatableNever) {
    images im;
    int32_t k;
    for (int i = 0; i < 5; i++)
        im.rec.lookup(0xA0000100, k);
    EXPECT_EQ(im.rec.misses.size(), 1u);
    im.rec.code_state[0x100 / 2] = 1;
    im.rec.lookup(0x80000100, k);
    EXPECT_EQ(im.rec.misses.size(), 1u);
    // The last ROM halfword has a slot; the first byte past ROM has none here.
    im.rec.lookup(ROM - 2, k);
    EXPECT_EQ(im.rec.misses.size(), 2u);
    im.rec.lookup(ROM, k);
    EXPECT_EQ(im.rec.misses.size(), 2u);
}

TEST(Discovery, StopRules) {
    images im;
    using u = uint16_t;
    // BRA with a BRA in its slot; BRA with an ordinary slot; BT; JSR; RTS.
    im.put(0x1000, {u(0xA000 | 4), u(0xA000 | 4)});
    im.put(0x2000, {u(0xA000 | 0x10), 0x7101, 0x7201});
    im.put(0x3000, {u(0x8900 | 0x08), 0x7101, 0x000B, 0x0009});
    im.put(0x4000, {0x410B, 0x0009, 0x7101, 0x000B, 0x0009});
    im.put(0x5000, {0x7101, 0x7102});  // then fill
    bool ok;
    recomp_job j = im.build({0x1000}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(im.rec.code_state[0x1000 / 2], 1);
    j = im.build({0x2000}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(j.insns.size(), 1u);  // the target is fill; the slot is no record
    EXPECT_EQ(j.insns[0].slot_opcode, 0x7101);
    EXPECT_EQ(j.insns[0].kind, 2);
    j = im.build({0x3000}, &ok);
    // BT, ADD, RTS (with its slot): the target 0x3014 is fill.
    ASSERT_EQ(j.insns.size(), 3u);
    j = im.build({0x4000}, &ok);
    ASSERT_EQ(j.insns.size(), 3u);  // JSR, the return point's ADD and RTS
    EXPECT_EQ(j.insns[1].vaddr, 0x4004u);
    j = im.build({0x5000}, &ok);
    EXPECT_EQ(j.insns.size(), 2u);  // the sweep ends at the fill
    j = im.build({}, &ok);
    EXPECT_FALSE(ok);
    j = im.build({0x5001, 0xF0000000, ROM - 2}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(im.rec.builds_started, 4u);
}

TEST(Discovery, AliasesAreDiscoveredApart) {
    images im;
    im.put(0x0C001000, {0x7101, 0x000B, 0x0009});
    recomp_job j = im.build({0xAC001000});
    ASSERT_TRUE(im.rec.translate_batch({0xAC001000}, j.error)) << j.error;
    bool ok;
    im.build({0xAC001000}, &ok);
    EXPECT_FALSE(ok);  // translated already under this address
    recomp_job k = im.build({0x8C001000}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(k.insns.size(), 2u);
}

TEST(Discovery, SweepsEndAtTheRecordCap) {
    images im;
    // 40000 ADDs in RAM: one linear run.
    for (uint32_t i = 0; i < 40000; i++)
        im.put(0x0C100000 + 2 * i, {0x7101});
    bool ok;
    recomp_job j = im.build({0x0C100000}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(j.insns.size(), sh3_recompiler::MAX_RECORDS);
}

TEST(Text, SleepOnlyModule) {
    images im;
    im.put(0x100, {0x001B});
    recomp_job j = im.build({0x100});
    ASSERT_EQ(j.insns.size(), 1u);
    const std::string &s = j.source;
    EXPECT_EQ(s.compare(0, RECOMP_PRELUDE_SIZE, recomp_prelude), 0);
    EXPECT_EQ(s.compare(RECOMP_PRELUDE_SIZE, 9, "#define R"), 0);
    EXPECT_EQ(count(s, "#define "), 6u + count(recomp_prelude, "#define "));
    EXPECT_NE(s.find("static void *const T[] = {\n&&L100,\n};\ngoto *T[k];\nL100:\n{\nPCV = 0x102;\nS->pc = PCV;\n"
                     "rc_exec(D, 0x1B);\n}\n"),
              std::string::npos);
    EXPECT_NE(s.find("if (C->exit_req) { S->m_ppc = 0x100; return; }\nS->m_ppc = 0x100; return;\nDYN:\n"),
              std::string::npos);
    EXPECT_NE(s.find("if (p < 0x400000) i = p >> 1;\nelse if (p - 0xC000000u < 0x800000u) i = (0x400000 + (p - "
                     "0xC000000)) >> 1;\n"),
              std::string::npos);
}

TEST(Text, BlocksExitsAndEndLabels) {
    images im;
    // ADD, MOV.L store, then BT back, then RTS with a store in its slot.
    im.put(0x0C000200, {0x7101, 0x2212, 0x89FC, 0x000B, 0x2212});
    recomp_job j = im.build({0x0C000200});
    ASSERT_EQ(j.insns.size(), 4u);
    const std::string &s = j.source;
    // The ADD falls through to the store without a jump.
    EXPECT_NE(s.find("\nE0:;\n}\nif (S->m_test_irq) { S->pc = 0xC000202; if (!S->m_delay) rc_irq(D); "
                     "S->m_ppc = 0xC000200; if (--S->icount <= 0) return; goto DYN; }\nif (--S->icount <= 0) { "
                     "S->pc = 0xC000202; S->m_ppc = 0xC000200; return; }\nLC000202:\n"),
              std::string::npos);
    // Only the store blocks test exit_req; the slot's has no pc piece.
    EXPECT_EQ(count(s, "if (C->exit_req)"), 2u);
    EXPECT_NE(s.find("if (C->exit_req) { S->m_ppc = 0xC000208; return; }"), std::string::npos);
    // BT: target first, then the next address.
    EXPECT_NE(s.find("if (S->pc == 0xC000200) goto LC000200;\nif (S->pc == 0xC000206) goto LC000206;\n"
                     "S->m_ppc = 0xC000204; goto DYN;\n"),
              std::string::npos);
    EXPECT_NE(s.find("if (S->m_delay) { S->pc = S->m_delay; S->m_delay = 0; } else S->pc += 2;\nPCV = S->pc;\n"),
              std::string::npos);
    // Five templated blocks, the RTS's slot included.
    EXPECT_NE(s.find("E4:;"), std::string::npos);
    EXPECT_EQ(s.find("E5:;"), std::string::npos);
    // The 32-bit store tests both halfwords' counters.
    EXPECT_NE(s.find("[_wo >> 1] | ((const u8 *)"), std::string::npos);
    EXPECT_NE(s.find("[(_wo >> 1) + 1]) rc_codew(D, 0xC000000u + _wo, 4);"), std::string::npos);
}

TEST(Text, EveryTemplateCompiles) {
    // One instruction of every row in one module; TinyCC must accept it.
    images im;
    uint32_t a = 0x0C010000;
    std::vector<uint32_t> entries;
    int rows = 0;
    std::vector<bool> seen(SH3_TEMPLATE_COUNT, false);
    for (uint32_t op = 1; op < 0xFFFF; op++) {
        int t = sh3_decode_table[op].tmpl;
        if (t < 0 || seen[t])
            continue;
        seen[t] = true;
        rows++;
        im.put(a, {uint16_t(op), 0x0009, 0x001B, 0x0009});
        entries.push_back(a);
        a += 16;
    }
    EXPECT_EQ(rows, SH3_TEMPLATE_COUNT);
    recomp_job j = im.build(entries);
    ASSERT_FALSE(j.insns.empty());
    j.compile();
    EXPECT_EQ(j.error, "");
    EXPECT_TRUE(j.source.empty());
    EXPECT_GT(j.compile_ms, 0);
    ASSERT_TRUE(im.rec.install_module(j));
    EXPECT_EQ(j.state, nullptr);
}

namespace fs = std::filesystem;

// `held`: false where the system cannot hold the value (an empty one on
// Windows), which is then unset.
struct env_var {
    std::string name;
    bool held;
    env_var(const char *n, const char *v) : name(n), held(host_set_env(n, v)) {}
    ~env_var() { host_unset_env(name.c_str()); }
};

bool exists(const std::string &path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A fresh folder under the system's temporary folder, removed with what it
// holds at the end of the scope.
struct dump_folder {
    std::string path;
    dump_folder() {
        std::random_device rd;
        std::error_code ec;
        for (int attempt = 0; path.empty() && attempt < 100; attempt++) {
            fs::path p = fs::temp_directory_path(ec) / ("recomp_dump" + std::to_string(rd()));
            if (fs::create_directory(p, ec))
                path = p.generic_string();
        }
    }
    ~dump_folder() {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

TEST(Dump, NumbersAndTheEmptyValue) {
    dump_folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string &dir = folder.path;
    {
        env_var dump("TB77_RECOMP_DUMP", dir.c_str());
        images im;
        im.put(0x100, {0x001B});
        im.put(0x200, {0x001B});
        std::string error;
        ASSERT_TRUE(im.rec.translate({0x100}, error)) << error;
        ASSERT_TRUE(im.rec.translate({0x200}, error)) << error;
        EXPECT_TRUE(exists(dir + "/module0.c"));
        EXPECT_TRUE(exists(dir + "/module2.c"));
        EXPECT_FALSE(exists(dir + "/module1.c"));
        std::ifstream f(dir + "/module0.c");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("L100:"), std::string::npos);
    }
    {
        // Set but empty: no folder, so nothing is written (not at the root).
        env_var dump("TB77_RECOMP_DUMP", "");
        images im;
        im.put(0x100, {0x001B});
        std::string error;
        ASSERT_TRUE(im.rec.translate({0x100}, error));
        EXPECT_FALSE(exists("/module0.c"));
    }
}

// A link planted at a module's name is replaced, never written through.
TEST(Dump, NeverWritesThroughALink) {
    dump_folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string &dir = folder.path;
    {
        std::ofstream(dir + "/precious") << "keep me";
    }
    std::error_code ec;
    fs::create_symlink(dir + "/precious", dir + "/module0.c", ec);
    if (ec)
        GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
    {
        env_var dump("TB77_RECOMP_DUMP", dir.c_str());
        images im;
        im.put(0x100, {0x001B});
        std::string error;
        ASSERT_TRUE(im.rec.translate({0x100}, error)) << error;
    }
    std::ifstream f(dir + "/precious");
    std::string kept((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    EXPECT_EQ(fs::symlink_status(dir + "/module0.c", ec).type(), fs::file_type::regular);
}

TEST(Pump, DebugLineAndBatchSplit) {
    images im;
    int32_t k;
    for (uint32_t i = 0; i < 2001; i++)
        im.rec.lookup(0x10000 + 2 * i, k);  // all fill: nothing to build
    // Any value turns the line on, the empty one too where there is one.
    env_var debug("TB77_RECOMP_DEBUG", "");
    if (!debug.held)
        host_set_env("TB77_RECOMP_DEBUG", "1");
    testing::internal::CaptureStderr();
    std::string error;
    EXPECT_TRUE(im.rec.translate_misses(error));
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "translate 2001 misses: 00010000 00010002 00010004 00010006 00010008 0001000A 0001000C 0001000E\n");
    ASSERT_EQ(im.rec.misses.size(), 1u);
    EXPECT_EQ(im.rec.misses[0], 0x10000u + 2 * 2000);
    EXPECT_EQ(im.rec.code_state[(0x10000 + 2 * 2000) / 2], 0);
    EXPECT_EQ(im.rec.job, nullptr);
}

TEST(Pump, TranslateBuildsBatchesOfTwoThousand) {
    images im;
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < 4500; i++) {
        im.put(0x20000 + 8 * i, {0x7101, 0x001B});
        entries.push_back(0x20000 + 8 * i);
    }
    std::string error;
    ASSERT_TRUE(im.rec.translate(entries, error)) << error;
    EXPECT_EQ(im.rec.modules_installed, 3u);
    EXPECT_EQ(im.rec.insns_translated, 9000u);
}

TEST(Written, ReportsAndRanges) {
    images im;
    im.put(0x0C000400, {0x7101, 0x7101, 0x7101, 0x7101, 0x001B});
    std::string error;
    ASSERT_TRUE(im.rec.translate({0x0C000400}, error)) << error;
    im.rec.code_written(0, 0);
    im.rec.code_written(0x0C000400, 0);
    EXPECT_EQ(im.rec.modules[0].live, 1);
    im.rec.code_written(0x0C00040B, 1);  // the odd byte of the last ADD's word... past the module
    EXPECT_EQ(im.rec.modules[0].live, 1);
    im.rec.code_written(0x0C000407, 1);
    EXPECT_EQ(im.rec.modules[0].live, 0);
    EXPECT_EQ(im.rec.ctx.exit_req, 1);
    int32_t k;
    EXPECT_EQ(im.rec.lookup(0x0C000400, k), nullptr);
    EXPECT_EQ(im.rec.misses.size(), 1u);
}

TEST(Written, RevalidateComparesWithMemory) {
    images im;
    im.put(0x0C000600, {0x7101, 0x001B});
    im.put(0x0C000700, {0x7102, 0x001B});
    std::string error;
    ASSERT_TRUE(im.rec.translate({0x0C000600}, error));
    ASSERT_TRUE(im.rec.translate({0x0C000700}, error));
    im.rec.ctx.exit_req = 0;
    im.rec.revalidate();
    EXPECT_EQ(im.rec.ctx.exit_req, 1);
    EXPECT_EQ(im.rec.modules_invalidated, 0u);
    im.put(0x0C000702, {0x0009});  // as a state load would, unreported
    im.rec.revalidate();
    EXPECT_EQ(im.rec.modules[0].live, 1);
    EXPECT_EQ(im.rec.modules[1].live, 0);
}

}  // namespace
