// Regular-file reads and atomic replacement against what a hostile folder
// may hold: FIFOs, devices, planted links, folders where files belong.
// Each case that could hang runs with a deadline, so a regression fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/safe_file.h"
#include "tests/core/test_guard.h"

namespace fs = std::filesystem;

// Another process acting between a look and the move that follows it: run
// once, just before the next move (renameat2, which moving aside uses) of
// the name `g_before_move_of`.
static std::string g_before_move_of;
static std::function<void()> g_before_move;
extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) {
    using real_fn = int (*)(int, const char *, int, const char *, unsigned);
    static const real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "renameat2"));
    if (g_before_move && g_before_move_of == from) {
        const std::function<void()> act = std::move(g_before_move);
        g_before_move = nullptr;
        act();
    }
    return real ? real(from_dir, from, to_dir, to, flags) : -1;
}

namespace {

struct scratch {
    std::string dir;
    scratch() {
        char tmpl[] = "/tmp/safe-file-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
        chmod(dir.c_str(), 0755);  // open to the unprivileged child
    }
    ~scratch() {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string at(const std::string &name) const { return dir + "/" + name; }
};

void put(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `fn` with a deadline; a call that blocks ends the test binary with a
// failure instead of hanging the run.
template <class F>
auto within_seconds(F fn) {
    test_deadline deadline(10);
    return fn();
}

}  // namespace

TEST(SafeFile, KindOfEachFileType) {
    scratch s;
    put(s.at("file"), "x");
    ASSERT_EQ(mkfifo(s.at("fifo").c_str(), 0644), 0);
    fs::create_symlink(s.at("file"), s.at("link"));
    fs::create_symlink(s.at("loop"), s.at("loop"));
    struct {
        std::string path;
        file_kind kind;
    } rows[] = {
        {s.at("file"), file_kind::regular},
        {s.at("link"), file_kind::regular},        // links are followed
        {s.dir, file_kind::directory},
        {s.at("fifo"), file_kind::other},
        {"/dev/null", file_kind::other},
        {s.at("absent"), file_kind::missing},
        {s.at("file/below"), file_kind::missing},  // a file is no folder
        {s.at("loop"), file_kind::unreadable},
    };
    for (const auto &r : rows)
        EXPECT_EQ(int(sf_file_kind(r.path)), int(r.kind)) << r.path;
}

TEST(SafeFile, ReadsOnlyRegularFiles) {
    scratch s;
    put(s.at("file"), "hello");
    put(s.at("empty"), "");
    ASSERT_EQ(mkfifo(s.at("fifo").c_str(), 0644), 0);
    fs::create_symlink(s.at("file"), s.at("link"));
    fs::create_symlink(s.at("fifo"), s.at("fifo_link"));
    fs::create_symlink(s.at("absent"), s.at("dangling"));
    struct {
        std::string path;
        bool ok;
        std::string bytes_or_reason;
    } rows[] = {
        {s.at("file"), true, "hello"},
        {s.at("empty"), true, ""},
        {s.at("link"), true, "hello"},
        {s.at("fifo"), false, "not a regular file"},       // no writer: would block
        {s.at("fifo_link"), false, "not a regular file"},
        {"/dev/null", false, "not a regular file"},
        {"/dev/zero", false, "not a regular file"},          // would never end
        {s.dir, false, "not a regular file"},
        {s.at("absent"), false, "cannot read: No such file or directory"},
        {s.at("dangling"), false, "cannot read: No such file or directory"},
    };
    for (const auto &r : rows) {
        std::vector<uint8_t> out = {1, 2, 3};
        std::string reason;
        bool ok = within_seconds([&] { return sf_read_file(r.path, out, 100, reason); });
        EXPECT_EQ(ok, r.ok) << r.path;
        if (r.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), r.bytes_or_reason) << r.path;
        } else {
            EXPECT_EQ(reason, r.bytes_or_reason) << r.path;
            EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << "left alone on failure: " << r.path;
        }
    }
}

TEST(SafeFile, ReadsFilesWhoseSizeIsNotKnownAhead) {
    // /proc files are regular with size 0: read to the end, not to the size.
    std::vector<uint8_t> out;
    std::string reason;
    ASSERT_TRUE(sf_read_file("/proc/self/status", out, 1 << 20, reason)) << reason;
    EXPECT_NE(std::string(out.begin(), out.end()).find("Name:"), std::string::npos);
    EXPECT_FALSE(sf_read_file("/proc/self/status", out, 8, reason));
    EXPECT_EQ(reason, "too large");
}

TEST(SafeFile, UnreadableFileSaysWhy) {
    scratch s;
    put(s.at("secret"), "x");
    chmod(s.at("secret").c_str(), 0);
    std::string path = s.at("secret");
    EXPECT_TRUE(as_unprivileged([&] {
        std::vector<uint8_t> out;
        std::string reason;
        return !sf_read_file(path, out, 100, reason) && reason == "cannot read: Permission denied";
    }));
}

TEST(SafeFile, WritesNewAndReplacesOld) {
    scratch s;
    std::string reason;
    ASSERT_TRUE(sf_write_atomic(s.at("a"), "one", 3, reason)) << reason;
    EXPECT_EQ(get(s.at("a")), "one");
    chmod(s.at("a").c_str(), 0600);
    ASSERT_TRUE(sf_write_atomic(s.at("a"), "second", 6, reason)) << reason;
    EXPECT_EQ(get(s.at("a")), "second");
    struct stat st;
    ASSERT_EQ(stat(s.at("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced file keeps its permissions";
    ASSERT_TRUE(sf_write_atomic(s.at("empty"), "", 0, reason)) << reason;
    EXPECT_EQ(get(s.at("empty")), "");
    EXPECT_EQ(listing(s.dir), (std::vector<std::string>{"a", "empty"})) << "no temporary file left";
    // A file name as long as the folder allows still gets its temporary file.
    std::string longest(255, 'n');
    EXPECT_TRUE(sf_write_atomic(s.at(longest), "x", 1, reason)) << reason;
    EXPECT_EQ(get(s.at(longest)), "x");
}

TEST(SafeFile, NeverWritesThroughPlantedLinks) {
    scratch s;
    put(s.at("victim"), "precious");
    // The old writer's temporary name, and the helper's own first names.
    fs::create_symlink(s.at("victim"), s.at("out.png.tmp"));
    for (int i = 0; i < 5; i++)
        fs::create_symlink(s.at("victim"), s.at(".out.png.tmp" + std::to_string(getpid()) + "-" + std::to_string(i)));
    std::string reason;
    ASSERT_TRUE(sf_write_atomic(s.at("out.png"), "PNG", 3, reason)) << reason;
    EXPECT_EQ(get(s.at("victim")), "precious");
    EXPECT_EQ(get(s.at("out.png")), "PNG");
    EXPECT_FALSE(fs::is_symlink(s.at("out.png")));

    // A target that is a link to a regular file: the link is replaced.
    fs::create_symlink(s.at("victim"), s.at("linked"));
    ASSERT_TRUE(sf_write_atomic(s.at("linked"), "new", 3, reason)) << reason;
    EXPECT_EQ(get(s.at("victim")), "precious");
    EXPECT_FALSE(fs::is_symlink(s.at("linked")));
    EXPECT_EQ(get(s.at("linked")), "new");
    // A dangling link is replaced too, and nothing appears where it pointed.
    fs::create_symlink(s.at("nowhere"), s.at("dangling"));
    ASSERT_TRUE(sf_write_atomic(s.at("dangling"), "d", 1, reason)) << reason;
    EXPECT_FALSE(fs::exists(s.at("nowhere")));
}

TEST(SafeFile, RefusesTargetsThatAreNotRegularFiles) {
    scratch s;
    ASSERT_EQ(mkfifo(s.at("fifo").c_str(), 0644), 0);
    fs::create_directory(s.at("folder"));
    fs::create_symlink(s.at("fifo"), s.at("fifo_link"));
    struct {
        std::string path;
        std::string reason;
    } rows[] = {
        {s.at("fifo"), s.at("fifo") + " is not a regular file"},
        {s.at("fifo_link"), s.at("fifo_link") + " is not a regular file"},
        {s.at("folder"), s.at("folder") + " is not a regular file"},
        {"", "empty file name"},
        {s.dir + "/", s.dir + "/ is not a file name"},
        {s.at("absent/x"), "cannot create a file in " + s.at("absent") + ": No such file or directory"},
    };
    for (const auto &r : rows) {
        std::string reason;
        EXPECT_FALSE(within_seconds([&] { return sf_write_atomic(r.path, "x", 1, reason); })) << r.path;
        EXPECT_EQ(reason, r.reason);
        std::string tmp;
        EXPECT_EQ(sf_begin_atomic(r.path, tmp, reason), -1) << r.path;
    }
    EXPECT_EQ(sf_file_kind(s.at("fifo")), file_kind::other) << "the FIFO is still there";
    EXPECT_TRUE(fs::is_symlink(s.at("fifo_link")));
    EXPECT_EQ(listing(s.dir), (std::vector<std::string>{"fifo", "fifo_link", "folder"}));
}

TEST(SafeFile, StreamedWriteCommitsOrLeavesNothing) {
    scratch s;
    put(s.at("out"), "old");
    std::string tmp, reason;
    int fd = sf_begin_atomic(s.at("out"), tmp, reason);
    ASSERT_GE(fd, 0) << reason;
    EXPECT_EQ(fs::path(tmp).parent_path(), fs::path(s.dir));
    EXPECT_TRUE(sf_write_all(fd, "ab", 2));
    EXPECT_TRUE(sf_write_all(fd, "cd", 2));
    EXPECT_EQ(get(s.at("out")), "old") << "untouched until the commit";
    ASSERT_TRUE(sf_commit_atomic(fd, tmp, s.at("out"), reason)) << reason;
    EXPECT_EQ(get(s.at("out")), "abcd");

    fd = sf_begin_atomic(s.at("out"), tmp, reason);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(sf_write_all(fd, "zz", 2));
    sf_abort_atomic(fd, tmp);
    EXPECT_EQ(get(s.at("out")), "abcd");
    EXPECT_EQ(listing(s.dir), std::vector<std::string>{"out"});

    // The target turned into a FIFO while the file was written: refused at
    // the commit, the temporary file removed.
    fd = sf_begin_atomic(s.at("late"), tmp, reason);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(mkfifo(s.at("late").c_str(), 0644), 0);
    EXPECT_FALSE(sf_commit_atomic(fd, tmp, s.at("late"), reason));
    EXPECT_EQ(reason, s.at("late") + " is not a regular file");
    EXPECT_EQ(listing(s.dir), (std::vector<std::string>{"late", "out"}));
}

TEST(SafeFile, CheckWritableBeforeTheWork) {
    scratch s;
    put(s.at("file"), "x");
    ASSERT_EQ(mkfifo(s.at("fifo").c_str(), 0644), 0);
    struct {
        std::string path;
        bool ok;
        std::string reason;
    } rows[] = {
        {s.at("new"), true, ""},
        {s.at("file"), true, ""},
        {s.at("fifo"), false, s.at("fifo") + " is not a regular file"},
        {"/dev/null", false, "/dev/null is not a regular file"},
        {s.at("absent/x"), false, "folder " + s.at("absent") + " does not exist"},
        {s.at("file/x"), false, s.at("file") + " is not a folder"},
        {"", false, "empty file name"},
    };
    for (const auto &r : rows) {
        std::string reason;
        EXPECT_EQ(within_seconds([&] { return sf_check_writable(r.path, reason); }), r.ok) << r.path;
        if (!r.ok) {
            EXPECT_EQ(reason, r.reason);
        }
    }
    EXPECT_EQ(listing(s.dir), (std::vector<std::string>{"fifo", "file"})) << "the check leaves nothing behind";

    fs::create_directory(s.at("ro"));
    chmod(s.at("ro").c_str(), 0555);
    std::string ro = s.at("ro");
    EXPECT_TRUE(as_unprivileged([&] {
        std::string reason;
        return !sf_check_writable(ro + "/out.png", reason) &&
               reason == "cannot create a file in " + ro + ": Permission denied";
    }));
}

// Holds a whole-file lock on `path` as a writer holds its temporary file.
struct held_file {
    int fd;
    explicit held_file(const std::string &path) : fd(open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
        struct flock fl{};
        fl.l_type = F_WRLCK;
        EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0) << path;
    }
    ~held_file() { close(fd); }
};

// Folders the user names (a screenshot's, a tool's target) may hold a file
// that merely looks like a temporary one: it is the user's.
TEST(SafeFile, NoSweepOutsideTheOwnFolder) {
    scratch s;
    const std::string look_alike = ".thesis.tmp" + ended_pid() + "-7";
    struct {
        const char *folder;
        bool swept;
        const char *why;
    } rows[] = {
        {"own", true, "the own folder"},
        {"own/states/fake-0", true, "a folder below it"},
        {"own2", false, "a name that only begins like it"},
        {"pictures", false, "a folder the user named"},
        {".", false, "the one above"},
    };
    for (const auto &r : rows) {
        fs::create_directories(s.at(r.folder));
        put(s.at(r.folder) + "/" + look_alike, "mine");
    }
    sf_sweep_within(s.at("own") + "/");
    for (const auto &r : rows) {
        std::string reason;
        EXPECT_TRUE(sf_write_atomic(s.at(r.folder) + "/out.png", "p", 1, reason)) << reason;
    }
    sf_sweep_within("");
    for (const auto &r : rows)
        EXPECT_EQ(!fs::exists(s.at(r.folder) + "/" + look_alike), r.swept) << r.folder << ": " << r.why;
}

// A writer whose pid is gone from this process's view: it runs in another
// pid namespace (where the machine lets a test make one), or the process
// that began the file ended and a child carries the write on.  A sweep
// leaves its file, and the write completes.
TEST(SafeFile, SweepLeavesALiveWriterWhosePidIsGone) {
    scratch s;
    const std::string target = s.at("settings.ini");
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    std::fflush(nullptr);
    pid_t starter = fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        std::string tmp, reason;
        int fd = sf_begin_atomic(target, tmp, reason);
        if (fd < 0) _exit(1);
        (void)unshare(CLONE_NEWPID);  // the carrier in another namespace, where allowed
        pid_t carrier = fork();
        if (carrier == 0) {
            char c;
            bool ok = read(go[0], &c, 1) == 1 && sf_write_all(fd, "new", 3) && sf_commit_atomic(fd, tmp, target, reason);
            char r = ok ? 'y' : 'n';
            (void)!write(done[1], &r, 1);
            _exit(0);
        }
        _exit(carrier > 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    close(go[0]);
    close(done[1]);
    // A failed check returns before the go: the carrier then reads the end
    // of the pipe and ends, rather than wait for this process to end.
    struct closed_at_return {
        int fd;
        ~closed_at_return() { close(fd); }
    } go_end{go[1]}, done_end{done[0]};
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> before = listing(s.dir);
    ASSERT_EQ(before.size(), 1u) << "the carrier's temporary file";

    sf_remove_stale_temporaries(s.dir);
    EXPECT_EQ(listing(s.dir), before) << "the live writer's file stays";
    char c = 'g', r = 0;
    ASSERT_EQ(write(go[1], &c, 1), 1);
    within_seconds([&] { return read(done[0], &r, 1) == 1; });
    EXPECT_EQ(r, 'y') << "the carrier's save went through";
    EXPECT_EQ(get(target), "new");
    EXPECT_EQ(listing(s.dir), std::vector<std::string>{"settings.ini"});
}

// The data folder's lock: one holder at a time, dropped when its holder's
// descriptor closes (as at a process's end), the file itself never removed
// or followed.
TEST(SafeFile, LockFileHeldByOneOpeningAtATime) {
    scratch s;
    const std::string path = s.at("frontend.lock");
    bool elsewhere = true;
    std::string reason;
    int first = sf_hold_lock(path, elsewhere, reason);
    ASSERT_GE(first, 0) << reason;
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(sf_hold_lock(path, elsewhere, reason), -1);
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(reason, "held by another process");
    close(first);
    int again = sf_hold_lock(path, elsewhere, reason);
    EXPECT_GE(again, 0) << reason;
    close(again);
    EXPECT_TRUE(fs::is_regular_file(path)) << "the lock file stays";

    put(s.at("victim"), "keep");
    fs::create_symlink(s.at("victim"), s.at("link.lock"));
    fs::create_directory(s.at("dir.lock"));
    ASSERT_EQ(mkfifo(s.at("fifo.lock").c_str(), 0644), 0);
    struct {
        const char *name, *reason;
    } refused[] = {
        {"link.lock", "cannot write: Too many levels of symbolic links"},
        {"dir.lock", "not a regular file"},
        {"fifo.lock", "not a regular file"},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(within_seconds([&] { return sf_hold_lock(s.at(r.name), elsewhere, reason); }), -1) << r.name;
        EXPECT_FALSE(elsewhere) << r.name;
        EXPECT_EQ(reason, r.reason) << r.name;
    }
    EXPECT_EQ(get(s.at("victim")), "keep");
}

// What does not fit one of the program's own places goes aside once, to a
// free name, and is never opened (a FIFO would block); what fits stays.
TEST(SafeFile, ClearPlaceMovesWhatDoesNotFitAsideOnce) {
    scratch s;
    put(s.at("victim"), "keep");
    fs::create_directory(s.at("elsewhere"));
    // Each row plants one thing at its own name.
    const auto plant = [&](const std::string &path, const std::string &what) {
        if (what == "file") put(path, "old");
        if (what == "folder") fs::create_directory(path);
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        if (what == "link to a file") fs::create_symlink(s.at("victim"), path);
        if (what == "link to a folder") fs::create_symlink(s.at("elsewhere"), path);
        if (what == "dangling link") fs::create_symlink(s.at("nowhere"), path);
        if (what == "socket") {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof addr.sun_path);
            std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << path;
            close(fd);
        }
    };
    struct {
        sf_place place;
        const char *what;
        const char *was; // null: it fits and stays
    } rows[] = {
        {sf_place::file, "nothing", nullptr},
        {sf_place::file, "file", nullptr},
        {sf_place::file, "link to a file", nullptr}, // the replacement takes the link
        {sf_place::file, "dangling link", nullptr},
        {sf_place::file, "folder", "a folder"},
        {sf_place::file, "fifo", "a FIFO"},
        {sf_place::file, "socket", "a socket"},
        {sf_place::file, "link to a folder", "a link"},
        {sf_place::folder, "nothing", nullptr},
        {sf_place::folder, "folder", nullptr},
        {sf_place::folder, "link to a folder", nullptr},
        {sf_place::folder, "file", "a file"},
        {sf_place::folder, "fifo", "a FIFO"},
        {sf_place::folder, "dangling link", "a link"},
        {sf_place::lock, "nothing", nullptr},
        {sf_place::lock, "file", nullptr},
        {sf_place::lock, "folder", "a folder"},
        {sf_place::lock, "fifo", "a FIFO"},
        {sf_place::lock, "link to a file", "a link"}, // opened in place, never through a link
    };
    int n = 0;
    for (const auto &r : rows) {
        const std::string path = s.at("place" + std::to_string(n++)), what = r.what;
        const std::string row = what + " at place " + std::to_string(int(r.place));
        plant(path, what);
        struct stat before{};
        lstat(path.c_str(), &before);
        std::string was, moved_to, reason;
        ASSERT_TRUE(within_seconds([&] { return sf_clear_place(path, r.place, was, moved_to, reason); }))
            << row << ": " << reason;
        if (!r.was) {
            EXPECT_EQ(moved_to, "") << row;
            EXPECT_EQ(was, "") << row;
            EXPECT_EQ(what == "nothing", !fs::exists(fs::symlink_status(path))) << row << ": left in place";
        } else {
            EXPECT_EQ(moved_to, path + "-2") << row;
            EXPECT_EQ(was, r.was) << row;
            struct stat after{};
            ASSERT_EQ(lstat(moved_to.c_str(), &after), 0) << row;
            EXPECT_EQ(after.st_ino, before.st_ino) << row << ": the thing itself is kept";
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << row;
        }
        // The place now takes what belongs there, and a second look moves nothing.
        if (r.place == sf_place::folder)
            EXPECT_TRUE(fs::is_directory(path) || fs::create_directory(path)) << row;
        else if (r.place == sf_place::file)
            EXPECT_TRUE(within_seconds([&] { return sf_write_atomic(path, "new", 3, reason); })) << row << reason;
        else
            put(path, "");
        ASSERT_TRUE(sf_clear_place(path, r.place, was, moved_to, reason)) << row;
        EXPECT_EQ(moved_to, "") << row << ": moved once";
        if (r.place == sf_place::file) {
            EXPECT_EQ(get(path), "new") << row;
        }
    }
    EXPECT_EQ(get(s.at("victim")), "keep");
    EXPECT_TRUE(fs::is_directory(s.at("elsewhere")));
    EXPECT_FALSE(fs::exists(s.at("nowhere")));

    // Names already taken are skipped, never replaced; "states/" is the folder.
    fs::create_directory(s.at("taken"));
    put(s.at("taken-2"), "two");
    fs::create_directory(s.at("taken-3"));
    ASSERT_EQ(mkfifo(s.at("states").c_str(), 0644), 0);
    std::string was, moved_to, reason;
    ASSERT_TRUE(sf_clear_place(s.at("taken"), sf_place::file, was, moved_to, reason)) << reason;
    EXPECT_EQ(moved_to, s.at("taken-4"));
    EXPECT_EQ(get(s.at("taken-2")), "two");
    ASSERT_TRUE(sf_clear_place(s.at("states") + "/", sf_place::folder, was, moved_to, reason)) << reason;
    EXPECT_EQ(moved_to, s.at("states-2"));
}

// What another copy of the program does at the place between the look and
// the move is its own: the place is left as it made it.
TEST(SafeFile, ClearPlaceLeavesWhatAnotherWriterDidMeanwhile) {
    struct {
        const char *about;
        bool theirs; // their own file takes the place; else it stays empty
    } rows[] = {
        {"another copy moved the FIFO away and wrote its file there", true},
        {"another copy moved the FIFO away", false},
    };
    for (const auto &r : rows) {
        scratch s;
        const std::string path = s.at("settings.ini");
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        g_before_move_of = path;
        g_before_move = [&] {
            ASSERT_EQ(rename(path.c_str(), s.at("theirs-2").c_str()), 0);
            if (r.theirs) put(path, "theirs");
        };
        std::string was, moved_to, reason;
        EXPECT_TRUE(within_seconds([&] { return sf_clear_place(path, sf_place::file, was, moved_to, reason); }))
            << r.about << ": " << reason;
        EXPECT_EQ(g_before_move, nullptr) << r.about << ": the move was made";
        g_before_move = nullptr;
        EXPECT_EQ(moved_to, "") << r.about;
        EXPECT_EQ(was, "") << r.about;
        const std::vector<std::string> left = r.theirs ? std::vector<std::string>{"settings.ini", "theirs-2"}
                                                       : std::vector<std::string>{"theirs-2"};
        EXPECT_EQ(listing(s.dir), left) << r.about;
        if (r.theirs) {
            EXPECT_EQ(get(path), "theirs") << r.about;
        }
    }
}

TEST(SafeFile, StaleTemporariesGoAtTheFirstWriteInTheOwnFolder) {
    scratch s;
    sf_sweep_within(s.dir);
    std::string d = ended_pid(), live = std::to_string(getppid()), own = std::to_string(getpid());
    struct {
        std::string name;
        bool removed;
        const char *why;
    } rows[] = {
        {".slot01.fest.bak.tmp" + d + "-0", true, "what a kill during a save leaves"},
        {".settings.ini.tmp" + d + "-99", true, "the last attempt"},
        {".a.tmp" + live + "-0", true, "no lock: a running pid tells nothing"},
        {".b.tmp" + own + "-0", true, "no lock, even under this process's pid"},
        {".c.tmp" + d + "-100", false, "no attempt goes that far"},
        {".c.tmp" + d + "-01", false, "not how a number is written here"},
        {".c.tmp0" + d + "-0", false, "not how a pid is written here"},
        {".c.tmp" + d + "-0x", false, "something after the attempt"},
        {".tmp" + d + "-0", false, "no name before the mark"},
        {"c.tmp" + d + "-0", false, "not hidden"},
        {".c.TMP" + d + "-0", false, "another mark"},
        {".c.tmp-0", false, "no pid"},
        {"notes.txt", false, "unrelated"},
        {".held.tmp" + d + "-0", false, "its writer holds it"},
    };
    for (const auto &r : rows) put(s.at(r.name), "x");
    fs::create_directory(s.at(".dir.tmp" + d + "-0"));
    fs::create_symlink(s.at("notes.txt"), s.at(".link.tmp" + d + "-0"));
    ASSERT_EQ(mkfifo(s.at(".fifo.tmp" + d + "-0").c_str(), 0644), 0);
    held_file writer(s.at(".held.tmp" + d + "-0"));

    std::string reason;
    ASSERT_TRUE(within_seconds([&] { return sf_write_atomic(s.at("new"), "n", 1, reason); })) << reason;
    sf_sweep_within("");
    for (const auto &r : rows) EXPECT_EQ(!fs::exists(s.at(r.name)), r.removed) << r.name << ": " << r.why;
    EXPECT_TRUE(fs::is_directory(s.at(".dir.tmp" + d + "-0"))) << "only regular files are removed";
    EXPECT_TRUE(fs::is_symlink(s.at(".link.tmp" + d + "-0")));
    EXPECT_TRUE(fs::is_fifo(s.at(".fifo.tmp" + d + "-0")));
    EXPECT_EQ(get(s.at("notes.txt")), "x");
    EXPECT_EQ(get(s.at("new")), "n");
}

// A new file is created new or not at all, whether it grows as it is
// written (movies) or is written whole (screenshots): whatever holds its name
// (a link, a FIFO, a file, a folder, a dangling link) stays as it was, and
// the file takes the next free name.
TEST(SafeFile, NewFilesTakeTheNextFreeName) {
    using writer = std::function<bool(const std::string &, std::string &, std::string &)>;
    const writer growing = [](const std::string &path, std::string &created, std::string &reason) {
        int fd = sf_create_new(path, created, reason);
        if (fd < 0) return false;
        bool ok = sf_write_all(fd, "new", 3);
        close(fd);
        return ok;
    };
    const writer whole = [](const std::string &path, std::string &created, std::string &reason) {
        return sf_write_new(path, "new", 3, created, reason);
    };
    for (const auto &[kind, make] : {std::pair{"sf_create_new", growing}, std::pair{"sf_write_new", whole}}) {
        SCOPED_TRACE(kind);
        scratch s;
        put(s.at("victim"), "precious");
        put(s.at("m_2.femv"), "older");
        ASSERT_EQ(mkfifo(s.at("fifo.femv").c_str(), 0644), 0);
        fs::create_symlink(s.at("victim"), s.at("link.femv"));
        fs::create_symlink(s.at("nowhere"), s.at("dangling.femv"));
        fs::create_directory(s.at("dir.femv"));
        put(s.at("m.femv"), "old");
        struct {
            std::string path;
            std::string created;
        } rows[] = {
            {s.at("fresh.femv"), s.at("fresh.femv")},
            {s.at("link.femv"), s.at("link_2.femv")},
            {s.at("dangling.femv"), s.at("dangling_2.femv")},
            {s.at("fifo.femv"), s.at("fifo_2.femv")},
            {s.at("dir.femv"), s.at("dir_2.femv")},
            {s.at("m.femv"), s.at("m_3.femv")},
            {s.at("noext"), s.at("noext")},
            {s.at("noext"), s.at("noext_2")},
            {s.at(".hidden"), s.at(".hidden")},
            {s.at(".hidden"), s.at(".hidden_2")},
        };
        for (const auto &r : rows) {
            std::string created, reason;
            ASSERT_TRUE(within_seconds([&] { return make(r.path, created, reason); })) << r.path << ": " << reason;
            EXPECT_EQ(created, r.created);
            EXPECT_EQ(get(created), "new");
        }
        EXPECT_EQ(get(s.at("victim")), "precious");
        EXPECT_FALSE(fs::exists(s.at("nowhere")));
        EXPECT_EQ(get(s.at("m.femv")), "old");
        EXPECT_EQ(get(s.at("m_2.femv")), "older");
        EXPECT_EQ(sf_file_kind(s.at("fifo.femv")), file_kind::other);
        EXPECT_TRUE(fs::is_empty(s.at("dir.femv")));
        for (const auto &e : fs::directory_iterator(s.dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();

        std::string created, reason;
        EXPECT_FALSE(make(s.at("absent/m.femv"), created, reason));
        EXPECT_EQ(reason.rfind("cannot create ", 0), 0u) << reason;
        EXPECT_NE(reason.find(": No such file or directory"), std::string::npos) << reason;
        EXPECT_EQ(created, "");
    }
}

// Sameness by identity; a name not made yet through the nearest folder that
// exists.  A dangling link is its own file: a write replaces the link, and
// never makes its target.
TEST(SafeFile, SameFileByIdentity) {
    scratch s;
    put(s.at("a"), "a");
    put(s.at("b"), "b");
    fs::create_directory(s.at("d"));
    fs::create_symlink(s.at("a"), s.at("d/to_a"));
    fs::create_symlink(s.at("nowhere"), s.at("dangling"));
    ASSERT_EQ(mkfifo(s.at("fifo").c_str(), 0644), 0);
    struct {
        const char *about;
        std::string x, y;
        bool same;
    } rows[] = {
        {"one spelling", s.at("a"), s.at("a"), true},
        {"./ and ..", s.at("./a"), s.at("d/../a"), true},
        {"a link and its target", s.at("d/to_a"), s.at("a"), true},
        {"two files", s.at("a"), s.at("b"), false},
        {"a new name, two spellings", s.at("new"), s.at("d/../new"), true},
        {"two new names", s.at("new"), s.at("other"), false},
        {"new names in a missing folder", s.at("gone/new"), s.at("./gone/new"), true},
        {"new names in two missing folders", s.at("gone/new"), s.at("lost/new"), false},
        {"a dangling link and its target", s.at("dangling"), s.at("nowhere"), false},
        {"a FIFO, never opened", s.at("fifo"), s.at("d/../fifo"), true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        EXPECT_EQ(within_seconds([&] { return sf_same_file(r.x, r.y); }), r.same);
        EXPECT_EQ(sf_same_file(r.y, r.x), r.same);
    }

    // A folder set's files: its entries, reached by any name, and new names
    // the member test takes.
    auto upper_only = [](const std::string &name) { return !name.empty() && name[0] >= 'A' && name[0] <= 'Z'; };
    fs::create_hard_link(s.at("b"), s.at("d/hard_b"));
    EXPECT_TRUE(sf_in_folder_set(s.at("b"), s.at("d"), upper_only));
    EXPECT_TRUE(sf_in_folder_set(s.at("d/../a"), s.at("d"), upper_only));
    EXPECT_TRUE(sf_in_folder_set(s.at("d/New"), s.at("d/."), upper_only));
    EXPECT_FALSE(sf_in_folder_set(s.at("d/new"), s.at("d"), upper_only));
    EXPECT_TRUE(sf_in_folder_set(s.at("d/new"), s.at("d"), nullptr));
    EXPECT_FALSE(sf_in_folder_set(s.at("New"), s.at("d"), nullptr));
}
