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

namespace platform_test {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// What the system's fixture file (platform_fixture_posix.cpp or _win32.cpp)
// does with the system's own calls, past std::filesystem's limits (mingw's
// lists no folder past MAX_PATH): the path std::filesystem takes for a
// UTF-8 one (on Windows its "\\?\" form past MAX_PATH), a fresh folder
// under the temporary one, a folder's names, and a tree removed whole.
fs::path native(const std::string &utf8);
std::string make_temp_dir();
std::vector<std::string> names_in(const std::string &dir);
void remove_tree(const std::string &path);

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
