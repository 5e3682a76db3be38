#pragma once
// What the tests ask of the system they run on, one way on each: scratch
// folders, the environment, the path separator the program writes.  Every
// test executable links it.
#include <filesystem>
#include <string>
#include <vector>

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
// The path with each '/' written as the separator the program writes, for
// paths a test spells with '/' and compares with the program's.
std::string test_native(const std::string &path);
// The path std::filesystem and the standard streams take for a UTF-8 one
// (on Windows a narrow name is in the ANSI code page, and an absolute path
// past MAX_PATH takes its "\\?\" form), and back.
std::filesystem::path test_fs_path(const std::string &utf8);
std::string test_utf8(const std::filesystem::path &path);
// `name` at the top of the file system that holds the temporary folder:
// "/name", on Windows "C:\name" (for a path a test names but never makes).
std::string test_top_path(const std::string &name);
// Removes a file, or a folder with all it holds, at any depth (mingw's
// std::filesystem lists no folder past MAX_PATH); links are removed, not
// followed.
void test_remove_tree(const std::string &path);
// Every file and folder below `folder` at any depth (mingw's
// std::filesystem lists none past MAX_PATH), without following a link into
// a folder: its path (`folder` and the names below it, joined with the
// separator) and what it is: 'f' a file, 'd' a folder, 'o' anything else.
struct test_tree_entry {
    std::string path;
    char kind;
};
std::vector<test_tree_entry> test_list_tree(const std::string &folder);
// What tells one file from another on its volume, as text (equal for two
// names of the same file or folder, a link itself rather than what it
// names); empty when nothing is there.
std::string test_file_identity(const std::string &path);
// The variable that names the user's home folder: HOME, on Windows
// USERPROFILE.
const char *test_home_variable();
// Makes a file or folder one the system's listings call hidden: on Windows
// its hidden attribute; on POSIX systems a name starting with a dot already
// is.  False when it cannot be.
bool test_hide(const std::string &path);
