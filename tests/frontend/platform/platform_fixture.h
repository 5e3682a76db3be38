#pragma once
// What the platform tests of every system share: a scratch folder, and
// readers of what the code under test wrote that do not go through it.
// Paths are UTF-8, as the frontend's are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "frontend/platform/fe_platform.h"

namespace platform_test {

namespace fs = std::filesystem;

inline fs::path native(const std::string &utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

inline std::string utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A fresh folder under the system's temporary one, removed with all it
// holds.  Names below it are joined with '/', which every system takes.
struct temp_dir {
    std::string path;
    temp_dir() {
        std::random_device random;
        for (;;) {
            const fs::path p = fs::temp_directory_path() / ("fe_platform_" + std::to_string(random()));
            if (fs::create_directory(p)) {
                path = utf8(p);
                return;
            }
        }
    }
    ~temp_dir() {
        std::error_code ignored;
        fs::remove_all(native(path), ignored);
    }
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string operator/(const std::string &name) const { return path + '/' + name; }
};

inline std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(native(dir), ec))
        out.push_back(utf8(e.path().filename()));
    return out;
}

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
