#pragma once
// Text the program and the tools take from a file or the command line
// reaches stderr and the log with its control bytes escaped
// (test_file_text.cpp; names and arguments only POSIX systems can hold in
// test_file_text_posix.cpp).
#include <string>
#include <vector>

namespace file_text {

// A log line of its own and an OSC sequence, and how they are shown.
extern const std::string forged, shown;

const std::string bin = TB77_BINARY_DIR;
const std::string tb77run = bin + "/tools/tb77run/tb77run", mkromset = bin + "/tools/mkromset/mkromset";

// A file's bytes ("" when it cannot be read).
std::string read(const std::string &path);

// A command and what it must say of the text it was given.
struct said_row {
    const char *about;
    bool program;      // the program, with folders of its own; else tb77run
    std::string args;  // words already quoted
    int status;
    std::string said;  // on stderr, and in the log for the program
    bool logged = true;  // said before the log is open: on stderr only
    std::string planted = "";  // `planted_from` copied to this name under the home folder first
};
// Runs each row, the program with a home of its own in `dir`: the status,
// what is said, and never an ESC or a forged line on stderr or in the log.
void expect_said(const std::string &dir, const std::vector<said_row> &rows, const std::string &planted_from = "");

} // namespace file_text
