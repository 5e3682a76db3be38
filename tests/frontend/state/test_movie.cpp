// FEMOVIE1 with the fake game: frame-for-frame replay, the newest movie of
// the version, damaged files and recordings gone from disk.  (Kills, full
// disks, failed writes, links and FIFOs: test_movie_posix.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/frontend/state/movie_fixture.h"

namespace {

TEST_F(MovieTest, SixHundredFramesReplayFrameForFrame) {
    // The recording starts in the middle of a game, so replay from a fresh start would not give
    // the same hashes.
    for (int f = 0; f < 37; f++) s.step(script(1000 + f));
    fe_movie_record();
    ASSERT_TRUE(fe_movie_recording());
    std::string name = movies().at(0);
    EXPECT_EQ(name.rfind("movie-fake-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 5), ".femv");
    EXPECT_EQ(std::string(g_fe.movie.label), "REC " + name);
    EXPECT_EQ(last_toast(), "Recording inputs to " + name);

    std::vector<uint32_t> hashes, words;
    // Each step's result and its input are kept, to be compared one by one with the playback.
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
    // S is the little-endian length of the state image that follows it. The top byte is widened
    // before the shift, because shifting it as an int could reach the sign bit.
    uint32_t S = file[8] | file[9] << 8 | file[10] << 16 | uint32_t(file[11]) << 24;
    // Magic and S take 12 bytes, then come the image and four bytes of input for each frame, 2400
    // here. Nothing may follow the last frame of a recording that was stopped properly.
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
    // Using up the last frame does not end playback; the next step finds that no input is left.
    // That step runs with input 0, not with the 0x20 passed in, and only the one after it gets
    // live input again.
    EXPECT_TRUE(fe_movie_playing());
    // Starts at 1 so that the 0 expected below must have been written by the step.
    uint32_t used = 1;
    s.step(0x20, &used);
    EXPECT_EQ(used, 0u);
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_EQ(last_toast(), "Playback finished");
    EXPECT_STREQ(g_fe.movie.label, "");
    s.step(0x20, &used);
    EXPECT_EQ(used, 0x20u);
}

TEST_F(MovieTest, EmptyMovieEndsAtTheFirstStep) {
    fe_movie_record();
    fe_movie_stop();
    EXPECT_EQ(last_toast(), "Recording saved");
    std::vector<uint8_t> file = read_bytes(only_movie());
    uint32_t S = file[8] | file[9] << 8 | file[10] << 16 | uint32_t(file[11]) << 24;
    // With no frames the file is just the 12 bytes and the image.
    EXPECT_EQ(file.size(), size_t(S) + 12);
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    // The buffer must exist even with no frames to play, as the movie counts as playing until the
    // first step.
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
    // Removes the real recording, whose present-day time stamp would otherwise win over the names
    // planted below.
    std::filesystem::remove(test_fs_path(made));
    std::string m = s.path("movies/");
    // All the copies hold the same bytes, so only the label tells which was chosen. The decoys
    // carry later dates than the right answer: "movie-fake2-" is another version's prefix,
    // ".femvx" and ".femv.bak" have the wrong ending, and the last is a folder.
    write_bytes(m + "movie-fake-20240101-120000.femv", bytes);
    write_bytes(m + "movie-fake-20240102-120000.femv", bytes);
    write_bytes(m + "movie-fake2-20250101-120000.femv", bytes);
    write_bytes(m + "movie-fake-20240103-120000.femvx", bytes);
    write_bytes(m + "movie-fake-20240104-120000.femv.bak", bytes);
    std::filesystem::create_directory(test_fs_path(m + "movie-fake-20991231-000000.femv"));
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    EXPECT_STREQ(g_fe.movie.label, "PLAY movie-fake-20240102-120000.femv");
}

// Recordings in one second take "_2", "_3", ... after the time stamp: the
// newest is the one with the greatest number, not the greatest name.
TEST_F(MovieTest, PlaysTheNewestOfManyRecordingsInOneSecond) {
    std::string last;
    // Eleven recordings are enough to reach two-digit suffixes if they fall in one second, where
    // comparing names would put "_9" above "_11". Should the clock move on meanwhile, the last one
    // made is still the newest.
    for (int i = 0; i < 11; i++) {
        fe_movie_record();
        ASSERT_TRUE(fe_movie_recording());
        last = fe_path_basename(g_fe.movie.record_path);
        fe_movie_stop();
    }
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    EXPECT_EQ(std::string(g_fe.movie.label), "PLAY " + last);

    // Any valid movie will do for the cases below, as they differ only in their names.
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
    // Leading zeros do not count: "_010" is ten, which beats "_9" but loses to "_11", though by
    // bytes "010" sorts below "9". A stamp without a suffix ranks below the same stamp with a
    // number.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.newest);
        // Clears out the previous case's files, which could otherwise be newer than this case's
        // answer. The folder has to be made again before files are written to it.
        std::filesystem::remove_all(test_fs_path(g_fe.movies_dir));
        ASSERT_TRUE(fe_make_dirs(g_fe.movies_dir));
        for (const std::string &stamp : c.stamps) write_bytes(s.path("movies/movie-fake-" + stamp + ".femv"), bytes);
        fe_movie_play_latest();
        ASSERT_TRUE(fe_movie_playing());
        EXPECT_EQ(std::string(g_fe.movie.label), std::string("PLAY movie-fake-") + c.newest + ".femv");
        // Ends the playback, so that the next case has to start its own.
        fe_movie_stop();
    }
}

TEST_F(MovieTest, NothingToPlay) {
    fe_movie_play_latest();
    EXPECT_EQ(last_toast(), "No recorded movies yet");
    // A folder that does not exist gives the same message as an empty one, not an error.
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
    // Adding the 12 bytes before the image to 0xFFFFFFF8 in 32 bits would wrap to 4 and seem to
    // fit the file, so the length check must not overflow.
    put32(huge_s, 8, 0xFFFFFFF8u);
    std::vector<uint8_t> short_s = good;
    // The file is long enough, so this gets past the movie's own checks. The image then lacks its
    // last byte, and the four bytes read as its CRC are the wrong ones.
    put32(short_s, 8, S - 1);
    std::vector<uint8_t> flipped = good;
    // Byte 500 of the image, past the movie's 12 bytes, so the damage is found by the image's
    // checksum.
    flipped[12 + 500] ^= 4;
    // Faults in the movie's own layout are told in a toast; faults inside the image come from the
    // state container and are shown in the error box. Eleven bytes is one short of magic and S
    // together.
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
        // Without this, a message left by the row before could satisfy the checks.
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
    std::string base = path.substr(path.rfind(test_separator()) + 1);
    // The 11 characters dropped are "movie-fake-", which leaves the time stamp and the ending. The
    // image inside still carries the id "fake", so the refusal must come from the content and not
    // from the file's name.
    write_bytes(s.path("movies/movie-fake2-" + base.substr(11)), bytes);
    fe_movie_play_latest();
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_EQ(last_error_title(), "Cannot play movie");
    EXPECT_EQ(last_error_text(), "state belongs to another game or version (Fake Game)");
}

// Whatever holds the movie's name stays as it was, and the recording takes
// the next free name.  (Links and FIFOs: test_movie_posix.cpp.)
TEST_F(MovieTest, AnExistingNameIsNeverWrittenThrough) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // The first function puts something at a name and says whether that worked; the second says
    // whether it is still there unchanged.
    expect_names_not_written_through(
        *this, "earlier movie",
        [&](const std::string &name) {
            write_bytes(name, old);
            return true;
        },
        [&](const std::string &name) { return read_bytes(name) == old; });
}

TEST_F(MovieTest, CannotStartWithoutAState) {
    // A movie opens with a state image, so if the game cannot save one there is nothing to record
    // from, and no file may be left behind.
    fake_get_probe().fail_save_state = true;
    fe_movie_record();
    EXPECT_EQ(last_toast(), "Cannot start recording");
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_TRUE(movies().empty());
}

TEST_F(MovieTest, CannotStartWhereNothingCanBeWritten) {
    // The path leads through rom.bin, which is a file, so the folder cannot be made and the
    // system's reason is "Not a directory".
    std::snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", s.path("rom.bin/sub").c_str());
    fe_movie_record();
    EXPECT_FALSE(fe_movie_recording());
    // The name in the message holds a time stamp, so only its beginning and the reason at its end
    // are compared.
    EXPECT_EQ(last_toast().rfind("Cannot write movie-fake-", 0), 0u) << last_toast();
    const std::string end = ": Not a directory";
    EXPECT_EQ(last_toast().substr(last_toast().size() - end.size()), end) << last_toast();
}

TEST_F(MovieTest, RecordingAgainStopsTheFirst) {
    fe_movie_record();
    s.step(1);
    // Recording and playback exclude each other, and starting one ends the other. Here the
    // recording must be finished first, since it is also the movie about to be played.
    fe_movie_play_latest();
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_TRUE(fe_movie_playing());
    fe_movie_record();
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_TRUE(fe_movie_recording());
}

} // namespace
