// The command-line tools given what a POSIX system lets a hostile user
// give them: FIFOs where files are read, planted symbolic links where files
// are written, names with control bytes, /proc and /dev, folders without
// write permission, paths past 2047 bytes spelt through "./"; and the
// tools' zip sets, which the zip command makes, and the POSIX shell's
// scripts.
#include "tests/tools/tool_inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/rom_set.h"
#include "core/safe_file.h"
#include "tests/board/synthetic_set.h"
#include "tests/core/test_guard.h"

namespace fs = std::filesystem;

namespace tool_inputs {

std::string temporary_look_alike(const std::string &) { return ".thesis.tmp" + ended_pid() + "-7"; }

std::string file_signature(const std::string &path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    char id[96];
    std::snprintf(id, sizeof id, "%ju,%jd,%jd.%ld", uintmax_t(st.st_ino), intmax_t(st.st_size),
                  intmax_t(st.st_ctim.tv_sec), long(st.st_ctim.tv_nsec));
    return id;
}

}  // namespace tool_inputs

using namespace tool_inputs;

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

    expect_refusals({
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
        {"sound into a read-only folder", long_sound_run + "--audio-out /proc/a.wav " + q_set, 1,
         "tb77run: cannot create a file in /proc"},
        {"max cycles past 64 bits, a FIFO for the image", sh3run + " --max-cycles 18446744073709551616 " + quote(at("fifo")), 2,
         "sh3run: --max-cycles needs a decimal number from 1 to 18446744073709551615, not '18446744073709551616'"},
        {"fuzz run of no time, which libFuzzer takes as no limit", "env TB77_FUZZ_SECONDS=0 bash " + scripts + "fuzz.sh", 2,
         "fuzz.sh: TB77_FUZZ_SECONDS needs a whole number from 1 up, not '0'"},
        {"fuzz build of no jobs", "env TB77_JOBS=0 bash " + scripts + "fuzz.sh --build", 2,
         "fuzz.sh: TB77_JOBS needs a whole number from 1 up, not '0'"},
        {"max cycles with junk, a FIFO for the image", sh3run + " --max-cycles 12k " + quote(at("fifo")), 2, "not '12k'"},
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
    });

    // Nothing was written through the link or into the FIFOs, nothing made
    // where a command was refused.
    EXPECT_EQ(get(at("victim.txt")), "precious");
    EXPECT_TRUE(fs::is_symlink(at("out.png.tmp")));
    EXPECT_FALSE(fs::is_symlink(at("out.png")));
    EXPECT_EQ(get(at("out.png")).substr(0, 4), "\x89PNG");
    EXPECT_EQ(sf_file_kind(at("out_fifo.png")), file_kind::other);
    EXPECT_EQ(sf_file_kind(at("fifo")), file_kind::other);
    EXPECT_FALSE(fs::exists(at("made")));
}

// A FIFO where a set file is, named with what it is, never opened (it
// would block).
TEST_F(ToolInputs, FifoSetFileIsNamedWithWhatItIs) {
    unusable_set_file(
        {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "not a regular file"});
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
TEST_F(ToolInputs, StreamedWavReadsBackInPython) {
    const std::string path = at("python.wav");
    wav_stream wav;
    std::vector<float> chunk;
    stream_wav(path, wav, chunk);
    if (HasFatalFailure())
        return;
    std::string err;
    ASSERT_EQ(run("python3 -c " +
                      quote("import wave,sys; w=wave.open(sys.argv[1]); f=w.readframes(w.getnframes()); "
                            "sys.exit(0 if (w.getnframes(),w.getframerate(),w.getnchannels(),w.getsampwidth(),len(f))"
                            "==(160000,16000,1,2,320000) else 1)") +
                      " " + quote(path),
                  err),
              0)
        << err;
}

// mkromset --zip without a working zip command keeps the old target and
// what lies beside it.
TEST_F(ToolInputs, MkromsetZipCommandFailureKeepsTheOldTarget) {
    const std::string out = at("zips by command"), target = out + "/set.zip";
    zip_scene(out);
    const std::string made = quote(target);
    // Called as zip_files calls it: zip -q -X -1 TARGET NAMES...
    fs::create_directories(at("lossy-zip"));
    std::ofstream(at("lossy-zip/zip")) << "#!/bin/sh\nexport PATH=" << quote(std::getenv("PATH"))
                                       << "\nzip \"$@\" && zip -q -d \"$4\" u23\n";
    fs::permissions(at("lossy-zip/zip"), fs::perms::owner_all);
    expect_old_zip_kept(
        target,
        {{"no zip command", "env PATH=" + quote(at("no-such-folder")) + " " + mkromset + " --zip vantrele " + made, 1,
          "mkromset: zip failed"},
         {"a zip command that loses a member: the set fails verification before it replaces anything",
          "env PATH=" + quote(at("lossy-zip") + ":" + std::getenv("PATH")) + " " + mkromset + " --zip vantrele " + made,
          1, "mkromset: the written set does not verify: Vantrelle (ROM set 'vantrele'): missing u23"}});
    EXPECT_EQ(get(out + "/set.zip.files/notes.txt"), "mine");
    EXPECT_EQ(zip_scene_entries(out), "set.zip\nset.zip.files\n");
}

// The scripts' --help and -h, as the tools'.
TEST_F(ToolInputs, ScriptsPrintTheUsageOnStandardOutput) {
    expect_help({
        {"tools/deps.sh", "bash " + scripts + "deps.sh"},
        {"tools/test.sh", "bash " + scripts + "test.sh"},
        {"tools/fuzz.sh", "bash " + scripts + "fuzz.sh"},
        {"fontgen.py", "/usr/bin/python3 " + scripts + "fontgen/fontgen.py"},
    });
}

// The scripts name an option they do not know as the tools do.
TEST_F(ToolInputs, ScriptsNameAnUnknownOption) {
    expect_unknown_option({
        {"deps.sh", "bash " + scripts + "deps.sh --frams", "\nUsage: tools/deps.sh"},
        {"test.sh", "bash " + scripts + "test.sh --frams", "\nUsage: tools/test.sh"},
        {"fuzz.sh", "bash " + scripts + "fuzz.sh --frams", "\nUsage: tools/fuzz.sh"},
        {"fontgen.py", "/usr/bin/python3 " + scripts + "fontgen/fontgen.py --frams", "\nUsage: fontgen.py"},
    });
}

// And end with status 2 when called wrongly otherwise.
TEST_F(ToolInputs, ScriptUsageErrorsEndWithStatus2) {
    expect_usage_errors({
        {"fontgen.py with two atlas files", "/usr/bin/python3 " + scripts + "fontgen/fontgen.py a.png b.png", 2,
         "fontgen.py: more than one atlas file"},
        {"fontgen.py away from the repository root",
         "sh -c " + quote("cd / && exec /usr/bin/python3 " + scripts + "fontgen/fontgen.py"), 2,
         "fontgen.py: run from the repository root"},
    });
}

// Outputs that name an input through a symbolic link or by a name with
// control bytes, and two outputs in a folder where nothing can be written.
TEST_F(ToolInputs, OutputThatNamesAnInputThroughALinkOrAnOddNameIsRefused) {
    const std::string c = at("clash links"), zip = c + "/z.zip", fset = c + "/fset", prog = c + "/prog.bin";
    fs::create_directories(c);
    const std::vector<uint8_t> image = hello();
    std::string reason;
    ASSERT_TRUE(write_synthetic_zip(0, zip, image, reason)) << reason;
    ASSERT_TRUE(write_synthetic_folder(0, fset, image, reason)) << reason;
    std::ofstream(prog, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), image.size());
    fs::create_symlink(zip, c + "/zlink");
    fs::create_symlink(fset + "/u23", c + "/u23link");
    fs::create_symlink(prog, c + "/proglink");
    // Names with a line feed and an ESC, and how every message shows them.
    const std::string odd_zip = c + "/z\n\x1b]0.zip", odd_prog = c + "/p\n\x1b]0.bin";
    const std::string odd_zip_shown = c + "/z\\n\\x1b]0.zip", odd_prog_shown = c + "/p\\n\\x1b]0.bin";
    fs::create_hard_link(zip, odd_zip);
    fs::create_hard_link(prog, odd_prog);

    const scene_record scene({zip, prog}, {c, fset});

    const std::string run2 = tb77run + " --interpreter --frames 2 ";
    const std::string mk = mkromset + " ";
    const std::string home = at("clash links home");
    const std::string program = program_in(home).command + " --no-menu --frames 5 ";
    auto q = quote;
    const std::vector<clash_row> rows = {
        {"picture over a symbolic link to the set", run2 + "--frame-out " + q(c + "/zlink") + " " + q(zip),
         "tb77run: --frame-out " + c + "/zlink and the ROM set " + zip + " name the same file"},
        {"set given by a symbolic link, picture over its target", run2 + "--frame-out " + q(zip) + " " + q(c + "/zlink"),
         "tb77run: --frame-out " + zip + " and the ROM set " + c + "/zlink name the same file"},
        {"sound over a symbolic link to a file of the set", run2 + "--audio-out " + q(c + "/u23link") + " " + q(fset),
         "tb77run: --audio-out " + c + "/u23link is a file of the ROM set " + fset},
        {"picture and sound in one file where nothing can be written: usage first",
         run2 + "--frame-out /proc/nope.png --audio-out /proc/nope.png " + q(zip),
         "tb77run: --frame-out /proc/nope.png and --audio-out /proc/nope.png name the same file"},
        {"program image given by a link, zip over its target",
         mk + "--zip --program " + q(c + "/proglink") + " vantrele " + q(prog),
         "mkromset: the output " + prog + " and --program " + c + "/proglink name the same file"},
        {"odd names: sound over the set", run2 + "--audio-out " + q(odd_zip) + " " + q(odd_zip),
         "tb77run: --audio-out " + odd_zip_shown + " and the ROM set " + odd_zip_shown + " name the same file"},
        {"odd names: zip over the program image", mk + "--zip --program " + q(odd_prog) + " vantrele " + q(odd_prog),
         "mkromset: the output " + odd_prog_shown + " and --program " + odd_prog_shown + " name the same file"},
        {"odd names: screenshot over the set", program + "--rom " + q(odd_zip) + " --screenshot " + q(odd_zip),
         "--screenshot " + odd_zip_shown + " and the ROM set " + odd_zip_shown + " name the same file; nothing is run",
         true},
        {"screenshot over a link to the set, the set a bare argument",
         program + q(zip) + " --screenshot " + q(c + "/zlink"),
         "--screenshot " + c + "/zlink and the ROM set " + zip + " name the same file; nothing is run", true},
    };
    expect_clashes(rows, scene);
    EXPECT_TRUE(program_made_nothing(home)) << "refused before the data folder is made";
    for (const std::string &p : {zip, fset}) {
        EXPECT_TRUE(rom_set_verify(0, p.c_str(), reason)) << reason;
    }
}
