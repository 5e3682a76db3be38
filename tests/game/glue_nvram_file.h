#pragma once
// The frontend's NVRAM files over the first game, on the interpreter, in a
// folder of the case's own (test_glue_machine.cpp; the cases that need
// POSIX file modes in test_glue_nvram_posix.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class GlueNvramFile : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file the game cannot take, at the NVRAM file's place.
    struct unused_file {
        const char *about;
        std::string bytes;
        std::string reason;  // what the log says of it
        // For a file that cannot be read: makes it so for as long as what it
        // returns lives (null when this process reads it all the same), and
        // readable again after.
        std::function<std::shared_ptr<void>(const std::string &path)> lock = nullptr;
        std::function<void(const std::string &path)> unlock = nullptr;
    };
    // Erased EEPROM, no NAND changes: a blob the glue takes.
    static const std::string good;

    // The NVRAM file of the first game's set ("" when it has none).
    std::string nvram_file();
    // The file outlives a run without play untouched; once the game's NVRAM
    // changes it is moved aside before the new file is written.
    void kept_beside_the_new_one(const std::string &path, const unused_file &r);

    std::string dir;
};
