// ROM discovery's cases only POSIX systems have: the home folder is HOME's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/frontend/rom/rom_discovery_fixture.h"

namespace {

// Another system's name for the home folder is not one here.
TEST_F(RomDiscovery, AnotherSystemsHomeVariableIsNoHome) {
    unsetenv("HOME");
    put("home/roms");
    setenv("USERPROFILE", env.path("home").c_str(), 1);
    fe_find_rom(name.c_str(), path);
    EXPECT_STREQ(path, "");
}

} // namespace
