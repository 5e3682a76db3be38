#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

namespace {

struct temp_dir {
    std::string path;
    temp_dir() {
        char tmpl[] = "/tmp/fe_platform_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string &name) const {
        std::string p = path;
        p += '/';
        p += name;
        return p;
    }
};

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
    return out;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Platform, PathJoin) {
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
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(fe_path_join(buf, r.cap, r.folder, r.name), r.ok) << r.why;
        EXPECT_STREQ(buf, r.out) << r.why;
    }
}

TEST(Platform, PathFormatRefusesCutNames) {
    // A cut "%s.tmp" could equal the target itself.
    char buf[13];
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
    EXPECT_EQ(fe_make_dirs(p.c_str()), 1);
    std::ofstream(t / "file") << "x";
    EXPECT_EQ(fe_make_dirs((t / "file").c_str()), 0);
    EXPECT_EQ(fe_make_dirs((t / "file/sub").c_str()), 0);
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
    EXPECT_EQ(fe_write_file_atomic(p.c_str(), "", 0), 1);
    EXPECT_EQ(slurp(p), "");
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
    for (const row &r : rows) {
        EXPECT_EQ(fe_write_file_atomic(r.path.c_str(), "data", 4), 0) << r.why;
        EXPECT_TRUE(names_in(t.path).empty()) << r.why;
    }
    // A folder in the target's place is left alone.
    mkdir((t / "dir").c_str(), 0755);
    EXPECT_EQ(fe_write_file_atomic((t / "dir").c_str(), "data", 4), 0);
    EXPECT_TRUE(fe_is_dir((t / "dir").c_str()));
    EXPECT_EQ(names_in(t.path), std::vector<std::string>{"dir"});
}

TEST(Platform, ReadFile) {
    temp_dir t;
    std::string p = t / "blob";
    std::string bytes("ab\0cd", 5);
    std::ofstream(p, std::ios::binary) << bytes;
    size_t n = 99;
    char *data = static_cast<char *>(fe_read_file(p.c_str(), &n));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(data, n), bytes);
    EXPECT_EQ(data[5], 0);
    free(data);
    EXPECT_EQ(fe_read_file((t / "none").c_str(), &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(fe_read_file(t.path.c_str(), &n), nullptr) << "a folder";
    // A FIFO would block a plain open; it is refused at once.
    std::string fifo = t / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(fe_read_file(fifo.c_str(), &n), nullptr);
    EXPECT_EQ(fe_fopen_utf8(fifo.c_str(), "rb"), nullptr);
    FILE *f = fe_fopen_utf8(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'a');
    fclose(f);
    // Writing goes through the safe-file layer: no mode that writes opens,
    // and the file is left as it was.
    for (const char *mode : {"wb", "w", "ab", "r+b", "w+"}) EXPECT_EQ(fe_fopen_utf8(p.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(fe_fopen_utf8(fifo.c_str(), "wb"), nullptr);
    char *again = static_cast<char *>(fe_read_file(p.c_str(), &n));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again, n), bytes);
    free(again);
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
    const char *want[] = {"A", "b", "a.zip", "c.zip", "D.txt"};
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(list[i].name, want[i]);
        EXPECT_EQ(list[i].is_dir, i < 2 ? 1 : 0) << want[i];
    }
    free(list);
    EXPECT_EQ(fe_list_dir((t / "none").c_str(), &list), -1);
    EXPECT_EQ(list, nullptr);
}

TEST(Platform, ListDirGrowsPastItsFirstRoom) {
    temp_dir t;
    for (int i = 0; i < 200; i++) std::ofstream(t / std::to_string(1000 + i).insert(0, 1, 'f')) << "";
    fe_dir_entry *list = nullptr;
    ASSERT_EQ(fe_list_dir(t.path.c_str(), &list), 200);
    EXPECT_STREQ(list[0].name, "f1000");
    EXPECT_STREQ(list[199].name, "f1199");
    free(list);
}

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
    std::ofstream(p) << "old contents\n";
    log_open(p.c_str());
    std::string long_text(3000, 'q');
    // A path at the limit ending in a two-byte character, its reason after it.
    std::string path = "/" + std::string(FE_PATH_MAX - 4, 'n') + "\xc3\xa9";
    ASSERT_EQ(path.size(), size_t(FE_PATH_MAX - 1));
    testing::internal::CaptureStderr();
    log_printf("hello %d", 42);
    log_printf("%s", long_text.c_str());
    log_printf("%s", "100% sure"); // outside text stays an argument
    log_printf("NVRAM save failed: %s (%s)", path.c_str(), "No space left on device");
    std::string err = testing::internal::GetCapturedStderr();
    log_close();
    std::string file = slurp(p);
    EXPECT_EQ(err, file);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(file.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string &l : lines) {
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

// One run of the program as far as its log goes.
void log_run(const std::string &path, const char *line) {
    testing::internal::CaptureStderr();
    log_open(path.c_str());
    log_printf("%s", line);
    testing::internal::GetCapturedStderr();
    log_close();
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

void mkdir_all(const std::string &folder) { ASSERT_EQ(fe_make_dirs(folder.c_str()), 1) << folder; }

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

TEST(Platform, LogNeverWritesThroughALink) {
    temp_dir t;
    std::string p = t / "frontend.log", target = t / "precious";
    std::ofstream(target) << "keep me\n";
    ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0);
    log_run(p, "a line");
    EXPECT_EQ(slurp(target), "keep me\n");
    struct stat st;
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link made way for a log of its own";
    EXPECT_TRUE(has(slurp(p), "a line"));
}

// A log path whose "<path>.1" would pass the limit: the previous log
// cannot move there.
std::string log_path_without_room(const temp_dir &t) {
    std::string folder = t.path;
    while (folder.size() < FE_PATH_MAX - 300) folder.append("/").append(200, 'd');
    mkdir_all(folder);
    std::string p = folder + "/" + std::string(FE_PATH_MAX - 2 - folder.size() - 1, 'l');
    EXPECT_EQ(p.size(), size_t(FE_PATH_MAX - 2));
    return p;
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
            ASSERT_LT(place.size(), sizeof addr.sun_path);
            memcpy(addr.sun_path, place.c_str(), place.size() + 1);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << about;
            close(fd);
        }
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
        std::vector<std::string> want = {"frontend.log", "frontend.log.1", place.substr(t.path.size() + 1) + "-2",
                                         "precious"};
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want) << about;
    }
}

// The previous log that cannot move to "<path>.1" is written on, never
// emptied, and the log says why.
TEST(Platform, LogThatCannotBeMovedIsKeptAndAppended) {
    temp_dir t;
    std::string p = log_path_without_room(t);
    std::ofstream(p) << "previous run\n";
    log_run(p, "this run");
    std::string log = slurp(p);
    EXPECT_EQ(log.rfind("previous run\n", 0), 0u) << log;
    EXPECT_TRUE(has(log, "] previous log kept in " + p + ", new lines added after it: name too long\n")) << log;
    EXPECT_TRUE(has(log, "] this run\n")) << log;
    std::string folder = p.substr(0, p.rfind('/'));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{p.substr(folder.size() + 1)});
}

TEST(Platform, TwoCopiesOnOneLogLeaveNoZeroBytes) {
    temp_dir t;
    // No room for the previous log's name: both copies write one file.
    std::string p = log_path_without_room(t);
    log_open(p.c_str());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; i++) log_printf("first copy %d", i);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A second copy of the program starts on the same data folder.
        log_open(p.c_str());
        for (int i = 0; i < 5; i++) log_printf("second copy %d", i);
        log_close();
        _exit(0);
    }
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    for (int i = 50; i < 100; i++) log_printf("first copy %d", i);
    testing::internal::GetCapturedStderr();
    log_close();
    std::string both = slurp(p);
    EXPECT_EQ(both.find('\0'), std::string::npos);
    for (int i = 0; i < 100; i++) EXPECT_TRUE(has(both, "first copy " + std::to_string(i) + "\n")) << i;
    for (int i = 0; i < 5; i++) EXPECT_TRUE(has(both, "second copy " + std::to_string(i) + "\n")) << i;
}

} // namespace
