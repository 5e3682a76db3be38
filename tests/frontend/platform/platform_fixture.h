#pragma once
// What the platform tests of every system share: a scratch folder, and
// readers of what the code under test wrote that do not go through it.
// Paths are UTF-8, as the frontend's are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/platform/fe_platform.h"
#include "tests/support/test_host.h"

namespace platform_test {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path &path) { return test_utf8(path); }
// The path std::filesystem takes for a UTF-8 one, past MAX_PATH on Windows.
inline fs::path native(const std::string &utf8) { return test_fs_path(utf8); }
inline std::string make_temp_dir() { return test_temp_dir("fe_platform_"); }
inline void remove_tree(const std::string &path) {
    if (!path.empty()) test_remove_tree(path);
}
// A folder's names, read with the system's own calls (platform_fixture_posix.cpp
// or _win32.cpp): mingw's std::filesystem lists no folder past MAX_PATH.
std::vector<std::string> names_in(const std::string &dir);

// A fresh folder, removed with all it holds.  Names below it are joined
// with '/', which every system takes.
struct temp_dir {
    std::string path = make_temp_dir();
    temp_dir() = default;
    ~temp_dir() { remove_tree(path); }
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string operator/(const std::string &name) const { return path + '/' + name; }
};

inline std::string slurp(const std::string &path) {
    std::ifstream f(native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void spill(const std::string &path, const std::string &bytes) {
    std::ofstream(native(path), std::ios::binary) << bytes;
}

inline bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// One run of the program as far as its log goes.
inline void log_run(const std::string &path, const char *line) {
    testing::internal::CaptureStderr();
    log_open(path.c_str());
    log_printf("%s", line);
    testing::internal::GetCapturedStderr();
    log_close();
}

inline void mkdir_all(const std::string &folder) { ASSERT_EQ(fe_make_dirs(folder.c_str()), 1) << folder; }

// A log path whose "<path>.1" would pass the limit: the previous log
// cannot move there.
inline std::string log_path_without_room(const temp_dir &t) {
    std::string folder = t.path;
    while (folder.size() < FE_PATH_MAX - 300) folder.append("/").append(200, 'd');
    mkdir_all(folder);
    std::string p = folder + "/" + std::string(FE_PATH_MAX - 2 - folder.size() - 1, 'l');
    EXPECT_EQ(p.size(), size_t(FE_PATH_MAX - 2));
    return p;
}

} // namespace platform_test
