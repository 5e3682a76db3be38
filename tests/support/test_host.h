#pragma once
// What the tests ask of the system they run on, one way on each: scratch
// folders, the environment, the path separator the program writes.  Every
// test executable links it.
#include <string>

// A new empty folder under the system's temporary folder, its name starting
// with `prefix`; its path (UTF-8, the system's separators) without a
// trailing separator.  Ends the test program when none can be made.
std::string test_temp_dir(const char *prefix);
// Sets (or, given null, removes) a variable of the process's environment.
void test_setenv(const char *name, const char *value);
// The separator the program writes between a folder and a name.
char test_separator();
// folder + separator + name, as the program joins them.
std::string test_join(const std::string &folder, const std::string &name);
