// The shared C test programs give on the interpreter what the same sources
// give compiled for the host; sh3run reports them and stops as documented.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "sh3_test_util.h"
#include "tests/support/test_process.h"
#include "sh3prog.h"

extern "C" {
// Element 0 holds the number of result words and the words themselves start at index 1, which is
// why the array is one element longer than the limit.
uint32_t sh3prog_results[SH3PROG_RESULT_WORDS + 1];
uint32_t native_crc32(void);
uint32_t native_sort(void);
uint32_t native_bytecode(void);
uint32_t native_mul64(void);
uint32_t native_divide(void);
uint32_t native_float(void);
}

namespace {

// The name selects the image for the interpreter run and also becomes the test's name; the
// function is the same program linked into this test.
struct program {
    const char *name;
    uint32_t (*native)(void);
};

const program programs[] = {
    {"crc32", native_crc32}, {"sort", native_sort},     {"bytecode", native_bytecode},
    {"mul64", native_mul64}, {"divide", native_divide}, {"float", native_float},
};

class Sh3Programs : public testing::TestWithParam<program> {};

TEST_P(Sh3Programs, MatchNativeResults) {
    const program &p = GetParam();
    std::vector<uint8_t> image = read_sh3prog(p.name);
    ASSERT_FALSE(image.empty()) << "image " << p.name << " not built";
    // The native run fills the global array as a side effect, so its results are copied out
    // straight afterwards.
    uint32_t native_sum = p.native();
    // The copy takes the count and that many words: a count of 3 copies elements 0 to 3, so
    // native[i] pairs with result word i.
    std::vector<uint32_t> native(sh3prog_results, sh3prog_results + 1 + sh3prog_results[0]);

    sh3_rig rig(image);
    // The cycle budget only bounds a program that never finishes. Such a run would stop with the
    // limit and fail here, before its unfinished results are compared.
    ASSERT_EQ(rig.board->run(2000000000ULL), sh3_stop::sleep);
    EXPECT_EQ(rig.regs().r[0], native_sum);
    // The image leaves the same layout in its own memory: the count first, then one 32-bit word
    // every 4 bytes.
    uint32_t n = rig.get32(SH3PROG_RESULT_ADDR);
    ASSERT_EQ(n, native[0]);
    // The assertion above has made both counts equal, so this index stays inside the native copy.
    for (uint32_t i = 1; i <= n; i++)
        EXPECT_EQ(rig.get32(SH3PROG_RESULT_ADDR + 4 * i), native[i]) << "result word " << i;
}

// The program names serve as test name suffixes, so they may hold only characters that gtest
// accepts there: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, Sh3Programs, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<program> &i) { return std::string(i.param.name); });

// A file name of this process's own under the system's temporary folder.
std::string scratch_file(const std::string &stem) {
    // With an error code the call does not throw. On failure it returns an empty path, and the
    // name is then relative to the working directory.
    std::error_code ec;
    return (std::filesystem::temp_directory_path(ec) / (stem + std::to_string(test_process_id()))).generic_string();
}

// Runs sh3run and collects its key=value lines; returns the exit status.
int run_sh3run(const std::string &args, std::map<std::string, std::string> &keys, std::string &err) {
    const std::string errpath = scratch_file("sh3run_test_err_");
    std::string out;
    // Standard error goes to the scratch file, so out holds standard output alone and the two
    // streams can be checked apart.
    int status = test_run(std::string(TB77_SH3RUN) + " " + args + " 2>" + errpath, out);
    // Splits the output at newlines. A last line without a newline is still taken, and at then
    // moves to the end to finish the loop.
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        std::string s = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        // Drops the carriage return of a CRLF line end, which would otherwise become part of the
        // value.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // The first equals sign splits the line, so a value may contain more of them. Lines
        // without one are skipped, and a repeated key keeps its last value.
        size_t eq = s.find('=');
        if (eq != std::string::npos)
            keys[s.substr(0, eq)] = s.substr(eq + 1);
    }
    // The text is appended to what err already holds, and keys is not emptied either, so a caller
    // that reuses them clears them between runs.
    if (FILE *e = std::fopen(errpath.c_str(), "rb")) {
        char line[512];
        while (size_t n = std::fread(line, 1, sizeof line, e))
            err.append(line, n);
        std::fclose(e);
    }
    std::remove(errpath.c_str());
    return status;
}

TEST(Sh3Run, ReportsAProgramEndingInSleep) {
    uint32_t native_sum = native_crc32();
    std::map<std::string, std::string> keys;
    std::string err;
    std::string image = std::string(TB77_SH3PROGS_DIR) + "/crc32.bin";
    ASSERT_EQ(run_sh3run("--interpreter " + image, keys, err), 0) << err;
    EXPECT_EQ(keys["stop"], "sleep");
    char want[16];
    std::snprintf(want, sizeof want, "%08x", native_sum);
    EXPECT_EQ(keys["r0"], want);
    // Indexing the map creates an empty string for an absent key, so a register that was not
    // printed fails with size 0.
    for (const char *k : {"pc", "r15", "sr", "pr", "gbr", "vbr", "mach", "macl"})
        EXPECT_EQ(keys[k].size(), 8u) << k;
    EXPECT_EQ(keys["native_cycles"], "0");
    // With --interpreter no cycle is native, so the interpreter's share must equal the total.
    EXPECT_EQ(keys["interp_cycles"], keys["cycles"]);
    EXPECT_FALSE(keys["host_seconds"].empty());
    EXPECT_FALSE(keys["emulated_mhz"].empty());
}

TEST(Sh3Run, CycleLimitAndBadUsage) {
    std::map<std::string, std::string> keys;
    std::string err;
    std::string image = std::string(TB77_SH3PROGS_DIR) + "/sort.bin";
    EXPECT_EQ(run_sh3run("--max-cycles 1000 " + image, keys, err), 1);
    EXPECT_EQ(keys["stop"], "limit");
    // The run may pass the limit while it finishes an instruction, so 1000 to 1009 cycles are
    // accepted.
    EXPECT_GE(std::stoull(keys["cycles"]), 1000u);
    EXPECT_LT(std::stoull(keys["cycles"]), 1010u);
    keys.clear();
    err.clear();
    EXPECT_EQ(run_sh3run("", keys, err), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    EXPECT_EQ(run_sh3run("--max-cycles x " + image, keys, err), 2);
    EXPECT_EQ(run_sh3run("/nonexistent/image.bin", keys, err), 2);
    // An image above 2 MB is refused.
    std::string big = scratch_file("sh3run_big_") + ".bin";
    if (FILE *f = std::fopen(big.c_str(), "wb")) {
        // 0x200001 is 2,097,153 bytes, one more than 2 MB, so this is the smallest image over the
        // limit.
        std::vector<uint8_t> zeros(0x200001, 0);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
    }
    err.clear();
    EXPECT_EQ(run_sh3run(big, keys, err), 2);
    EXPECT_NE(err.find("2 MB"), std::string::npos) << err;
    std::remove(big.c_str());
}

}  // namespace

namespace {

// The expected case count catches a program that reports no failure because it ended before
// running its whole table.
struct table_program {
    const char *name;
    uint32_t cases;
};

class Sh3Tables : public testing::TestWithParam<table_program> {};

// The self-checking instruction tables: no failed case, all cases run.
TEST_P(Sh3Tables, AllCasesPass) {
    const table_program &p = GetParam();
    std::vector<uint8_t> image = read_sh3prog(p.name);
    ASSERT_FALSE(image.empty()) << "image " << p.name << " not built";
    sh3_rig rig(image);
    ASSERT_EQ(rig.board->run(200000000ULL), sh3_stop::sleep);
    EXPECT_EQ(rig.regs().r[0], 0u) << "failed cases";
    EXPECT_EQ(rig.regs().r[1], p.cases);
    // Each case accounts for two result words, so 345 cases must leave a count of 690.
    EXPECT_EQ(rig.get32(SH3PROG_RESULT_ADDR), 2 * p.cases);
    // Slices cut short by timer writes do not count cycles that never ran.
    EXPECT_EQ(rig.cpu().interp_cycles, rig.board->cycles());
}

// These counts must match the tables in the images exactly, so adding a case to a program means
// raising its number here.
const table_program tables[] = {{"alu_table", 345}, {"branch_table", 9}, {"timer_dma", 3}};

INSTANTIATE_TEST_SUITE_P(All, Sh3Tables, testing::ValuesIn(tables),
                         [](const testing::TestParamInfo<table_program> &i) { return std::string(i.param.name); });

}  // namespace
