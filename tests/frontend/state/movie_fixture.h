#pragma once
// FEMOVIE1 with the fake game in a throw-away data folder.  For every
// system (test_movie.cpp) and the cases only POSIX systems have
// (test_movie_posix.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/host_time.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_state.h"
#include "tests/core/test_deadline.h"
#include "tests/frontend/state/fake_session.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

// A varied input word per frame: buttons, directions, coins.
inline uint32_t script(int f) { return uint32_t(f * 2654435761u) >> 9 & 0x3F0FFF; }

inline std::vector<std::string> movies() {
    std::vector<std::string> names;
    fe_dir_entry *e = nullptr;
    int n = fe_list_dir(g_fe.movies_dir, &e);
    for (int i = 0; i < n; i++)
        if (!e[i].is_dir) names.push_back(e[i].name);
    std::free(e);
    return names;
}

inline void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
}

class MovieTest : public ::testing::Test {
public:
    fake_session s;
    void SetUp() override { s.open(); }
    void TearDown() override { s.close(); }

    std::string only_movie() {
        std::vector<std::string> m = movies();
        EXPECT_EQ(m.size(), 1u);
        return m.empty() ? "" : s.path("movies/" + m[0]);
    }
};

// Whatever holds the movie's name stays as it was, and the recording takes
// the next free name, which sorts after it.  The name holds the second the
// recording starts, so the fixture claims a minute of names from now on:
// `plant` puts `what` at each, and `kept` tells it is still there.
inline void expect_names_not_written_through(MovieTest &t, const std::string &what,
                                             const std::function<bool(const std::string &)> &plant,
                                             const std::function<bool(const std::string &)> &kept) {
    std::filesystem::remove_all(test_fs_path(g_fe.movies_dir));
    std::filesystem::create_directories(test_fs_path(g_fe.movies_dir));
    std::vector<std::string> planted;
    std::time_t now = std::time(nullptr);
    for (int at = -1; at < 60; at++) {
        std::tm local{};
        ASSERT_TRUE(host_local_time(now + at, local));
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        std::string name = t.s.path(std::string("movies/movie-fake-") + stamp + ".femv");
        ASSERT_TRUE(plant(name)) << name;
        planted.push_back(name);
    }
    {
        test_deadline deadline(60);
        fe_movie_record();
    }
    ASSERT_TRUE(fe_movie_recording()) << what << ": " << last_toast();
    std::string path = g_fe.movie.record_path;
    EXPECT_EQ(path.substr(path.size() - 7), "_2.femv") << what;
    EXPECT_EQ(last_toast(), "Recording inputs to " + path.substr(path.rfind(test_separator()) + 1)) << what;
    for (int f = 0; f < 5; f++) t.s.step(script(f));
    fe_movie_stop();
    EXPECT_EQ(last_toast(), "Recording saved") << what;
    for (const std::string &name : planted) EXPECT_TRUE(kept(name)) << name;
    // Newer than the movie of the same second, by name as playing chooses.
    std::string first = path.substr(0, path.size() - 7) + ".femv";
    EXPECT_GT(path, first);
}
