// The command-line tools given what a hostile user would give them, as any
// system has it: numbers out of range, outputs that cannot be written,
// outputs that name an input, usage mistakes.
#include "tests/tools/tool_inputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "board/rom_set.h"
#include "core/safe_file.h"
#include "tests/board/synthetic_set.h"
#include "tools/tb77run/image_out.h"

namespace fs = std::filesystem;

namespace tool_inputs {

// Splits at the first '=', so a value may hold more of them: "a=b=c" gives the key "a" and the
// value "b=c". Lines without '=' are skipped, and a key printed twice keeps its last value.
std::map<std::string, std::string> keys_of(const std::string &text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (size_t eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

// Binary, so that sizes and header bytes compare exactly. A file that cannot be opened gives "",
// the same as an empty one.
std::string get(const std::string &path) {
    std::ifstream in(test_fs_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The picture to compare with is taken here, so a record has to be made when the scene is complete
// and before the commands under test run. snapshot() reads files_ and folders_, so the class must
// declare both ahead of before_.
scene_record::scene_record(std::vector<std::string> files, std::vector<std::string> folders)
    : files_(std::move(files)), folders_(std::move(folders)), before_(snapshot()) {}

// Maps a listed file to its bytes and an entry of a listed folder to '|' and its signature. A file
// met both ways under one spelling holds both, since the second loop appends to what the first one
// stored.
std::map<std::string, std::string> scene_record::snapshot() const {
    std::map<std::string, std::string> s;
    for (const std::string &p : files_)
        s[p] = get(p);
    // One level deep: what lies in a subfolder is recorded only when that subfolder is listed too.
    for (const std::string &folder : folders_)
        for (const auto &e : fs::directory_iterator(test_fs_path(folder)))
            (s[test_utf8(e.path())] += '|') += file_signature(test_utf8(e.path()));
    return s;
}

// Takes a second snapshot and returns the names that differ, one to a line; "" means the scene is
// as it was. before_ is not renewed, so a change keeps being reported by later calls.
std::string scene_record::changed() const {
    const auto now = snapshot();
    std::string names;
    for (const auto &[name, what] : now)
        if (auto then = before_.find(name); then == before_.end() || then->second != what)
            names += name + "\n";
    // A removed entry is not in the new snapshot, so the loop above cannot meet it.
    for (const auto &[name, what] : before_)
        if (!now.count(name))
            names += name + "\n";
    return names;
}

// Wants status 2, exactly one line on standard error and an untouched scene. The scene is compared
// after each row, so the first row that reports a change is the one that made it.
void expect_clashes(const std::vector<clash_row> &rows, const scene_record &scene) {
    for (const clash_row &r : rows) {
        SCOPED_TRACE(r.about);
        if (r.program && !have_program())
            continue;  // built without the frontend
        std::string out, err;
        EXPECT_EQ(run_both(r.cmd, out, err), 2) << err;
        EXPECT_EQ(err, r.said + "\n");
        EXPECT_EQ(scene.changed(), "");
    }
}

// EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed read is
// therefore recorded and the caller goes on with whatever image holds.
std::vector<uint8_t> hello() {
    std::vector<uint8_t> image;
    std::string reason;
    EXPECT_TRUE(sf_read_file(hello_image, image, 1 << 20, reason)) << reason;
    return image;
}

bool have_program() { return fs::exists(test_fs_path(vantrelle + TB77_EXE_SUFFIX)); }

// r.error may stand anywhere in standard error, so a row can give just the telling end of a
// message, such as "not '-1'". A row with an empty r.error checks the status and the absence of an
// ESC.
void expect_refusals(const std::vector<refusal> &rows) {
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.about);
        std::string err;
        int status = run(r.cmd, err);
        EXPECT_EQ(status, r.status) << r.cmd << "\n" << err;
        if (!r.error.empty()) {
            EXPECT_NE(err.find(r.error), std::string::npos) << "expected: " << r.error << "\ngot: " << err;
        }
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << "an ESC on stderr";
    }
}

void expect_help(const std::vector<tool_row> &rows) {
    for (const tool_row &r : rows) {
        for (const char *flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(r.tool) + " " + flag);
            std::string out, err;
            EXPECT_EQ(run_both(r.cmd + " " + flag, out, err), 0) << err;
            // rfind from position 0 is a prefix test: the usage must be the first thing printed.
            EXPECT_EQ(out.rfind(std::string("Usage: ") + r.tool, 0), 0u) << out;
            EXPECT_EQ(err, "");
        }
    }
}

// r.usage is what directly follows the named option, so each row says how its tool goes on: with a
// usage text on a new line, or with a usage in brackets on the same line. What comes after that is
// not compared.
void expect_unknown_option(const std::vector<tool_row> &rows) {
    for (const tool_row &r : rows) {
        SCOPED_TRACE(r.tool);
        std::string out, err;
        EXPECT_EQ(run_both(r.cmd, out, err), 2) << err;
        EXPECT_EQ(err.rfind(std::string(r.tool) + ": unknown option --frams" + r.usage, 0), 0u) << err;
        EXPECT_EQ(out, "");
    }
}

// Stricter than expect_refusals: the message must begin standard error, and standard output must
// be empty. The status is fixed at 2; the one in the row is not read.
void expect_usage_errors(const std::vector<refusal> &rows) {
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.about);
        std::string out, err;
        EXPECT_EQ(run_both(r.cmd, out, err), 2) << err;
        EXPECT_EQ(err.rfind(r.error, 0), 0u) << err;
        EXPECT_EQ(out, "");
    }
}

// One folder and one ROM set serve the whole suite and are not renewed between tests. Some tests
// check that names such as "made" and "same" do not exist, so no other test may create them there.
std::string ToolInputs::dir, ToolInputs::set;

void ToolInputs::SetUpTestSuite() {
    dir = make_temp_folder("tb77-tool-inputs");
    ASSERT_FALSE(dir.empty());
    std::string reason;
    set = at("set");
    ASSERT_TRUE(write_synthetic_folder(0, set, hello(), reason)) << reason;
}

void ToolInputs::TearDownTestSuite() { test_remove_tree(dir); }

// Builds a folder set whose u23 is whatever r.make creates, then gives it to both tb77run and the
// program. The tool ends with 2 and one line; the program ends with 1 and logs the same words
// twice, as the reason for the rejection and as the reason its frames were not reached.
void ToolInputs::unusable_set_file(const unusable_row &r) {
    SCOPED_TRACE(r.about);
    const std::string folder = at(std::string("unusable ") + r.about), home = folder + " home";
    // The links made below share their bytes with the suite's set, so writing through one would
    // change the set for the other tests.
    fs::create_directories(test_fs_path(folder));
    // The other files are the suite's set's, by second names.
    for (const char *f : {"vantrele_u4", "vantrele_u2", "u24"})
        fs::create_hard_link(test_fs_path(test_join(set, f)), test_fs_path(test_join(folder, f)));
    r.make(test_join(folder, "u23"));
    const std::string said = std::string("Vantrelle (ROM set 'vantrele'): cannot be read: u23 (") + r.what + ")";
    std::string out, err;
    EXPECT_EQ(run_both(tb77run + " --frames 2 " + quote(folder), out, err), 2) << err;
    EXPECT_EQ(err, said + "\n");
    // The tool's half has been checked by now, so a build without the frontend still tests that
    // much.
    if (!have_program())
        return;  // built without the frontend
    EXPECT_EQ(run_both(program_in(home).command + " --rom " + quote(folder) + " --no-menu --frames 2", out, err), 1)
        << err;
    EXPECT_NE(err.find("] ROM " + folder + " rejected: " + said + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("] --frames 2 not reached: " + said + "\n"), std::string::npos) << err;
}

// Plants a file under the name temporary_look_alike gives for the target, runs the command, and
// wants three things: success, the planted text unchanged and the target written. The folder
// exists before the command runs, so mkromset is tested on a folder that already holds something.
void ToolInputs::keeps_look_alike(const look_alike_row &r) {
    SCOPED_TRACE(r.about);
    const std::string look_alike = test_join(r.folder, temporary_look_alike(r.target));
    fs::create_directories(test_fs_path(r.folder));
    std::ofstream(test_fs_path(look_alike)) << "chapter one";
    std::string err;
    EXPECT_EQ(run(r.cmd, err), 0) << err;
    EXPECT_EQ(get(look_alike), "chapter one");
    // Without this a command that wrote nothing at all would pass.
    EXPECT_TRUE(fs::is_regular_file(test_fs_path(test_join(r.folder, r.target)))) << r.target;
}

// Lays out an old target and, beside it, a folder with the target's name plus ".files" that holds
// a user's file. Callers look for the texts "old set" and "mine" to see that neither was touched.
void ToolInputs::zip_scene(const std::string &out) {
    fs::create_directories(test_fs_path(test_join(out, "set.zip.files")));
    std::ofstream(test_fs_path(test_join(test_join(out, "set.zip.files"), "notes.txt"))) << "mine";
    std::ofstream(test_fs_path(test_join(out, "set.zip"))) << "old set";
}

std::string ToolInputs::zip_scene_entries(const std::string &out) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(test_fs_path(out)))
        names.push_back(test_utf8(e.path().filename()));
    // directory_iterator gives its entries in no set order, and the caller compares the list as
    // one string.
    std::sort(names.begin(), names.end());
    std::string listed;
    for (const std::string &n : names)
        listed += n + "\n";
    return listed;
}

// The target must hold the "old set" that zip_scene wrote. It is read after each row, so a row
// that damages it is the first to fail.
void ToolInputs::expect_old_zip_kept(const std::string &target, const std::vector<refusal> &rows) {
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.about);
        std::string err;
        EXPECT_EQ(run(r.cmd, err), r.status) << err;
        EXPECT_NE(err.find(r.error), std::string::npos) << err;
        EXPECT_EQ(get(target), "old set");
    }
}

// Writes a whole WAV over an old file and leaves the finished stream and the chunk to the caller,
// who uses both again. A failed ASSERT returns from this function alone, so the caller has to ask
// HasFatalFailure before going on.
void ToolInputs::stream_wav(const std::string &path, wav_stream &wav, std::vector<float> &chunk) {
    std::ofstream(test_fs_path(path)) << "old";
    std::string reason;
    ASSERT_TRUE(wav.begin(path, 16000, reason)) << reason;
    // A ramp from -0.5 (0 / 320 - 0.5) up to 0.496875 (319 / 320 - 0.5), within the range -1 to 1.
    chunk.assign(320, 0.0f);
    for (size_t i = 0; i < chunk.size(); i++)
        chunk[i] = float(i) / 320.0f - 0.5f;
    for (int k = 0; k < 500; k++)
        ASSERT_TRUE(wav.add(chunk.data(), chunk.size(), reason)) << reason;
    EXPECT_EQ(get(path), "old") << "the target changes only when the file is whole";
    // Past 4 GB nothing is added (the count is refused before any sample is read).
    EXPECT_FALSE(wav.add(chunk.data(), size_t(WAV_MAX_SAMPLES), reason));
    EXPECT_EQ(reason, path + " would pass the 4 GB a WAV file can hold");
    // The refused add must not spoil the stream: it can still be finished, with the samples it
    // took before.
    ASSERT_TRUE(wav.finish(reason)) << reason;
}

}  // namespace tool_inputs

using namespace tool_inputs;

TEST_F(ToolInputs, NumbersAndOutputsOutOfReach) {
    const std::string q_set = quote(set);
    // A run that would take hours unless refused before it starts.
    const std::string long_run = tb77run + " --interpreter --frames 100000000 ";
    const std::string long_sound_run = tb77run + " --interpreter --frames 8000000 ";  // just under 4 GB of WAV
    const std::string image = quote(hello_image);
    // Status 1 goes with a well-formed command whose output cannot be written or would grow too
    // large, status 2 with a word that is wrong in itself. Several values sit one step past a
    // limit: 4294967296 is 2 to the 32nd and would be game 0 if cut to 32 bits, 0x100000000 is the
    // same number for --inputs, and 18446744073709551616 is 2 to the 64th.
    expect_refusals({
        {"picture into a folder that does not exist",
         long_run + "--frame-out " + quote(test_join(at("nowhere"), "f.png")) + " " + q_set, 1,
         "tb77run: folder " + at("nowhere") + " does not exist"},
        {"picture onto a folder", long_run + "--frame-out " + quote(dir) + " " + q_set, 1,
         "tb77run: " + dir + " is not a regular file"},
        {"empty picture name", long_run + "--frame-out " + quote("") + " " + q_set, 2,
         "tb77run: --frame-out needs a file name"},
        {"empty sound name", long_sound_run + "--audio-out " + quote("") + " " + q_set, 2,
         "tb77run: --audio-out needs a file name"},
        {"sound that would pass 4 GB", tb77run + " --frames 9000000 --audio-out " + quote(at("big.wav")) + " " + q_set,
         1, "tb77run: 9000000 frames of sound would pass the 4 GB a WAV file can hold"},
        {"mkromset game number that wrapped to 0", mkromset + " 4294967296 " + quote(at("made")), 2,
         "mkromset: unknown game 4294967296"},
        {"mkromset game number with a leading zero", mkromset + " 00 " + quote(at("made")), 2,
         "mkromset: unknown game 00"},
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
        {"max cycles past 64 bits", sh3run + " --max-cycles 18446744073709551616 " + image, 2,
         "sh3run: --max-cycles needs a decimal number from 1 to 18446744073709551615, not '18446744073709551616'"},
        {"no cycle to run", sh3run + " --max-cycles 0 " + image, 2,
         "sh3run: --max-cycles needs a decimal number from 1 to 18446744073709551615, not '0'"},
        {"max cycles with junk", sh3run + " --max-cycles 12k " + image, 2, "not '12k'"},
    });
    // Nothing made where a command was refused.
    for (const char *absent : {"made", "nowhere", "big.wav"})
        EXPECT_FALSE(fs::exists(test_fs_path(at(absent)))) << absent;
}

// A set file that is there but cannot be one is named with what it is, by
// the tool and by the program alike, never opened.
TEST_F(ToolInputs, UnusableSetFileIsNamedWithWhatItIs) {
    // about also becomes part of the folder's name in unusable_set_file, so it has to differ from
    // row to row and hold only characters a file name may have.
    const unusable_row rows[] = {
        {"a folder", [](const std::string &p) { fs::create_directory(test_fs_path(p)); }, "a folder"},
        {"a 10 GiB sparse file",
         [](const std::string &p) {
             // resize_file needs an existing file, hence the empty one first. 10 << 30 is
             // 10737418240 bytes, far over the 268435456 in the message, and takes hardly any disk
             // space where the file system keeps sparse files.
             std::ofstream(test_fs_path(p)).close();
             fs::resize_file(test_fs_path(p), uint64_t(10) << 30);
         },
         "larger than 268435456 bytes"},
    };
    for (const unusable_row &r : rows)
        unusable_set_file(r);
}

// A set whose path passes the limit is called too long, never taken for the
// folder its first 2047 bytes name: on the command line a usage error, from
// settings.ini a refusal logged, the file keeping the path.
TEST_F(ToolInputs, SetUnderAPathTooLongIsCalledSo) {
    if (!have_program())
        GTEST_SKIP() << "built without the frontend";
    const char sep = test_separator();
    // The first 2047 bytes name the folder "outer", spelt through "."; the
    // set lies deeper.
    std::string outer = at("long_set") + sep;
    // Each "." step adds two bytes and the final "outer" five, so the length plus 5 must be odd to
    // land on 2047. A length of 40 gives 45, and 1001 steps reach 2047; a length of 41 gives 46,
    // so a second separator makes it 47 and 1000 steps do it. A doubled separator does not change
    // the folder named.
    if ((outer.size() + 5) % 2 == 0)
        outer += sep;
    while (outer.size() + 5 < 2047)
        (outer += '.') += sep;
    outer += "outer";
    ASSERT_EQ(outer.size(), 2047u);
    std::string below;
    // Leaves 4 bytes for the separator and "set". The first pass has 2243 - 4 - 2047 - 1 = 191
    // bytes for a name, below the cap of 200, so one folder of 191 letters brings the path to 2239
    // and "set" brings it to 2243. The cap keeps a single name within what file systems allow
    // should the lengths be changed.
    while (outer.size() + below.size() < 2243 - 4) {
        const size_t n = std::min<size_t>(200, 2243 - 4 - outer.size() - below.size() - 1);
        below += sep;
        below.append(n, 'i');
    }
    (below += sep) += "set";
    const std::string folder = outer + below;
    ASSERT_EQ(folder.size(), 2243u);
    // Written where it lies, by its path without the "." steps.
    std::string reason;
    ASSERT_TRUE(write_synthetic_folder(0, test_join(at("long_set"), "outer") + below, hello(), reason)) << reason;
    const program_run p = program_in(at("long_set home"));
    const std::string program = p.command + " --no-menu --frames 2", data = p.data;
    std::string out, err;
    EXPECT_EQ(run_both(program + " --rom " + quote(folder), out, err), 2) << err;
    EXPECT_EQ(err, "--rom: the path is longer than 2047 bytes (2243 bytes); nothing is run\n");
    // The refusal comes before the log is opened, so standard error is the one place that has it.
    EXPECT_FALSE(fs::exists(test_fs_path(data + "frontend.log")));

    // Now the same path comes from settings.ini. That is no usage error: the program starts, logs
    // the refusal and ends with 1.
    const std::string remembered = "rom_vantrele = " + folder + "\n";
    fs::create_directories(test_fs_path(data));
    std::ofstream(test_fs_path(data + "settings.ini")) << "[ui]\nversion = vantrele\n[paths]\n" << remembered;
    EXPECT_EQ(run_both(program, out, err), 1) << err;
    EXPECT_NE(err.find("] settings: rom_vantrele not used: the path is longer than 2047 bytes\n"), std::string::npos)
        << err;
    // Cut at 2047 bytes, the path would name "outer", which exists but holds no set files; a
    // message about missing files would show that this had happened.
    EXPECT_EQ(err.find("missing"), std::string::npos) << err;
    // The line feed in front makes the key start its line, and the one at the end makes the path
    // end there, so a shortened or altered path does not match.
    EXPECT_NE(get(data + "settings.ini").find("\n" + remembered), std::string::npos) << get(data + "settings.ini");
}

// The streamed WAV: whole when it replaces the old file, bounded, its
// header as the format lays it out; an aborted one leaves the old file.
TEST_F(ToolInputs, StreamedWavIsWholeAndBounded) {
    const std::string path = at("stream.wav");
    wav_stream wav;
    std::vector<float> chunk;
    stream_wav(path, wav, chunk);
    // Without this a failure in stream_wav would be followed by checks on a file that may not be
    // whole.
    if (HasFatalFailure())
        return;
    const std::string bytes = get(path);
    // 44 header bytes, then 500 chunks of 320 samples at 2 bytes each: 500 * 320 * 2 = 320000.
    // ASSERT, because the reads below index into the header without checking its length.
    ASSERT_EQ(bytes.size(), 44u + 320000u);
    // Reads a little-endian number, starting from its highest byte: 80 3E 00 00 becomes 0x3E80,
    // which is 16000. The cast to uint8_t keeps bytes of 0x80 and above from being sign-extended.
    auto le = [&bytes](size_t offset, int size) {
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; i--)
            v = v << 8 | uint8_t(bytes[offset + size_t(i)]);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes, its own field and the tag before it: 44 - 8 =
    // 36, plus the samples.
    EXPECT_EQ(le(4, 4), 36u + 320000u);
    // Two neighbouring fields in one comparison, "WAVE" at 8 and the chunk name "fmt " at 12.
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(20, 2), 1u) << "PCM";
    EXPECT_EQ(le(22, 2), 1u) << "channels";
    EXPECT_EQ(le(24, 4), 16000u) << "rate";
    EXPECT_EQ(le(34, 2), 16u) << "bits";
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le(40, 4), 320000u);

    // An aborted stream leaves the old file and no temporary file.
    std::string reason;
    ASSERT_TRUE(wav.begin(path, 16000, reason));
    ASSERT_TRUE(wav.add(chunk.data(), chunk.size(), reason));
    wav.abort();
    // One chunk alone would make 44 + 640 = 684 bytes, so the full size shows that the earlier
    // file is still in place.
    EXPECT_EQ(fs::file_size(test_fs_path(path)), 44u + 320000u);
    for (const auto &e : fs::directory_iterator(test_fs_path(dir)))
        EXPECT_EQ(test_utf8(e.path().filename()).find("stream.wav."), std::string::npos) << e.path();
}

// mkromset --zip touches nothing but its target, and replaces that only with
// a whole new set: a failure keeps the old one.
TEST_F(ToolInputs, MkromsetZipKeepsWhatLiesBesideAndAnOldTarget) {
    const std::string out = at("zips"), target = test_join(out, "set.zip"), files = test_join(out, "set.zip.files");
    zip_scene(out);
    // fills the program file with no room left
    std::ofstream(test_fs_path(at("big.bin"))) << std::string(2 * 1024 * 1024, 'x');
    // The failing command has to come first, since the successful one below replaces the "old set"
    // that it is checked against.
    expect_old_zip_kept(target, {{"program image too large",
                                  mkromset + " --zip --program " + quote(at("big.bin")) + " vantrele " + quote(target),
                                  1, "mkromset: program image too large"}});

    std::string err;
    ASSERT_EQ(run(mkromset + " --zip vantrele " + quote(target), err), 0) << err;
    std::string message;
    // Opens the result as game 0's set, which shows more than that the old bytes are gone: the new
    // zip is complete.
    EXPECT_TRUE(rom_set_verify(0, target.c_str(), message)) << message;
    EXPECT_EQ(get(test_join(files, "notes.txt")), "mine");
    // The exact list catches both a temporary file left behind and the neighbouring folder being
    // removed.
    EXPECT_EQ(zip_scene_entries(out), "set.zip\nset.zip.files\n");
}

// --help and -h print the usage on standard output and succeed, for every
// tool alike; nothing comes before the "Usage:" line.
TEST_F(ToolInputs, HelpPrintsTheUsageOnStandardOutput) {
    expect_help({{"tb77run", tb77run}, {"mkromset", mkromset}, {"sh3run", sh3run}, {"mpa_fixture", mpa_fixture}});
}

// An option a tool does not know is named before the usage, on standard
// error, and ends the tool with the one status of a usage error, 2.
TEST_F(ToolInputs, UnknownOptionIsNamed) {
    // Each command also carries words that would be valid, a set or an output, so the test shows
    // that the unknown option decides and the run does not go ahead.
    expect_unknown_option({
        {"tb77run", tb77run + " --frams 5 " + quote(set), "\nUsage: tb77run"},
        {"mkromset", mkromset + " --frams vantrele " + quote(at("made")), "\nUsage: mkromset"},
        // its errors are one line each
        {"sh3run", sh3run + " --frams " + quote(hello_image), " (usage: sh3run"},
        {"mpa_fixture", mpa_fixture + " --frams in.mp2 out.bin", "\nUsage: mpa_fixture"},
    });
    // The mkromset row named this as its output.
    EXPECT_FALSE(fs::exists(test_fs_path(at("made"))));
}

// Every other way to call a tool wrongly ends it with the same status 2, the
// mistake named first.
TEST_F(ToolInputs, UsageErrorsEndWithStatus2) {
    const std::string image = quote(hello_image);
    // Where a value belongs, "--" is not taken as one: a file option says it needs a name, and a
    // number option quotes '--' as the bad number. Rows with "\nUsage:" in their text also fix the
    // order, the mistake first and the usage on the next line.
    expect_usage_errors({
        {"tb77run without a set", tb77run, 2, "tb77run: no ROM set given\nUsage: tb77run"},
        {"tb77run without a set, options given", tb77run + " --frames 2 --frame-out " + quote(at("same")), 2,
         "tb77run: no ROM set given\nUsage: tb77run"},
        {"tb77run with two sets", tb77run + " " + quote(set) + " " + quote(set), 2,
         "tb77run: more than one ROM set given\nUsage: tb77run"},
        {"tb77run with one file for picture and sound",
         tb77run + " --frame-out " + quote(at("same")) + " --audio-out " + quote(at("same")) + " " + quote(set), 2,
         "tb77run: --frame-out " + at("same") + " and --audio-out " + at("same") + " name the same file\n"},
        {"mkromset without arguments", mkromset, 2, "mkromset: no game or output given\nUsage: mkromset"},
        {"mkromset without an output", mkromset + " vantrele", 2, "mkromset: no output given\nUsage: mkromset"},
        {"mkromset with an extra argument", mkromset + " --zip vantrele " + quote(at("same")) + " extra", 2,
         "mkromset: more than one output given\nUsage: mkromset"},
        {"mkromset without its image", mkromset + " --program", 2, "mkromset: --program needs an image file"},
        {"mkromset with -- where its image would stand", mkromset + " --program -- vantrele " + quote(at("same")), 2,
         "mkromset: --program needs an image file"},
        {"tb77run with -- where an output's name would stand", tb77run + " --frame-out -- " + quote(set), 2,
         "tb77run: --frame-out needs a file name"},
        {"tb77run with -- where a number would stand", tb77run + " --frames -- " + quote(set), 2,
         "tb77run: --frames needs a decimal number from 1 to 100000000, not '--'"},
        {"sh3run with -- where a number would stand", sh3run + " --max-cycles -- " + image, 2,
         "sh3run: --max-cycles needs a decimal number from 1 to 18446744073709551615, not '--'"},
        {"sh3run without an image", sh3run, 2, "sh3run: no image"},
        {"sh3run with two images", sh3run + " " + image + " " + image, 2, "sh3run: more than one image"},
        {"mpa_fixture without its output", mpa_fixture + " in.mp2", 2, "Usage: mpa_fixture"},
    });
    // Several rows give this name as an output, and none of them may have made it.
    EXPECT_FALSE(fs::exists(test_fs_path(at("same"))));
}

// "--" ends the options of the program and of every tool: what follows is
// a path even when it starts with "-" or is spelt as an option, and such a
// path is not taken as the option.  Each runs in the folder of its files,
// given them by their bare names.
TEST_F(ToolInputs, DoubleDashEndsTheOptions) {
    const std::string here = at("dashes");
    fs::create_directories(test_fs_path(here));
    std::string reason;
    // Two of the names are real options, so a tool that overlooked "--" would behave visibly
    // differently: "--interpreter" would turn translation off and "--help" would print the usage.
    // The checks in the rows look for just those differences.
    for (const char *name : {"-set", "--interpreter", "--help"})
        ASSERT_TRUE(write_synthetic_folder(0, test_join(here, name), hello(), reason)) << reason;
    for (const char *name : {"-hello.bin", "--max-cycles"})
        fs::copy_file(test_fs_path(hello_image), test_fs_path(test_join(here, name)));
    // Empty without the frontend; the rows built from it are marked as the program's and skipped,
    // so the incomplete command is never run.
    const std::string program =
        have_program() ? program_in(test_join(here, "home")).command + " --no-menu --frames 2" : "";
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
             // Ending in "sleep" shows that the image was found and run. Equal cycle counts show
             // that --interpreter, given before "--", still counted as an option while
             // --max-cycles after it was a file name.
             EXPECT_EQ(keys(out)["stop"], "sleep") << out;
             EXPECT_EQ(keys(out)["interp_cycles"], keys(out)["cycles"]) << out;
         }},
        {"mkromset, an output that starts with -", mkromset + " -- vantrele -made",
         [&](const std::string &, const std::string &) {
             // The command gave a bare name; the test runs elsewhere and has to look in the folder
             // where the command ran.
             std::string why;
             EXPECT_TRUE(rom_set_verify(0, test_join(here, "-made").c_str(), why)) << why;
         }},
        {"mkromset, an output spelt as an option", mkromset + " --zip -- vantrele --zip",
         [&](const std::string &, const std::string &) {
             std::string why;
             // A regular file and not a folder: the first --zip was read as the option, the second
             // as the output's name.
             EXPECT_TRUE(fs::is_regular_file(test_fs_path(test_join(here, "--zip"))));
             EXPECT_TRUE(rom_set_verify(0, test_join(here, "--zip").c_str(), why)) << why;
         }},
        {"the program, a set that starts with -", program + " -- -set",
         [&](const std::string &, const std::string &err) {
             // The log gives the full path although the command line held the bare name.
             EXPECT_NE(err.find("] ROM loaded: " + test_join(here, "-set") + " ("), std::string::npos) << err;
         },
         true},
        {"the program, a set spelt as the glue's option", program + " -- --interpreter",
         [&](const std::string &, const std::string &err) {
             // With --interpreter taken as the option this line would not be expected; its
             // presence shows the word was taken as a path.
             EXPECT_NE(err.find("] SH-3 recompiler ready"), std::string::npos) << err;
         },
         true},
        {"the program, a set spelt as a help request", program + " -- --help",
         [&](const std::string &out, const std::string &err) {
             // The usage goes to standard output, so empty output shows that no help was printed.
             EXPECT_EQ(out, "");
             EXPECT_NE(err.find("] ROM loaded: " + test_join(here, "--help") + " ("), std::string::npos) << err;
         },
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        if (r.program && !have_program())
            continue;  // built without the frontend
        std::string out, err;
        EXPECT_EQ(run_both(in_folder(here, r.cmd), out, err), 0) << err;
        r.check(out, err);
    }
}

// A lone "-" is an option word before "--" in the program and every tool
// alike, one that none of them takes (none reads standard input), and after
// "--" the path "-".  Each runs in a folder holding a set or an image called
// "-", or where mkromset is to write one.
TEST_F(ToolInputs, LoneDashIsAnOptionWordUntilTheOptionsEnd) {
    // A folder for each kind of "-": a set, an image file, and a name not there yet for mkromset
    // to create.
    const std::string sets = at("lone dash sets"), images = at("lone dash images"), made = at("lone dash made");
    for (const std::string &f : {sets, images, made})
        fs::create_directories(test_fs_path(f));
    std::string reason;
    ASSERT_TRUE(write_synthetic_folder(0, test_join(sets, "-"), hello(), reason)) << reason;
    fs::copy_file(test_fs_path(hello_image), test_fs_path(test_join(images, "-")));
    const std::string program =
        have_program() ? program_in(at("lone dash home")).command + " --no-menu --frames 2" : "";
    // For rows whose status and message say enough. The loop calls check without a test, and
    // calling an empty std::function would throw.
    auto no_check = [](const std::string &, const std::string &) {};
    struct row {
        const char *about;
        std::string folder, cmd;
        int status;
        std::string said;  // the start of standard error for a usage error, else a part of it
        std::function<void(const std::string &out, const std::string &err)> check;
        bool program = false;  // the program itself, not a tool
    } rows[] = {
        {"tb77run, - before --", sets, tb77run + " --frames 2 -", 2, "tb77run: unknown option -\nUsage: tb77run",
         no_check},
        {"tb77run, - after --", sets, tb77run + " --frames 2 -- -", 0, "",
         [](const std::string &out, const std::string &) { EXPECT_EQ(keys_of(out)["game"], "vantrele") << out; }},
        {"sh3run, - before --", images, sh3run + " --interpreter -", 2, "sh3run: unknown option - (usage: sh3run",
         no_check},
        {"sh3run, - after --", images, sh3run + " --interpreter -- -", 0, "",
         [](const std::string &out, const std::string &) { EXPECT_EQ(keys_of(out)["stop"], "sleep") << out; }},
        {"mkromset, - before --", made, mkromset + " vantrele -", 2, "mkromset: unknown option -\nUsage: mkromset",
         [&](const std::string &, const std::string &) {
             // The refused "-" must not have been made as a folder either. The row after this one
             // creates it, so the order of the two matters.
             EXPECT_FALSE(fs::exists(test_fs_path(test_join(made, "-"))));
         }},
        {"mkromset, - after --", made, mkromset + " -- vantrele -", 0, "",
         [&](const std::string &, const std::string &) {
             std::string why;
             EXPECT_TRUE(rom_set_verify(0, test_join(made, "-").c_str(), why)) << why;
         }},
        {"the program, - before --", sets, program + " - " + quote(set), 0, "-: unknown option; ignored\n",
         [&](const std::string &, const std::string &err) {
             // Unlike the tools, the program only reports the lone "-" as ignored and goes on to
             // load the set named after it.
             EXPECT_NE(err.find("] ROM loaded: " + set + " ("), std::string::npos) << err;
         },
         true},
        {"the program, - after --", sets, program + " -- -", 0, "] ROM loaded: " + test_join(sets, "-") + " (",
         no_check, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        if (r.program && !have_program())
            continue;  // built without the frontend
        std::string out, err;
        EXPECT_EQ(run_both(in_folder(r.folder, r.cmd), out, err), r.status) << err;
        // A usage error has to begin standard error and leave standard output empty. Otherwise the
        // text may stand anywhere among the log lines, and an empty r.said matches whatever was
        // printed.
        if (r.status == 2) {
            EXPECT_EQ(err.rfind(r.said, 0), 0u) << err;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_NE(err.find(r.said), std::string::npos) << err;
        }
        r.check(out, err);
    }
}

// SH-3 code is 16-bit words: an empty image, or one with half a word, is
// refused by both tools that take one, and named.  Accepted images end in
// SLEEP, so the runs stop at once.
TEST_F(ToolInputs, ImagesThatCannotBeProgramsAreRefused) {
    // The sizes lie on both sides of a whole number of words, at the very start (0 to 3) and
    // around 20, so a check that looks at emptiness or at one size alone does not pass.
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
        // SH-3 words are stored here high byte first, so the bytes 00 09 make 0x0009, a NOP. An
        // odd size ends in a lone 00.
        for (size_t i = 0; i < r.size; i++)
            bytes += i % 2 ? '\x09' : '\x00';
        // Rounds the size down to whole words and takes the last one's low byte: for 21 that is 20
        // - 1 = 19, which turns the word 0x0009 into 0x001B, SLEEP. Below 2 bytes there is no
        // whole word, and the index would wrap around.
        if (r.size >= 2)
            bytes[(r.size & ~size_t(1)) - 1] = '\x1B';
        std::string image = at("image" + std::to_string(r.size) + ".bin"), made = at("made" + std::to_string(r.size));
        std::ofstream(test_fs_path(image), std::ios::binary) << bytes;
        std::string err;
        // The cycle limit keeps the run short should an image not stop. Reaching a limit gives
        // status 1, as the spin test below expects, so 0 here means that SLEEP ended the run.
        int status = run(sh3run + " --interpreter --max-cycles 100000 " + quote(image), err);
        if (r.reason.empty()) {
            EXPECT_EQ(status, 0) << err;
        } else {
            EXPECT_EQ(status, 2);
            EXPECT_EQ(err, "sh3run: " + image + ": " + r.reason + "\n");
        }
        // The same image and the same reason, but mkromset ends with 1 where sh3run ends with 2.
        status = run(mkromset + " --program " + quote(image) + " vantrele " + quote(made), err);
        if (r.reason.empty()) {
            EXPECT_EQ(status, 0) << err;
            EXPECT_TRUE(fs::exists(test_fs_path(test_join(made, "vantrele_u4"))));
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err, "mkromset: " + image + ": " + r.reason + "\n");
            // The image is refused before the output folder is made, so nothing half-written stays
            // behind.
            EXPECT_FALSE(fs::exists(test_fs_path(made)));
        }
    }
}

// sh3run's speed figure counts one thing, emulated cycles, on both paths:
// emulated_mhz is the cycles over the host seconds it prints beside them.
TEST_F(ToolInputs, Sh3runSpeedIsEmulatedCyclesPerHostSecond) {
    const std::string image = at("spin.bin");
    // 0xAFFE branches by -2 words, counted from 4 bytes past the instruction: -4 + 4 = 0, so it
    // jumps to itself, and the NOP fills its delay slot. The length is given because the text
    // holds a zero byte, where a plain C string would end.
    std::ofstream(test_fs_path(image), std::ios::binary) << std::string("\xAF\xFE\x00\x09", 4);  // bra . ; nop
    // The empty string is the run without --interpreter, which the code below tells apart by
    // *path.
    for (const char *path : {"--interpreter ", ""}) {
        SCOPED_TRACE(*path ? "interpreted" : "translated");
        std::string out, err;
        // The loop never sleeps, so the run ends at the cycle limit, and that is status 1.
        ASSERT_EQ(run_both(sh3run + " " + path + "--max-cycles 20000000 " + quote(image), out, err), 1) << err;
        std::map<std::string, std::string> keys = keys_of(out);
        EXPECT_EQ(keys.count("emulated_mips"), 0u);
        ASSERT_EQ(keys.count("emulated_mhz"), 1u) << out;
        // std::stod throws on an empty string, so a figure that was not printed fails the test at
        // this point.
        double cycles = std::stod(keys["cycles"]), host = std::stod(keys["host_seconds"]),
               mhz = std::stod(keys["emulated_mhz"]);
        ASSERT_GT(host, 0.0) << out;
        // A lower bound and not an exact count, which leaves room for a run that passes the limit
        // before it stops.
        EXPECT_GE(cycles, 20000000.0);
        // within the rounding of the two printed figures
        double expected = cycles / host / 1e6;
        // The fixed part allows for rounding in the printed speed, the other for a host time that
        // is off by a millionth of a second. With 20000000 cycles in 0.5 s, 40 is expected and the
        // tolerance is 0.006 + 40 * 0.000002 = 0.00608. A shorter run gets a wider margin.
        EXPECT_NEAR(mhz, expected, 0.006 + expected * (1e-6 / host)) << out;
        // Shows that the second round did run translated code; otherwise both rounds could be
        // measuring the interpreter.
        if (!*path) {
            EXPECT_NE(keys["native_cycles"], "0") << out;
        }
    }
}

// A tool writes where the user says; a file of the user's there that looks
// like a temporary file left by a killed write is not the tool's to remove.
TEST_F(ToolInputs, ToolsKeepAUserFileThatLooksTemporary) {
    // Each row has a folder of its own, and names the file whose temporary name is imitated. For a
    // folder set that is a file inside it, vantrele_u4, since those are what gets written.
    const look_alike_row rows[] = {
        {"mkromset into a folder", at("keep_folder_set"), "vantrele_u4",
         mkromset + " 0 " + quote(at("keep_folder_set"))},
        {"mkromset --zip", at("keep_zip"), "set.zip",
         mkromset + " --zip vantrele " + quote(test_join(at("keep_zip"), "set.zip"))},
        {"tb77run --frame-out", at("keep_frames"), "out.png",
         tb77run + " --interpreter --frames 1 --frame-out " + quote(test_join(at("keep_frames"), "out.png")) + " " +
             quote(set)},
    };
    for (const look_alike_row &r : rows)
        keeps_look_alike(r);
}

// An output that is one of a command's inputs, a file of its folder set or
// its other output is a usage error named with both files, before anything
// is read or written: sameness is by identity, so other spellings and hard
// links count, and a name not made yet counts through its folder.
TEST_F(ToolInputs, OutputThatNamesAnInputIsRefused) {
    const std::string c = at("clash"), sub = test_join(c, "sub"), zip = test_join(c, "z.zip"),
                      fset = test_join(c, "fset"), prog = test_join(c, "prog.bin"), state = test_join(c, "state.fest"),
                      profile = test_join(c, "profile.json"), mset = test_join(c, "mset");
    // Spellings through "." and ".." (the program says them as given).
    auto dot = [&](const std::string &name) { return test_join(test_join(c, "."), name); };
    // The folder sub is there to be passed through: POSIX systems resolve sub/.. only when sub
    // exists.
    auto up = [&](const std::string &name) { return test_join(test_join(sub, ".."), name); };
    fs::create_directories(test_fs_path(sub));
    fs::create_directories(test_fs_path(mset));
    std::string reason;
    const std::vector<uint8_t> image = hello();
    ASSERT_TRUE(write_synthetic_zip(0, zip, image, reason)) << reason;
    ASSERT_TRUE(write_synthetic_folder(0, fset, image, reason)) << reason;
    // The same program image in two places: as a file of its own, and in mset under a name that
    // mkromset writes, so that making a set there would overwrite its own input.
    for (const std::string &p : {prog, test_join(mset, "vantrele_u4")})
        std::ofstream(test_fs_path(p), std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    std::ofstream(test_fs_path(state)) << "not a state";
    std::ofstream(test_fs_path(profile)) << "{}";
    // Second names for the same files, which no comparison of paths can detect. They are made
    // before the record below, so they belong to the scene.
    fs::create_hard_link(test_fs_path(zip), test_fs_path(test_join(c, "zhard")));
    fs::create_hard_link(test_fs_path(test_join(fset, "u23")), test_fs_path(test_join(c, "u23hard")));
    fs::create_hard_link(test_fs_path(prog), test_fs_path(test_join(c, "proghard")));

    // The zip is recorded by its bytes and the folders by their entries, so both an overwritten
    // input and a stray new file show up as a change.
    const scene_record scene({zip, prog, state, profile, test_join(mset, "vantrele_u4")}, {c, fset, mset});

    const std::string run2 = tb77run + " --interpreter --frames 2 ";
    const std::string mk = mkromset + " ";
    // Beside the recorded folders and not inside them, so that the program's own files could not
    // count as a change to the scene.
    const std::string home = at("clash home");
    const std::string program = have_program() ? program_in(home).command + " --no-menu --frames 5 " : "";
    auto q = quote;
    // Two messages are told apart: two words that name one file, and an output that is a file of a
    // folder set. The tools count only the set's own file names, in upper or lower case, while the
    // program refuses a screenshot under any name in a folder set. The messages repeat the names
    // as they were given, so the expected texts use the same odd spellings as the commands.
    const std::vector<clash_row> rows = {
        {"picture over the zip set", run2 + "--frame-out " + q(zip) + " " + q(zip),
         "tb77run: --frame-out " + zip + " and the ROM set " + zip + " name the same file"},
        {"sound over the zip set spelled with ./", run2 + "--audio-out " + q(dot("z.zip")) + " " + q(zip),
         "tb77run: --audio-out " + dot("z.zip") + " and the ROM set " + zip + " name the same file"},
        {"picture over the zip set spelled through ..", run2 + "--frame-out " + q(up("z.zip")) + " " + q(zip),
         "tb77run: --frame-out " + up("z.zip") + " and the ROM set " + zip + " name the same file"},
        {"sound over a hard link of the set", run2 + "--audio-out " + q(test_join(c, "zhard")) + " " + q(zip),
         "tb77run: --audio-out " + test_join(c, "zhard") + " and the ROM set " + zip + " name the same file"},
        {"picture over a file of a folder set", run2 + "--frame-out " + q(test_join(fset, "u23")) + " " + q(fset),
         "tb77run: --frame-out " + test_join(fset, "u23") + " is a file of the ROM set " + fset},
        {"picture under a set file's name in other letters",
         run2 + "--frame-out " + q(test_join(fset, "U23")) + " " + q(fset),
         "tb77run: --frame-out " + test_join(fset, "U23") + " is a file of the ROM set " + fset},
        {"sound over a file of the set, its folder spelled through ..",
         run2 + "--audio-out " + q(up(test_join("fset", "vantrele_u2"))) + " " + q(fset),
         "tb77run: --audio-out " + up(test_join("fset", "vantrele_u2")) + " is a file of the ROM set " + fset},
        {"picture over a hard link of a file of the set",
         run2 + "--frame-out " + q(test_join(c, "u23hard")) + " " + q(fset),
         "tb77run: --frame-out " + test_join(c, "u23hard") + " is a file of the ROM set " + fset},
        {"picture onto the folder set itself", run2 + "--frame-out " + q(fset + test_separator()) + " " + q(fset),
         "tb77run: --frame-out " + fset + test_separator() + " and the ROM set " + fset + " name the same file"},
        {"picture and sound in one new file, two spellings",
         run2 + "--frame-out " + q(test_join(c, "o.png")) + " --audio-out " + q(dot("o.png")) + " " + q(zip),
         "tb77run: --frame-out " + test_join(c, "o.png") + " and --audio-out " + dot("o.png") + " name the same file"},
        {"zip over the program image", mk + "--zip --program " + q(prog) + " vantrele " + q(prog),
         "mkromset: the output " + prog + " and --program " + prog + " name the same file"},
        {"zip over the program image spelled through ..",
         mk + "--zip --program " + q(prog) + " vantrele " + q(up("prog.bin")),
         "mkromset: the output " + up("prog.bin") + " and --program " + prog + " name the same file"},
        {"zip over a hard link of the program image",
         mk + "--zip --program " + q(prog) + " vantrele " + q(test_join(c, "proghard")),
         "mkromset: the output " + test_join(c, "proghard") + " and --program " + prog + " name the same file"},
        {"folder set holding the program image under a set file's name",
         mk + "--program " + q(test_join(mset, "vantrele_u4")) + " vantrele " + q(mset),
         "mkromset: --program " + test_join(mset, "vantrele_u4") + " is a file of the output " + mset},
        {"folder set where the program image is", mk + "--program " + q(prog) + " vantrele " + q(prog),
         "mkromset: the output " + prog + " and --program " + prog + " name the same file"},
        {"screenshot over the zip set", program + "--rom " + q(zip) + " --screenshot " + q(zip),
         "--screenshot " + zip + " and the ROM set " + zip + " name the same file; nothing is run", true},
        {"screenshot over a file of a folder set",
         program + "--rom " + q(fset) + " --screenshot " + q(test_join(fset, "u23")),
         "--screenshot " + test_join(fset, "u23") + " is a file of the ROM set " + fset + "; nothing is run", true},
        {"screenshot under any name in a folder set",
         program + "--rom " + q(fset) + " --screenshot " + q(test_join(fset, "shot.png")),
         "--screenshot " + test_join(fset, "shot.png") + " is a file of the ROM set " + fset + "; nothing is run",
         true},
        {"screenshot over the state file",
         program + "--rom " + q(zip) + " --state " + q(state) + " --screenshot " + q(up("state.fest")),
         "--screenshot " + up("state.fest") + " and --state " + state + " name the same file; nothing is run", true},
        {"screenshot over the profile",
         program + "--rom " + q(zip) + " --profile " + q(profile) + " --screenshot " + q(dot("profile.json")),
         "--screenshot " + dot("profile.json") + " and --profile " + profile + " name the same file; nothing is run",
         true},
    };
    expect_clashes(rows, scene);
    if (have_program()) {
        // The home lies outside what the scene records, so it needs a check of its own.
        EXPECT_TRUE(program_made_nothing(home)) << "refused before the data folder is made";
    }
    // Both sets must still load as whole ones; this goes beyond the record, which has the folder
    // set's files by signature only.
    for (const std::string &p : {zip, fset}) {
        EXPECT_TRUE(rom_set_verify(0, p.c_str(), reason)) << reason;
    }

    // A new file of another name beside a folder set's files is no file of it.
    std::string err;
    // Runs last because it adds a file to fset, which the record would report as a change. It also
    // shows that the refusals above are not simply a ban on writing into the folder.
    EXPECT_EQ(run(run2 + "--frame-out " + q(test_join(fset, "shot.png")) + " " + q(fset), err), 0) << err;
    // The first four bytes of the PNG signature, so a picture was really written there.
    EXPECT_EQ(get(test_join(fset, "shot.png")).substr(0, 4), "\x89PNG");
}
