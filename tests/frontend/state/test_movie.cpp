// FEMOVIE1 with the fake game: frame-for-frame replay, the newest movie of
// the version, damaged files and write failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_state.h"
#include "tests/core/test_guard.h"
#include "tests/frontend/state/fake_session.h"
#include "tests/frontend/support/fake_adapter.h"

// While set, ftruncate fails as on a disk that went away.
static bool g_fail_ftruncate = false;
extern "C" int ftruncate(int fd, off_t length) {
    if (g_fail_ftruncate) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}

namespace {

// The disk under a recording's descriptor fills up.
void fill_up(int fd) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_EQ(dup2(full, fd), fd);
    close(full);
}

// A varied input word per frame: buttons, directions, coins.
uint32_t script(int f) { return uint32_t(f * 2654435761u) >> 9 & 0x3F0FFF; }

std::vector<std::string> movies() {
    std::vector<std::string> names;
    fe_dir_entry *e = nullptr;
    int n = fe_list_dir(g_fe.movies_dir, &e);
    for (int i = 0; i < n; i++)
        if (!e[i].is_dir) names.push_back(e[i].name);
    std::free(e);
    return names;
}

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
}

class MovieTest : public ::testing::Test {
protected:
    fake_session s;
    void SetUp() override { s.open(); }
    void TearDown() override { s.close(); }

    std::string only_movie() {
        std::vector<std::string> m = movies();
        EXPECT_EQ(m.size(), 1u);
        return m.empty() ? "" : s.path("movies/" + m[0]);
    }
};

TEST_F(MovieTest, SixHundredFramesReplayFrameForFrame) {
    for (int f = 0; f < 37; f++) s.step(script(1000 + f));
    fe_movie_record();
    ASSERT_TRUE(fe_movie_recording());
    std::string name = movies().at(0);
    EXPECT_EQ(name.rfind("movie-fake-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 5), ".femv");
    EXPECT_EQ(std::string(g_fe.movie.label), "REC " + name);
    EXPECT_EQ(last_toast(), "Recording inputs to " + name);

    std::vector<uint32_t> hashes, words;
    for (int f = 0; f < 600; f++) {
        hashes.push_back(s.step(script(f)));
        words.push_back(script(f));
    }
    fe_movie_stop();
    EXPECT_EQ(last_toast(), "Recording saved");
    EXPECT_STREQ(g_fe.movie.label, "");

    std::vector<uint8_t> file = read_bytes(only_movie());
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::memcmp(file.data(), "FEMOVIE1", 8), 0);
    uint32_t S = file[8] | file[9] << 8 | file[10] << 16 | uint32_t(file[11]) << 24;
    ASSERT_EQ(file.size(), 12u + S + 600 * 4);

    // Somewhere else in time, with other inputs.
    for (int f = 0; f < 90; f++) s.step(0x10);
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    EXPECT_EQ(std::string(g_fe.movie.label), "PLAY " + name);
    for (int f = 0; f < 600; f++) {
        uint32_t used = 0;
        // The script passed here is ignored: the movie supplies the input.
        ASSERT_EQ(s.step(0xFFFFFFFF, &used), hashes[size_t(f)]) << "frame " << f;
        ASSERT_EQ(used, words[size_t(f)]) << "frame " << f;
    }
    EXPECT_TRUE(fe_movie_playing());
    uint32_t used = 1;
    s.step(0x20, &used);
    EXPECT_EQ(used, 0u);
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_EQ(last_toast(), "Playback finished");
    EXPECT_STREQ(g_fe.movie.label, "");
    s.step(0x20, &used);
    EXPECT_EQ(used, 0x20u);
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

TEST_F(MovieTest, EmptyMovieEndsAtTheFirstStep) {
    fe_movie_record();
    fe_movie_stop();
    EXPECT_EQ(last_toast(), "Recording saved");
    std::vector<uint8_t> file = read_bytes(only_movie());
    uint32_t S = file[8] | file[9] << 8 | file[10] << 16 | uint32_t(file[11]) << 24;
    EXPECT_EQ(file.size(), size_t(S) + 12);
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    EXPECT_FALSE(g_fe.movie.play_buffer == nullptr);
    uint32_t used = 1;
    s.step(0x40, &used);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(last_toast(), "Playback finished");
}

TEST_F(MovieTest, PlaysTheNewestMovieOfThisVersion) {
    fe_movie_record();
    s.step(0x1);
    fe_movie_stop();
    std::string made = only_movie();
    std::vector<uint8_t> bytes = read_bytes(made);
    std::remove(made.c_str());
    std::string m = s.path("movies/");
    write_bytes(m + "movie-fake-20240101-120000.femv", bytes);
    write_bytes(m + "movie-fake-20240102-120000.femv", bytes);
    write_bytes(m + "movie-fake2-20250101-120000.femv", bytes);
    write_bytes(m + "movie-fake-20240103-120000.femvx", bytes);
    write_bytes(m + "movie-fake-20240104-120000.femv.bak", bytes);
    mkdir((m + "movie-fake-20991231-000000.femv").c_str(), 0755);
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    EXPECT_STREQ(g_fe.movie.label, "PLAY movie-fake-20240102-120000.femv");
}

// Recordings in one second take "_2", "_3", ... after the time stamp: the
// newest is the one with the greatest number, not the greatest name.
TEST_F(MovieTest, PlaysTheNewestOfManyRecordingsInOneSecond) {
    std::string last;
    for (int i = 0; i < 11; i++) {
        fe_movie_record();
        ASSERT_TRUE(fe_movie_recording());
        last = fe_path_basename(g_fe.movie.record_path);
        fe_movie_stop();
    }
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    EXPECT_EQ(std::string(g_fe.movie.label), "PLAY " + last);

    std::vector<uint8_t> bytes = read_bytes(s.path("movies/" + last));
    struct {
        std::vector<std::string> stamps;  // after "movie-fake-"
        const char *newest;
    } const cases[] = {
        {{"20240101-120000", "20240101-120000_2", "20240101-120000_3", "20240101-120000_4",
          "20240101-120000_5", "20240101-120000_6", "20240101-120000_7", "20240101-120000_8",
          "20240101-120000_9", "20240101-120000_10", "20240101-120000_11"},
         "20240101-120000_11"},
        {{"20240101-120000_9", "20240101-120000_10", "20240101-120000"}, "20240101-120000_10"},
        // A later second wins over any number.
        {{"20240101-120000_11", "20240101-120001"}, "20240101-120001"},
        // Planted names: more digits than any integer holds, leading zeros,
        // a suffix that is no number (ordered by its bytes).
        {{"20240101-120000_99999999999999999999999", "20240101-120000_10"},
         "20240101-120000_99999999999999999999999"},
        {{"20240101-120000_010", "20240101-120000_9"}, "20240101-120000_010"},
        {{"20240101-120000_010", "20240101-120000_11"}, "20240101-120000_11"},
        {{"20240101-120000_2", "20240101-120000_2x"}, "20240101-120000_2x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.newest);
        std::filesystem::remove_all(g_fe.movies_dir);
        ASSERT_TRUE(fe_make_dirs(g_fe.movies_dir));
        for (const std::string &stamp : c.stamps) write_bytes(s.path("movies/movie-fake-" + stamp + ".femv"), bytes);
        fe_movie_play_latest();
        ASSERT_TRUE(fe_movie_playing());
        EXPECT_EQ(std::string(g_fe.movie.label), std::string("PLAY movie-fake-") + c.newest + ".femv");
        fe_movie_stop();
    }
}

TEST_F(MovieTest, NothingToPlay) {
    fe_movie_play_latest();
    EXPECT_EQ(last_toast(), "No recorded movies yet");
    std::snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", s.path("no-such-folder").c_str());
    fe_movie_play_latest();
    EXPECT_EQ(last_toast(), "No recorded movies yet");
}

TEST_F(MovieTest, DamagedMoviesAreRefused) {
    fe_movie_record();
    for (int f = 0; f < 10; f++) s.step(script(f));
    fe_movie_stop();
    std::string path = only_movie();
    const std::vector<uint8_t> good = read_bytes(path);
    uint32_t S = good[8] | good[9] << 8 | good[10] << 16 | uint32_t(good[11]) << 24;
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *toast;      // or null
        const char *error_text; // the error box, or null
    };
    std::vector<uint8_t> bad_magic = good;
    bad_magic[3] = 'X';
    std::vector<uint8_t> huge_s = good;
    put32(huge_s, 8, 0xFFFFFFF8u);
    std::vector<uint8_t> short_s = good;
    put32(short_s, 8, S - 1);
    std::vector<uint8_t> flipped = good;
    flipped[12 + 500] ^= 4;
    const row rows[] = {
        {"empty", {}, "Movie file is not valid", nullptr},
        {"11 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), "Movie file is not valid", nullptr},
        {"magic", bad_magic, "Movie file is not valid", nullptr},
        {"cut inside the image", std::vector<uint8_t>(good.begin(), good.begin() + 12 + S / 2),
         "Movie file is truncated", nullptr},
        {"S near 4 GiB", huge_s, "Movie file is truncated", nullptr},
        {"S one short", short_s, nullptr, "file is damaged (checksum mismatch)"},
        {"image damaged", flipped, nullptr, "file is damaged (checksum mismatch)"},
    };
    for (const row &r : rows) {
        write_bytes(path, r.bytes);
        clear_messages();
        fe_movie_play_latest();
        EXPECT_FALSE(fe_movie_playing()) << r.what;
        if (r.toast) {
            EXPECT_EQ(last_toast(), r.toast) << r.what;
        }
        if (r.error_text) {
            EXPECT_EQ(last_error_title(), "Cannot play movie") << r.what;
            EXPECT_EQ(last_error_text(), r.error_text) << r.what;
        }
    }
}

TEST_F(MovieTest, MovieOfAnotherVersionNamesIt) {
    g_fe.app = &fake_app();
    fe_movie_record();
    fe_movie_stop();
    std::string path = only_movie();
    std::vector<uint8_t> bytes = read_bytes(path);
    // The same movie as version "fake2" recorded it.
    g_fe.adapter_copy.id = "fake2";
    std::string base = path.substr(path.rfind('/') + 1);
    write_bytes(s.path("movies/movie-fake2-" + base.substr(11)), bytes);
    fe_movie_play_latest();
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_EQ(last_error_title(), "Cannot play movie");
    EXPECT_EQ(last_error_text(), "state belongs to another game or version (Fake Game)");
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

// The last write of a recording cuts the mark after its frames off.  One
// that fails while the game runs is a toast with the reason; as the program
// ends, the log says it and the run ends with status 1, as at every failed
// save.
TEST_F(MovieTest, AFailedEndIsReportedNotSaved) {
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "as the program ends" : "while the game runs");
        g_fe.exit_status = 0;
        fe_movie_record();
        std::string path = g_fe.movie.record_path;
        for (int f = 0; f < 3; f++) s.step(script(f));
        clear_messages();
        g_fail_ftruncate = true;
        g_fe.ending = ending;
        fe_movie_stop();
        g_fe.ending = false;
        g_fail_ftruncate = false;
        EXPECT_FALSE(fe_movie_recording());
        EXPECT_EQ(last_toast(), ending ? "" : "Recording failed: cannot write " + path + ": Input/output error");
        EXPECT_EQ(g_fe.exit_status, ending ? 1 : 0);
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

// Whatever holds the movie's name stays as it was, and the recording takes
// the next free name, which sorts after it.  The name holds the second the
// recording starts, so the fixture claims a minute of names from now on.
TEST_F(MovieTest, AnExistingNameIsNeverWrittenThrough) {
    const char *kinds[] = {"link", "fifo", "earlier movie"};
    std::string victim = s.path("victim");
    write_bytes(victim, {'k', 'e', 'e', 'p'});
    for (const char *kind : kinds) {
        std::string what = kind;
        std::filesystem::remove_all(g_fe.movies_dir);
        std::filesystem::create_directories(g_fe.movies_dir);
        std::vector<std::string> planted;
        std::time_t now = std::time(nullptr);
        for (int t = -1; t < 60; t++) {
            std::time_t at = now + t;
            std::tm local{};
            localtime_r(&at, &local);
            char stamp[64];
            std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
            std::string name = s.path(std::string("movies/movie-fake-") + stamp + ".femv");
            if (what == "link")
                std::filesystem::create_symlink(victim, name);
            else if (what == "fifo")
                ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
            else
                write_bytes(name, {'o', 'l', 'd'});
            planted.push_back(name);
        }
        {
            test_deadline deadline(60);
            fe_movie_record();
        }
        ASSERT_TRUE(fe_movie_recording()) << what << ": " << last_toast();
        std::string path = g_fe.movie.record_path;
        EXPECT_EQ(path.substr(path.size() - 7), "_2.femv") << what;
        EXPECT_EQ(last_toast(), "Recording inputs to " + path.substr(path.rfind('/') + 1)) << what;
        for (int f = 0; f < 5; f++) s.step(script(f));
        fe_movie_stop();
        EXPECT_EQ(last_toast(), "Recording saved") << what;
        for (const std::string &name : planted) {
            struct stat st;
            ASSERT_EQ(lstat(name.c_str(), &st), 0) << name;
            if (what == "link") {
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
            } else if (what == "fifo") {
                EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
            } else {
                EXPECT_EQ(read_bytes(name), (std::vector<uint8_t>{'o', 'l', 'd'})) << name;
            }
        }
        EXPECT_EQ(read_bytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << what;
        // Newer than the movie of the same second, by name as playing chooses.
        std::string first = path.substr(0, path.size() - 7) + ".femv";
        EXPECT_GT(path, first);
    }
}

TEST_F(MovieTest, CannotStartWithoutAState) {
    fake_get_probe().fail_save_state = true;
    fe_movie_record();
    EXPECT_EQ(last_toast(), "Cannot start recording");
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_TRUE(movies().empty());
}

TEST_F(MovieTest, CannotStartWhereNothingCanBeWritten) {
    std::snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", s.path("rom.bin/sub").c_str());
    fe_movie_record();
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_EQ(last_toast().rfind("Cannot write movie-fake-", 0), 0u) << last_toast();
    const std::string end = ": Not a directory";
    EXPECT_EQ(last_toast().substr(last_toast().size() - end.size()), end) << last_toast();
}

TEST_F(MovieTest, RecordingAgainStopsTheFirst) {
    fe_movie_record();
    s.step(1);
    fe_movie_play_latest();
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_TRUE(fe_movie_playing());
    fe_movie_record();
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_TRUE(fe_movie_recording());
}

} // namespace
