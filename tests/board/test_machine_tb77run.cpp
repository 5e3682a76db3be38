// tb77run end to end: the key=value report, the picture and sound files, and
// the exit status on a set that does not verify.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "board/rom_set.h"
#include "tests/board/synthetic_set.h"
#include "tests/support/test_process.h"
#include "test_machine_fixture.h"

namespace {

const std::string tool = std::string(TB77_BINARY_DIR) + "/tools/tb77run/tb77run";

int run_tool(const std::string &args, std::map<std::string, std::string> &keys, std::string *all = nullptr) {
    std::string out;
    int status = test_run(tool + " " + args + " 2>&1", out);
    if (all)
        *all += out;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        std::string s = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        size_t eq = s.find('=');
        if (eq != std::string::npos)
            keys[s.substr(0, eq)] = s.substr(eq + 1);
    }
    return status;
}

}  // namespace

TEST(Tb77Run, ReportsAndWritesFiles) {
    temp_folder scratch("tb77run");
    const std::string &dir = scratch.path;
    std::string png = dir + "/frame.png", wav = dir + "/audio.wav";
    std::map<std::string, std::string> k;
    ASSERT_EQ(run_tool("--interpreter --frames 30 --frame-out " + png + " --audio-out " + wav + " " + test_set_path(), k),
              0);
    EXPECT_EQ(k["game"], "vantrele");
    EXPECT_EQ(k["frames"], "30");
    EXPECT_EQ(k["translation"], "off");
    EXPECT_EQ(k["native_share"], "0.0000");
    EXPECT_EQ(k["native_cycles"], "0");
    EXPECT_EQ(k["fingerprint"].size(), 8u);
    EXPECT_EQ(k["frame_crc32"].size(), 8u);
    // 30 frames end at 0.49992 s: the last 20 ms update was at 0.48 s.
    EXPECT_EQ(k["audio_samples"], "7680");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_file_vec(png, bytes));
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    ASSERT_TRUE(read_file_vec(wav, bytes));
    EXPECT_EQ(bytes.size(), 44u + 7680u * 2u);

    // The same picture translated.
    std::map<std::string, std::string> t;
    ASSERT_EQ(run_tool("--frames 30 " + test_set_path(), t), 0);
    EXPECT_EQ(t["translation"], "on");
    EXPECT_EQ(t["frame_crc32"], k["frame_crc32"]);
    // The reset code runs translated from the first instruction on, however
    // slow the compile thread is with the rest.
    EXPECT_NE(t["native_cycles"], "0");
    EXPECT_NE(t["native_cycles"], "");
}

TEST(Tb77Run, BadSetAndBadArguments) {
    std::map<std::string, std::string> k;
    std::string out;
    EXPECT_EQ(run_tool("--frames 1 /nonexistent/set", k, &out), 2);
    EXPECT_FALSE(out.empty());
    // The test set is game 0's: as game 1 it does not verify.
    out.clear();
    EXPECT_EQ(run_tool("--game 1 --frames 1 " + test_set_path(), k, &out), 2);
    EXPECT_FALSE(out.empty());
    // usage errors
    EXPECT_EQ(run_tool("--frames x " + test_set_path(), k), 2);
    EXPECT_EQ(run_tool("--game 3 " + test_set_path(), k), 2);
    EXPECT_EQ(run_tool("", k), 2);
}
