// Names and arguments with control bytes or bytes that are not UTF-8, which
// only POSIX systems let a file or a command line hold, and the zip set a
// profile's ROM name finds.
#include "tests/tools/file_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/safe_file.h"
#include "core/shown_text.h"
#include "tests/board/synthetic_set.h"
#include "tests/frontend/support/shell_output.h"

namespace fs = std::filesystem;
using namespace file_text;

namespace {

const std::string vantrelle = bin + "/game/vantrelle";

} // namespace

TEST(FileText, ControlBytesInNamesAndArgumentsAreShownAsEscapes) {
    const temp_folder scene("tb77-file-names");
    ASSERT_FALSE(scene.path.empty());
    const std::string &dir = scene.path, set = dir + "/set";
    const auto at = [&dir](const std::string &name) { return dir + "/" + name; };
    std::vector<uint8_t> hello;
    std::string reason;
    ASSERT_TRUE(sf_read_file(TB77_SH3PROGS_DIR "/hello.bin", hello, 1 << 20, reason)) << reason;
    ASSERT_TRUE(write_synthetic_folder(0, set, hello, reason)) << reason;
    const std::string junk = at(forged + ".zip");
    std::ofstream(junk) << "not a zip";
    // A ROM name with a byte that is not UTF-8, as a Latin-1 system names it.
    const std::string latin1 = "my\xe9set.zip", zip = at("set.zip");
    std::ofstream(at("latin1.json")) << "{\"rom_hint\": \"" + latin1 + "\"}";
    ASSERT_TRUE(write_synthetic_zip(0, zip, hello, reason)) << reason;
    expect_said(dir,
                {
                    {"a set's file name, to the program", true, "--rom " + quote(junk) + " --no-menu --frames 3", 1,
                     "cannot open " + dir + "/" + shown + ".zip: not a zip archive"},
                    {"a set's file name, to tb77run", false, "--frames 2 " + quote(junk), 2,
                     "cannot open " + dir + "/" + shown + ".zip: not a zip archive"},
                    {"an option's value, to the program (refused by --frames 0, so nothing runs)", true,
                     "--scale " + quote("2" + forged) + " --frames 0", 2,
                     "--scale 2" + shown + ": not a number; the saved scale is used", false},
                    {"a profile's ROM name that is not UTF-8 finds its file", true,
                     "--profile " + quote(at("latin1.json")) + " --no-menu --frames 3", 0, "found my\\xe9set.zip at ",
                     true, "Downloads/" + latin1},
                },
                zip);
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
