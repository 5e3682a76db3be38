// Text the program and the tools take from a file or the command line (a
// state's stored id, a profile's strings, a set's file name, an option's
// value) reaches stderr and the log with its control bytes escaped: it can
// neither start a forged log line nor send the terminal an escape sequence.
// Inside, it is kept as it came: a profile's ROM name finds its file.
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
const std::string tb77run = bin + "/tools/tb77run/tb77run", vantrelle = bin + "/game/vantrelle",
                  mkromset = bin + "/tools/mkromset/mkromset";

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
    // A ROM name with a byte that is not UTF-8, as a Latin-1 system names it.
    const std::string latin1 = "my\xe9set.zip", zip = at("set.zip");
    std::ofstream(at("latin1.json")) << "{\"rom_hint\": \"" + latin1 + "\"}";
    ASSERT_TRUE(write_synthetic_zip(0, zip, hello, reason)) << reason;
    const std::string program = vantrelle + " --rom " + quote(set) + " --no-menu --frames 3 ";
    struct row {
        const char *about;
        std::string command; // HOME is set for the program
        int status;
        std::string said; // on stderr, and in the log for the program
        bool logged = true; // said before the log is open: on stderr only
        std::string planted = ""; // the zip set copied to this name in HOME first
    } rows[] = {
        {"a state's stored id", program + "--state " + quote(at("forged.fest")), 1,
         "--state " + at("forged.fest") + " rejected: state belongs to another game or version (" + shown + ")"},
        {"a profile's id", program + "--profile " + quote(at("forged.json")), 0,
         "profile id '" + shown + "' does not match game 'vantrele'"},
        {"a set's file name, to the program", vantrelle + " --rom " + quote(junk) + " --no-menu --frames 3", 1,
         "cannot open " + dir + "/" + shown + ".zip: not a zip archive"},
        {"a set's file name, to tb77run", tb77run + " --frames 2 " + quote(junk), 2,
         "cannot open " + dir + "/" + shown + ".zip: not a zip archive"},
        {"an option's value, to the program (refused by --frames 0, so nothing runs)",
         vantrelle + " --scale " + quote("2" + forged) + " --frames 0", 2,
         "--scale 2" + shown + ": not a number; the saved scale is used", false},
        {"a profile's ROM name that is not UTF-8 finds its file",
         vantrelle + " --profile " + quote(at("latin1.json")) + " --no-menu --frames 3", 0,
         "found my\\xe9set.zip at ", true, "Downloads/" + latin1},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        const std::string home = at("home" + std::to_string(n++));
        if (!r.planted.empty()) {
            fs::create_directories(fs::path(home + "/" + r.planted).parent_path());
            fs::copy_file(zip, home + "/" + r.planted);
        }
        const bool is_program = r.command.rfind(vantrelle, 0) == 0;
        std::string err;
        EXPECT_EQ(run("env HOME=" + quote(home) + " XDG_DATA_HOME=" + quote(home) +
                          " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + r.command,
                      err),
                  r.status)
            << err;
        const std::string log = is_program ? read(home + "/Harrowmist/Vantrelle Recomp/frontend.log") : "";
        for (const auto &[sink, text] : {std::pair{"stderr", err}, std::pair{"frontend.log", log}}) {
            if (sink == std::string("frontend.log") && !(is_program && r.logged))
                continue;
            // Shown escaped here too, lest a failure steer the terminal.
            EXPECT_NE(text.find(r.said), std::string::npos) << sink << ": " << shown_text(text);
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << sink << " holds an ESC: " << shown_text(text);
            EXPECT_EQ(text.find("\n[19:00:00] FAKE"), std::string::npos)
                << sink << " holds a forged line: " << shown_text(text);
        }
    }
}

// What the tools and the program say on stdout shows a name from outside the
// same way: the output mkromset wrote, the name the program was started by.
TEST(FileText, NamesOnStdoutAreShownAsEscapes) {
    const temp_folder scene("tb77-stdout-text");
    ASSERT_FALSE(scene.path.empty());
    const std::string &dir = scene.path;
    const std::string odd = forged + "\xff", odd_shown = shown + "\\xff";
    fs::create_symlink(vantrelle, dir + "/" + odd);
    struct row {
        const char *about;
        std::string command;
        std::string said;
    } rows[] = {
        {"mkromset's output", mkromset + " vantrele " + quote(dir + "/set" + odd),
         "folder set for Vantrelle written to " + dir + "/set" + odd_shown},
        {"the program's own name in its usage", quote(dir + "/" + odd) + " --help",
         "Usage: " + odd_shown + " [options]"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        const std::string out =
            shell_output("env HOME=" + quote(dir) + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + r.command);
        EXPECT_NE(out.find(r.said), std::string::npos) << shown_text(out);
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an ESC: " << shown_text(out);
        EXPECT_EQ(out.find('\xff'), std::string::npos) << "a byte that is not UTF-8: " << shown_text(out);
        EXPECT_EQ(out.find("\n[19:00:00] FAKE"), std::string::npos) << "a forged line: " << shown_text(out);
    }
    EXPECT_TRUE(fs::is_directory(dir + "/set" + odd)) << "the set is written under the name as it came";
}
