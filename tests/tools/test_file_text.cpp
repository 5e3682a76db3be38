// Text the program and the tools take from a file or the command line (a
// state's stored id, a profile's strings, a set's file name, an option's
// value) reaches stderr and the log with its control bytes escaped: it can
// neither start a forged log line nor send the terminal an escape sequence.
// Inside, it is kept as it came: a profile's ROM name finds its file.
#include "tests/tools/file_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/compress.h"
#include "core/safe_file.h"
#include "core/shown_text.h"
#include "tests/board/synthetic_set.h"
#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace file_text {

const std::string forged = "x\n[19:00:00] FAKE\x1b]0";
const std::string shown = "x\\n[19:00:00] FAKE\\x1b]0";

std::string read(const std::string &path) {
    std::ifstream in(test_fs_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void expect_said(const std::string &dir, const std::vector<said_row> &rows, const std::string &planted_from) {
    int n = 0;
    for (const said_row &r : rows) {
        SCOPED_TRACE(r.about);
        const std::string home = test_join(dir, "home" + std::to_string(n++));
        if (!r.planted.empty()) {
            fs::create_directories(test_fs_path(test_join(home, r.planted)).parent_path());
            fs::copy_file(test_fs_path(planted_from), test_fs_path(test_join(home, r.planted)));
        }
        const program_run program = program_in(home);
        std::string err;
        EXPECT_EQ(run((r.program ? program.command : tb77run) + " " + r.args, err), r.status) << err;
        const std::string log = r.program ? read(program.data + "frontend.log") : "";
        for (const auto &[sink, text] : {std::pair{"stderr", err}, std::pair{"frontend.log", log}}) {
            if (sink == std::string("frontend.log") && !(r.program && r.logged))
                continue;
            // Shown escaped here too, lest a failure steer the terminal.
            EXPECT_NE(text.find(r.said), std::string::npos) << sink << ": " << shown_text(text);
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << sink << " holds an ESC: " << shown_text(text);
            EXPECT_EQ(text.find("\n[19:00:00] FAKE"), std::string::npos)
                << sink << " holds a forged line: " << shown_text(text);
        }
    }
}

} // namespace file_text

namespace {

using namespace file_text;

// A FESTATE1 (container version 2) with the given stored id, a one-pixel
// thumbnail and no payload, written as the format lays it out.
std::string state_with_id(const std::string &id) {
    std::string s(96 + 2 + 4, '\0');
    memcpy(&s[0], "FESTATE1", 8);
    s[8] = 2;
    s.replace(12, id.size(), id);
    s[92] = 1; // thumbnail 1 x 1
    s[94] = 1;
    const uint32_t crc = tb_crc32(s.data(), s.size());
    for (int i = 0; i < 4; i++)
        s += char(crc >> (8 * i));
    return s;
}

} // namespace

TEST(FileText, ControlBytesFromFilesAreShownAsEscapes) {
    const temp_folder scene("tb77-file-text");
    ASSERT_FALSE(scene.path.empty());
    const std::string &dir = scene.path, set = test_join(dir, "set");
    const auto at = [&dir](const std::string &name) { return test_join(dir, name); };
    std::vector<uint8_t> hello;
    std::string reason;
    ASSERT_TRUE(sf_read_file(TB77_SH3PROGS_DIR "/hello.bin", hello, 1 << 20, reason)) << reason;
    ASSERT_TRUE(write_synthetic_folder(0, set, hello, reason)) << reason;
    std::ofstream(test_fs_path(at("forged.fest")), std::ios::binary) << state_with_id(forged);
    // The JSON reader turns these escapes into a line feed and an ESC.
    std::ofstream(test_fs_path(at("forged.json"))) << "{\"id\": \"x\\n[19:00:00] FAKE\\u001b]0\"}";
    const std::string program = "--rom " + quote(set) + " --no-menu --frames 3 ";
    expect_said(dir, {
        {"a state's stored id", true, program + "--state " + quote(at("forged.fest")), 1,
         "--state " + at("forged.fest") + " rejected: state belongs to another game or version (" + shown + ")"},
        {"a profile's id", true, program + "--profile " + quote(at("forged.json")), 0,
         "profile id '" + shown + "' does not match game 'vantrele'"},
    });
}
