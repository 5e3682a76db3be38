#pragma once
// Running a tool from a test: one implementation per system
// (test_process_posix.cpp, test_process_win32.cpp).
#include <string>

// Runs `command` through the system's shell (sh, or cmd on Windows: both
// take "2>&1" and "2> FILE") and appends its standard output, as bytes, to
// `output`.  The exit status, or -1 when it could not be run or did not exit.
int test_run(const std::string &command, std::string &output);

// This process's number, for names of its own.
int test_process_id();

// The threads this process has now.
int test_thread_count();
