// Every SH-3 test program, run translated and run on the interpreter with
// the same random slice lengths, ends in the same state.
#include <cstdio>

#include "tests/recomp/recomp_rig.h"

namespace {

constexpr uint64_t PROGRAM_LIMIT = 6000000;

TEST(Lockstep, EveryTestProgramMatchesTheInterpreter) {
    std::vector<std::string> images = sh3prog_images();
    ASSERT_FALSE(images.empty());
    for (const std::string &name : images) {
        for (uint32_t seed : {1u, 7u}) {
            SCOPED_TRACE(name + " seed " + std::to_string(seed));
            recomp_rig rig;
            ASSERT_TRUE(rig.load_file(sh3prog_path(name)));
            ASSERT_TRUE(rig.power_on(seed, seed == 1 ? 300 : 37)) << rig.error;
            rig.run(PROGRAM_LIMIT);
            rig.expect_same(name.c_str());
            EXPECT_GT(rig.trans.cpu->native_cycles, 0u);
            std::printf("%s: %llu cycles, %.1f%% translated, %u insns in %u modules, %.1f ms compiling\n", name.c_str(),
                        (unsigned long long)rig.trans.cycles(), 100 * rig.translated_fraction(),
                        rig.rec->insns_translated, rig.rec->modules_installed, rig.rec->compile_ms);
        }
    }
}

}  // namespace

namespace {

// After one run has translated what the program reaches, a second run from
// reset spends at least 90% of its cycles in translated code.
TEST(Lockstep, CProgramsRunTranslatedAfterWarmUp) {
    std::vector<std::string> programs;
    for (const std::string &name : sh3prog_images())
        if (name != "hello")
            programs.push_back(name);
    ASSERT_FALSE(programs.empty());
    for (const std::string &name : programs) {
        SCOPED_TRACE(name);
        recomp_rig rig;
        ASSERT_TRUE(rig.load_file(sh3prog_path(name)));
        ASSERT_TRUE(rig.power_on(11, 0)) << rig.error;
        rig.run(PROGRAM_LIMIT, 20000);
        uint64_t n0 = rig.trans.cpu->native_cycles, i0 = rig.trans.cpu->interp_cycles;
        rig.interp.cpu->sh3_reset();
        rig.trans.cpu->sh3_reset();
        rig.run(2 * PROGRAM_LIMIT, 20000);
        rig.expect_same(name.c_str());
        double n = double(rig.trans.cpu->native_cycles - n0), i = double(rig.trans.cpu->interp_cycles - i0);
        std::printf("%s: %.1f%% of %.0f cycles translated after warm-up\n", name.c_str(), 100 * n / (n + i), n + i);
        EXPECT_GE(n / (n + i), 0.90);
    }
}

}  // namespace

namespace {

// Timer interrupts arrive in the middle of translated code: with random
// slice lengths the two boards take each one at the same instruction.
TEST(Lockstep, TimerInterruptsInTranslatedCode) {
    for (uint32_t seed : {2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        recomp_rig rig;
        ASSERT_TRUE(rig.load_file(RECOMP_IRQLOOP_IMAGE));
        ASSERT_TRUE(rig.power_on(seed, 50 + 100 * seed)) << rig.error;
        rig.run(PROGRAM_LIMIT, 5000);
        rig.expect_same("irqloop");
        EXPECT_EQ(rig.trans.stop, sh3_stop::sleep);
        EXPECT_EQ(uint32_t(rig.trans.ram[0x200 / 8] >> 32), 50u);  // the interrupt count
        EXPECT_GT(rig.translated_fraction(), 0.5);
    }
}

}  // namespace
