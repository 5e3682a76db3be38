// NVRAM files' cases only POSIX systems have: FIFOs and links in the way.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/frontend/rom/nvram_fixture.h"

namespace {

// Each call clears what the one before left, so one loaded ROM serves all three.
TEST_F(NvramFiles, AFifoOrLinkInTheWayIsMovedAsideOnce) {
    load(rom1, true);
    const auto fifo = [](const std::string &odd) { return mkfifo(odd.c_str(), 0644) == 0; };
    expect_moved_aside_once("fifo at the folder", false, fifo);
    // The target does not exist, so a save that followed the link could create it.
    expect_moved_aside_once("dangling link at the folder", false,
                            [this](const std::string &odd) { return symlink((root + "/nowhere").c_str(), odd.c_str()) == 0; });
    expect_moved_aside_once("fifo at the file", true, fifo);
    struct stat st;
    // lstat does not follow links, so even a dangling link at that name would be noticed.
    EXPECT_NE(lstat((root + "/nowhere").c_str(), &st), 0);
}

} // namespace
