#pragma once
// The tools and the program run from a test as a user runs them, the same
// on every system: words for the command line, runs bounded in time with
// their output as text, a command run in a folder, and the program with
// user folders of its own (one file per system: tool_run_posix.cpp,
// tool_run_win32.cpp).
#include <string>

#include "tests/support/test_host.h"
#include "tests/support/test_process.h"

// A word for the command line, whatever bytes it holds.
inline std::string quote(const std::string &s) { return test_quote(s); }

// Runs a command line (words already quoted) bounded in time (a hang is
// status 124): its status (-1 when it did not exit), standard output and
// standard error apart.
int run_both(const std::string &cmd, std::string &out, std::string &err, int seconds = 60);
// Its status and standard error only.
int run(const std::string &cmd, std::string &err, int seconds = 60);

// The command line run in `folder`.
std::string in_folder(const std::string &folder, const std::string &cmd);

// The program with no window and no sound, and user folders of its own:
// `home`, and its data folder under `data_base`.  On POSIX systems through
// HOME and XDG_DATA_HOME; on Windows, where no variable moves the data
// folder, through USERPROFILE and a copy of the program kept portable in
// that folder (made here).
struct program_run {
    std::string command;  // the command line up to the program's arguments
    std::string data;     // "<data_base>/Harrowmist/Vantrelle Recomp/", as the program spells it
};
program_run program_in(const std::string &home, const std::string &data_base);
inline program_run program_in(const std::string &home) { return program_in(home, home); }
// Whether the program made nothing under the `home` of a program_in(home)
// (on Windows, where its copy is there: nothing but that).
bool program_made_nothing(const std::string &home);
