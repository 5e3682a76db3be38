// Text the program and the tools take from a file (a state's stored id, a
// profile's strings, a set's file name) reaches stderr and the log with its
// control bytes escaped: it can neither start a forged log line nor send
// the terminal an escape sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/compress.h"
#include "core/safe_file.h"
#include "core/shown_text.h"
#include "tests/board/synthetic_set.h"
#include "tests/frontend/support/shell_output.h"

namespace fs = std::filesystem;

namespace {

const std::string bin = TB77_BINARY_DIR;
const std::string tb77run = bin + "/tools/tb77run/tb77run", vantrelle = bin + "/game/vantrelle";

// A log line of its own and an OSC sequence, and how they are shown.
const std::string forged = "x\n[19:00:00] FAKE\x1b]0";
const std::string shown = "x\\n[19:00:00] FAKE\\x1b]0";

std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    const std::string &dir = scene.path, set = dir + "/set";
    const auto at = [&dir](const std::string &name) { return dir + "/" + name; };
    std::vector<uint8_t> hello;
    std::string reason;
    ASSERT_TRUE(sf_read_file(TB77_SH3PROGS_DIR "/hello.bin", hello, 1 << 20, reason)) << reason;
    ASSERT_TRUE(write_synthetic_folder(0, set, hello, reason)) << reason;
    std::ofstream(at("forged.fest"), std::ios::binary) << state_with_id(forged);
    // The JSON reader turns these escapes into a line feed and an ESC.
    std::ofstream(at("forged.json")) << "{\"id\": \"x\\n[19:00:00] FAKE\\u001b]0\"}";
    const std::string junk = at(forged + ".zip");
    std::ofstream(junk) << "not a zip";
    const std::string program = vantrelle + " --rom " + quote(set) + " --no-menu --frames 3 ";
    struct row {
        const char *about;
        std::string command; // HOME is set for the program
        int status;
        std::string said; // on stderr, and in the log for the program
    } rows[] = {
        {"a state's stored id", program + "--state " + quote(at("forged.fest")), 1,
         "--state " + at("forged.fest") + " rejected: state belongs to another game or version (" + shown + ")"},
        {"a profile's id", program + "--profile " + quote(at("forged.json")), 0,
         "profile id '" + shown + "' does not match game 'vantrele'"},
        {"a set's file name, to the program", vantrelle + " --rom " + quote(junk) + " --no-menu --frames 3", 1,
         "cannot open " + dir + "/" + shown + ".zip: not a zip archive"},
        {"a set's file name, to tb77run", tb77run + " --frames 2 " + quote(junk), 2,
         "cannot open " + dir + "/" + shown + ".zip: not a zip archive"},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        const std::string home = at("home" + std::to_string(n++));
        const bool is_program = r.command.rfind(vantrelle, 0) == 0;
        std::string err;
        EXPECT_EQ(run("env HOME=" + quote(home) + " XDG_DATA_HOME=" + quote(home) +
                          " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + r.command,
                      err),
                  r.status)
            << err;
        const std::string log = is_program ? read(home + "/Harrowmist/Vantrelle Recomp/frontend.log") : "";
        for (const auto &[sink, text] : {std::pair{"stderr", err}, std::pair{"frontend.log", log}}) {
            if (!is_program && text.empty())
                continue;
            // Shown escaped here too, lest a failure steer the terminal.
            EXPECT_NE(text.find(r.said), std::string::npos) << sink << ": " << shown_text(text);
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << sink << " holds an ESC: " << shown_text(text);
            EXPECT_EQ(text.find("\n[19:00:00] FAKE"), std::string::npos)
                << sink << " holds a forged line: " << shown_text(text);
        }
    }
}
