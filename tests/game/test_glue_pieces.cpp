// The glue's rules as tables: arguments, the environment, input masking,
// sample conversion, the audio FIFO's feedback and the NVRAM blob checks;
// then the program's help text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_glue.h"
#include "tests/support/test_host.h"
#include "tests/support/test_process.h"

namespace {

// Gives the filter an argv like the one main gets: pointers to writable characters, with a null
// after the last. The arguments come by value so that the strings behind those pointers are this
// call's own and live until the result is copied out.
std::vector<std::string> run_filter(std::vector<std::string> args, bool &interp, bool &help) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int n = glue_filter_args(int(args.size()), argv.data(), &interp, &help);
    // The list must still end in a null at its new length. For prog --interpreter the count falls
    // from 2 to 1, so argv[1] has to be the null now.
    EXPECT_EQ(argv[size_t(n)], nullptr);
    return std::vector<std::string>(argv.begin(), argv.begin() + n);
}

// The rows pin down three rules: --interpreter is taken out wherever it stands before --, help is
// noted but left in place, and -- ends the search for both. In prog --interpreter -- --interpreter
// the first one sets the flag and goes, the second stays as a path.
TEST(GlueEntry, ArgumentFiltering) {
    struct row {
        std::vector<std::string> in, out;
        bool interp;
        bool help;
        const char *why;
    } rows[] = {
        {{"prog"}, {"prog"}, false, false, "nothing to do"},
        {{"prog", "--interpreter"}, {"prog"}, true, false, "removed"},
        {{"prog", "--interpreter", "--rom", "a.zip", "--interpreter"}, {"prog", "--rom", "a.zip"}, true, false,
         "given twice, removed both times, order kept"},
        {{"prog", "--help"}, {"prog", "--help"}, false, true, "help stays for the frontend"},
        {{"prog", "-h", "--interpreter", "-h"}, {"prog", "-h", "-h"}, true, true, "either spelling"},
        {{"prog", "-hx", "--helpme", "--Interpreter"}, {"prog", "-hx", "--helpme", "--Interpreter"}, false, false,
         "only the exact spellings count"},
        {{"prog", "--rom", "--interpreter"}, {"prog", "--rom"}, true, false, "taken even as a value"},
        {{"prog", "--interpreter", "--", "--interpreter", "-h", "--help"},
         {"prog", "--", "--interpreter", "-h", "--help"}, true, false,
         "after --, paths: kept for the frontend, no option, no help"},
        {{"prog", "--", "--", "--interpreter"}, {"prog", "--", "--", "--interpreter"}, false, false,
         "a second -- is a path as well"},
    };
    for (const row &r : rows) {
        bool interp = false, help = false;
        EXPECT_EQ(run_filter(r.in, interp, help), r.out) << r.why;
        EXPECT_EQ(interp, r.interp) << r.why;
        EXPECT_EQ(help, r.help) << r.why;
    }
}

// The first character decides: unset, empty or a leading 0 means no, anything else means yes. So
// "0yes" is a no, while "false" and a 0 behind a space are a yes.
TEST(GlueEntry, InterpreterFromEnvironment) {
    struct row {
        const char *value;
        bool wants;
    } rows[] = {{nullptr, false}, {"", false}, {"0", false}, {"0yes", false}, {"1", true},
                {"yes", true},    {"false", true}, {" 0", true}};
    for (const row &r : rows) EXPECT_EQ(glue_env_wants_interpreter(r.value), r.wants) << (r.value ? r.value : "unset");
}

// Bits 0 to 3 are P1 up, down, left and right, and P2 has the same four from bit 8. A pair is
// cleared only when both its bits are set, and each pair is judged alone: 0xD00 loses left and
// right (0xC00) and keeps up (0x100).
TEST(GlueInputs, OppositeDirectionsMasked) {
    struct row {
        uint32_t in, out;
        const char *why;
    } rows[] = {
        {0x3, 0x0, "P1 up and down"},
        {0xC, 0x0, "P1 left and right"},
        {0xF | 0x10, 0x10, "all P1 directions, button kept"},
        {0x5, 0x5, "up and left is a diagonal"},
        {0x300, 0x0, "P2 up and down"},
        {0xC00 | 0x100, 0x100, "P2 left and right, up kept"},
        {0x1 | 0x200, 0x201, "P1 up with P2 down"},
        {0x40000 | 0x10000, 0x50000, "start and coin untouched"},
    };
    for (const row &r : rows) EXPECT_EQ(glue_mask_opposites(r.in), r.out) << r.why;
}

// Full scale is 32768, so 0.5 gives 16384 and -1.0 gives -32768 exactly. 1.0 would give 32768, one
// more than an int16_t holds, and is clamped to 32767, as is anything louder. 1e-5 comes to about
// 0.33 and ends as 0 on either side of zero.
TEST(GlueAudio, SampleConversion) {
    struct row {
        float in;
        int16_t out;
    } rows[] = {{1.0f, 32767},   {-1.0f, -32768}, {2.0f, 32767},        {-3.0f, -32768}, {0.0f, 0},
                {0.5f, 16384},   {-0.5f, -16384}, {1e-5f, 0},           {-1e-5f, 0},     {0.99999f, 32767}};
    for (const row &r : rows) EXPECT_EQ(glue_sample_i16(r.in), r.out) << r.in;
}

// Until 1200 samples are queued nothing is taken; the call that primes takes all but 500. From
// then on a call takes the whole part of 266.56 plus the carry, corrected by (queued - 500) / 32
// truncated toward zero. With 9000 queued that is 266 + 265 = 531; with 0 queued it is 266 - 15 =
// 251. The correction never enters the carry, which holds just the fraction of the nominal rate.
TEST(GlueAudio, FifoFeedback) {
    struct row {
        bool primed;
        double carry;
        size_t queued;
        int64_t take;
        bool primed_after;
        double carry_after;
        const char *why;
    } rows[] = {
        {false, 0, 0, 0, false, 0, "empty"},
        {false, 0, 1199, 0, false, 0, "not yet primed"},
        {false, 0, 1200, 700, true, 0, "primes: queue less 500"},
        {false, 0.25, 5000, 4500, true, 0.25, "priming leaves the carry"},
        {true, 0, 500, 266, true, 0.5600426496068, "at the target: nominal, fraction carried"},
        {true, 0.5, 500, 267, true, 0.0600426496068, "carry completes a sample"},
        {true, 0, 532, 267, true, 0.5600426496068, "32 above: one more"},
        {true, 0, 563, 267, true, 0.5600426496068, "63 above: still one"},
        {true, 0, 468, 265, true, 0.5600426496068, "32 below: one fewer"},
        {true, 0, 490, 266, true, 0.5600426496068, "10 below truncates toward zero"},
        {true, 0, 0, 251, true, 0.5600426496068, "empty queue: the cap by L comes later"},
        {true, 0, 9000, 266 + 265, true, 0.5600426496068, "far above"},
    };
    for (const row &r : rows) {
        glue_fifo_clock c;
        c.primed = r.primed;
        c.carry = r.carry;
        EXPECT_EQ(glue_fifo_take(c, r.queued), r.take) << r.why;
        EXPECT_EQ(c.primed, r.primed_after) << r.why;
        // Taking the whole part away from 266.56 leaves rounding error in the last bits of the
        // fraction, so the carry is compared within a tolerance.
        EXPECT_NEAR(c.carry, r.carry_after, 1e-12) << r.why;
    }
    // Far below the target the count never goes negative.
    glue_fifo_clock c{true, 0};
    // A queue cannot hold fewer than 0 samples, so the correction bottoms out at -15 and this take
    // at 251.
    EXPECT_GE(glue_fifo_take(c, 0), 0);
}

// Builds a well-formed blob: magic, 512 bytes of filler, the block count at offset 516, then one
// record per block, made of a 4-byte index and the block's data. Indices go in as given, unsorted
// and unchecked, so that rows can pass bad ones. extra adds bytes past the last record without
// changing the count.
std::vector<uint8_t> blob(const std::vector<uint32_t> &blocks, size_t extra = 0) {
    std::vector<uint8_t> b(GLUE_NVRAM_HEADER + blocks.size() * (4 + GLUE_NAND_BLOCK_BYTES) + extra, 0x5A);
    memcpy(b.data(), "VNTN", 4);
    uint32_t n = uint32_t(blocks.size());
    memcpy(&b[516], &n, 4);
    // Records lie 135172 bytes apart, so in blob({3, 7}) index 3 sits at 520 and index 7 at
    // 135692.
    for (size_t k = 0; k < blocks.size(); k++) memcpy(&b[GLUE_NVRAM_HEADER + k * (4 + GLUE_NAND_BLOCK_BYTES)], &blocks[k], 4);
    return b;
}

// A blob passes when its size matches its count exactly and its indices rise strictly and stay
// below 1024. The one exception to the full header is a blob that stops right before the count.
TEST(GlueNvram, BlobChecks) {
    std::vector<uint8_t> bad_magic = blob({});
    bad_magic[0] = 'X';
    std::vector<uint8_t> big_count = blob({});
    // 2000 is more than the 1024 blocks there are.
    uint32_t c = 2000;
    memcpy(&big_count[516], &c, 4);
    // Ending at 516 leaves the count out altogether, which reads as no changed blocks. Ending at
    // 518 leaves half of it, which is refused.
    std::vector<uint8_t> b516 = blob({});
    b516.resize(516);
    std::vector<uint8_t> b518 = blob({});
    b518.resize(518);
    std::vector<uint8_t> cut = blob({3, 7});
    cut.pop_back();
    struct row {
        std::vector<uint8_t> data;
        bool ok;
        const char *why;
    } rows[] = {
        {blob({}), true, "EEPROM only"},
        {b516, true, "516 bytes: an empty change list"},
        {blob({0, 5, 9, 1023}), true, "ascending, last block"},
        {blob({}, 1), false, "a byte too many"},
        {b518, false, "cut inside the count"},
        {cut, false, "cut inside the last block"},
        {blob({3, 7}, 7), false, "trailing bytes"},
        {std::vector<uint8_t>(100, 0), false, "too short"},
        {bad_magic, false, "wrong magic"},
        {big_count, false, "count above the block count"},
        {blob({1024}), false, "block index 1024"},
        {blob({7, 3}), false, "descending"},
        {blob({4, 4}), false, "repeated block"},
    };
    for (const row &r : rows) {
        // A new string for each row, so a reason left by an earlier refusal cannot pass for this
        // one's.
        std::string reason;
        EXPECT_EQ(glue_nvram_blob_ok(r.data.data(), r.data.size(), GLUE_NAND_BLOCKS, reason), r.ok) << r.why;
        // The reason is part of the contract: text on every refusal, nothing on success.
        EXPECT_EQ(reason.empty(), r.ok) << r.why << ": " << reason;
    }
    // The largest blob has all 1024 blocks changed: 520 + 1024 * 135172 = 138416648 bytes.
    EXPECT_EQ(GLUE_NVRAM_MAX, 520u + 1024u * 135172u);
}

TEST(GlueRecords, ThreeVersionsFromTheGameTable) {
    const fe_app &app = game_app();
    EXPECT_STREQ(app.id, "vantrele");
    EXPECT_STREQ(app.title, "Vantrelle Recomp");
    EXPECT_EQ(app.count, 3);
    EXPECT_STREQ(app.item_noun, "Game");
    EXPECT_STREQ(app.chooser_title, "Select Game");
    // Counting starts at 1 because the last line has no newline after it: six lines are five
    // newlines.
    int lines = 1;
    for (const char *p = app.about; *p; p++) lines += *p == '\n';
    EXPECT_EQ(lines, 6);
    const char *ids[] = {"vantrele", "duvess15", "duvessov"};
    const char *prefixes[] = {"vantr_", "d15_", "dov_"};
    for (int k = 0; k < 3; k++) {
        const fe_adapter &a = app.adapters[k];
        EXPECT_STREQ(a.id, ids[k]);
        EXPECT_STREQ(a.profile_id, ids[k]);
        EXPECT_EQ(a.rotation, 3);
        EXPECT_EQ(a.input_count, 23);
        EXPECT_EQ(a.gadget_count, 2);
        EXPECT_EQ(a.get_frame_rgb555, nullptr);
        EXPECT_EQ(std::string(a.inputs[0].name), std::string(prefixes[k]) + "p1_up");
        EXPECT_EQ(std::string(a.inputs[22].name), std::string(prefixes[k]) + "test");
        EXPECT_EQ(a.inputs[8].alt_key, 30);
        EXPECT_EQ(a.inputs[20].pulse_frames, 5);
        EXPECT_EQ(a.inputs[20].pad_binding, -1);
        // Each loader is compared with the next, the last with the first. With three adapters that
        // covers every pair, so all three differ, while run_frame is shared.
        EXPECT_NE(a.load_rom, app.adapters[(k + 1) % 3].load_rom);
        EXPECT_EQ(a.run_frame, app.adapters[0].run_frame);
        char buf[96];
        EXPECT_FALSE(a.gadgets[0].text(buf, sizeof buf)) << "nothing shown without a game";
        EXPECT_FALSE(a.gadgets[1].text(buf, sizeof buf));
        EXPECT_EQ(a.rom_fingerprint(), 0u);
        // No game is loaded at this point, so there is nothing to report as changed and nothing to
        // save.
        EXPECT_FALSE(a.nvram_changed());
        EXPECT_EQ(a.nvram_save(buf, sizeof buf), 0u);
    }
    // Starts empty, so text found in it after validate_rom was put there by that call.
    char err[256] = "";
    EXPECT_FALSE(app.adapters[0].validate_rom("/nonexistent/vantrele.zip", err, sizeof err));
    EXPECT_STRNE(err, "");
    EXPECT_FALSE(app.adapters[0].load_rom("/nonexistent/vantrele.zip", err, sizeof err));
    // A failed load must leave no machine behind.
    EXPECT_EQ(glue_machine(), nullptr);
}

// The program itself: help is printed (the name line, then "Usage:", then
// the options with the glue's among them), no window opens and the exit
// status is 0.
TEST(GlueProgram, HelpText) {
    const std::string exe = std::string(TB77_BINARY_DIR) + "/game/vantrelle";
    // No display to open, should the help come after a window.
    test_setenv("DISPLAY", nullptr);
    test_setenv("WAYLAND_DISPLAY", nullptr);
    // SDL's offscreen and dummy drivers need neither a screen nor a sound device.
    test_setenv("SDL_VIDEODRIVER", "offscreen");
    test_setenv("SDL_AUDIODRIVER", "dummy");
    for (const char *flag : {"--help", "-h"}) {
        std::string bytes;
        // --interpreter goes first so that the help flag is also tried behind an option the glue
        // removes.
        const int status = test_run(test_quote(exe) + " --interpreter " + flag, bytes, 60);
        const std::string out = test_text(bytes);
        EXPECT_EQ(status, 0) << flag;
        const std::string usage = std::string(GLUE_HELP_NAME) + "Usage: vantrelle [options] [--] [ROM]\n";
        // Searching backwards from position 0 can match only at the very start, so anything
        // printed earlier fails here.
        EXPECT_EQ(out.rfind(usage, 0), 0u) << "no option line before Usage: " << out;
        const size_t options = out.find(GLUE_HELP_OPTIONS);
        EXPECT_NE(options, std::string::npos) << out;
        // Should "  --rom PATH" be absent, find gives npos, the largest size_t, and this
        // comparison fails too.
        EXPECT_GT(options, out.find("  --rom PATH")) << "among the options: " << out;
        // The search begins just past the glue's own block, so a second listing by the frontend
        // would be found.
        EXPECT_EQ(out.find("--interpreter", options + strlen(GLUE_HELP_OPTIONS)), std::string::npos) << "printed once: " << out;
    }
}

} // namespace
