// The safe-file layer on Windows: UTF-16 names behind UTF-8 paths, every
// spelling of a path, replacing files the program holds open, LockFileEx,
// temporary files that a live writer holds, devices and reparse points.
// Each case that could hang runs with a deadline, so a regression fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>
#include <winioctl.h>

#include "core/safe_file.h"
#include "core/win32_path.h"
#include "tests/core/safe_file_scratch.h"
#include "tests/core/test_deadline.h"

using namespace sf_test;

namespace {

template <class F> auto within_seconds(F fn) {
    test_deadline deadline(10);
    return fn();
}

std::wstring wide(const std::string &utf8) {
    std::wstring w;
    EXPECT_TRUE(win32_wide(utf8, w)) << utf8;
    return w;
}

// A handle closed with its scope.
struct held_handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    held_handle() = default;
    explicit held_handle(HANDLE handle) : h(handle) {}
    ~held_handle() { close(); }
    held_handle(const held_handle &) = delete;
    held_handle &operator=(const held_handle &) = delete;
    held_handle(held_handle &&o) noexcept : h(o.h) { o.h = INVALID_HANDLE_VALUE; }
    held_handle &operator=(held_handle &&o) noexcept {
        if (this != &o) {
            close();
            h = o.h;
            o.h = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    bool open() const { return h != INVALID_HANDLE_VALUE; }
    void close() {
        if (open()) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// Opens `path` as another program might: reading, with the sharing given.
held_handle opened(const std::string &path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    held_handle held(CreateFileW(wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(held.open()) << path << ": error " << GetLastError();
    return held;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A live writer's temporary file, as another copy of the program holds it.
held_handle live_temporary(const std::string &path, const std::string &text) {
    held_handle held = opened(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW);
    DWORD n = 0;
    if (held.open()) WriteFile(held.h, text.data(), DWORD(text.size()), &n, nullptr);
    return held;
}

std::string read_handle(HANDLE h) {
    std::string text(256, '\0');
    DWORD n = 0;
    LARGE_INTEGER zero{};
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    ReadFile(h, text.data(), DWORD(text.size()), &n, nullptr);
    text.resize(n);
    return text;
}

// `name` in `dir` by a path of exactly `length` bytes: ".\\" steps between,
// which the system drops, so that no folder of that depth is needed.
std::string spelled_at_length(const std::string &dir, const std::string &name, size_t length) {
    std::string path = dir + "\\";
    size_t pad = length - path.size() - name.size();
    if (pad % 2) {
        path += "\\";
        pad--;
    }
    for (size_t i = 0; i < pad / 2; i++) path += ".\\";
    return path + name;
}

// The drive-letter form of a path, as GetFullPathNameW gives it.
std::string full_path(const std::string &path) {
    wchar_t buf[2048];
    DWORD n = GetFullPathNameW(wide(path).c_str(), 2048, buf, nullptr);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 2048u);
    return win32_utf8(buf);
}

std::string with_slashes(std::string path, char from, char to) {
    for (char &c : path)
        if (c == from) c = to;
    return path;
}

// A junction at `link` to the folder `target`, made with FSCTL_SET_REPARSE_POINT;
// the error when the system makes none.
DWORD make_junction(const std::string &link, const std::string &target) {
    if (!CreateDirectoryW(wide(link).c_str(), nullptr)) return GetLastError();
    held_handle dir(CreateFileW(wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!dir.open()) return GetLastError();
    const std::wstring substitute = L"\\??\\" + wide(full_path(target)), print = wide(full_path(target));
    struct mount_point {
        DWORD tag;
        WORD length, reserved;
        WORD substitute_offset, substitute_length, print_offset, print_length;
        WCHAR names[1024];
    } buf{};
    buf.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buf.substitute_length = WORD(substitute.size() * 2);
    buf.print_offset = WORD(buf.substitute_length + 2);
    buf.print_length = WORD(print.size() * 2);
    std::memcpy(buf.names, substitute.c_str(), buf.substitute_length + 2);
    std::memcpy(reinterpret_cast<char *>(buf.names) + buf.print_offset, print.c_str(), buf.print_length + 2);
    buf.length = WORD(8 + buf.print_offset + buf.print_length + 2);
    DWORD done = 0;
    if (!DeviceIoControl(dir.h, FSCTL_SET_REPARSE_POINT, &buf, buf.length + 8, nullptr, 0, &done, nullptr)) {
        DWORD error = GetLastError();
        dir.close();
        RemoveDirectoryW(wide(link).c_str());
        return error;
    }
    return 0;
}

// The environment variable that makes LockFromAnotherProcess act, naming
// the lock file, and its exit codes.
constexpr char lock_child_variable[] = "TB77_SF_LOCK_CHILD";
constexpr int child_locked = 10, child_held_elsewhere = 11, child_failed = 12;

// Runs this test executable again, as a second copy of the program, with
// the one test that takes the lock at `path`; its exit code.
int lock_in_another_process(const std::string &path) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=SafeFileWin32.LockFromAnotherProcess";
    SetEnvironmentVariableW(L"TB77_SF_LOCK_CHILD", wide(path).c_str());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    BOOL made = CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child);
    SetEnvironmentVariableW(L"TB77_SF_LOCK_CHILD", nullptr);
    if (!made) return -1;
    held_handle process(child.hProcess), thread(child.hThread);
    // Ended with its test, also when the wait fails.
    if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(child.hProcess, 99);
        WaitForSingleObject(child.hProcess, 5000);
        return -2;
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    return int(code);
}

} // namespace

// The second copy of the program that LockAgainstASecondHolder starts.
TEST(SafeFileWin32, LockFromAnotherProcess) {
    const char *path = std::getenv(lock_child_variable);
    if (!path) GTEST_SKIP() << "the second process of LockAgainstASecondHolder";
    bool elsewhere = false;
    std::string reason;
    int fd = sf_hold_lock(path, elsewhere, reason);
    std::fflush(nullptr);
    std::_Exit(fd >= 0 ? child_locked : elsewhere ? child_held_elsewhere : child_failed);
}

// Names outside ASCII, reached by every spelling Windows takes: backslashes,
// slashes, a drive letter, a relative path.
TEST(SafeFileWin32, UnicodeNamesByEverySpelling) {
    scratch s;
    const std::string folder = s.at("Spiele ゲーム Ω");
    ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
    const std::string file = folder + "\\Stand für Ω.ini";
    wchar_t here[2048];
    ASSERT_GT(GetCurrentDirectoryW(2048, here), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(s.dir).c_str()));
    struct restore_folder {
        const wchar_t *to;
        ~restore_folder() { SetCurrentDirectoryW(to); }
    } restore{here};
    struct {
        const char *about;
        std::string path;
    } rows[] = {
        {"backslashes", file},
        {"slashes", with_slashes(file, '\\', '/')},
        {"a drive letter", full_path("Spiele ゲーム Ω\\Stand für Ω.ini")},
        {"relative", "Spiele ゲーム Ω\\Stand für Ω.ini"},
        {"relative with slashes", "Spiele ゲーム Ω/Stand für Ω.ini"},
    };
    ASSERT_EQ(full_path(rows[3].path).substr(1, 2), ":\\") << "the drive-letter form: " << full_path(rows[3].path);
    int n = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        const std::string text = "text " + std::to_string(n++) + " ゲーム";
        std::string reason;
        ASSERT_TRUE(sf_write_atomic(r.path, text.data(), text.size(), reason)) << reason;
        EXPECT_EQ(sf_file_kind(r.path), file_kind::regular);
        for (const auto &other : rows) {
            std::vector<uint8_t> out;
            EXPECT_TRUE(sf_read_file(other.path, out, 100, reason)) << other.path << ": " << reason;
            EXPECT_EQ(std::string(out.begin(), out.end()), text) << other.path;
            EXPECT_TRUE(sf_same_file(r.path, other.path)) << other.path;
        }
        EXPECT_EQ(listing(folder), std::vector<std::string>{"Stand für Ω.ini"}) << "one file, no temporary one";
        EXPECT_EQ(sf_file_kind(folder), file_kind::directory);
    }

    // New names and moves aside in the same folder keep their letters.
    std::string created, reason, moved;
    ASSERT_TRUE(sf_write_new(folder + "\\Film ä.femv", "1", 1, created, reason)) << reason;
    ASSERT_TRUE(sf_write_new(folder + "/Film ä.femv", "2", 1, created, reason)) << reason;
    EXPECT_EQ(created, folder + "/Film ä_2.femv");
    ASSERT_TRUE(sf_move_aside(file, ".bak", moved, reason)) << reason;
    EXPECT_EQ(moved, file + ".bak");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Film ä.femv", "Film ä_2.femv", "Stand für Ω.ini.bak"}));

    // Names as long as a folder allows still get their temporary files.
    std::string umlauts;
    for (int i = 0; i < 127; i++) umlauts += "ä";
    for (const std::string &longest : {std::string(255, 'n'), umlauts}) {
        ASSERT_TRUE(sf_write_atomic(s.at(longest), "x", 1, reason)) << reason;
        EXPECT_EQ(get(s.at(longest)), "x");
    }
}

// Sameness by volume and file index, whatever the spelling: ".." taken
// away, either slash, either case, a drive letter in either case; a name
// not made yet through the nearest folder that exists.
TEST(SafeFileWin32, SameFileWhateverTheSpelling) {
    scratch s;
    put(s.at("a"), "a");
    put(s.at("b"), "b");
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("d")).c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkW(wide(s.at("d\\hard_b")).c_str(), wide(s.at("b")).c_str(), nullptr));
    const std::string full = full_path(s.dir);
    std::string other_case = full;
    other_case[0] = char(other_case[0] ^ 0x20);
    struct {
        const char *about;
        std::string x, y;
        bool same;
    } rows[] = {
        {"one spelling", s.at("b"), s.at("b"), true},
        {"a folder and back", s.dir + "\\a\\..\\b", s.at("b"), true},
        {"slashes", with_slashes(s.at("b"), '\\', '/'), s.at("b"), true},
        {"slashes mixed", s.dir + "/d\\..\\b", s.at("b"), true},
        {"letter case", s.at("B"), s.at("b"), true},
        {"the drive letter's case", other_case + "\\b", full + "\\b", true},
        {"a hard link", s.at("d\\hard_b"), s.at("b"), true},
        {"two files", s.at("a"), s.at("b"), false},
        {"a new name in either case", s.at("New.ini"), s.at("d\\..\\NEW.INI"), true},
        {"two new names", s.at("new"), s.at("other"), false},
        {"new names in a missing folder", s.at("gone\\new"), with_slashes(s.at("gone\\NEW"), '\\', '/'), true},
        {"new names in two missing folders", s.at("gone\\new"), s.at("lost\\new"), false},
        {"a device, never opened", "NUL", "nul", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        EXPECT_EQ(within_seconds([&] { return sf_same_file(r.x, r.y); }), r.same) << r.x << " / " << r.y;
        EXPECT_EQ(sf_same_file(r.y, r.x), r.same);
    }
    EXPECT_TRUE(sf_in_folder_set(s.at("b"), s.at("d"), nullptr)) << "a file of the folder by its hard link";
    EXPECT_TRUE(sf_in_folder_set(s.at("D/New"), s.at("d\\."), nullptr));
    EXPECT_FALSE(sf_in_folder_set(s.at("a"), s.at("d"), nullptr));
}

// A file the program holds open (a state file it reads, its log) is
// replaced all the same: the holder keeps what it opened, every later
// reader sees the new file, and nothing is left once the holder closes.
// Another program's opening that does not share removal makes the write
// fail, the old file kept.
TEST(SafeFileWin32, ReplacesAFileTheProgramHoldsOpen) {
    struct holder {
        const char *about;
        std::function<int(const std::string &)> open; // a descriptor, or -1 for a handle below
        DWORD share;                                  // of that handle
        bool replaced;
    };
    const holder rows[] = {
        {"a file it reads", [](const std::string &p) {
             std::string reason;
             return sf_open_regular(p, reason);
         }, 0, true},
        {"its log", [](const std::string &p) {
             std::string reason;
             return sf_open_regular_as(p, O_WRONLY | O_CREAT | O_APPEND, reason);
         }, 0, true},
        {"an opening sharing all", nullptr, share_all, true},
        {"another program's opening", nullptr, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        scratch s;
        const std::string target = s.at("slot1.fest");
        put(target, "old");
        int fd = r.open ? r.open(target) : -1;
        held_handle handle;
        if (r.open) {
            ASSERT_GE(fd, 0);
        } else {
            handle = opened(target, GENERIC_READ, r.share);
            ASSERT_TRUE(handle.open());
        }
        std::string reason;
        EXPECT_EQ(within_seconds([&] { return sf_write_atomic(target, "new", 3, reason); }), r.replaced) << reason;
        if (r.replaced) {
            EXPECT_EQ(get(target), "new");
            // Replaced again while the first file is still held.
            EXPECT_TRUE(sf_write_atomic(target, "new2", 4, reason)) << reason;
            EXPECT_EQ(get(target), "new2");
        } else {
            EXPECT_EQ(reason, "cannot replace " + target + ": Permission denied");
            EXPECT_EQ(get(target), "old");
        }
        if (!r.open) {
            EXPECT_EQ(read_handle(handle.h), "old") << "the holder keeps the file it opened";
        }
        if (fd >= 0) _close(fd);
        handle.close();
        EXPECT_EQ(listing(s.dir), std::vector<std::string>{"slot1.fest"}) << "left behind";
        // And once more with no holder; a hidden file stays hidden, as a
        // replaced file keeps its permissions on Linux.
        ASSERT_TRUE(SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(sf_write_atomic(target, "newer", 5, reason)) << reason;
        EXPECT_EQ(get(target), "newer");
        EXPECT_EQ(GetFileAttributesW(wide(target).c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD(FILE_ATTRIBUTE_HIDDEN));
    }
}

// The data folder's lock: one holder at a time, another opening in this
// process or another process alike, dropped when its holder's descriptor
// closes; what is no regular file is refused.
TEST(SafeFileWin32, LockAgainstASecondHolder) {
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
    EXPECT_EQ(lock_in_another_process(path), child_held_elsewhere);
    _close(first);
    EXPECT_EQ(lock_in_another_process(path), child_locked) << "the lock went with the other process";
    int again = sf_hold_lock(path, elsewhere, reason);
    EXPECT_GE(again, 0) << reason;
    if (again >= 0) _close(again);
    EXPECT_EQ(sf_file_kind(path), file_kind::regular) << "the lock file stays";

    ASSERT_TRUE(CreateDirectoryW(wide(s.at("dir.lock")).c_str(), nullptr));
    struct {
        std::string path;
        const char *reason;
    } refused[] = {
        {s.at("dir.lock"), "not a regular file"},
        {"NUL", "not a regular file"},
        {s.at("COM1"), "not a regular file"},
        {s.at("absent\\x.lock"), "cannot write: No such file or directory"},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(within_seconds([&] { return sf_hold_lock(r.path, elsewhere, reason); }), -1) << r.path;
        EXPECT_FALSE(elsewhere) << r.path;
        EXPECT_EQ(reason, r.reason) << r.path;
    }
}

// A write that fails leaves the old file as it was and no temporary file.
TEST(SafeFileWin32, FailedWritesLeaveTheOldFile) {
    scratch s;
    put(s.at("x"), "old");
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("folder")).c_str(), nullptr));
    // Every temporary name held by live writers.
    std::vector<held_handle> writers;
    writers.push_back(live_temporary(s.at("busy.tmp"), "theirs"));
    for (int n = 2; n <= 100; n++) writers.push_back(live_temporary(s.at("busy." + std::to_string(n) + ".tmp"), ""));
    put(s.at("busy"), "old");
    struct {
        const char *about;
        std::string path;
        std::string reason;
    } rows[] = {
        {"the folder is missing", s.at("absent\\x"),
         "cannot create a file in " + s.at("absent") + ": No such file or directory"},
        {"the target is a folder", s.at("folder"), s.at("folder") + " is not a regular file"},
        {"the target is a device", s.at("NUL"), s.at("NUL") + " is not a regular file"},
        {"no name is a file", s.dir + "\\", s.dir + "\\ is not a file name"},
        {"every temporary name is held", s.at("busy"), "cannot create a temporary file in " + s.dir},
    };
    const std::vector<std::string> before = listing(s.dir);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        std::string reason;
        EXPECT_FALSE(within_seconds([&] { return sf_write_atomic(r.path, "new", 3, reason); }));
        EXPECT_EQ(reason, r.reason);
    }
    EXPECT_EQ(listing(s.dir), before);
    EXPECT_EQ(get(s.at("busy")), "old");
    EXPECT_EQ(read_handle(writers[0].h), "theirs") << "a live writer's file is never touched";

    // The target turned into a folder while the file was written: refused
    // at the commit, the temporary file removed.
    std::string tmp, reason;
    int fd = sf_begin_atomic(s.at("late"), tmp, reason);
    ASSERT_GE(fd, 0) << reason;
    EXPECT_EQ(tmp, s.at("late.tmp"));
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("late")).c_str(), nullptr));
    EXPECT_FALSE(sf_commit_atomic(fd, tmp, s.at("late"), reason));
    EXPECT_EQ(reason, s.at("late") + " is not a regular file");
    std::vector<std::string> after = before;
    after.push_back("late");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(listing(s.dir), after);
}

// Where a path goes through a file, the reason is POSIX's, as on every
// system: Win32 says only that the path was not found.
TEST(SafeFileWin32, APathThroughAFileIsNotADirectory) {
    scratch s;
    put(s.at("file"), "x");
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("folder")).c_str(), nullptr));
    struct {
        const char *about;
        std::string path;
        DWORD error;
        int expected;
    } rows[] = {
        {"a file as the folder", s.at("file\\x"), ERROR_PATH_NOT_FOUND, ENOTDIR},
        {"a file further up", s.at("file\\x\\y\\z"), ERROR_PATH_NOT_FOUND, ENOTDIR},
        {"a file named as a folder", s.at("file") + "\\", ERROR_PATH_NOT_FOUND, ENOTDIR},
        {"'/' between the names", s.at("file") + "/x", ERROR_PATH_NOT_FOUND, ENOTDIR},
        {"a folder that is not there", s.at("absent\\x"), ERROR_PATH_NOT_FOUND, ENOENT},
        {"one below a folder", s.at("folder\\absent\\x"), ERROR_PATH_NOT_FOUND, ENOENT},
        {"a file that is not there", s.at("folder\\x"), ERROR_FILE_NOT_FOUND, ENOENT},
        {"another error as it is", s.at("file\\x"), ERROR_ACCESS_DENIED, EACCES},
    };
    for (const auto &r : rows) EXPECT_EQ(win32_path_errno(wide(r.path), r.error), r.expected) << r.about;
    // A rename: either path may be in the way.
    const std::wstring through = wide(s.at("file\\x")), fine = wide(s.at("folder\\x"));
    EXPECT_EQ(win32_path_errno(through, fine, ERROR_PATH_NOT_FOUND), ENOTDIR);
    EXPECT_EQ(win32_path_errno(fine, through, ERROR_PATH_NOT_FOUND), ENOTDIR);
    EXPECT_EQ(win32_path_errno(fine, wide(s.at("absent\\x")), ERROR_PATH_NOT_FOUND), ENOENT);

    // The layer's reasons say so.
    std::string reason;
    EXPECT_FALSE(sf_write_atomic(s.at("file\\x"), "new", 3, reason));
    EXPECT_EQ(reason, "cannot create a file in " + s.at("file") + ": Not a directory");
    std::string created;
    EXPECT_FALSE(sf_write_new(s.at("file\\shot.png"), "p", 1, created, reason));
    EXPECT_EQ(reason, "cannot create a file in " + s.at("file") + ": Not a directory");
    errno = 0;
    EXPECT_LT(sf_open_regular(s.at("file\\x"), reason), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(reason, "cannot read: Not a directory");
    EXPECT_EQ(get(s.at("file")), "x");
    EXPECT_EQ(listing(s.dir), (std::vector<std::string>{"file", "folder"}));
}

// PATH.tmp held by another writer is never disturbed: the write takes the
// next free name.  A stale one (nobody holds it) is taken over in the
// program's own folders and passed by elsewhere, where it may be the
// user's.  Nothing of the program's is left after its writes.
TEST(SafeFileWin32, TemporaryNamesOfOtherWritersAndStaleOnes) {
    struct {
        const char *about;
        bool own_folder, live;
        bool left; // PATH.tmp is still there, as it was
    } rows[] = {
        {"a live writer's, in a folder the user named", false, true, true},
        {"a live writer's, in the own folder", true, true, true},
        {"a stale one in a folder the user named", false, false, true},
        {"a stale one in the own folder", true, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        scratch s;
        const std::string target = s.at("settings.ini");
        put(target, "old");
        held_handle writer;
        if (r.live)
            writer = live_temporary(target + ".tmp", "theirs");
        else
            put(target + ".tmp", "theirs");
        if (r.own_folder) sf_sweep_within(s.dir);
        // The sweep at the first write in the own folder would remove a stale
        // one before any writer meets it: one made after that sweep.
        std::string reason;
        if (r.own_folder && !r.live) {
            ASSERT_TRUE(sf_write_atomic(s.at("first"), "1", 1, reason)) << reason;
            put(target + ".tmp", "theirs");
        }
        std::string tmp;
        int fd = sf_begin_atomic(target, tmp, reason);
        ASSERT_GE(fd, 0) << reason;
        EXPECT_EQ(tmp, r.left ? target + ".2.tmp" : target + ".tmp");
        ASSERT_TRUE(sf_write_all(fd, "new", 3));
        ASSERT_TRUE(sf_commit_atomic(fd, tmp, target, reason)) << reason;
        sf_sweep_within("");
        EXPECT_EQ(get(target), "new");
        if (r.live) {
            EXPECT_EQ(read_handle(writer.h), "theirs");
        }
        writer.close();
        std::vector<std::string> left = {"settings.ini"};
        if (r.left) left.push_back("settings.ini.tmp");
        if (r.own_folder && !r.live) left.insert(left.begin(), "first");
        EXPECT_EQ(listing(s.dir), left);
        if (r.left) {
            EXPECT_EQ(get(target + ".tmp"), "theirs");
        }
    }

    // Many writes of every kind leave no temporary file.
    scratch s;
    std::string reason, created, tmp;
    for (int i = 0; i < 20; i++) ASSERT_TRUE(sf_write_atomic(s.at("state"), &i, sizeof i, reason)) << reason;
    for (int i = 0; i < 3; i++) ASSERT_TRUE(sf_write_new(s.at("shot.png"), "p", 1, created, reason)) << reason;
    ASSERT_TRUE(sf_check_writable(s.at("state"), reason)) << reason;
    int fd = sf_begin_atomic(s.at("state"), tmp, reason);
    ASSERT_GE(fd, 0);
    sf_abort_atomic(fd, tmp);
    EXPECT_EQ(listing(s.dir), (std::vector<std::string>{"shot.png", "shot_2.png", "shot_3.png", "state"}));
}

// Every path a call takes has its temporary file beside it, however little
// room its name leaves: NAME is cut so that the whole fits, never into the
// target's own name, and a stale cut one is still the program's to take.
TEST(SafeFileWin32, TemporaryNamesFitBesideTheLongestPaths) {
    struct {
        const char *about;
        std::string name;
        size_t length;
        std::string temporary; // its name
        bool stale;            // a stale one of that name in the own folder
    } rows[] = {
        {"room for the whole name", "shot.png", 2039, "shot.png.tmp", false},
        {"the name cut to fit", "shot.png", 2047, "shot.tmp", false},
        {"a cut that would spell the target: the next attempt's", "notes.tmp", 2047, "not.2.tmp", false},
        {"a character is cut whole", "a\xe2\x82\xac\xe2\x82\xac", 2047, "a.tmp", false},
        {"a stale cut one taken over", "shot.png", 2047, "shot.tmp", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        scratch s;
        const std::string target = spelled_at_length(s.dir, r.name, r.length);
        ASSERT_EQ(target.size(), r.length);
        std::string reason, tmp;
        if (r.stale) {
            sf_sweep_within(s.dir);
            ASSERT_TRUE(sf_write_atomic(spelled_at_length(s.dir, "first", r.length), "1", 1, reason)) << reason;
            put(s.at(r.temporary), "stale");
        }
        int fd = sf_begin_atomic(target, tmp, reason);
        ASSERT_GE(fd, 0) << reason;
        EXPECT_EQ(tmp, target.substr(0, target.size() - r.name.size()) + r.temporary);
        EXPECT_LE(tmp.size(), win32_path_bytes_max);
        ASSERT_TRUE(sf_write_all(fd, "new", 3));
        ASSERT_TRUE(sf_commit_atomic(fd, tmp, target, reason)) << reason;
        sf_sweep_within("");
        EXPECT_EQ(get(s.at(r.name)), "new");
        std::vector<std::string> left = {r.name};
        if (r.stale) left.insert(left.begin(), "first");
        EXPECT_EQ(listing(s.dir), left);
    }
    // The target's own folder takes the whole room: no name with the mark
    // fits beside it.
    scratch s;
    const std::string target = spelled_at_length(s.dir, "abc", 2047);
    std::string reason;
    EXPECT_FALSE(sf_write_atomic(target, "new", 3, reason));
    EXPECT_EQ(reason, "cannot create a file in " + target.substr(0, target.size() - 4) + ": File name too long");
    EXPECT_TRUE(listing(s.dir).empty());
}

// The sweep in the own folder takes the program's stale temporary files
// and nothing else: a live writer's, a folder, other marks and names stay.
TEST(SafeFileWin32, SweepTakesOnlyStaleTemporaryFiles) {
    scratch s;
    struct {
        std::string name;
        bool removed;
        const char *why;
    } rows[] = {
        {"slot01.fest.tmp", true, "what a kill during a save leaves"},
        {"settings.ini.7.tmp", true, "a later attempt's name"},
        {"Ω.tmp", true, "any name before the mark"},
        {".tmp", false, "no name before the mark"},
        {"notes.TMP", false, "another mark"},
        {"notes.tmp.txt", false, "the mark not at the end"},
        {"notes.txt", false, "unrelated"},
        {"held.tmp", false, "its writer holds it"},
        {"read.tmp", false, "someone reads it"},
    };
    for (const auto &r : rows)
        if (r.name != "held.tmp") put(s.at(r.name), "x");
    held_handle writer = live_temporary(s.at("held.tmp"), "x");
    held_handle reader = opened(s.at("read.tmp"), GENERIC_READ, share_all);
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("dir.tmp")).c_str(), nullptr));
    sf_sweep_within(s.dir);
    std::string reason;
    ASSERT_TRUE(sf_write_atomic(s.at("new"), "n", 1, reason)) << reason;
    sf_sweep_within("");
    for (const auto &r : rows) EXPECT_EQ(sf_file_kind(s.at(r.name)) == file_kind::missing, r.removed) << r.name << ": " << r.why;
    EXPECT_EQ(sf_file_kind(s.at("dir.tmp")), file_kind::directory) << "only regular files are removed";
    EXPECT_EQ(get(s.at("new")), "n");
}

// A move aside never replaces: taken names are passed by, a held file
// moves, and errno says why a move could not be made.
TEST(SafeFileWin32, MoveAsideNeverReplaces) {
    scratch s;
    put(s.at("x"), "x");
    put(s.at("x.bak"), "older");
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("x.bak-2")).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("states")).c_str(), nullptr));
    put(s.at("held"), "held");
    held_handle reader = opened(s.at("held"), GENERIC_READ, share_all);
    struct {
        const char *about;
        std::string path;
        bool moved;
        std::string to; // or errno's text
        int err;
    } rows[] = {
        {"taken names passed by", s.at("x"), true, s.at("x.bak-3"), 0},
        {"a folder", s.at("states"), true, s.at("states.bak"), 0},
        {"a file held open", s.at("held"), true, s.at("held.bak"), 0},
        {"nothing there", s.at("absent"), false, "", ENOENT},
        {"no file name", s.dir + "\\", false, "", EINVAL},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.about);
        std::string moved, reason;
        errno = 0;
        EXPECT_EQ(sf_move_aside(r.path, ".bak", moved, reason), r.moved) << reason;
        EXPECT_EQ(moved, r.to);
        if (!r.moved) {
            EXPECT_EQ(errno, r.err) << reason;
        }
    }
    EXPECT_EQ(get(s.at("x.bak")), "older");
    EXPECT_EQ(sf_file_kind(s.at("x.bak-2")), file_kind::directory);
    EXPECT_EQ(get(s.at("x.bak-3")), "x");
    EXPECT_EQ(read_handle(reader.h), "held");
}

// Devices are no regular files: told by name, never opened (reading CON
// would wait for the keyboard).
TEST(SafeFileWin32, DevicesAreNotFiles) {
    scratch s;
    for (const std::string &path : {std::string("NUL"), std::string("CON"), std::string("COM1"), s.at("nul"),
                                   s.at("CON"), std::string("\\\\.\\pipe\\tb77-none")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(sf_file_kind(path), file_kind::other);
        std::vector<uint8_t> out;
        std::string reason;
        EXPECT_FALSE(within_seconds([&] { return sf_read_file(path, out, 100, reason); }));
        EXPECT_EQ(reason, "not a regular file");
        EXPECT_FALSE(within_seconds([&] { return sf_check_writable(path, reason); }));
        EXPECT_EQ(reason, path + " is not a regular file");
        std::string was, moved_to;
        EXPECT_FALSE(within_seconds([&] { return sf_clear_place(path, sf_place::file, was, moved_to, reason); }));
        EXPECT_EQ(reason, path + " is a device, which cannot be moved");
    }
    std::string created, reason;
    int fd = sf_create_new(s.at("NUL"), created, reason);
    EXPECT_GE(fd, 0) << reason;
    if (fd >= 0) _close(fd);
    EXPECT_EQ(created, s.at("NUL_2")) << "a device's name is taken";
}

// What sf_clear_place finds that does not fit goes aside once; what fits
// stays.
TEST(SafeFileWin32, ClearPlaceMovesWhatDoesNotFitAside) {
    scratch s;
    struct {
        sf_place place;
        const char *what;
        const char *was; // null: it fits and stays
    } rows[] = {
        {sf_place::file, "nothing", nullptr},
        {sf_place::file, "file", nullptr},
        {sf_place::file, "folder", "a folder"},
        {sf_place::folder, "folder", nullptr},
        {sf_place::folder, "file", "a file"},
        {sf_place::lock, "file", nullptr},
        {sf_place::lock, "folder", "a folder"},
    };
    int n = 0;
    for (const auto &r : rows) {
        const std::string path = s.at("place" + std::to_string(n++)), what = r.what;
        SCOPED_TRACE(what + " at place " + std::to_string(int(r.place)));
        if (what == "file") put(path, "old");
        if (what == "folder") {
            ASSERT_TRUE(CreateDirectoryW(wide(path).c_str(), nullptr));
        }
        std::string was, moved_to, reason;
        ASSERT_TRUE(sf_clear_place(path + (what == "folder" ? "\\" : ""), r.place, was, moved_to, reason)) << reason;
        EXPECT_EQ(moved_to, r.was ? path + "-2" : "");
        EXPECT_EQ(was, r.was ? r.was : "");
    }
}

// Bytes go to disk as they are: no CR added before LF, no stop at ^Z; a
// write at an offset leaves the descriptor's own offset.
TEST(SafeFileWin32, BinaryBytesAndWritesAtAnOffset) {
    scratch s;
    const std::string bytes("a\nb\r\nc\x1a" "d\0e", 10);
    std::string reason, created;
    ASSERT_TRUE(sf_write_atomic(s.at("bin"), bytes.data(), bytes.size(), reason)) << reason;
    EXPECT_EQ(get(s.at("bin")), bytes);
    std::vector<uint8_t> out;
    ASSERT_TRUE(sf_read_file(s.at("bin"), out, 100, reason)) << reason;
    EXPECT_EQ(std::string(out.begin(), out.end()), bytes);

    int fd = sf_create_new(s.at("movie.femv"), created, reason);
    ASSERT_GE(fd, 0) << reason;
    EXPECT_TRUE(sf_write_all(fd, "ab\ncdef", 7));
    EXPECT_TRUE(sf_write_all_at(fd, "XY", 2, 1));
    EXPECT_TRUE(sf_write_all(fd, "\n", 1));
    _close(fd);
    EXPECT_EQ(get(s.at("movie.femv")), "aXYcdef\n");

    fd = sf_open_regular_as(s.at("log.txt"), O_WRONLY | O_CREAT | O_APPEND, reason);
    ASSERT_GE(fd, 0) << reason;
    EXPECT_TRUE(sf_write_all(fd, "one\n", 4));
    _close(fd);
    fd = sf_open_regular_as(s.at("log.txt"), O_WRONLY | O_CREAT | O_APPEND, reason);
    ASSERT_GE(fd, 0) << reason;
    EXPECT_TRUE(sf_write_all(fd, "two\n", 4));
    _close(fd);
    EXPECT_EQ(get(s.at("log.txt")), "one\ntwo\n");
}

// Links and junctions (reparse points) are never written through, as
// links are not on Linux.
TEST(SafeFileWin32, ReparsePointsAreNotWrittenThrough) {
    scratch s;
    ASSERT_TRUE(CreateDirectoryW(wide(s.at("elsewhere")).c_str(), nullptr));
    put(s.at("elsewhere\\victim"), "keep");
    DWORD error = make_junction(s.at("junction"), s.at("elsewhere"));
    if (error != 0)
        GTEST_SKIP() << "this system makes no junction (FSCTL_SET_REPARSE_POINT: error " << error
                     << "; Wine 8 makes none)";
    EXPECT_EQ(sf_file_kind(s.at("junction")), file_kind::directory) << "followed to its folder";
    std::vector<uint8_t> out;
    std::string reason, was, moved_to;
    EXPECT_TRUE(sf_read_file(s.at("junction\\victim"), out, 100, reason)) << "reads go through";
    EXPECT_FALSE(sf_write_atomic(s.at("junction"), "x", 1, reason));
    EXPECT_EQ(reason, s.at("junction") + " is not a regular file");
    bool elsewhere = false;
    EXPECT_EQ(sf_hold_lock(s.at("junction"), elsewhere, reason), -1);
    EXPECT_EQ(sf_open_regular_as(s.at("junction"), O_WRONLY, reason), -1);
    ASSERT_TRUE(sf_clear_place(s.at("junction"), sf_place::lock, was, moved_to, reason)) << reason;
    EXPECT_EQ(was, "a link");
    EXPECT_EQ(moved_to, s.at("junction-2"));
    EXPECT_EQ(get(s.at("elsewhere\\victim")), "keep");
    RemoveDirectoryW(wide(moved_to).c_str());
}
