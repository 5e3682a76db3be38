// The platform layer's POSIX side: '/' alone parts paths, dot names are
// hidden, HOME and the password database name the home folder, and what
// only POSIX has in a log's place (FIFOs, sockets, links, a fork).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "frontend/platform/fe_platform.h"
#include "tests/core/test_guard.h"
#include "tests/frontend/platform/platform_fixture.h"

namespace {

using namespace platform_test;

TEST(Platform, PathJoin) {
    // cap is the size fe_path_join is told, while the real buffer has 64 bytes, so small values
    // test the refusal without an overrun. "/a" joined with "bc" is 5 characters and needs 6 bytes
    // with its NUL: cap 6 succeeds, cap 5 is refused.
    struct row {
        const char *folder, *name;
        size_t cap;
        bool ok;
        const char *out;
        const char *why;
    } rows[] = {
        {"/a/b", "c.zip", 64, true, "/a/b/c.zip", "separator added"},
        {"/a/b/", "c.zip", 64, true, "/a/b/c.zip", "folder already ends in one"},
        {"", "x", 64, true, "/x", "empty folder gives a leading separator"},
        {"/a", "bc", 6, true, "/a/bc", "exact fit with its NUL"},
        {"/a", "bc", 5, false, "", "one byte short: refused, not cut"},
        {"/a", "bc", 1, false, "", "no room at all"},
    };
    for (const row &r : rows) {
        char buf[64];
        // The fill holds no NUL, so the text compared below ends where the call put one. A refused
        // join must therefore write an empty string, even at cap 1.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(fe_path_join(buf, r.cap, r.folder, r.name), r.ok) << r.why;
        EXPECT_STREQ(buf, r.out) << r.why;
    }
}

// A backslash is a character of a POSIX name, and "C:" no drive.
TEST(Platform, BackslashAndDriveAreNamesHere) {
    struct row {
        const char *path, *dir, *base;
    } rows[] = {
        {"a\\b", "", "a\\b"},
        {"/x/a\\b", "/x", "a\\b"},
        {"C:/game.zip", "C:", "game.zip"},
        {"\\x", "", "\\x"},
    };
    for (const row &r : rows) {
        char buf[64] = "junk";
        fe_path_dirname(r.path, buf, sizeof buf);
        EXPECT_STREQ(buf, r.dir) << r.path;
        EXPECT_STREQ(fe_path_basename(r.path), r.base) << r.path;
    }
    char joined[16];
    // The backslash ending "a\" does not count as a separator here, so a '/' is still added.
    ASSERT_TRUE(fe_path_join(joined, sizeof joined, "a\\", "b"));
    EXPECT_STREQ(joined, "a\\/b");
    EXPECT_TRUE(fe_path_is_plain_name("a\\b"));
    temp_dir t;
    ASSERT_EQ(fe_make_dirs((t / "p\\q").c_str()), 1);
    EXPECT_EQ(names_in(t.path), std::vector<std::string>{"p\\q"}) << "one folder, not two";
}

TEST(Platform, ReadRefusesAFifo) {
    temp_dir t;
    // A FIFO would block a plain open; it is refused at once.
    std::string fifo = t / "fifo";
    // Nobody holds the other end of this FIFO, so a plain blocking open would wait for ever in
    // either direction. That is why both read and write modes are tried, under a deadline that
    // starts before the first call.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    test_deadline deadline(10);
    size_t n = 99;
    EXPECT_EQ(fe_read_file(fifo.c_str(), &n), nullptr);
    EXPECT_EQ(fe_fopen_utf8(fifo.c_str(), "rb"), nullptr);
    EXPECT_EQ(fe_fopen_utf8(fifo.c_str(), "wb"), nullptr);
}

TEST(Platform, ListDirSkipsHiddenAndSortsFoldersFirst) {
    temp_dir t;
    mkdir((t / "b").c_str(), 0755);
    mkdir((t / "A").c_str(), 0755);
    mkdir((t / ".git").c_str(), 0755);
    for (const char *f : {"c.zip", ".cfg", "D.txt", "a.zip"}) std::ofstream(t / f) << "x";
    fe_dir_entry *list = nullptr;
    int n = fe_list_dir(t.path.c_str(), &list);
    ASSERT_EQ(n, 5);
    // Seven entries were made and the two dot names drop out, which leaves five. Within folders
    // and files, case is ignored: by byte value "D.txt" would come before "a.zip", as 'D' is 68
    // and 'a' is 97.
    const char *want[] = {"A", "b", "a.zip", "c.zip", "D.txt"};
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(list[i].name, want[i]);
        EXPECT_EQ(list[i].is_dir, i < 2 ? 1 : 0) << want[i];
    }
    free(list);
    // list still holds the freed address here, so the null check below shows that a failed listing
    // clears the caller's pointer itself.
    EXPECT_EQ(fe_list_dir((t / "none").c_str(), &list), -1);
    EXPECT_EQ(list, nullptr);
}

// Puts a variable back as it was when the scope ends, also when an ASSERT leaves the test early.
// had tells an unset variable from an empty one. The members' order matters: old is built after
// had and reads it. It copies the text because a later setenv can change what getenv pointed to.
struct env_guard {
    std::string name;
    bool had;
    std::string old;
    explicit env_guard(const char *n) : name(n), had(getenv(n) != nullptr), old(had ? getenv(n) : "") {}
    ~env_guard() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(Platform, HomeDirAndDrives) {
    env_guard h("HOME"), u("USERPROFILE");
    temp_dir t;
    char buf[256] = "untouched";
    setenv("HOME", t.path.c_str(), 1);
    setenv("USERPROFILE", "/elsewhere", 1);
    EXPECT_TRUE(fe_home_dir(buf, sizeof buf));
    EXPECT_EQ(std::string(buf), t.path);
    // USERPROFILE is another system's name: without HOME the account's
    // entry names the home folder.
    unsetenv("HOME");
    const passwd *pw = getpwuid(getuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0]);
    EXPECT_TRUE(fe_home_dir(buf, sizeof buf));
    EXPECT_EQ(std::string(buf), pw->pw_dir);
    setenv("HOME", "", 1);
    EXPECT_TRUE(fe_home_dir(buf, sizeof buf)) << "an empty HOME names no folder";
    EXPECT_EQ(std::string(buf), pw->pw_dir);
    strcpy(buf, "untouched");
    // One byte holds just the NUL. Unlike fe_path_join, which empties the buffer when it refuses,
    // fe_home_dir leaves the old text as it was.
    EXPECT_FALSE(fe_home_dir(buf, 1));
    EXPECT_STREQ(buf, "untouched") << "a name that does not fit";

    setenv("HOME", t.path.c_str(), 1);
    fe_dir_entry *drives = nullptr;
    ASSERT_EQ(fe_list_drives(&drives), 2);
    EXPECT_STREQ(drives[0].name, "/");
    EXPECT_EQ(std::string(drives[1].name), t.path);
    EXPECT_EQ(drives[0].is_dir + drives[1].is_dir, 2);
    free(drives);
}

TEST(Platform, FullPath) {
    char cwd[FE_PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char buf[FE_PATH_MAX];
    // ".." is the system's to follow (a link before it leads elsewhere).
    EXPECT_TRUE(fe_full_path("/a/./b/../c/", buf, sizeof buf));
    EXPECT_STREQ(buf, "/a/b/../c/");
    EXPECT_TRUE(fe_full_path("/a//x/.", buf, sizeof buf));
    EXPECT_STREQ(buf, "/a/x/.");
    EXPECT_TRUE(fe_full_path("x/y", buf, sizeof buf));
    // A current folder of "/" adds nothing before the name; otherwise the expected text would
    // start with two slashes, as in "//x/y".
    std::string want = strcmp(cwd, "/") ? cwd : "";
    want.append("/x/y");
    EXPECT_EQ(std::string(buf), want);
    EXPECT_TRUE(fe_full_path("/..", buf, sizeof buf));
    EXPECT_STREQ(buf, "/..");
    EXPECT_TRUE(fe_full_path("./x", buf, sizeof buf));
    EXPECT_EQ(std::string(buf), (strcmp(cwd, "/") ? std::string(cwd) : "") + "/x");
    EXPECT_FALSE(fe_full_path("/abcdef", buf, 4));
    EXPECT_STREQ(buf, "");
}

TEST(Platform, LogNeverWritesThroughALink) {
    temp_dir t;
    std::string p = t / "frontend.log", target = t / "precious";
    std::ofstream(target) << "keep me\n";
    ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0);
    log_run(p, "a line");
    EXPECT_EQ(slurp(target), "keep me\n");
    struct stat st;
    // lstat looks at the name itself. stat would follow a link to its target, which is a regular
    // file too, and the check would pass with the link still in place.
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link made way for a log of its own";
    EXPECT_TRUE(has(slurp(p), "a line"));
}

// Anything but a log at either of the log's places is moved aside once and
// the log says where: at the log's a run would have none, at the previous
// log's the rotation would lose it.
TEST(Platform, OddThingAtALogPlaceIsMovedAsideOnce) {
    struct row {
        const char *place; // the log's name, or with ".1"
        const char *what;
        const char *was;
    } rows[] = {
        {"", "fifo", "a FIFO"},          {"", "folder", "a folder"},       {"", "socket", "a socket"},
        {"", "link", "a link"},          {".1", "fifo", "a FIFO"},         {".1", "folder", "a folder"},
        {".1", "socket", "a socket"},    {".1", "link", "a link"},
    };
    for (const row &r : rows) {
        temp_dir t;
        const std::string log = t / "frontend.log", place = log + r.place, what = r.what;
        const std::string about = what + " at frontend.log" + r.place;
        std::ofstream(t / "precious") << "keep me\n";
        // For the ".1" rows a log from an earlier run has to exist, because that is what the
        // rotation moves to the occupied name.
        if (r.place[0]) std::ofstream(log) << "previous run\n";
        int made = 0;
        if (what == "fifo") made = mkfifo(place.c_str(), 0644);
        if (what == "folder") made = mkdir(place.c_str(), 0755);
        if (what == "link") made = symlink((t / "precious").c_str(), place.c_str());
        ASSERT_EQ(made, 0) << about;
        if (what == "socket") {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // sun_path is a short fixed array; strictly less leaves a byte for the NUL that the
            // copy below takes along.
            ASSERT_LT(place.size(), sizeof addr.sun_path);
            memcpy(addr.sun_path, place.c_str(), place.size() + 1);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << about;
            // Closing the descriptor does not remove the name: the bound socket stays in the
            // folder as an entry.
            close(fd);
        }
        // The inode number is noted before the run. A rename keeps it, so finding it again under
        // the "-2" name shows a move and not a copy.
        struct stat planted, st;
        ASSERT_EQ(lstat(place.c_str(), &planted), 0);
        test_deadline deadline(10);
        log_run(log, "this run");
        // Read only as a log: a FIFO left there would block the reading.
        ASSERT_EQ(lstat(log.c_str(), &st), 0) << about;
        ASSERT_TRUE(S_ISREG(st.st_mode)) << about;
        const std::string text = slurp(log);
        EXPECT_TRUE(has(text, "] " + place + " was " + r.was + " in the place of " +
                                  (r.place[0] ? "the previous log" : "the log") + "; moved to " + place + "-2\n"))
            << about << "\n" << text;
        EXPECT_TRUE(has(text, "] this run\n")) << about << "\n" << text;
        EXPECT_FALSE(has(text, "previous run")) << about;
        ASSERT_EQ(lstat((place + "-2").c_str(), &st), 0) << about;
        EXPECT_EQ(st.st_ino, planted.st_ino) << about << ": the thing itself is kept";
        if (r.place[0]) {
            EXPECT_EQ(slurp(log + ".1"), "previous run\n") << about;
        }
        // The next run finds the places fit: nothing more is moved.
        log_run(log, "next run");
        EXPECT_TRUE(has(slurp(log + ".1"), "] this run\n")) << about;
        EXPECT_FALSE(has(slurp(log), "moved to")) << about;
        EXPECT_EQ(slurp(t / "precious"), "keep me\n") << about;
        std::vector<std::string> names = names_in(t.path);
        // Four names in total, so the next run made no further "-2" or "-3". In the rows with an
        // empty place, frontend.log.1 comes from that second run's rotation.
        std::vector<std::string> want = {"frontend.log", "frontend.log.1", place.substr(t.path.size() + 1) + "-2",
                                         "precious"};
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want) << about;
    }
}

TEST(Platform, TwoCopiesOnOneLogLeaveNoZeroBytes) {
    temp_dir t;
    // No room for the previous log's name: both copies write one file.
    std::string p = log_path_without_room(t);
    log_open(p.c_str());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; i++) log_printf("first copy %d", i);
    // Text still in a stdio buffer would be copied into the child by fork and could be written
    // twice, so the buffers are emptied first.
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A second copy of the program starts on the same data folder.
        log_open(p.c_str());
        for (int i = 0; i < 5; i++) log_printf("second copy %d", i);
        // _exit flushes no stdio buffers and runs no exit handlers, so the child closes its log
        // itself and the test framework's clean-up stays with the parent.
        log_close();
        _exit(0);
    }
    // The wait fixes the order: 50 lines from the first copy, 5 from the second, then 50 more
    // through the log the first copy opened before the fork.
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    for (int i = 50; i < 100; i++) log_printf("first copy %d", i);
    testing::internal::GetCapturedStderr();
    log_close();
    std::string both = slurp(p);
    // If the second copy cut the file short and the first went on writing at its old offset, the
    // gap between would read back as zero bytes.
    EXPECT_EQ(both.find('\0'), std::string::npos);
    for (int i = 0; i < 100; i++) EXPECT_TRUE(has(both, "first copy " + std::to_string(i) + "\n")) << i;
    for (int i = 0; i < 5; i++) EXPECT_TRUE(has(both, "second copy " + std::to_string(i) + "\n")) << i;
}

} // namespace
