// Entries and the command line: limits, version choice, option table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"

namespace {

// Feeds hand-built command lines to the entry functions and to the parser, then compares return
// status, captured output and the fields left in g_fe and fe_cmdline. make_adapter supplies a
// small game record and argv_list the argc/argv pair that the calls take. The tests that go
// through fe_run_multi or fe_run_single pass a help request on each line, so an accepted record
// ends in usage text and status 0. The parser tests skip the entry functions, so they must zero
// g_fe and set its adapter themselves before fe_parse_cmdline. g_fe is shared by the tests, and
// what one run leaves there stays until something overwrites it.
fe_adapter make_adapter(const char *id)
{
    // Zeroed first, so input_count and gadget_count start at 0, inside the limits, and a test
    // raises just the one it is about.
    fe_adapter a{};
    a.id = id;
    a.title = id;
    // Shows up in the usage text as "ROM archive (set.zip)", which UsageNamesTheRomFile expects
    // word for word.
    a.rom_file_name = "set.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.fps = 60.0;
    return a;
}

// An argc/argv pair that owns its text. ptrs points into the words of the same object, so use it
// where it is built: the pointers in a copy would still lead to the source's strings. Whoever
// changes words must rebuild the matching ptrs.
struct argv_list {
    std::vector<std::string> words;
    std::vector<char *> ptrs;
    explicit argv_list(std::initializer_list<const char *> w) : argv_list(std::vector<const char *>(w)) {}
    explicit argv_list(const std::vector<const char *> &w)
    {
        // Word 0 is the program name, as in a real argv, so the options under test start at index
        // 1.
        words.emplace_back("vantrelle");
        for (const char *s : w)
            words.emplace_back(s);
        // The pointers are taken only once words has its full size. Growing the vector moves the
        // strings, and a short string keeps its characters inside the object, so a pointer taken
        // earlier could dangle.
        for (auto &s : words)
            ptrs.push_back(s.data());
        // argv[argc] is a null pointer, as C and C++ promise to main; argc() counts words and so
        // leaves it out.
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
    char **argv() { return ptrs.data(); }
};

// Each limit is tried from both sides: 41 inputs are refused and 40 pass, 9 gadgets are refused
// and 8 pass, counts of 0 and 9 are refused and 2 passes. Since --help gives 0 for a good record,
// a 1 here means the record was turned down before the help was served.
TEST(FeEntry, MultiRefusesRecordsOutsideTheLimits)
{
    // Nine real records, so that a count of 9 still describes memory that exists.
    fe_adapter ads[9];
    for (auto &a : ads)
        a = make_adapter("a");
    argv_list args({"--help"});
    fe_app app{"app", "App", "", ads, 0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(fe_run_multi(nullptr, args.argc(), args.argv()), 1);
    EXPECT_EQ(fe_run_multi(&app, args.argc(), args.argv()), 1);
    app.count = 9;
    EXPECT_EQ(fe_run_multi(&app, args.argc(), args.argv()), 1);
    app.count = 2;
    // The excess sits in the second record, so a check that looked at the first alone would fail
    // here.
    ads[1].input_count = 41;
    EXPECT_EQ(fe_run_multi(&app, args.argc(), args.argv()), 1);
    // Back to the highest accepted value, which leaves the gadget count as the sole reason for the
    // next refusal.
    ads[1].input_count = 40;
    ads[1].gadget_count = 9;
    EXPECT_EQ(fe_run_multi(&app, args.argc(), args.argv()), 1);
    ads[1].gadget_count = 8;
    // The accepted run prints its usage; capturing keeps that out of the test log, and the text
    // itself is dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(fe_run_multi(&app, args.argc(), args.argv()), 0);
    testing::internal::GetCapturedStdout();
}

// A version is kept as its index in ads. For "--version v3 --version v2" the choice goes to 2,
// then to 1, and 1 is what remains. The last row expects 0 although the row before it ended on 1,
// so a choice must not carry over from one run to the next.
TEST(FeEntry, LastMatchingVersionWinsAndRomPathsFollowIt)
{
    fe_adapter ads[3] = {make_adapter("v1"), make_adapter("v2"), make_adapter("v3")};
    fe_app app{"app", "App", "", ads, 3, nullptr, nullptr, nullptr, nullptr};
    struct row {
        std::vector<const char *> args;
        // Expected index into ads, which also gives the expected id.
        int32_t version;
        const char *why;
    } rows[] = {
        {{"--version", "v2", "--help"}, 1, "plain choice"},
        {{"--version", "v3", "--version", "v2", "--help"}, 1, "last pair wins"},
        {{"--version", "v3", "--version", "zz", "--help"}, 2, "unknown id changes nothing"},
        {{"--help", "--version", "v3"}, 2, "anywhere on the line"},
        {{"--help", "--version", "v2", "--", "--version", "v3"}, 1, "a --version after -- is a path"},
        {{"--help", "--version"}, 0, "no value"},
    };
    for (const row &r : rows) {
        argv_list args({});
        args.words.resize(1);
        for (const char *s : r.args)
            args.words.emplace_back(s);
        // Appending to words may have moved the strings, so the pointers made by the constructor
        // are discarded and taken again, with the closing null.
        args.ptrs.clear();
        for (auto &s : args.words)
            args.ptrs.push_back(s.data());
        args.ptrs.push_back(nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(fe_run_multi(&app, args.argc(), args.argv()), 0) << r.why;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_fe.current_version, r.version) << r.why;
        // Compared by id, not by address, so it holds whether g_fe points at the caller's record
        // or at a copy.
        EXPECT_STREQ(g_fe.adapter->id, ads[r.version].id) << r.why;
        EXPECT_NE(out.find("  --version ID      start with this version: v1 v2 v3\n"), std::string::npos) << out;
    }
    // The last row left version 0 current.
    strcpy(g_fe.rom_path, "/cur.zip");
    // Index 2 is v3. The current version's path is read from rom_path and another version's from
    // its own slot; an unknown or null id gives an empty string, not a null pointer.
    strcpy(g_fe.version_rom_paths[2], "/third.zip");
    EXPECT_STREQ(fe_version_rom_path("v1"), "/cur.zip");
    EXPECT_STREQ(fe_version_rom_path("v3"), "/third.zip");
    EXPECT_STREQ(fe_version_rom_path("nope"), "");
    EXPECT_STREQ(fe_version_rom_path(nullptr), "");
}

TEST(FeEntry, UsageNamesTheRomFile)
{
    fe_adapter a = make_adapter("one");
    argv_list args({"-h"});
    // The directories must be gone from the usage line. Assigning a longer word can move its
    // characters, hence the new ptrs[0] below.
    args.words[0] = "/opt/games/bin/vantrelle";
    args.ptrs[0] = args.words[0].data();
    testing::internal::CaptureStdout();
    EXPECT_EQ(fe_run_single(&a, args.argc(), args.argv()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so this tests how the output begins
    // and leaves the rest open.
    EXPECT_EQ(out.rfind("Usage: vantrelle [options] [--] [ROM]\n  --rom PATH        ROM archive (set.zip)\n", 0), 0u)
        << out;
    EXPECT_EQ(out.find("--version"), std::string::npos);
    // Even the running game's own id finds no path when the program has no versions. The
    // std::string makes this compare text instead of addresses.
    EXPECT_EQ(fe_version_rom_path("one"), std::string(""));
}

TEST(FeCmdline, OptionTable)
{
    fe_adapter a = make_adapter("one");
    memset(&g_fe, 0, sizeof g_fe);
    g_fe.adapter_copy = a;
    g_fe.adapter = &g_fe.adapter_copy;
    struct row {
        std::vector<const char *> args;
        const char *rom;
        // The values of an option that was not given or was ignored: 0 for the size and scale, -1
        // for rotate and fullscreen, where 0 is a real setting (no turn, windowed).
        int32_t w, h, rotate, scale, fullscreen;
        const char *why;
    } rows[] = {
        {{"--window", "1000x200"}, "", 0, 0, -1, 0, -1, "height below 240 ignored"},
        {{"--window", "big"}, "", 0, 0, -1, 0, -1, "not two numbers"},
        {{"--window", "1280x800"}, "", 1280, 800, -1, 0, -1, "exact size"},
        {{"--window", "320x240"}, "", 320, 240, -1, 0, -1, "the smallest size itself"},
        {{"--window", "16384x16384"}, "", 16384, 16384, -1, 0, -1, "the largest size itself"},
        {{"--window", "16385x240"}, "", 0, 0, -1, 0, -1, "wider than the largest"},
        {{"--rotate", "3"}, "", 0, 0, 3, 0, -1, "quarter turns"},
        {{"--rotate", "5"}, "", 0, 0, -1, 0, -1, "above 3 leaves the setting"},
        {{"--rotate", "-1"}, "", 0, 0, -1, 0, -1, "negative leaves the setting"},
        {{"--scale", "0", "--fullscreen"}, "", 0, 0, -1, 0, 1, "scale 0 ignored"},
        {{"--scale", "3", "--fullscreen", "--windowed"}, "", 0, 0, -1, 3, 0, "last of the pair wins"},
        {{"a.zip", "b.zip"}, "a.zip", 0, 0, -1, 0, -1, "first bare path"},
        {{"a.zip", "--rom", "c.zip"}, "c.zip", 0, 0, -1, 0, -1, "--rom replaces"},
        {{"--bogus", "x.zip", "--rom"}, "x.zip", 0, 0, -1, 0, -1, "unknown option and a value missing at the end"},
        {{"--version", "v2"}, "v2", 0, 0, -1, 0, -1, "without versions only the word is skipped"},
        {{"--", "-set.zip"}, "-set.zip", 0, 0, -1, 0, -1, "after --, a path that starts with -"},
        {{"--scale", "3", "--", "--rotate", "2", "--fullscreen"}, "--rotate", 0, 0, -1, 3, -1,
         "after --, options are paths: the first is the ROM"},
        {{"--", "--", "a.zip"}, "--", 0, 0, -1, 0, -1, "a second -- is a path"},
        {{"--rom", "--", "-b.zip"}, "-b.zip", 0, 0, -1, 0, -1, "-- ends the options even where a value would stand"},
        {{"a.zip", "--", "-b.zip"}, "a.zip", 0, 0, -1, 0, -1, "the first path still wins"},
    };
    for (const row &r : rows) {
        argv_list args(r.args);
        // A new one for each row, so a value from one row can't satisfy the next.
        fe_cmdline cmd;
        fe_parse_cmdline(args.argc(), args.argv(), &cmd);
        EXPECT_STREQ(cmd.rom, r.rom) << r.why;
        EXPECT_EQ(cmd.window_w, r.w) << r.why;
        EXPECT_EQ(cmd.window_h, r.h) << r.why;
        EXPECT_EQ(cmd.rotate, r.rotate) << r.why;
        EXPECT_EQ(cmd.scale, r.scale) << r.why;
        EXPECT_EQ(cmd.fullscreen, r.fullscreen) << r.why;
    }
    argv_list help_path{"--", "--help", "-h"};
    fe_cmdline after_dashes;
    fe_parse_cmdline(help_path.argc(), help_path.argv(), &after_dashes);
    EXPECT_FALSE(after_dashes.help) << "a help request after -- is a path";
    EXPECT_STREQ(after_dashes.rom, "--help");
    argv_list args{"--frames", "600", "--screenshot", "/tmp/x.png", "--no-menu"};
    fe_cmdline cmd;
    fe_parse_cmdline(args.argc(), args.argv(), &cmd);
    // The frame limit and screenshot path are stored in g_fe, while no_menu comes back in cmd.
    EXPECT_EQ(g_fe.frame_limit, 600);
    EXPECT_STREQ(g_fe.screenshot_path, "/tmp/x.png");
    EXPECT_TRUE(cmd.no_menu);
}

// Every word the command line ignores is named on stderr, with what the
// program does instead; good words say nothing.
TEST(FeCmdline, WarnsOfEachIgnoredWord)
{
    fe_adapter ads[2] = {make_adapter("v1"), make_adapter("v2")};
    fe_app app{"app", "App", "", ads, 2, nullptr, nullptr, nullptr, nullptr};
    struct row {
        std::vector<const char *> args;
        // Whether g_fe.app is set for the row, that is, whether the program has versions to choose
        // from.
        bool versions;
        const char *said; // the whole of stderr
        int32_t scale, rotate, frames;
        // Defaults to false so that rows may leave it out. Bad or missing --frames values set it;
        // one that is merely too large is cut to 2147483647 and the run goes on.
        bool refused = false; // the program ends with status 2
    } rows[] = {
        {{"--bogus"}, false, "--bogus: unknown option; ignored\n", 0, -1, 0},
        {{"-x", "--bogus=1"}, false, "-x: unknown option; ignored\n--bogus=1: unknown option; ignored\n", 0, -1, 0},
        {{"-"}, false, "-: unknown option; ignored\n", 0, -1, 0},
        {{"--scale", "abc"}, false, "--scale abc: not a number; the saved scale is used\n", 0, -1, 0},
        {{"--scale", "2x"}, false, "--scale 2x: not a number; the saved scale is used\n", 0, -1, 0},
        {{"--scale", "0"}, false, "--scale 0: below 1; the saved scale is used\n", 0, -1, 0},
        {{"--scale", "-3"}, false, "--scale -3: below 1; the saved scale is used\n", 0, -1, 0},
        {{"--scale", "9000000"}, false, "--scale 9000000: above 8; 8 is used\n", 8, -1, 0},
        {{"--scale", "99999999999999999999999"}, false, "--scale 99999999999999999999999: above 8; 8 is used\n", 8,
         -1, 0},
        {{"--scale", "8"}, false, "", 8, -1, 0},
        {{"--scale"}, false, "--scale: no value given; ignored\n", 0, -1, 0},
        {{"--window", "1000x200"}, false,
         "--window 1000x200: not WxH from 320x240 to 16384x16384; the saved scale sets the size\n", 0, -1, 0},
        {{"--window", "99999999999x800"}, false,
         "--window 99999999999x800: not WxH from 320x240 to 16384x16384; the saved scale sets the size\n", 0, -1, 0},
        {{"--rotate", "left"}, false, "--rotate left: not a number; the saved rotation is used\n", 0, -1, 0},
        {{"--rotate", "-1"}, false, "--rotate -1: below 0; the saved rotation is used\n", 0, -1, 0},
        {{"--rotate", "90"}, false, "--rotate 90: above 3 quarter turns; the saved rotation is used\n", 0, -1, 0},
        {{"--rotate", "7"}, false, "--rotate 7: above 3 quarter turns; the saved rotation is used\n", 0, -1, 0},
        {{"--rotate", "3"}, false, "", 0, 3, 0},
        {{"--frames", "ten"}, false, "--frames ten: not a whole number from 1 up; nothing is run\n", 0, -1, 0, true},
        {{"--frames", "abc"}, false, "--frames abc: not a whole number from 1 up; nothing is run\n", 0, -1, 0, true},
        {{"--frames", "0"}, false, "--frames 0: not a whole number from 1 up; nothing is run\n", 0, -1, 0, true},
        {{"--frames", "-1"}, false, "--frames -1: not a whole number from 1 up; nothing is run\n", 0, -1, 0, true},
        {{"--frames"}, false, "--frames: not a whole number from 1 up; nothing is run\n", 0, -1, 0, true},
        {{"--frames", "1"}, false, "", 0, -1, 1},
        {{"--frames", "5000000000"}, false, "--frames 5000000000: too large; 2147483647 is used\n", 0, -1, 2147483647},
        {{"a.zip", "b.zip"}, false, "b.zip: a ROM path was given already; the first one is used\n", 0, -1, 0},
        {{"--version", "v2"}, false, "--version: this program has no versions; ignored\n", 0, -1, 0},
        {{"--version", "foo"}, true, "--version foo: no version has that id; the saved version is used\n", 0, -1, 0},
        {{"--version"}, true, "--version: no value given; the saved version is used\n", 0, -1, 0},
        {{"--version", "v2"}, true, "", 0, -1, 0},
        {{"--", "-set.zip"}, false, "", 0, -1, 0},
        {{"--scale", "--", "3"}, false, "--scale: no value given; ignored\n", 0, -1, 0},
        {{"--version", "--", "v2"}, true, "--version: no value given; the saved version is used\n", 0, -1, 0},
    };
    for (const row &r : rows) {
        argv_list args(r.args);
        // The first word after the program name, used to tell which row failed.
        const std::string &word = args.words[1];
        // Needed for each row, as the frame limit lives in g_fe: without it the 2147483647 from
        // "--frames 5000000000" would still be there in the "a.zip b.zip" row, which expects 0. It
        // also clears the pointers, so they are set after it.
        memset(&g_fe, 0, sizeof g_fe);
        // This alone separates the two "--version v2" rows: with no app the option draws a
        // warning, with one it is accepted in silence.
        g_fe.app = r.versions ? &app : nullptr;
        g_fe.adapter_copy = ads[0];
        g_fe.adapter = &g_fe.adapter_copy;
        fe_cmdline cmd;
        testing::internal::CaptureStderr();
        fe_parse_cmdline(args.argc(), args.argv(), &cmd);
        // The whole text is compared, so an extra, missing or reordered warning fails too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.said) << word;
        // Too high a scale is lowered to the limit (9000000 gives 8), whereas too high a rotation
        // is dropped (7 gives -1).
        EXPECT_EQ(cmd.scale, r.scale) << word;
        EXPECT_EQ(cmd.rotate, r.rotate) << word;
        EXPECT_EQ(g_fe.frame_limit, r.frames) << word;
        EXPECT_EQ(cmd.refused, r.refused) << word;
    }
}

} // namespace
