// Movies' cases only POSIX systems have: a recording killed, a full disk
// (/dev/full), failed writes (an ftruncate and a close of the test's own), a
// recording removed, replaced or cut by another hand while it records (on
// Windows the program alone holds the file it writes), links and FIFOs at
// the names a recording takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/core/test_guard.h"
#include "tests/frontend/state/movie_fixture.h"

// While set, ftruncate fails as on a disk that went away.
static bool g_fail_ftruncate = false;
extern "C" int ftruncate(int fd, off_t length) {
    if (g_fail_ftruncate) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}

// While set to a descriptor, its close fails as on a network disk over its
// quota, which says so only at the close; the descriptor is closed all the
// same.
static int g_fail_close_fd = -1;
extern "C" int close(int fd) {
    const int result = static_cast<int>(syscall(SYS_close, fd));
    if (fd < 0 || fd != g_fail_close_fd) return result;
    errno = EDQUOT;
    return -1;
}

namespace {

// The disk under a recording's descriptor fills up.
void fill_up(int fd) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_EQ(dup2(full, fd), fd);
    close(full);
}

// A recording whose process is killed keeps every frame played, and plays
// them back frame for frame; its end says the recording was cut short, also
// of one killed before its first frame.
TEST_F(MovieTest, AKilledRecordingKeepsItsFramesAndPlaysThem) {
    for (const int played : {300, 0}) {
        SCOPED_TRACE(played);
        std::filesystem::remove_all(g_fe.movies_dir);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            fe_movie_record();
            for (int f = 0; f < played; f++) s.step(script(f));
            raise(SIGKILL);
            _exit(0); // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // The same frames here, from the same start.
        std::vector<uint32_t> hashes;
        for (int f = 0; f < played; f++) hashes.push_back(s.step(script(f)));

        std::vector<uint8_t> file = read_bytes(only_movie());
        ASSERT_GE(file.size(), 12u);
        uint32_t S = file[8] | file[9] << 8 | file[10] << 16 | uint32_t(file[11]) << 24;
        EXPECT_EQ(file.size(), 12u + S + size_t(played) * 4 + 1) << "every frame and the mark after them";
        fe_movie_play_latest();
        ASSERT_TRUE(fe_movie_playing()) << last_toast();
        for (int f = 0; f < played; f++) {
            uint32_t used = 0;
            ASSERT_EQ(s.step(0, &used), hashes[size_t(f)]) << "frame " << f;
            ASSERT_EQ(used, script(f)) << "frame " << f;
        }
        EXPECT_TRUE(fe_movie_playing());
        uint32_t used = 1;
        s.step(0x20, &used);
        EXPECT_EQ(used, 0u) << "the piece after the last frame is no frame";
        EXPECT_FALSE(fe_movie_playing());
        EXPECT_EQ(last_toast(), "Playback finished: the recording was cut short");
    }
}

TEST_F(MovieTest, AFailedWriteIsReportedNotSaved) {
    fe_movie_record();
    ASSERT_TRUE(fe_movie_recording());
    std::string path = g_fe.movie.record_path;
    // The disk fills up under the recording.
    fill_up(g_fe.movie.record_fd);
    for (int f = 0; f < 3000 && fe_movie_recording(); f++) s.step(script(f));
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_EQ(last_toast(), "Recording failed: cannot write " + path + ": No space left on device");
    EXPECT_EQ(g_fe.exit_status, 0) << "told while the game runs";
}

// The last writes of a recording cut the mark after its frames off and
// close the file.  One that fails while the game runs is a toast with the
// reason, each failure its own; as the program ends, the log says it and
// the run ends with status 1, as at every failed save.
TEST_F(MovieTest, AFailedEndIsReportedNotSaved) {
    struct row {
        const char *what;
        bool cut; // the cut fails, else the close
        bool ending;
        const char *reason; // in the toast
    } const rows[] = {
        {"the cut, while the game runs", true, false, "Input/output error"},
        {"the close, while the game runs", false, false, "Disk quota exceeded"},
        {"the cut, as the program ends", true, true, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_fe.exit_status = 0;
        fe_movie_record();
        std::string path = g_fe.movie.record_path;
        for (int f = 0; f < 3; f++) s.step(script(f));
        clear_messages();
        g_fail_ftruncate = r.cut;
        g_fail_close_fd = r.cut ? -1 : g_fe.movie.record_fd;
        g_fe.ending = r.ending;
        fe_movie_stop();
        g_fe.ending = false;
        g_fail_ftruncate = false;
        g_fail_close_fd = -1;
        EXPECT_FALSE(fe_movie_recording());
        EXPECT_EQ(last_toast(), r.ending ? "" : "Recording failed: cannot write " + path + ": " + r.reason);
        EXPECT_EQ(g_fe.exit_status, r.ending ? 1 : 0);
    }
}

TEST_F(MovieTest, ARecordingGoneFromDiskIsNotReportedSaved) {
    struct {
        const char *what;
        const char *why;
    } rows[] = {
        {"folder removed", " was removed while recording"},
        {"file replaced", " was replaced while recording"},
        {"file cut", " was cut short while recording"},
        {"frames cut", " was cut short while recording"},
        {"file cut and grown again", " was cut short while recording"},
    };
    for (const auto &r : rows) {
        fe_movie_record();
        ASSERT_TRUE(fe_movie_recording()) << r.what;
        std::string path = g_fe.movie.record_path, what = r.what;
        for (int f = 0; f < 10; f++) s.step(script(f));
        if (what == "folder removed") {
            std::filesystem::remove_all(g_fe.movies_dir);
        } else if (what == "file replaced") {
            write_bytes(path + ".other", {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1'});
            ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
        } else if (what == "frames cut") {
            ASSERT_EQ(truncate(path.c_str(), off_t(std::filesystem::file_size(path) - 10)), 0);
        } else {
            ASSERT_EQ(truncate(path.c_str(), 12), 0);
        }
        // Frames written after a cut run the file out to its length again,
        // zeros from byte 12 on.
        if (what == "folder removed" || what == "file replaced" || what == "file cut and grown again")
            for (int f = 0; f < 10; f++) s.step(script(f));
        fe_movie_stop();
        EXPECT_EQ(last_toast(), "Recording failed: " + path + r.why) << r.what;
        EXPECT_STREQ(g_fe.movie.label, "");
        std::filesystem::remove_all(g_fe.movies_dir);
    }
}

// Links and FIFOs that hold the names a recording would take stay as they
// are.
TEST_F(MovieTest, ALinkOrFifoAtTheNameIsNeverWrittenThrough) {
    std::string victim = s.path("victim");
    write_bytes(victim, {'k', 'e', 'e', 'p'});
    const auto mode_of = [](const std::string &name) {
        struct stat st;
        return lstat(name.c_str(), &st) == 0 ? st.st_mode : mode_t(0);
    };
    expect_names_not_written_through(
        *this, "link",
        [&](const std::string &name) {
            std::filesystem::create_symlink(victim, name);
            return true;
        },
        [&](const std::string &name) { return S_ISLNK(mode_of(name)); });
    EXPECT_EQ(read_bytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << "link";
    expect_names_not_written_through(
        *this, "fifo", [](const std::string &name) { return mkfifo(name.c_str(), 0644) == 0; },
        [&](const std::string &name) { return S_ISFIFO(mode_of(name)); });
    EXPECT_EQ(read_bytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << "fifo";
}

} // namespace
