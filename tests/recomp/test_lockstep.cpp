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
