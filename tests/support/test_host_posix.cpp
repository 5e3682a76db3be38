/*
 * Answers the tests' questions about the system with POSIX calls and std::filesystem. Paths are
 * already UTF-8 bytes with '/', so they pass through unchanged.
 */
#include "tests/support/test_host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

std::string test_temp_dir(const char *prefix) {
    const char *tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is passed over for /tmp. mkdtemp replaces the six X in place, so
    // pattern itself becomes the name.
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

char test_separator() { return '/'; }

std::string test_file_identity(const std::string &path) {
    struct stat st;
    // lstat describes a link itself, where stat would follow it.
    if (lstat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

const char *test_home_variable() { return "HOME"; }

bool test_hide(const std::string &path) {
    const size_t slash = path.rfind('/');
    // With no slash the name starts at 0. After a trailing slash this reads the terminating null,
    // giving false.
    return path[slash == std::string::npos ? 0 : slash + 1] == '.';
}

std::string test_top_path(const std::string &name) { return "/" + name; }

std::filesystem::path test_fs_path(const std::string &utf8) { return utf8; }

void test_remove_tree(const std::string &path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::vector<test_tree_entry> test_list_tree(const std::string &folder) {
    std::vector<test_tree_entry> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.push_back({it->path().string(), it->is_regular_file() ? 'f' : it->is_directory() ? 'd' : 'o'});
    return out;
}
