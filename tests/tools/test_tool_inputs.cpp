// The command-line tools given what a hostile user would give them: FIFOs
// where files are read, planted links where files are written, numbers out
// of range, outputs that cannot be written.  Every row must end with a clear
// error line and exit status, write nothing through a link and never hang
// (each command runs under timeout(1), which a hang turns into status 124).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/rom_set.h"
#include "core/safe_file.h"
#include "tests/board/synthetic_set.h"
#include "tests/core/test_guard.h"
#include "tests/frontend/support/shell_output.h"
#include "tools/tb77run/image_out.h"

namespace fs = std::filesystem;

namespace {

const std::string bin = TB77_BINARY_DIR "/tools/";
const std::string tb77run = bin + "tb77run/tb77run", mkromset = bin + "mkromset/mkromset",
                  sh3run = bin + "sh3run/sh3run", mpa_fixture = bin + "mpa_fixture/mpa_fixture",
                  vantrelle = TB77_BINARY_DIR "/game/vantrelle";
const std::string scripts = TB77_SOURCE_DIR "/tools/";

// As run (shell_output.h), keeping standard output and standard error apart.
int run_both(const std::string &cmd, std::string &out, std::string &err, int seconds = 60) {
    char err_path[] = "/tmp/tb77-tool-stderr-XXXXXX";
    int fd = mkstemp(err_path);
    if (fd < 0)
        return -1;
    close(fd);
    std::string full = "timeout " + std::to_string(seconds) + " " + cmd + " 2>" + quote(err_path);
    out.clear();
    int status = -1;
    if (FILE *p = popen(full.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        int raw = pclose(p);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::ifstream in(err_path, std::ios::binary);
    err.assign(std::istreambuf_iterator<char>(in), {});
    unlink(err_path);
    return status;
}

// key=value lines as a map.
std::map<std::string, std::string> keys_of(const std::string &text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (size_t eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ToolInputs : public ::testing::Test {
protected:
    static std::string dir, set;
    static void SetUpTestSuite() {
        dir = make_temp_folder("tb77-tool-inputs");
        ASSERT_FALSE(dir.empty());
        std::vector<uint8_t> hello;
        std::string reason;
        ASSERT_TRUE(sf_read_file(TB77_SH3PROGS_DIR "/hello.bin", hello, 1 << 20, reason)) << reason;
        set = dir + "/set";
        ASSERT_TRUE(write_synthetic_folder(0, set, hello, reason)) << reason;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static std::string at(const std::string &name) { return dir + "/" + name; }
};
std::string ToolInputs::dir, ToolInputs::set;

}  // namespace

TEST_F(ToolInputs, SpecialFilesLinksAndNumbers) {
    // The scene: FIFOs where files are read or written, a victim behind
    // planted links, a folder set with FIFOs in it.
    // A name with a line feed and an ESC, and how every message shows it.
    const std::string odd = "odd\n\x1b]0.fifo", odd_shown = "odd\\n\\x1b]0.fifo";
    for (const std::string &f : {std::string("fifo"), std::string("out_fifo.png"), odd})
        ASSERT_EQ(mkfifo(at(f).c_str(), 0644), 0);
    std::ofstream(at("victim.txt")) << "precious";
    fs::create_symlink(at("victim.txt"), at("out.png.tmp"));
    fs::create_directory(at("fifoset"));
    for (const auto &e : fs::directory_iterator(set))
        fs::create_symlink(e.path(), at("fifoset") + "/" + e.path().filename().string());
    ASSERT_EQ(mkfifo(at("fifoset/unrelated").c_str(), 0644), 0);
    fs::create_directory(at("fifo_u23"));
    for (const char *f : {"vantrele_u4", "vantrele_u2", "u24"})
        fs::create_symlink(set + "/" + f, at("fifo_u23") + "/" + f);
    ASSERT_EQ(mkfifo(at("fifo_u23/u23").c_str(), 0644), 0);
    const std::string q_set = quote(set);
    // A run that would take hours unless refused before it starts.
    const std::string long_run = tb77run + " --interpreter --frames 100000000 ";
    const std::string long_sound_run = tb77run + " --interpreter --frames 8000000 ";  // just under 4 GB of WAV

    struct row {
        const char *about;
        std::string cmd;
        int status;
        std::string error;  // a part of the error output ("" for none expected)
    } rows[] = {
        {"FIFO under another name in a folder set: skipped", tb77run + " --interpreter --frames 1 " + quote(at("fifoset")), 0, ""},
        {"FIFO under a set file's name: named, not missing", tb77run + " --frames 1 " + quote(at("fifo_u23")), 2,
         "Vantrelle (ROM set 'vantrele'): cannot be read: u23 (not a regular file)\n"},
        {"FIFO as the set", tb77run + " --frames 1 " + quote(at("fifo")), 2,
         "cannot open " + at("fifo") + ": not a regular file or folder"},
        {"FIFO as the set, game given", tb77run + " --game 0 --frames 1 " + quote(at("fifo")), 2,
         "cannot open " + at("fifo") + ": not a regular file or folder"},
        {"FIFO as mkromset's program", mkromset + " --program " + quote(at("fifo")) + " 0 " + quote(at("made")), 1,
         "mkromset: cannot read " + at("fifo") + ": not a regular file"},
        {"FIFO as sh3run's image", sh3run + " " + quote(at("fifo")), 2,
         "sh3run: cannot open " + at("fifo") + ": not a regular file"},
        {"device as sh3run's image", sh3run + " /dev/zero", 2, "sh3run: cannot open /dev/zero: not a regular file"},
        {"planted .tmp link beside the picture", tb77run + " --interpreter --frames 1 --frame-out " + quote(at("out.png")) + " " + q_set, 0, ""},
        {"picture target that is a FIFO", long_run + "--frame-out " + quote(at("out_fifo.png")) + " " + q_set, 1,
         "tb77run: " + at("out_fifo.png") + " is not a regular file"},
        {"sound target that is a FIFO", long_sound_run + "--audio-out " + quote(at("out_fifo.png")) + " " + q_set, 1,
         "tb77run: " + at("out_fifo.png") + " is not a regular file"},
        {"picture into a folder that does not exist", long_run + "--frame-out " + quote(at("nowhere/f.png")) + " " + q_set, 1,
         "tb77run: folder " + at("nowhere") + " does not exist"},
        {"sound into a read-only folder", long_sound_run + "--audio-out /proc/a.wav " + q_set, 1,
         "tb77run: cannot create a file in /proc"},
        {"picture onto a folder", long_run + "--frame-out " + quote(dir) + " " + q_set, 1,
         "tb77run: " + dir + " is not a regular file"},
        {"empty picture name", long_run + "--frame-out '' " + q_set, 2, "tb77run: --frame-out needs a file name"},
        {"empty sound name", long_sound_run + "--audio-out '' " + q_set, 2, "tb77run: --audio-out needs a file name"},
        {"sound that would pass 4 GB", tb77run + " --frames 9000000 --audio-out " + quote(at("big.wav")) + " " + q_set, 1,
         "tb77run: 9000000 frames of sound would pass the 4 GB a WAV file can hold"},
        {"mkromset game number that wrapped to 0", mkromset + " 4294967296 " + quote(at("made")), 2,
         "mkromset: unknown game 4294967296"},
        {"mkromset game number with a leading zero", mkromset + " 00 " + quote(at("made")), 2, "mkromset: unknown game 00"},
        {"mkromset game number past the table", mkromset + " 3 " + quote(at("made")), 2, "mkromset: unknown game 3"},
        {"frames with a leading zero", tb77run + " --frames 010 " + q_set, 2,
         "tb77run: --frames needs a decimal number from 1 to 100000000, not '010'"},
        {"no frame to run", tb77run + " --frames 0 " + q_set, 2,
         "tb77run: --frames needs a decimal number from 1 to 100000000, not '0'"},
        {"frames past the limit", tb77run + " --frames 100000001 " + q_set, 2, "not '100000001'"},
        {"frames negative", tb77run + " --frames -1 " + q_set, 2, "not '-1'"},
        {"frames in hex", tb77run + " --frames 0x10 " + q_set, 2, "not '0x10'"},
        {"frames missing", tb77run + " --frames", 2, "not ''"},
        {"game past the table", tb77run + " --game 3 " + q_set, 2,
         "tb77run: --game needs a decimal number from 0 to 2, not '3'"},
        {"game that wraps", tb77run + " --game 4294967296 " + q_set, 2, "not '4294967296'"},
        {"inputs past 32 bits", tb77run + " --inputs 0x100000000 " + q_set, 2,
         "tb77run: --inputs needs a number (decimal or 0x hex) from 0 to 4294967295, not '0x100000000'"},
        {"inputs in octal", tb77run + " --inputs 017 " + q_set, 2, "not '017'"},
        {"max cycles past 64 bits", sh3run + " --max-cycles 18446744073709551616 " + quote(at("fifo")), 2,
         "sh3run: --max-cycles needs a decimal number from 1 to 18446744073709551615, not '18446744073709551616'"},
        {"no cycle to run", sh3run + " --max-cycles 0 " + quote(TB77_SH3PROGS_DIR "/hello.bin"), 2,
         "sh3run: --max-cycles needs a decimal number from 1 to 18446744073709551615, not '0'"},
        {"fuzz run of no time, which libFuzzer takes as no limit", "env TB77_FUZZ_SECONDS=0 bash " + scripts + "fuzz.sh", 2,
         "fuzz.sh: TB77_FUZZ_SECONDS needs a whole number from 1 up, not '0'"},
        {"fuzz build of no jobs", "env TB77_JOBS=0 bash " + scripts + "fuzz.sh --build", 2,
         "fuzz.sh: TB77_JOBS needs a whole number from 1 up, not '0'"},
        {"max cycles with junk", sh3run + " --max-cycles 12k " + quote(at("fifo")), 2, "not '12k'"},
        // Names and arguments with control bytes are said with escapes.
        {"odd FIFO as the set", tb77run + " --frames 1 " + quote(at(odd)), 2,
         "cannot open " + at(odd_shown) + ": not a regular file or folder"},
        {"odd FIFO as sh3run's image", sh3run + " " + quote(at(odd)), 2,
         "sh3run: cannot open " + at(odd_shown) + ": not a regular file"},
        {"odd FIFO as mkromset's program", mkromset + " --program " + quote(at(odd)) + " 0 " + quote(at("made")), 1,
         "mkromset: cannot read " + at(odd_shown) + ": not a regular file"},
        {"picture target that is an odd FIFO", long_run + "--frame-out " + quote(at(odd)) + " " + q_set, 1,
         "tb77run: " + at(odd_shown) + " is not a regular file"},
        {"sound into an odd FIFO as its folder",
         long_sound_run + "--audio-out " + quote(at(odd + "/a.wav")) + " " + q_set, 1,
         "tb77run: " + at(odd_shown) + " is not a folder"},
        {"odd unknown options", sh3run + " " + quote("--x\n\x1b[2J"), 2, "sh3run: unknown option --x\\n\\x1b[2J"},
        {"odd mkromset game", mkromset + " " + quote("x\n\x1b[2J") + " " + quote(at("made")), 2,
         "mkromset: unknown game x\\n\\x1b[2J"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        std::string err;
        int status = run(r.cmd, err);
        EXPECT_EQ(status, r.status) << r.cmd << "\n" << err;
        if (!r.error.empty()) {
            EXPECT_NE(err.find(r.error), std::string::npos) << "expected: " << r.error << "\ngot: " << err;
        }
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << "an ESC on stderr";
    }

    // Nothing was written through the link or into the FIFOs, nothing made
    // where a command was refused.
    EXPECT_EQ(get(at("victim.txt")), "precious");
    EXPECT_TRUE(fs::is_symlink(at("out.png.tmp")));
    EXPECT_FALSE(fs::is_symlink(at("out.png")));
    EXPECT_EQ(get(at("out.png")).substr(0, 4), "\x89PNG");
    EXPECT_EQ(sf_file_kind(at("out_fifo.png")), file_kind::other);
    EXPECT_EQ(sf_file_kind(at("fifo")), file_kind::other);
    for (const char *absent : {"made", "nowhere", "big.wav"})
        EXPECT_FALSE(fs::exists(at(absent))) << absent;
}

// A set file that is there but cannot be one is named with what it is, by
// the tool and by the program alike, never opened (a FIFO would block).
TEST_F(ToolInputs, UnusableSetFileIsNamedWithWhatItIs) {
    struct row {
        const char *about;
        std::function<void(const std::string &)> make;  // makes u23 at the path
        const char *what;
    } rows[] = {
        {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
        {"a folder", [](const std::string &p) { fs::create_directory(p); }, "a folder"},
        {"a 10 GiB sparse file",
         [](const std::string &p) {
             std::ofstream(p).close();
             fs::resize_file(p, uint64_t(10) << 30);
         },
         "larger than 268435456 bytes"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        const std::string folder = at(std::string("unusable ") + r.about), home = folder + " home";
        fs::create_directories(folder);
        for (const char *f : {"vantrele_u4", "vantrele_u2", "u24"})
            fs::create_symlink(set + "/" + f, folder + "/" + f);
        r.make(folder + "/u23");
        const std::string said = std::string("Vantrelle (ROM set 'vantrele'): cannot be read: u23 (") + r.what + ")";
        std::string out, err;
        EXPECT_EQ(run_both(tb77run + " --frames 2 " + quote(folder), out, err), 2) << err;
        EXPECT_EQ(err, said + "\n");
        if (!fs::exists(vantrelle))
            continue;  // built without the frontend
        EXPECT_EQ(run_both("env HOME=" + quote(home) + " XDG_DATA_HOME=" + quote(home) +
                               " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + vantrelle + " --rom " + quote(folder) +
                               " --no-menu --frames 2",
                           out, err),
                  1)
            << err;
        EXPECT_NE(err.find("] ROM " + folder + " rejected: " + said + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find("] --frames 2 not reached: " + said + "\n"), std::string::npos) << err;
    }
}

// A set whose path passes the limit is called too long, never taken for the
// folder its first 2047 bytes name: on the command line a usage error, from
// settings.ini a refusal logged, the file keeping the path.
TEST_F(ToolInputs, SetUnderAPathTooLongIsCalledSo) {
    if (!fs::exists(vantrelle))
        GTEST_SKIP() << "built without the frontend";
    // The first 2047 bytes name the folder "outer"; the set lies deeper.
    std::string outer = at("long_set") + "/";
    if ((outer.size() + 5) % 2 == 0)
        outer += "/";
    while (outer.size() + 5 < 2047)
        outer += "./";
    outer += "outer";
    ASSERT_EQ(outer.size(), 2047u);
    std::string folder = outer;
    while (folder.size() < 2243 - 4) {
        const size_t n = std::min<size_t>(200, 2243 - 4 - folder.size() - 1);
        folder += '/';
        folder.append(n, 'i');
    }
    folder += "/set";
    ASSERT_EQ(folder.size(), 2243u);
    std::vector<uint8_t> hello;
    std::string reason;
    ASSERT_TRUE(sf_read_file(TB77_SH3PROGS_DIR "/hello.bin", hello, 1 << 20, reason)) << reason;
    ASSERT_TRUE(write_synthetic_folder(0, folder, hello, reason)) << reason;
    const std::string home = at("long_set home"), data = home + "/Harrowmist/Vantrelle Recomp/";
    const std::string program = "env HOME=" + quote(home) + " XDG_DATA_HOME=" + quote(home) +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + vantrelle + " --no-menu --frames 2";
    std::string out, err;
    EXPECT_EQ(run_both(program + " --rom " + quote(folder), out, err), 2) << err;
    EXPECT_EQ(err, "--rom: the path is longer than 2047 bytes (2243 bytes); nothing is run\n");
    EXPECT_FALSE(fs::exists(data + "frontend.log"));

    const std::string remembered = "rom_vantrele = " + folder + "\n";
    fs::create_directories(data);
    std::ofstream(data + "settings.ini") << "[ui]\nversion = vantrele\n[paths]\n" << remembered;
    EXPECT_EQ(run_both(program, out, err), 1) << err;
    EXPECT_NE(err.find("] settings: rom_vantrele not used: the path is longer than 2047 bytes\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("missing"), std::string::npos) << err;
    EXPECT_NE(get(data + "settings.ini").find("\n" + remembered), std::string::npos) << get(data + "settings.ini");
}

// Permissions hold for root too: the refused folder is checked as nobody.
TEST_F(ToolInputs, UnwritableOutputFolderBeforeTheRun) {
    fs::create_directory(at("locked"));
    chmod(at("locked").c_str(), 0555);
    std::string as_user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    std::string err;
    int status = run(as_user + tb77run + " --interpreter --frames 100000000 --frame-out " + quote(at("locked/f.png")) +
                         " " + quote(set),
                     err);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("tb77run: cannot create a file in " + at("locked") + ": Permission denied"), std::string::npos)
        << err;
    EXPECT_TRUE(fs::is_empty(at("locked")));
}

// The streamed WAV, read back by Python's wave module.
TEST_F(ToolInputs, StreamedWavIsWholeAndBounded) {
    std::string path = at("stream.wav");
    std::ofstream(path) << "old";
    wav_stream wav;
    std::string reason;
    ASSERT_TRUE(wav.begin(path, 16000, reason)) << reason;
    std::vector<float> chunk(320);
    for (size_t i = 0; i < chunk.size(); i++)
        chunk[i] = float(i) / 320.0f - 0.5f;
    for (int k = 0; k < 500; k++)
        ASSERT_TRUE(wav.add(chunk.data(), chunk.size(), reason)) << reason;
    EXPECT_EQ(get(path), "old") << "the target changes only when the file is whole";
    // Past 4 GB nothing is added (the count is refused before any sample is read).
    EXPECT_FALSE(wav.add(chunk.data(), size_t(WAV_MAX_SAMPLES), reason));
    EXPECT_EQ(reason, path + " would pass the 4 GB a WAV file can hold");
    ASSERT_TRUE(wav.finish(reason)) << reason;
    std::string err;
    ASSERT_EQ(run("python3 -c " +
                      quote("import wave,sys; w=wave.open(sys.argv[1]); f=w.readframes(w.getnframes()); "
                            "sys.exit(0 if (w.getnframes(),w.getframerate(),w.getnchannels(),w.getsampwidth(),len(f))"
                            "==(160000,16000,1,2,320000) else 1)") +
                      " " + quote(path),
                  err),
              0)
        << err;

    // An aborted stream leaves the old file and no temporary file.
    ASSERT_TRUE(wav.begin(path, 16000, reason));
    ASSERT_TRUE(wav.add(chunk.data(), chunk.size(), reason));
    wav.abort();
    EXPECT_EQ(fs::file_size(path), 44u + 320000u);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".stream.wav.tmp"), std::string::npos);
}

// mkromset --zip touches nothing but its target, and replaces that only with
// a whole new set: a failure keeps the old one.
TEST_F(ToolInputs, MkromsetZipKeepsWhatLiesBesideAndAnOldTarget) {
    const std::string out = at("zips"), target = out + "/set.zip";
    fs::create_directories(out + "/set.zip.files");
    std::ofstream(out + "/set.zip.files/notes.txt") << "mine";
    std::ofstream(target) << "old set";
    std::ofstream(at("big.bin")) << std::string(2 * 1024 * 1024, 'x');  // fills the program file with no room left
    const std::string made = quote(target);

    struct row {
        const char *about;
        std::string cmd;
        int status;
        std::string error;
    } failing[] = {
        {"no zip command", "env PATH=" + quote(at("no-such-folder")) + " " + mkromset + " --zip vantrele " + made, 1,
         "mkromset: zip failed"},
        {"program image too large", mkromset + " --zip --program " + quote(at("big.bin")) + " vantrele " + made, 1,
         "mkromset: program image too large"},
        {"a zip command that loses a member: the set fails verification before it replaces anything",
         "env PATH=" + quote(at("lossy-zip") + ":" + std::getenv("PATH")) + " " + mkromset + " --zip vantrele " + made,
         1, "mkromset: the written set does not verify: Vantrelle (ROM set 'vantrele'): missing u23"},
    };
    // Called as zip_files calls it: zip -q -X -1 TARGET NAMES...
    fs::create_directories(at("lossy-zip"));
    std::ofstream(at("lossy-zip/zip")) << "#!/bin/sh\nexport PATH=" << quote(std::getenv("PATH"))
                                       << "\nzip \"$@\" && zip -q -d \"$4\" u23\n";
    fs::permissions(at("lossy-zip/zip"), fs::perms::owner_all);
    for (const row &r : failing) {
        SCOPED_TRACE(r.about);
        std::string err;
        EXPECT_EQ(run(r.cmd, err), r.status) << err;
        EXPECT_NE(err.find(r.error), std::string::npos) << err;
        EXPECT_EQ(get(target), "old set");
    }

    std::string err;
    ASSERT_EQ(run(mkromset + " --zip vantrele " + made, err), 0) << err;
    std::string message;
    EXPECT_TRUE(rom_set_verify(0, target.c_str(), message)) << message;
    EXPECT_EQ(get(out + "/set.zip.files/notes.txt"), "mine");
    size_t entries = 0;
    for (const auto &e : fs::directory_iterator(out)) {
        entries++;
        EXPECT_TRUE(e.path().filename() == "set.zip" || e.path().filename() == "set.zip.files") << e.path();
    }
    EXPECT_EQ(entries, 2u);
}

// --help and -h print the usage on standard output and succeed, for every
// tool alike; nothing comes before the "Usage:" line.
TEST_F(ToolInputs, HelpPrintsTheUsageOnStandardOutput) {
    struct row {
        const char *tool;
        std::string cmd;
    } rows[] = {
        {"tb77run", tb77run},
        {"mkromset", mkromset},
        {"sh3run", sh3run},
        {"mpa_fixture", mpa_fixture},
        {"tools/deps.sh", "bash " + scripts + "deps.sh"},
        {"tools/test.sh", "bash " + scripts + "test.sh"},
        {"tools/fuzz.sh", "bash " + scripts + "fuzz.sh"},
        {"fontgen.py", "/usr/bin/python3 " + scripts + "fontgen/fontgen.py"},
    };
    for (const row &r : rows) {
        for (const char *flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(r.tool) + " " + flag);
            std::string out, err;
            EXPECT_EQ(run_both(r.cmd + " " + flag, out, err), 0) << err;
            EXPECT_EQ(out.rfind(std::string("Usage: ") + r.tool, 0), 0u) << out;
            EXPECT_EQ(err, "");
        }
    }
}

// An option a tool does not know is named before the usage, on standard
// error, and ends the tool with the one status of a usage error, 2.
TEST_F(ToolInputs, UnknownOptionIsNamed) {
    struct row {
        const char *tool;
        std::string cmd;
        const char *usage;  // how the usage that follows begins
    } rows[] = {
        {"tb77run", tb77run + " --frams 5 " + quote(set), "\nUsage: tb77run"},
        {"mkromset", mkromset + " --frams vantrele " + quote(at("made")), "\nUsage: mkromset"},
        // its errors are one line each
        {"sh3run", sh3run + " --frams " + quote(TB77_SH3PROGS_DIR "/hello.bin"), " (usage: sh3run"},
        {"mpa_fixture", mpa_fixture + " --frams in.mp2 out.bin", "\nUsage: mpa_fixture"},
        {"deps.sh", "bash " + scripts + "deps.sh --frams", "\nUsage: tools/deps.sh"},
        {"test.sh", "bash " + scripts + "test.sh --frams", "\nUsage: tools/test.sh"},
        {"fuzz.sh", "bash " + scripts + "fuzz.sh --frams", "\nUsage: tools/fuzz.sh"},
        {"fontgen.py", "/usr/bin/python3 " + scripts + "fontgen/fontgen.py --frams", "\nUsage: fontgen.py"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.tool);
        std::string out, err;
        EXPECT_EQ(run_both(r.cmd, out, err), 2) << err;
        EXPECT_EQ(err.rfind(std::string(r.tool) + ": unknown option --frams" + r.usage, 0), 0u) << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(fs::exists(at("made")));
}

// Every other way to call a tool wrongly ends it with the same status 2, the
// mistake named first.
TEST_F(ToolInputs, UsageErrorsEndWithStatus2) {
    const std::string image = quote(TB77_SH3PROGS_DIR "/hello.bin");
    struct row {
        const char *about;
        std::string cmd;
        std::string error;  // how standard error begins
    } rows[] = {
        {"tb77run without a set", tb77run, "tb77run: no ROM set given\nUsage: tb77run"},
        {"tb77run without a set, options given", tb77run + " --frames 2 --frame-out " + quote(at("same")),
         "tb77run: no ROM set given\nUsage: tb77run"},
        {"tb77run with two sets", tb77run + " " + quote(set) + " " + quote(set),
         "tb77run: more than one ROM set given\nUsage: tb77run"},
        {"tb77run with one file for picture and sound",
         tb77run + " --frame-out " + quote(at("same")) + " --audio-out " + quote(at("same")) + " " + quote(set),
         "tb77run: --frame-out " + at("same") + " and --audio-out " + at("same") + " name the same file\n"},
        {"mkromset without arguments", mkromset, "mkromset: no game or output given\nUsage: mkromset"},
        {"mkromset without an output", mkromset + " vantrele", "mkromset: no output given\nUsage: mkromset"},
        {"mkromset with an extra argument", mkromset + " --zip vantrele " + quote(at("same")) + " extra",
         "mkromset: more than one output given\nUsage: mkromset"},
        {"mkromset without its image", mkromset + " --program", "mkromset: --program needs an image file"},
        {"mkromset with -- where its image would stand", mkromset + " --program -- vantrele " + quote(at("same")),
         "mkromset: --program needs an image file"},
        {"tb77run with -- where an output's name would stand", tb77run + " --frame-out -- " + quote(set),
         "tb77run: --frame-out needs a file name"},
        {"tb77run with -- where a number would stand", tb77run + " --frames -- " + quote(set),
         "tb77run: --frames needs a decimal number from 1 to 100000000, not '--'"},
        {"sh3run with -- where a number would stand", sh3run + " --max-cycles -- " + image,
         "sh3run: --max-cycles needs a decimal number from 1 to 18446744073709551615, not '--'"},
        {"sh3run without an image", sh3run, "sh3run: no image"},
        {"sh3run with two images", sh3run + " " + image + " " + image, "sh3run: more than one image"},
        {"mpa_fixture without its output", mpa_fixture + " in.mp2", "Usage: mpa_fixture"},
        {"fontgen.py with two atlas files", "/usr/bin/python3 " + scripts + "fontgen/fontgen.py a.png b.png",
         "fontgen.py: more than one atlas file"},
        {"fontgen.py away from the repository root", "sh -c " + quote("cd / && exec /usr/bin/python3 " + scripts + "fontgen/fontgen.py"),
         "fontgen.py: run from the repository root"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        std::string out, err;
        EXPECT_EQ(run_both(r.cmd, out, err), 2) << err;
        EXPECT_EQ(err.rfind(r.error, 0), 0u) << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(fs::exists(at("same")));
}

// "--" ends the options of the program and of every tool: what follows is
// a path even when it starts with "-" or is spelt as an option, and such a
// path is not taken as the option.  Each runs in the folder of its files,
// given them by their bare names.
TEST_F(ToolInputs, DoubleDashEndsTheOptions) {
    const std::string here = at("dashes");
    fs::create_directories(here);
    std::vector<uint8_t> hello;
    std::string reason;
    ASSERT_TRUE(sf_read_file(TB77_SH3PROGS_DIR "/hello.bin", hello, 1 << 20, reason)) << reason;
    for (const char *name : {"-set", "--interpreter", "--help"})
        ASSERT_TRUE(write_synthetic_folder(0, here + "/" + name, hello, reason)) << reason;
    for (const char *name : {"-hello.bin", "--max-cycles"})
        fs::copy_file(TB77_SH3PROGS_DIR "/hello.bin", here + "/" + name);
    const std::string home = here + "/home";
    const std::string program = "env HOME=" + quote(home) + " XDG_DATA_HOME=" + quote(home) +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + vantrelle + " --no-menu --frames 2";
    auto keys = [](const std::string &out) { return keys_of(out); };
    struct row {
        const char *about;
        std::string cmd;
        std::function<void(const std::string &out, const std::string &err)> check;
        bool program = false;  // the program itself, not a tool
    } rows[] = {
        {"tb77run, a set that starts with -", tb77run + " --frames 2 -- -set",
         [&](const std::string &out, const std::string &) { EXPECT_EQ(keys(out)["game"], "vantrele") << out; }},
        {"tb77run, a set spelt as an option", tb77run + " --frames 2 -- --interpreter",
         [&](const std::string &out, const std::string &) { EXPECT_EQ(keys(out)["translation"], "on") << out; }},
        {"sh3run, an image that starts with -", sh3run + " --interpreter -- -hello.bin",
         [&](const std::string &out, const std::string &) { EXPECT_EQ(keys(out)["stop"], "sleep") << out; }},
        {"sh3run, an image spelt as an option", sh3run + " --interpreter -- --max-cycles",
         [&](const std::string &out, const std::string &) {
             EXPECT_EQ(keys(out)["stop"], "sleep") << out;
             EXPECT_EQ(keys(out)["interp_cycles"], keys(out)["cycles"]) << out;
         }},
        {"mkromset, an output that starts with -", mkromset + " -- vantrele -made",
         [&](const std::string &, const std::string &) {
             std::string why;
             EXPECT_TRUE(rom_set_verify(0, (here + "/-made").c_str(), why)) << why;
         }},
        {"mkromset, an output spelt as an option", mkromset + " --zip -- vantrele --zip",
         [&](const std::string &, const std::string &) {
             std::string why;
             EXPECT_TRUE(fs::is_regular_file(here + "/--zip"));
             EXPECT_TRUE(rom_set_verify(0, (here + "/--zip").c_str(), why)) << why;
         }},
        {"the program, a set that starts with -", program + " -- -set",
         [&](const std::string &, const std::string &err) {
             EXPECT_NE(err.find("] ROM loaded: " + here + "/-set ("), std::string::npos) << err;
         },
         true},
        {"the program, a set spelt as the glue's option", program + " -- --interpreter",
         [&](const std::string &, const std::string &err) {
             EXPECT_NE(err.find("] SH-3 recompiler ready"), std::string::npos) << err;
         },
         true},
        {"the program, a set spelt as a help request", program + " -- --help",
         [&](const std::string &out, const std::string &err) {
             EXPECT_EQ(out, "");
             EXPECT_NE(err.find("] ROM loaded: " + here + "/--help ("), std::string::npos) << err;
         },
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        if (r.program && !fs::exists(vantrelle))
            continue;  // built without the frontend
        std::string out, err;
        EXPECT_EQ(run_both("sh -c " + quote("cd " + quote(here) + " && exec " + r.cmd), out, err), 0) << err;
        r.check(out, err);
    }
}

// SH-3 code is 16-bit words: an empty image, or one with half a word, is
// refused by both tools that take one, and named.  Accepted images end in
// SLEEP, so the runs stop at once.
TEST_F(ToolInputs, ImagesThatCannotBeProgramsAreRefused) {
    struct row {
        size_t size;
        std::string reason;  // "" when the image is taken
    } rows[] = {
        {0, "image is empty"},
        {1, "image is 1 bytes, not whole 16-bit words"},
        {2, ""},
        {3, "image is 3 bytes, not whole 16-bit words"},
        {19, "image is 19 bytes, not whole 16-bit words"},
        {20, ""},
        {21, "image is 21 bytes, not whole 16-bit words"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.size);
        // NOPs, the last whole word SLEEP
        std::string bytes;
        for (size_t i = 0; i < r.size; i++)
            bytes += i % 2 ? '\x09' : '\x00';
        if (r.size >= 2)
            bytes[(r.size & ~size_t(1)) - 1] = '\x1B';
        std::string image = at("image" + std::to_string(r.size) + ".bin"), made = at("made" + std::to_string(r.size));
        std::ofstream(image, std::ios::binary) << bytes;
        std::string err;
        int status = run(sh3run + " --interpreter --max-cycles 100000 " + quote(image), err);
        if (r.reason.empty()) {
            EXPECT_EQ(status, 0) << err;
        } else {
            EXPECT_EQ(status, 2);
            EXPECT_EQ(err, "sh3run: " + image + ": " + r.reason + "\n");
        }
        status = run(mkromset + " --program " + quote(image) + " vantrele " + quote(made), err);
        if (r.reason.empty()) {
            EXPECT_EQ(status, 0) << err;
            EXPECT_TRUE(fs::exists(made + "/vantrele_u4"));
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err, "mkromset: " + image + ": " + r.reason + "\n");
            EXPECT_FALSE(fs::exists(made));
        }
    }
}

// sh3run's speed figure counts one thing, emulated cycles, on both paths:
// emulated_mhz is the cycles over the host seconds it prints beside them.
TEST_F(ToolInputs, Sh3runSpeedIsEmulatedCyclesPerHostSecond) {
    const std::string image = at("spin.bin");
    std::ofstream(image, std::ios::binary) << std::string("\xAF\xFE\x00\x09", 4);  // bra . ; nop
    for (const char *path : {"--interpreter ", ""}) {
        SCOPED_TRACE(*path ? "interpreted" : "translated");
        std::string out, err;
        ASSERT_EQ(run_both(sh3run + " " + path + "--max-cycles 20000000 " + quote(image), out, err), 1) << err;
        std::map<std::string, std::string> keys = keys_of(out);
        EXPECT_EQ(keys.count("emulated_mips"), 0u);
        ASSERT_EQ(keys.count("emulated_mhz"), 1u) << out;
        double cycles = std::stod(keys["cycles"]), host = std::stod(keys["host_seconds"]),
               mhz = std::stod(keys["emulated_mhz"]);
        ASSERT_GT(host, 0.0) << out;
        EXPECT_GE(cycles, 20000000.0);
        // within the rounding of the two printed figures
        double expected = cycles / host / 1e6;
        EXPECT_NEAR(mhz, expected, 0.006 + expected * (1e-6 / host)) << out;
        if (!*path) {
            EXPECT_NE(keys["native_cycles"], "0") << out;
        }
    }
}

// A tool writes where the user says; a file of the user's there that looks
// like a temporary file left by a killed write is not the tool's to remove.
TEST_F(ToolInputs, ToolsKeepAUserFileThatLooksTemporary) {
    const std::string look_alike = ".thesis.tmp" + ended_pid() + "-7";
    struct row {
        const char *about;
        std::string folder;  // where the tool writes, and the look-alike lies
        std::string cmd;
    } rows[] = {
        {"mkromset into a folder", at("keep_folder_set"), mkromset + " 0 " + quote(at("keep_folder_set"))},
        {"mkromset --zip", at("keep_zip"), mkromset + " --zip vantrele " + quote(at("keep_zip/set.zip"))},
        {"tb77run --frame-out", at("keep_frames"),
         tb77run + " --interpreter --frames 1 --frame-out " + quote(at("keep_frames/out.png")) + " " + quote(set)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        fs::create_directories(r.folder);
        std::ofstream(r.folder + "/" + look_alike) << "chapter one";
        std::string err;
        EXPECT_EQ(run(r.cmd, err), 0) << err;
        EXPECT_EQ(get(r.folder + "/" + look_alike), "chapter one");
    }
}

// An output that is one of a command's inputs, a file of its folder set or
// its other output is a usage error named with both files, before anything
// is read or written: sameness is by identity, so other spellings and links
// count, and a name not made yet counts through its folder.
TEST_F(ToolInputs, OutputThatNamesAnInputIsRefused) {
    const std::string c = at("clash"), zip = c + "/z.zip", fset = c + "/fset", prog = c + "/prog.bin",
                      state = c + "/state.fest", profile = c + "/profile.json", mset = c + "/mset";
    fs::create_directories(c + "/sub");
    fs::create_directories(mset);
    std::vector<uint8_t> hello;
    std::string reason;
    ASSERT_TRUE(sf_read_file(TB77_SH3PROGS_DIR "/hello.bin", hello, 1 << 20, reason)) << reason;
    ASSERT_TRUE(write_synthetic_zip(0, zip, hello, reason)) << reason;
    ASSERT_TRUE(write_synthetic_folder(0, fset, hello, reason)) << reason;
    for (const std::string &p : {prog, mset + "/vantrele_u4"})
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(hello.data()), hello.size());
    std::ofstream(state) << "not a state";
    std::ofstream(profile) << "{}";
    fs::create_symlink(zip, c + "/zlink");
    fs::create_hard_link(zip, c + "/zhard");
    fs::create_symlink(fset + "/u23", c + "/u23link");
    fs::create_hard_link(fset + "/u23", c + "/u23hard");
    fs::create_symlink(prog, c + "/proglink");
    fs::create_hard_link(prog, c + "/proghard");
    // Names with a line feed and an ESC, and how every message shows them.
    const std::string odd_zip = c + "/z\n\x1b]0.zip", odd_prog = c + "/p\n\x1b]0.bin";
    const std::string odd_zip_shown = c + "/z\\n\\x1b]0.zip", odd_prog_shown = c + "/p\\n\\x1b]0.bin";
    fs::create_hard_link(zip, odd_zip);
    fs::create_hard_link(prog, odd_prog);

    // What must stay as it is: small files by their bytes, the folder set's
    // (sparse, large) files by inode, size and change time, and every name.
    auto snapshot = [&] {
        std::map<std::string, std::string> s;
        for (const std::string &p : {zip, prog, state, profile, mset + "/vantrele_u4"})
            s[p] = get(p);
        for (const std::string &folder : {c, fset, mset})
            for (const auto &e : fs::directory_iterator(folder)) {
                struct stat st {};
                lstat(e.path().c_str(), &st);
                char id[96];
                std::snprintf(id, sizeof id, "|%ju,%jd,%jd.%ld", uintmax_t(st.st_ino), intmax_t(st.st_size),
                              intmax_t(st.st_ctim.tv_sec), long(st.st_ctim.tv_nsec));
                s[e.path().string()] += id;
            }
        return s;
    };
    const auto before = snapshot();
    // The names whose bytes or identity differ from before.
    auto changed = [&] {
        auto now = snapshot(), then = before;
        std::string names;
        for (const auto &[name, what] : now)
            if (then[name] != what)
                names += name + "\n";
        for (const auto &[name, what] : before)
            if (!now.count(name))
                names += name + "\n";
        return names;
    };

    const std::string run2 = tb77run + " --interpreter --frames 2 ";
    const std::string mk = mkromset + " ";
    const std::string home = at("clash home");
    const std::string program = "env HOME=" + quote(home) + " XDG_DATA_HOME=" + quote(home) +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + vantrelle + " --no-menu --frames 5 ";
    auto q = quote;
    struct row {
        const char *about;
        std::string cmd;
        std::string said;  // the whole of standard error
        bool program = false;
    } rows[] = {
        {"picture over the zip set", run2 + "--frame-out " + q(zip) + " " + q(zip),
         "tb77run: --frame-out " + zip + " and the ROM set " + zip + " name the same file"},
        {"sound over the zip set spelled with ./", run2 + "--audio-out " + q(c + "/./z.zip") + " " + q(zip),
         "tb77run: --audio-out " + c + "/./z.zip and the ROM set " + zip + " name the same file"},
        {"picture over the zip set spelled through ..", run2 + "--frame-out " + q(c + "/sub/../z.zip") + " " + q(zip),
         "tb77run: --frame-out " + c + "/sub/../z.zip and the ROM set " + zip + " name the same file"},
        {"picture over a symbolic link to the set", run2 + "--frame-out " + q(c + "/zlink") + " " + q(zip),
         "tb77run: --frame-out " + c + "/zlink and the ROM set " + zip + " name the same file"},
        {"set given by a symbolic link, picture over its target", run2 + "--frame-out " + q(zip) + " " + q(c + "/zlink"),
         "tb77run: --frame-out " + zip + " and the ROM set " + c + "/zlink name the same file"},
        {"sound over a hard link of the set", run2 + "--audio-out " + q(c + "/zhard") + " " + q(zip),
         "tb77run: --audio-out " + c + "/zhard and the ROM set " + zip + " name the same file"},
        {"picture over a file of a folder set", run2 + "--frame-out " + q(fset + "/u23") + " " + q(fset),
         "tb77run: --frame-out " + fset + "/u23 is a file of the ROM set " + fset},
        {"picture under a set file's name in other letters", run2 + "--frame-out " + q(fset + "/U23") + " " + q(fset),
         "tb77run: --frame-out " + fset + "/U23 is a file of the ROM set " + fset},
        {"sound over a file of the set, its folder spelled through ..",
         run2 + "--audio-out " + q(c + "/sub/../fset/vantrele_u2") + " " + q(fset),
         "tb77run: --audio-out " + c + "/sub/../fset/vantrele_u2 is a file of the ROM set " + fset},
        {"sound over a symbolic link to a file of the set", run2 + "--audio-out " + q(c + "/u23link") + " " + q(fset),
         "tb77run: --audio-out " + c + "/u23link is a file of the ROM set " + fset},
        {"picture over a hard link of a file of the set", run2 + "--frame-out " + q(c + "/u23hard") + " " + q(fset),
         "tb77run: --frame-out " + c + "/u23hard is a file of the ROM set " + fset},
        {"picture onto the folder set itself", run2 + "--frame-out " + q(fset + "/") + " " + q(fset),
         "tb77run: --frame-out " + fset + "/ and the ROM set " + fset + " name the same file"},
        {"picture and sound in one new file, two spellings",
         run2 + "--frame-out " + q(c + "/o.png") + " --audio-out " + q(c + "/./o.png") + " " + q(zip),
         "tb77run: --frame-out " + c + "/o.png and --audio-out " + c + "/./o.png name the same file"},
        {"picture and sound in one file where nothing can be written: usage first",
         run2 + "--frame-out /proc/nope.png --audio-out /proc/nope.png " + q(zip),
         "tb77run: --frame-out /proc/nope.png and --audio-out /proc/nope.png name the same file"},
        {"zip over the program image", mk + "--zip --program " + q(prog) + " vantrele " + q(prog),
         "mkromset: the output " + prog + " and --program " + prog + " name the same file"},
        {"zip over the program image spelled through ..",
         mk + "--zip --program " + q(prog) + " vantrele " + q(c + "/sub/../prog.bin"),
         "mkromset: the output " + c + "/sub/../prog.bin and --program " + prog + " name the same file"},
        {"zip over a hard link of the program image", mk + "--zip --program " + q(prog) + " vantrele " + q(c + "/proghard"),
         "mkromset: the output " + c + "/proghard and --program " + prog + " name the same file"},
        {"program image given by a link, zip over its target",
         mk + "--zip --program " + q(c + "/proglink") + " vantrele " + q(prog),
         "mkromset: the output " + prog + " and --program " + c + "/proglink name the same file"},
        {"folder set holding the program image under a set file's name",
         mk + "--program " + q(mset + "/vantrele_u4") + " vantrele " + q(mset),
         "mkromset: --program " + mset + "/vantrele_u4 is a file of the output " + mset},
        {"folder set where the program image is", mk + "--program " + q(prog) + " vantrele " + q(prog),
         "mkromset: the output " + prog + " and --program " + prog + " name the same file"},
        {"odd names: sound over the set", run2 + "--audio-out " + q(odd_zip) + " " + q(odd_zip),
         "tb77run: --audio-out " + odd_zip_shown + " and the ROM set " + odd_zip_shown + " name the same file"},
        {"odd names: zip over the program image", mk + "--zip --program " + q(odd_prog) + " vantrele " + q(odd_prog),
         "mkromset: the output " + odd_prog_shown + " and --program " + odd_prog_shown + " name the same file"},
        {"odd names: screenshot over the set", program + "--rom " + q(odd_zip) + " --screenshot " + q(odd_zip),
         "--screenshot " + odd_zip_shown + " and the ROM set " + odd_zip_shown + " name the same file; nothing is run",
         true},
        {"screenshot over the zip set", program + "--rom " + q(zip) + " --screenshot " + q(zip),
         "--screenshot " + zip + " and the ROM set " + zip + " name the same file; nothing is run", true},
        {"screenshot over a link to the set, the set a bare argument",
         program + q(zip) + " --screenshot " + q(c + "/zlink"),
         "--screenshot " + c + "/zlink and the ROM set " + zip + " name the same file; nothing is run", true},
        {"screenshot over a file of a folder set", program + "--rom " + q(fset) + " --screenshot " + q(fset + "/u23"),
         "--screenshot " + fset + "/u23 is a file of the ROM set " + fset + "; nothing is run", true},
        {"screenshot under any name in a folder set",
         program + "--rom " + q(fset) + " --screenshot " + q(fset + "/shot.png"),
         "--screenshot " + fset + "/shot.png is a file of the ROM set " + fset + "; nothing is run", true},
        {"screenshot over the state file", program + "--rom " + q(zip) + " --state " + q(state) + " --screenshot " +
                                               q(c + "/sub/../state.fest"),
         "--screenshot " + c + "/sub/../state.fest and --state " + state + " name the same file; nothing is run", true},
        {"screenshot over the profile", program + "--rom " + q(zip) + " --profile " + q(profile) + " --screenshot " +
                                            q(c + "/./profile.json"),
         "--screenshot " + c + "/./profile.json and --profile " + profile + " name the same file; nothing is run", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        if (r.program && !fs::exists(vantrelle))
            continue;  // built without the frontend
        std::string out, err;
        EXPECT_EQ(run_both(r.cmd, out, err), 2) << err;
        EXPECT_EQ(err, r.said + "\n");
        EXPECT_EQ(changed(), "");
    }
    EXPECT_FALSE(fs::exists(home)) << "refused before the data folder is made";
    for (const std::string &p : {zip, fset}) {
        EXPECT_TRUE(rom_set_verify(0, p.c_str(), reason)) << reason;
    }

    // A new file of another name beside a folder set's files is no file of it.
    std::string err;
    EXPECT_EQ(run(run2 + "--frame-out " + q(fset + "/shot.png") + " " + q(fset), err), 0) << err;
    EXPECT_EQ(get(fset + "/shot.png").substr(0, 4), "\x89PNG");
}
