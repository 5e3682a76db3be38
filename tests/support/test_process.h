#pragma once
// Running a tool from a test: one implementation per system
// (test_process_posix.cpp, test_process_win32.cpp).
#include <string>

// Runs `command` through the system's shell (sh, or cmd on Windows: both
// take "2>&1" and "2> FILE") and appends its standard output, as bytes, to
// `output`.  The exit status, or -1 when it could not be run or did not exit.
// Given `seconds`, a command that runs longer is ended with all it started
// and the status is 124, as timeout(1) gives; the command is then one
// program and its arguments, redirections after them.
int test_run(const std::string &command, std::string &output, int seconds = 0);

// A program's text output with its lines ended as the tests spell them,
// by '\n': on Windows a program's text streams end them with "\r\n".
std::string test_text(const std::string &output);

// A word for test_run's command lines, whatever it holds: in sh's single
// quotes; on Windows in double quotes, split back as the C runtime splits a
// program's arguments (no word there holds a '"', which no path can).
std::string test_quote(const std::string &word);

// This process's number, for names of its own.
int test_process_id();

// The threads this process has now.
int test_thread_count();

// The count once it equals `want`, or after a second of waiting: a joined
// thread can stay in the count for a moment after the join returns.
int test_settled_thread_count(int want);

// The count once it has held still for a fifth of a second (at most two
// seconds of waiting), for a base to compare against when threads were
// just joined and none is being started.
int test_steady_thread_count();
