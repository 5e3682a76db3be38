// Safe-file behaviour every system has alike, run on each.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/safe_file.h"
#include "tests/core/safe_file_scratch.h"

using namespace sf_test;

TEST(SafeFile, SizeLimitIsExact) {
    scratch s;
    put(s.at("ten"), "0123456789");
    std::vector<uint8_t> out;
    std::string reason;
    EXPECT_TRUE(sf_read_file(s.at("ten"), out, 10, reason));
    EXPECT_EQ(out.size(), 10u);
    out = {7};
    EXPECT_FALSE(sf_read_file(s.at("ten"), out, 9, reason));
    EXPECT_EQ(reason, "too large");
    EXPECT_EQ(out, std::vector<uint8_t>{7});
}

// Every free name taken, "x" up to "x_1000" or "x.bak" up to "x.bak-1000":
// the write fails, naming why, and leaves nothing behind; the move keeps the
// file where it is.
TEST(SafeFile, NoFreeNameLeavesEverythingAsItWas) {
    scratch s;
    put(s.at("x"), "old");
    put(s.at("x.bak"), "backup");
    for (int n = 2; n <= 1000; n++) {
        put(s.at("x_" + std::to_string(n)), "");
        put(s.at("x.bak-" + std::to_string(n)), "");
    }
    const std::vector<std::string> before = listing(s.dir);
    std::string created, reason;
    EXPECT_FALSE(sf_write_new(s.at("x"), "new", 3, created, reason));
    EXPECT_EQ(reason, "no free name beside " + s.at("x"));
    EXPECT_EQ(created, "");
    int fd = sf_create_new(s.at("x"), created, reason);
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_EQ(reason, "no free name beside " + s.at("x"));
    std::string moved;
    EXPECT_FALSE(sf_move_aside(s.at("x"), ".bak", moved, reason));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(reason, "no free name beside " + s.at("x"));
    EXPECT_EQ(listing(s.dir), before) << "a temporary file or a move left behind";
    EXPECT_EQ(get(s.at("x")), "old");

    // A search from "-2" passes a free "x.bak" by.
    fs::remove(native(s.at("x.bak")));
    fs::remove(native(s.at("x.bak-1000")));
    EXPECT_TRUE(sf_move_aside(s.at("x"), ".bak", moved, reason, 2)) << reason;
    EXPECT_EQ(moved, s.at("x.bak-1000"));
    EXPECT_EQ(get(moved), "old");
}
