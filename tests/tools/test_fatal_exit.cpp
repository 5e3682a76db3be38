// Programs that bring the CPU core to a state it cannot handle, through
// sh3run, tb77run and the program itself: each ends with its fatal status
// and the reason, never by a signal; the program also logs the reason,
// keeps NVRAM and settings and leaves the previous autosave as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/board/synthetic_set.h"
#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string bin = TB77_BINARY_DIR;
const std::string sh3run = bin + "/tools/sh3run/sh3run", tb77run = bin + "/tools/tb77run/tb77run",
                  mkromset = bin + "/tools/mkromset/mkromset";

struct fatal_program {
    const char *name;
    const char *reason;  // what follows "core: fatal error: ", or its end after "..."
} const programs[] = {
    {"fatal_tocr_write", "SH3_TOCR_TSTR_ADDR unused bits accessed (write)"},
    {"fatal_tocr_read", "SH3_TOCR_TSTR_ADDR unused bits accessed (read)"},
    {"fatal_pref_sq", "m_cpu_type != CPU_TYPE_SH4 but access internal regs"},
    {"fatal_irr_write", "...unmapped internal write to 04000004 = 00000000 & ffffffff (IRR0/1 unused bits)"},
};

// A game that plays about a second before it stops: it has frames since its
// start, so an autosave taken at the stop would replace the earlier one.
const fatal_program after_frames = {"fatal_tocr_write_after_frames",
                                    "SH3_TOCR_TSTR_ADDR unused bits accessed (write)"};

// Whether the text holds the core's line with the program's reason.
bool has_reason(const std::string &text, const fatal_program &p, const char *line_end) {
    std::string reason = p.reason;
    const size_t at = text.find("core: fatal error: ");
    if (at == std::string::npos)
        return false;
    if (reason.rfind("...", 0) == 0)
        return text.find(reason.substr(3) + line_end, at) != std::string::npos;
    return text.find("core: fatal error: " + reason + line_end) != std::string::npos;
}

std::string image_of(const fatal_program &p) {
    return std::string(TB77_SH3PROGS_DIR) + "/fatal/" + p.name + ".bin";
}

struct outcome {
    bool exited = false;  // false: ended by a signal, an exception (or not started)
    int status = -1;
    std::string output;   // stdout and stderr together
};

// Runs a command line bounded in time (a hang becomes status 124).
outcome run(const std::string &cmd) {
    outcome o;
    std::string bytes;
    o.status = test_run(cmd + " 2>&1", bytes, 120);
    o.output = test_text(bytes);
    // timeout(1) passes a signal on as 128 + its number; a Windows
    // exception's status is above 0xC0000000.
    o.exited = o.status >= 0 && o.status < 128;
    return o;
}

std::string get(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The one file matching a folder and a name pattern's prefix and suffix.
fs::path only(const fs::path &folder, const std::string &prefix, const std::string &suffix) {
    fs::path found;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec)) {
        std::string n = test_utf8(e.path().filename());
        if (n.rfind(prefix, 0) == 0 && n.size() >= prefix.size() + suffix.size() &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
            if (!found.empty())
                return {};
            found = e.path();
        }
    }
    return found;
}

class FatalExit : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = make_temp_folder("tb77-fatal-exit");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(test_fs_path(dir), ec);
    }
    std::string make_set(const fatal_program &p) {
        std::string set = test_join(dir, p.name);
        outcome made = run(mkromset + " --program " + quote(image_of(p)) + " 0 " + quote(set));
        EXPECT_EQ(made.status, 0) << made.output;
        return set;
    }
};

TEST_F(FatalExit, ToolsEndWithTheirStatusAndTheReason) {
    for (const fatal_program &p : programs) {
        const std::string set = make_set(p);
        const std::string runs[] = {
            sh3run + " --interpreter " + quote(image_of(p)),
            sh3run + " " + quote(image_of(p)),
            tb77run + " --interpreter --frames 5 " + quote(set),
            tb77run + " --frames 5 " + quote(set),
        };
        for (const std::string &cmd : runs) {
            outcome o = run(cmd);
            EXPECT_TRUE(o.exited) << cmd << " ended by a signal:\n" << o.output;
            EXPECT_EQ(o.status, 3) << cmd << "\n" << o.output;
            EXPECT_TRUE(has_reason(o.output, p, "\n")) << cmd << "\n" << o.output;
        }
    }
}

// Run 1 meets no files: NVRAM and settings are written on the way out.  Run 2
// finds them and an autosave from an earlier session: all three stay as
// they were (the stopped machine is not worth an autosave).
TEST_F(FatalExit, ProgramLogsAndKeepsThePlayersFiles) {
    std::vector<fatal_program> all(std::begin(programs), std::end(programs));
    all.push_back(after_frames);
    for (const fatal_program &p : all) {
        SCOPED_TRACE(p.name);
        const std::string set = make_set(p);
        const std::string home = test_join(dir, std::string("home-") + p.name);
        const program_run program = program_in(home, test_join(home, "data"));
        const std::string cmd = program.command + " --rom " + quote(set) + " --no-menu --frames 600";
        const fs::path data = test_fs_path(program.data);

        outcome first = run(cmd);
        EXPECT_TRUE(first.exited) << first.output;
        EXPECT_EQ(first.status, 3) << first.output;
        EXPECT_TRUE(has_reason(get(data / "frontend.log"), p, "; the game cannot go on")) << get(data / "frontend.log");
        const fs::path nvram = only(data / "nvram", "vantrele-", ".nv");
        ASSERT_FALSE(nvram.empty()) << "NVRAM written before the end";
        const std::string nvram_bytes = get(nvram);
        EXPECT_EQ(nvram_bytes.rfind("VNTN", 0), 0u);
        const std::string settings = get(data / "settings.ini");
        EXPECT_NE(settings.find(set), std::string::npos) << settings;

        // The states folder of this set, named like its NVRAM file.
        const fs::path autosave = data / "states" / nvram.stem() / "autosave.fest";
        fs::create_directories(autosave.parent_path());
        std::ofstream(autosave, std::ios::binary) << "an earlier session's autosave";

        outcome second = run(cmd);
        EXPECT_TRUE(second.exited) << second.output;
        EXPECT_EQ(second.status, 3) << second.output;
        EXPECT_TRUE(has_reason(get(data / "frontend.log"), p, "; the game cannot go on"));
        const std::string kept = get(autosave);
        EXPECT_TRUE(kept == "an earlier session's autosave") << "replaced by " << kept.size() << " bytes";
        EXPECT_FALSE(fs::exists(fs::path(autosave) += ".bak"));
        EXPECT_EQ(get(nvram), nvram_bytes);
        EXPECT_NE(get(data / "settings.ini").find(set), std::string::npos);
    }
}

}  // namespace
