// The platform layer's Windows side: UTF-16 names, drive letters and both
// separators, hidden and system entries, the drives as the browser's roots,
// USERPROFILE and SDL's preference folder.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <random>
#include <shlobj.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "core/safe_file.h"
#include "frontend/platform/fe_platform.h"
#include "tests/frontend/platform/platform_fixture.h"

namespace {

using namespace platform_test;

std::wstring wide(const std::string &utf8) { return native(utf8).wstring(); }

// Sets a file's attributes and waits until the system shows them: Wine
// shows a folder's new ones only a moment later.
void set_attributes(const std::string &path, DWORD attributes) {
    // gtest's ASSERT macros return from the function they stand in, so a failure here ends this
    // helper, not the calling test.
    ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), attributes)) << path;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The mask compares just the requested bits, since the system may show others beside them,
    // such as the archive bit.
    while ((GetFileAttributesW(wide(path).c_str()) & attributes) != attributes) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << path << ": attributes not shown";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// An environment variable as the test found it, put back at its end.
struct env_guard {
    std::wstring name;
    bool had = false;
    std::wstring old;
    explicit env_guard(const wchar_t *n) : name(n) {
        wchar_t buf[4096];
        const DWORD len = GetEnvironmentVariableW(n, buf, 4096);
        // Zero stands for both a missing and an empty variable, and either is put back as missing.
        // A result of 4096 or more is the size needed and not a length, so buf is read just below
        // that.
        had = len > 0 && len < 4096;
        if (had) old = buf;
    }
    ~env_guard() { SetEnvironmentVariableW(name.c_str(), had ? old.c_str() : nullptr); }
    void set(const std::string &utf8) { SetEnvironmentVariableW(name.c_str(), wide(utf8).c_str()); }
    void unset() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

// Turns a listing into names that one comparison can check, with a backslash after a folder so
// that is_dir is checked along with the order. A failed listing gives an empty vector just as an
// empty folder does; count hands out the raw result, -1 or the number of entries, to tell them
// apart.
std::vector<std::string> listed(const std::string &folder, int *count = nullptr) {
    fe_dir_entry *list = nullptr;
    const int n = fe_list_dir(folder.c_str(), &list);
    if (count) *count = n;
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back(std::string(list[i].name) + (list[i].is_dir ? "\\" : ""));
    free(list);
    return names;
}

TEST(PlatformWin32, PathsTakenApartAtEitherSeparator) {
    // A root keeps its separator because "C:" alone means the current folder of that drive, not
    // its root. Elsewhere the separator before the last name goes: "C:\a\b.zip" gives "C:\a".
    struct row {
        const char *path, *dir, *base, *why;
    } rows[] = {
        {"C:\\game.zip", "C:\\", "game.zip", "a name in a drive's root keeps the root's separator"},
        {"C:/game.zip", "C:/", "game.zip", "the same with '/'"},
        {"\\x", "\\", "x", "a name in the current drive's root"},
        {"game.zip", "", "game.zip", "a bare name has no folder"},
        {"C:\\a\\b\\", "C:\\a\\b", "", "a trailing separator goes"},
        {"a\\b\\", "a\\b", "", "the same, relative"},
        {"C:\\a\\b.zip", "C:\\a", "b.zip", "in a folder"},
        {"Z:\\tmp/x\\y.zip", "Z:\\tmp/x", "y.zip", "separators mixed"},
        {"C:\\", "C:\\", "", "a root is its own folder"},
        {"C:game.zip", "", "C:game.zip", "no separator: no folder"},
    };
    for (const row &r : rows) {
        char buf[64] = "junk";
        fe_path_dirname(r.path, buf, sizeof buf);
        EXPECT_STREQ(buf, r.dir) << r.path << ": " << r.why;
        EXPECT_STREQ(fe_path_basename(r.path), r.base) << r.path << ": " << r.why;
    }
    for (const char *name : {"a\\b.zip", "a/b.zip", "\\x"}) EXPECT_FALSE(fe_path_is_plain_name(name)) << name;
}

TEST(PlatformWin32, JoinWritesABackslash) {
    // "C:\a\bc" is 7 characters and takes 8 bytes with its NUL, so cap 8 fits and cap 7 is
    // refused. A '/' already at the folder's end is kept as it is, and no backslash follows it.
    struct row {
        const char *folder, *name;
        size_t cap;
        bool ok;
        const char *out, *why;
    } rows[] = {
        {"C:\\a", "b.zip", 64, true, "C:\\a\\b.zip", "a backslash added"},
        {"C:\\a\\", "b.zip", 64, true, "C:\\a\\b.zip", "folder ends in a backslash"},
        {"C:/a/", "b.zip", 64, true, "C:/a/b.zip", "folder ends in '/'"},
        {"C:\\", "b.zip", 64, true, "C:\\b.zip", "a drive's root"},
        {"", "x", 64, true, "\\x", "empty folder gives a leading backslash"},
        {"C:\\a", "bc", 8, true, "C:\\a\\bc", "exact fit with its NUL"},
        {"C:\\a", "bc", 7, false, "", "one byte short: refused, not cut"},
    };
    for (const row &r : rows) {
        char buf[64];
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(fe_path_join(buf, r.cap, r.folder, r.name), r.ok) << r.why;
        EXPECT_STREQ(buf, r.out) << r.why;
    }
    EXPECT_EQ(fe_path_joined("D:\\movies", "m.tbm"), "D:\\movies\\m.tbm");
}

// Names beyond ASCII reach the disk as the UTF-16 they stand for, through
// paths with backslashes and drive letters.
TEST(PlatformWin32, Utf16NamesWrittenReadAndListed) {
    temp_dir t;
    ASSERT_EQ(t.path.find('/'), std::string::npos) << "the system's own spelling: " << t.path;
    const std::string folder = t.path + "\\Spiele \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xCE\xA9";
    const std::string file = folder + "\\Spielstand \xC3\xBC.ini";
    ASSERT_EQ(fe_make_dirs((folder + "\\").c_str()), 1);
    // The same name spelled out in UTF-16 escapes. Looking it up this way checks the conversion in
    // fe_make_dirs against something other than the layer's own calls.
    EXPECT_TRUE(fs::is_directory(native(t.path) / L"Spiele \u30b2\u30fc\u30e0 \u03a9"));
    EXPECT_EQ(fe_write_file_atomic(file.c_str(), "first", 5), 1);
    EXPECT_EQ(fe_write_file_atomic(file.c_str(), "second\r\n", 8), 1);
    EXPECT_EQ(slurp(file), "second\r\n");
    EXPECT_TRUE(fe_is_file(file.c_str()));
    EXPECT_TRUE(fe_is_dir(folder.c_str()));
    EXPECT_FALSE(fe_is_dir(file.c_str()));
    std::string forward = file;
    for (char &c : forward)
        if (c == '\\') c = '/';
    EXPECT_TRUE(fe_is_file(forward.c_str())) << forward;

    size_t n = 0;
    char *data = static_cast<char *>(fe_read_file(forward.c_str(), &n));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, n), "second\r\n");
    free(data);
    // The mode has no "b". The C runtime's text mode would turn CR LF into LF and hand over 7
    // bytes, so reading 8 shows that the file was opened as binary.
    FILE *f = fe_fopen_utf8(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[16] = {};
    EXPECT_EQ(fread(line, 1, sizeof line, f), 8u) << "CR LF kept as two bytes";
    fclose(f);

    EXPECT_EQ(listed(t.path), std::vector<std::string>{"Spiele \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xCE\xA9\\"});
    EXPECT_EQ(listed(folder + "\\"), std::vector<std::string>{"Spielstand \xC3\xBC.ini"});
    // A write into a folder that is not there: 0, and nothing made.
    EXPECT_EQ(fe_write_file_atomic((folder + "\\missing\\x.nv").c_str(), "data", 4), 0);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"Spielstand \xC3\xBC.ini"});
    char full[FE_PATH_MAX];
    ASSERT_TRUE(fe_full_path(forward.c_str(), full, sizeof full));
    EXPECT_EQ(std::string(full), file) << "the system's full name of it";
}

// A drive letter whose root is a scratch folder: FE_TEST_DRIVE when the
// run names one ("D:"; under Wine a link in the prefix's dosdevices, since
// Wine opens no file through a DefineDosDevice mapping), else a free letter
// mapped onto `folder` as subst maps one.
struct scratch_drive {
    std::string root; // "D:\\"; empty when there is none
    std::wstring mapped;
    explicit scratch_drive(const std::string &folder) {
        // A given drive is used as it stands: "D:" becomes "D:\". mapped stays empty, so the
        // destructor leaves that drive alone.
        if (const char *given = getenv("FE_TEST_DRIVE"); given && strlen(given) >= 2) {
            root = std::string(given, 2) + "\\";
            return;
        }
        const DWORD used = GetLogicalDrives();
        // Bit 0 of the mask is A and bit 25 is Z. The search runs from Z down to D and leaves out
        // A, B and C; letter 25 gives 'A' + 25, which is "Z:". A letter that is taken or cannot be
        // mapped is passed over.
        for (int letter = 25; letter >= 3 && mapped.empty(); letter--) {
            if (used & (DWORD(1) << letter)) continue;
            const std::wstring name = {wchar_t(L'A' + letter), L':'};
            if (DefineDosDeviceW(0, name.c_str(), wide(folder).c_str())) mapped = name;
        }
        if (mapped.empty()) return;
        // A mapping may be accepted and yet open nothing, so root is filled only once the new root
        // shows as a folder. mapped is kept either way, and the destructor undoes the mapping even
        // when root stays empty.
        const std::string candidate = std::string(1, char(mapped[0])) + ":\\";
        const DWORD a = GetFileAttributesW(wide(candidate).c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) root = candidate;
    }
    ~scratch_drive() {
        if (!mapped.empty()) DefineDosDeviceW(DDD_REMOVE_DEFINITION, mapped.c_str(), nullptr);
    }
};

TEST(PlatformWin32, MakeDirsFromADrivesRoot) {
    temp_dir t;
    // A root is a folder already: nothing to make.
    EXPECT_EQ(fe_make_dirs("C:\\"), 1);
    EXPECT_EQ(fe_make_dirs("C:/"), 1);
    const std::string deep = t.path + "\\a\\b\\";
    EXPECT_EQ(fe_make_dirs(deep.c_str()), 1);
    EXPECT_TRUE(fe_is_dir((t.path + "\\a").c_str()));
    EXPECT_TRUE(fe_is_dir((t.path + "\\a\\b").c_str()));
    EXPECT_EQ(fe_make_dirs(deep.c_str()), 1) << "made already";
    spill(t.path + "\\file", "x");
    // A file where the folder should be gives 0 with errno set to ENOTDIR, which is read before
    // the next call can change it. A path that runs through the file fails as well.
    EXPECT_EQ(fe_make_dirs((t.path + "\\file").c_str()), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(fe_make_dirs((t.path + "\\file\\sub").c_str()), 0);

    // Declared after t, so the mapping is removed before the folder it points to. The skip comes
    // this late because the checks above need no drive of their own.
    scratch_drive drive(t.path);
    if (drive.root.empty()) GTEST_SKIP() << "no drive letter can be mapped onto a scratch folder (set FE_TEST_DRIVE)";
    std::random_device random;
    const std::string top = drive.root + "fe_platform_" + std::to_string(random());
    const std::string path = top + "\\b\\";
    EXPECT_EQ(fe_make_dirs(path.c_str()), 1) << path;
    EXPECT_TRUE(fe_is_dir(top.c_str()));
    EXPECT_TRUE(fe_is_dir((top + "\\b").c_str()));
    EXPECT_EQ(fe_make_dirs(path.c_str()), 1) << "called again";
    std::error_code ignored;
    fs::remove_all(native(top), ignored);
}

TEST(PlatformWin32, ListingSkipsHiddenAndSystemEntries) {
    temp_dir t;
    for (const char *folder : {"b", "A", "hidden folder", "system folder"}) fs::create_directory(native(t / folder));
    for (const char *file : {"c.zip", "hidden.txt", "system.bin", "D.txt"}) spill(t / file, "x");
    set_attributes(t / "hidden folder", FILE_ATTRIBUTE_HIDDEN);
    set_attributes(t / "system folder", FILE_ATTRIBUTE_SYSTEM);
    set_attributes(t / "hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    set_attributes(t / "system.bin", FILE_ATTRIBUTE_SYSTEM);
    // A folder below the root holds "." and its parent's "..".
    const std::vector<std::string> want = {"A\\", "b\\", "c.zip", "D.txt"};
    EXPECT_EQ(listed(t.path), want);
    EXPECT_EQ(listed(t.path + "\\"), want) << "a folder ending in its separator";
    EXPECT_EQ(listed(t.path + "/"), want) << "or in '/'";
    int count = 0;
    EXPECT_TRUE(listed(t.path + "\\none", &count).empty());
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(listed(t.path + "\\c.zip", &count).empty());
    EXPECT_EQ(count, -1) << "a file is no folder";
}

// Hidden on Windows is an attribute, not a leading dot.
TEST(PlatformWin32, DotNamesAreListed) {
    temp_dir t;
    spill(t / ".cfg", "x");
    fs::create_directory(native(t / "b"));
    // Writing the normal attribute clears the others. If the hidden bit still shows, the system
    // derives it from the dot, and the test could not tell the two rules apart.
    ASSERT_TRUE(SetFileAttributesW(wide(t / ".cfg").c_str(), FILE_ATTRIBUTE_NORMAL));
    if (GetFileAttributesW(wide(t / ".cfg").c_str()) & FILE_ATTRIBUTE_HIDDEN)
        GTEST_SKIP() << "this system marks dot names hidden (Wine without ShowDotFiles=Y)";
    // By name ".cfg" would come before "b", as '.' is 46 and 'b' is 98; the folder still leads
    // because folders are listed first.
    EXPECT_EQ(listed(t.path), (std::vector<std::string>{"b\\", ".cfg"}));
}

TEST(PlatformWin32, DrivesInLetterOrder) {
    fe_dir_entry *drives = nullptr;
    const int n = fe_list_drives(&drives);
    ASSERT_GT(n, 0);
    std::vector<std::string> want;
    // One bit per letter, from bit 0 for A: a mask of 12 has bits 2 and 3 set and gives "C:\" and
    // "D:\". Walking the bits upwards yields the letter order the list is compared with.
    const DWORD mask = GetLogicalDrives();
    for (int letter = 0; letter < 26; letter++)
        if (mask & (DWORD(1) << letter)) want.push_back(std::string(1, char('A' + letter)) + ":\\");
    std::vector<std::string> got;
    for (int i = 0; i < n; i++) {
        got.push_back(drives[i].name);
        EXPECT_EQ(drives[i].is_dir, 1) << drives[i].name;
    }
    free(drives);
    EXPECT_EQ(got, want);
    EXPECT_NE(std::find(got.begin(), got.end(), "C:\\"), got.end());
}

TEST(PlatformWin32, HomeIsUserProfile) {
    env_guard profile(L"USERPROFILE"), home(L"HOME");
    char buf[256] = "untouched";
    const std::string joerg = "C:\\Users\\J\xC3\xB6rg";
    profile.set(joerg);
    home.set("C:\\elsewhere");
    EXPECT_TRUE(fe_home_dir(buf, sizeof buf));
    EXPECT_EQ(std::string(buf), joerg);
    strcpy(buf, "untouched");
    // The capacity counts UTF-8 bytes. The name has 13 characters but 14 bytes, as one letter
    // takes two, and needs 15 with its NUL; size() offers 14. A check that counted UTF-16 units
    // would let it through.
    EXPECT_FALSE(fe_home_dir(buf, joerg.size())) << "one byte short";
    EXPECT_STREQ(buf, "untouched");
    // HOME is another system's name.
    profile.unset();
    // There is no second source here: HOME is still set, yet the call fails and leaves the buffer
    // alone. The POSIX side falls back on the account's entry.
    EXPECT_FALSE(fe_home_dir(buf, sizeof buf));
    EXPECT_STREQ(buf, "untouched");
    profile.set("");
    EXPECT_FALSE(fe_home_dir(buf, sizeof buf)) << "an empty USERPROFILE names no folder";
    EXPECT_STREQ(buf, "untouched");
}

// The data folder is SDL's preference folder, under the user's application
// data folder as the shell names it (SHGetFolderPathW, which no APPDATA in
// the environment steers), made as it is handed back.
TEST(PlatformWin32, DataFolderIsSdlsPreferenceFolder) {
    temp_dir t;
    env_guard appdata(L"APPDATA");
    // The scratch folder serves as a decoy: it must still be empty after the call, while the
    // expected path comes from the shell.
    appdata.set(t.path);
    wchar_t roaming[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, roaming)));
    std::random_device random;
    // The test works in the user's real application data folder, so a random number keeps its
    // folder from meeting one that exists.
    const std::string app = "Vantrelle Recomp test " + std::to_string(random());
    const fs::path org = fs::path(roaming) / L"Harrowmist";
    // Noted beforehand so that the clean-up removes the outer folder just when it was not there
    // before. fs::remove also deletes no folder that has something in it.
    const bool org_was_there = fs::exists(org);
    char folder[FE_PATH_MAX], why[FE_PATH_MAX + 200] = "";
    const bool found = fe_user_data_folder("Harrowmist", app.c_str(), folder, sizeof folder, why, sizeof why);
    EXPECT_TRUE(found) << why;
    EXPECT_EQ(std::string(folder), utf8(org) + "\\" + app + "\\");
    EXPECT_TRUE(fe_is_dir(folder));
    EXPECT_TRUE(names_in(t.path).empty()) << "nothing under the scratch APPDATA";
    std::error_code ignored;
    fs::remove(org / native(app), ignored);
    if (!org_was_there) fs::remove(org, ignored);
    char small[8] = "x";
    EXPECT_FALSE(fe_user_data_folder("Harrowmist", app.c_str(), small, sizeof small, why, sizeof why));
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(has(why, FE_PATH_TOO_LONG)) << why;
    // The refused call may have made the folder before it found the path too long, so the clean-up
    // runs again; removing what is not there is no error.
    fs::remove(org / native(app), ignored);
    if (!org_was_there) fs::remove(org, ignored);
}

TEST(PlatformWin32, FullPathIsTheSystems) {
    wchar_t cwd[FE_PATH_MAX];
    ASSERT_GT(GetCurrentDirectoryW(FE_PATH_MAX, cwd), 0u);
    std::string here = utf8(fs::path(cwd));
    if (here.back() != '\\') here += '\\';
    char buf[FE_PATH_MAX];
    EXPECT_TRUE(fe_full_path("x/y", buf, sizeof buf));
    EXPECT_EQ(std::string(buf), here + "x\\y");
    // Windows resolves ".." from the text alone: b and the ".." after it cancel out, which leaves
    // C:\a\c. The POSIX side keeps the "..".
    EXPECT_TRUE(fe_full_path("C:/a/./b/../c", buf, sizeof buf));
    EXPECT_STREQ(buf, "C:\\a\\c");
    EXPECT_TRUE(fe_full_path("C:\\", buf, sizeof buf));
    EXPECT_STREQ(buf, "C:\\");
    EXPECT_FALSE(fe_full_path("C:\\abcdef", buf, 4));
    EXPECT_STREQ(buf, "");
}

// A folder where one of the program's files goes, or a file where one of
// its folders goes, is moved aside once, and the log says where.
TEST(PlatformWin32, WhatStandsInTheProgramsPlacesIsMovedAside) {
    enum class place_of { log, file, folder };
    struct row {
        const char *place, *belongs;
        place_of kind;
    } rows[] = {
        {"frontend.log", "the log", place_of::log},
        {"frontend.log.1", "the previous log", place_of::log},
        {"settings.ini", "a file", place_of::file},
        {"states", "a folder", place_of::folder},
    };
    for (const row &r : rows) {
        temp_dir t;
        const std::string log = t / "frontend.log", place = t / r.place;
        // A folder with a file in it, or a file, in the way.
        const bool file = r.kind == place_of::folder;
        const std::string kept = file ? place : place + "/inside";
        if (!file) mkdir_all(place);
        spill(kept, "keep me");
        if (place != log) spill(log, "previous run\n");
        testing::internal::CaptureStderr();
        log_open(log.c_str());
        // log_open clears the log's two places itself. The other places are cleared by these
        // calls, which need the log open because the message goes into it.
        if (r.kind == place_of::file) {
            EXPECT_TRUE(fe_clear_file_place(place.c_str())) << r.place;
        } else if (r.kind == place_of::folder) {
            EXPECT_EQ(fe_make_own_dir(place.c_str()), 1) << r.place;
        }
        testing::internal::GetCapturedStderr();
        log_close();
        const std::string text = slurp(log);
        EXPECT_TRUE(has(text, "] " + place + " was " + (file ? "a file" : "a folder") + " in the place of " +
                                  r.belongs + "; moved to " + place + "-2\n"))
            << r.place << "\n" << text;
        EXPECT_EQ(slurp(file ? place + "-2" : place + "-2/inside"), "keep me")
            << r.place << ": the thing itself is kept";
        if (file) {
            EXPECT_TRUE(fe_is_dir(place.c_str())) << r.place;
        }
    }
}

// The lock is held for the run, against every other opening of it.
TEST(PlatformWin32, DataFolderHeldThroughItsLock) {
    temp_dir t;
    std::string why;
    ASSERT_EQ(fe_hold_data_folder(t.path.c_str(), why), 0) << why;
    const std::string lock = t.path + "\\frontend.lock";
    bool elsewhere = false;
    std::string reason;
    // This opening comes from the same process and is refused all the same; elsewhere is set to
    // tell that the lock is held.
    EXPECT_LT(sf_hold_lock(lock, elsewhere, reason), 0);
    EXPECT_TRUE(elsewhere) << reason;
    fe_release_data_folder();
    const int fd = sf_hold_lock(lock, elsewhere, reason);
    EXPECT_GE(fd, 0) << reason;
    // The descriptor belongs to the test by now, and on Windows a file left open would usually
    // keep its folder from being deleted when t ends.
    if (fd >= 0) _close(fd);
}

} // namespace
