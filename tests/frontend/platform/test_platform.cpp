// The platform layer as every system has it.  What only one system has is
// in test_platform_posix.cpp and test_platform_win32.cpp.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/platform/fe_platform.h"
#include "tests/frontend/platform/platform_fixture.h"

namespace {

using namespace platform_test;

// What fe_path_join forms, fe_path_dirname and fe_path_basename take apart
// again, with whichever separator the system writes.
TEST(Platform, JoinedPathsComeApartAgain) {
    // Folders with and without a trailing separator, and the root. "a/b/" must not gain a second
    // separator: it joins to "a/b/c.zip", whose folder is "a/b".
    const char *folders[] = {"/a/b", "a", "/", "a/b/", "/x"};
    for (const char *folder : folders) {
        char joined[64], dir[64];
        ASSERT_TRUE(fe_path_join(joined, sizeof joined, folder, "c.zip")) << folder;
        EXPECT_STREQ(fe_path_basename(joined), "c.zip") << joined;
        fe_path_dirname(joined, dir, sizeof dir);
        std::string want = folder;
        // A trailing separator goes with the name; the root's stays.
        if (want.size() > 1 && want.back() == '/') want.pop_back();
        EXPECT_EQ(std::string(dir), want) << joined;
        EXPECT_EQ(fe_path_joined(folder, "c.zip"), joined);
    }
    char joined[8];
    // An empty folder is not taken as the current one: the result starts at the root, so callers
    // with a relative name must not join it this way.
    ASSERT_TRUE(fe_path_join(joined, sizeof joined, "", "x"));
    EXPECT_EQ(std::string(joined), std::string(1, fe_path_separator()) + "x") << "an empty folder: a leading separator";
    EXPECT_TRUE(fe_path_is_separator(fe_path_separator()));
    EXPECT_TRUE(fe_path_is_separator('/')) << "'/' parts a path on every system";
}

// A plain name is one entry directly inside a folder. Only "." and ".." are special among the
// dotted names, so "..." passes, while a separator anywhere, an empty name or null does not.
TEST(Platform, PlainNames) {
    struct row {
        const char *name;
        bool plain;
    } rows[] = {
        {"game.zip", true}, {"a b.zip", true}, {"", false}, {".", false}, {"..", false}, {"...", true},
        {"../x.zip", false}, {"a/b.zip", false}, {"/x", false},
    };
    for (const row &r : rows) EXPECT_EQ(fe_path_is_plain_name(r.name), r.plain) << r.name;
    EXPECT_FALSE(fe_path_is_plain_name(nullptr));
}

TEST(Platform, PathFormatRefusesCutNames) {
    // A cut "%s.tmp" could equal the target itself.
    char buf[13];
    // 8 characters and ".tmp" make 12, which with the ending zero fill the 13 bytes exactly. The
    // next path needs 15, and the buffer is left empty rather than holding a cut name.
    EXPECT_TRUE(fe_path_format(buf, sizeof buf, "%s.tmp", "/a/b.ini"));
    EXPECT_STREQ(buf, "/a/b.ini.tmp");
    EXPECT_FALSE(fe_path_format(buf, sizeof buf, "%s.bak", "/a/bcd.ini"));
    EXPECT_STREQ(buf, "");
    char big[32];
    EXPECT_TRUE(fe_path_format(big, sizeof big, "%s-%08X.nv", "g", 0xABCDu));
    EXPECT_STREQ(big, "g-0000ABCD.nv");
}

TEST(Platform, DirnameAndBasename) {
    struct row {
        const char *path, *dir, *base;
    } rows[] = {
        {"/game.zip", "/", "game.zip"}, {"/x", "/", "x"},         {"game.zip", "", "game.zip"},
        {"a/b/", "a/b", ""},            {"/a/b/c.zip", "/a/b", "c.zip"}, {"", "", ""},
    };
    for (const row &r : rows) {
        // The junk shows that an empty result is really written to the buffer. A path ending in a
        // separator has an empty basename, and the root keeps its own separator.
        char buf[64] = "junk";
        fe_path_dirname(r.path, buf, sizeof buf);
        EXPECT_STREQ(buf, r.dir) << r.path;
        EXPECT_STREQ(fe_path_basename(r.path), r.base) << r.path;
    }
}

TEST(Platform, MakeDirsCreatesParentsAndIsIdempotent) {
    temp_dir t;
    std::string p = t / "a/b/";
    EXPECT_EQ(fe_make_dirs(p.c_str()), 1);
    EXPECT_TRUE(fe_is_dir((t / "a").c_str()));
    EXPECT_TRUE(fe_is_dir((t / "a/b").c_str()));
    // A folder that is already there counts as success; a file in its place does not.
    EXPECT_EQ(fe_make_dirs(p.c_str()), 1);
    spill(t / "file", "x");
    EXPECT_EQ(fe_make_dirs((t / "file").c_str()), 0);
    // errno is cleared first, so that ENOTDIR can only come from the call below.
    errno = 0;
    EXPECT_EQ(fe_make_dirs((t / "file/sub").c_str()), 0);
    EXPECT_EQ(errno, ENOTDIR) << "a file on the way, in the same words on every system";
    EXPECT_TRUE(fe_is_file((t / "file").c_str()));
    EXPECT_FALSE(fe_is_file((t / "a").c_str()));
    EXPECT_FALSE(fe_is_dir((t / "missing").c_str()));
}

TEST(Platform, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    temp_dir t;
    std::string p = t / "settings.ini";
    EXPECT_EQ(fe_write_file_atomic(p.c_str(), "first", 5), 1);
    EXPECT_EQ(fe_write_file_atomic(p.c_str(), "second!", 7), 1);
    EXPECT_EQ(slurp(p), "second!");
    // Writing no bytes is a valid write that leaves an empty file, not a refusal.
    EXPECT_EQ(fe_write_file_atomic(p.c_str(), "", 0), 1);
    EXPECT_EQ(slurp(p), "");
    // Listing the folder shows any temporary file left beside the target.
    EXPECT_EQ(names_in(t.path), std::vector<std::string>{"settings.ini"});
}

TEST(Platform, AtomicWriteRefusals) {
    temp_dir t;
    struct row {
        std::string path;
        const char *why;
    } rows[] = {
        {t / "missing/x.nv", "folder does not exist: 0 and nothing created"},
        {t / std::string(FE_PATH_MAX, 'n'), "path longer than a path buffer"},
        {"", "empty path"},
    };
    // Each refusal must leave the folder as empty as it was, without a temporary file or a newly
    // made parent.
    for (const row &r : rows) {
        EXPECT_EQ(fe_write_file_atomic(r.path.c_str(), "data", 4), 0) << r.why;
        EXPECT_TRUE(names_in(t.path).empty()) << r.why;
    }
    // A folder in the target's place is left alone.
    fs::create_directory(native(t / "dir"));
    EXPECT_EQ(fe_write_file_atomic((t / "dir").c_str(), "data", 4), 0);
    EXPECT_TRUE(fe_is_dir((t / "dir").c_str()));
    EXPECT_EQ(names_in(t.path), std::vector<std::string>{"dir"});
}

TEST(Platform, ReadFile) {
    temp_dir t;
    std::string p = t / "blob";
    // What a text mode would turn or stop at: CR LF and a 0x1A byte.
    std::string bytes("ab\0cd\r\n\x1a" "e", 9);
    // The literal above is split before its 'e', which would otherwise be read as part of the hex
    // escape, and its length of 9 is given because the zero byte would end it after two.
    spill(p, bytes);
    // A wrong size to begin with, so that the 9 and later the 0 are known to be written by the
    // call, on failure too.
    size_t n = 99;
    char *data = static_cast<char *>(fe_read_file(p.c_str(), &n));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(std::string(data, n), bytes);
    // One zero byte follows the content and is not counted in the size, so text can be used as a C
    // string. The caller frees the block.
    EXPECT_EQ(data[9], 0);
    free(data);
    EXPECT_EQ(fe_read_file((t / "none").c_str(), &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(fe_read_file(t.path.c_str(), &n), nullptr) << "a folder";
    for (const char *mode : {"rb", "r"}) {
        FILE *f = fe_fopen_utf8(p.c_str(), mode);
        ASSERT_NE(f, nullptr) << mode;
        std::string read;
        for (int c; (c = fgetc(f)) != EOF;) read += char(c);
        fclose(f);
        EXPECT_EQ(read, bytes) << mode << ": the bytes as they are on disk";
    }
    // Writing goes through the safe-file layer: no mode that writes opens,
    // and the file is left as it was.
    for (const char *mode : {"wb", "w", "ab", "r+b", "w+"}) EXPECT_EQ(fe_fopen_utf8(p.c_str(), mode), nullptr) << mode;
    // Mode "w" empties a file as it opens it, so a null result alone would not prove that nothing
    // was touched.
    char *again = static_cast<char *>(fe_read_file(p.c_str(), &n));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again, n), bytes);
    free(again);
}

TEST(Platform, ListDirGrowsPastItsFirstRoom) {
    temp_dir t;
    // Counting from 1000 gives all names the same width, so their order as text is also their
    // order as numbers: f1000 to f1199.
    for (int i = 0; i < 200; i++) spill(t / std::to_string(1000 + i).insert(0, 1, 'f'), "");
    fe_dir_entry *list = nullptr;
    // The list comes back sorted by name, in a single block that one free releases.
    ASSERT_EQ(fe_list_dir(t.path.c_str(), &list), 200);
    EXPECT_STREQ(list[0].name, "f1000");
    EXPECT_STREQ(list[199].name, "f1199");
    free(list);
}

// The two ends differ: spaces and tabs go from both, CR and LF only from the end. So "\rx" stays
// as it is, while " \r\n" is trimmed from its end down to nothing.
TEST(Platform, Trim) {
    struct row {
        const char *in, *out;
    } rows[] = {
        {"  key = v \t\r\n", "key = v"}, {"\t\tx", "x"}, {"", ""}, {" \r\n", ""}, {"\rx", "\rx"},
    };
    for (const row &r : rows) {
        char buf[64];
        strcpy(buf, r.in);
        fe_str_trim(buf);
        EXPECT_STREQ(buf, r.out) << r.in;
    }
}

TEST(Platform, LogLinesGoToStderrAndFileWhole) {
    temp_dir t;
    std::string p = t / "frontend.log";
    // These lines belong to an earlier run. The count of four lines further down shows that they
    // are not in the new log.
    spill(p, "old contents\n");
    log_open(p.c_str());
    // A long line has to arrive in one piece, neither cut nor broken in two.
    std::string long_text(3000, 'q');
    // A path at the limit ending in a two-byte character, its reason after it.
    // Appended piece by piece: GCC 12 warns falsely on operator+ chains.
    std::string path = "/";
    path.append(FE_PATH_MAX - 4, 'n').append("\xc3\xa9");
    // 1 + (FE_PATH_MAX - 4) + 2 is FE_PATH_MAX - 1, the longest path a buffer holds with its
    // ending zero. A line cut at that limit would lose the reason or half of the last character.
    ASSERT_EQ(path.size(), size_t(FE_PATH_MAX - 1));
    testing::internal::CaptureStderr();
    log_printf("hello %d", 42);
    log_printf("%s", long_text.c_str());
    log_printf("%s", "100% sure"); // outside text stays an argument
    log_printf("NVRAM save failed: %s (%s)", path.c_str(), "No space left on device");
    std::string err = testing::internal::GetCapturedStderr();
    log_close();
    std::string file = slurp(p);
    // Both outputs must carry the same bytes, timestamps included, so the checks below need to
    // look at the file only.
    EXPECT_EQ(err, file);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(file.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string &l : lines) {
        // A line opens with a time such as "[19:00:00] ", 11 characters: colons at 3 and 6, the
        // closing bracket at 9, then a space. The message starts at 11.
        ASSERT_GE(l.size(), 11u);
        EXPECT_EQ(l[0], '[');
        EXPECT_EQ(l[3], ':');
        EXPECT_EQ(l[6], ':');
        EXPECT_EQ(l.substr(9, 2), "] ");
    }
    EXPECT_EQ(lines[0].substr(11), "hello 42");
    EXPECT_EQ(lines[1].substr(11), long_text);
    EXPECT_EQ(lines[2].substr(11), "100% sure");
    EXPECT_EQ(lines[3].substr(11), "NVRAM save failed: " + path + " (No space left on device)");
    // Closed: lines reach stderr only.
    testing::internal::CaptureStderr();
    log_printf("after");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(p), file);
}

// One earlier run is kept, no more: each log_open moves the present log to ".1" over whatever is
// there, so by the third run the first is gone.
TEST(Platform, LogOfThePreviousRunIsKept) {
    temp_dir t;
    std::string p = t / "frontend.log";
    log_run(p, "first run");
    log_run(p, "second run");
    EXPECT_TRUE(has(slurp(p + ".1"), "first run"));
    EXPECT_TRUE(has(slurp(p), "second run"));
    EXPECT_FALSE(has(slurp(p), "first run"));
    log_run(p, "third run");
    EXPECT_TRUE(has(slurp(p + ".1"), "second run")) << "an older .1 is replaced";
    EXPECT_FALSE(has(slurp(p + ".1"), "first run"));
    EXPECT_TRUE(has(slurp(p), "third run"));
}

// The previous log that cannot move to "<path>.1" is written on, never
// emptied, and the log says why.
TEST(Platform, LogThatCannotBeMovedIsKeptAndAppended) {
    temp_dir t;
    // The path itself fits in FE_PATH_MAX - 2 characters, but ".1" would bring it to FE_PATH_MAX
    // and leave no room for the ending zero.
    std::string p = log_path_without_room(t);
    spill(p, "previous run\n");
    log_run(p, "this run");
    std::string log = slurp(p);
    // Finding the text at position 0 means the log still begins with the earlier run's line.
    EXPECT_EQ(log.rfind("previous run\n", 0), 0u) << log;
    EXPECT_TRUE(has(log, "] previous log kept in " + p + ", new lines added after it: name too long\n")) << log;
    EXPECT_TRUE(has(log, "] this run\n")) << log;
    std::string folder = p.substr(0, p.rfind('/'));
    // The folder holds the log alone, so no copy was made under a shortened name.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{p.substr(folder.size() + 1)});
}

} // namespace
