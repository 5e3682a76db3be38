#pragma once
// A scratch folder for the safe-file tests that run on every system, with
// files put and read in binary and names given as UTF-8 (std::filesystem
// converts them to the system's own).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace sf_test {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path &p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline fs::path native(const std::string &utf8_path) { return fs::path(std::u8string(utf8_path.begin(), utf8_path.end())); }

struct scratch {
    fs::path root;
    std::string dir;
    scratch() {
        std::random_device random;
        std::error_code ec;
        for (int i = 0; i < 100 && dir.empty(); i++) {
            fs::path p = fs::temp_directory_path(ec) / ("safe-file-" + std::to_string(random()));
            if (fs::create_directory(p, ec)) {
                root = p;
                dir = utf8(p);
            }
        }
    }
    ~scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(root, ec);
    }
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    // `name` in the folder, joined with the system's separator.
    std::string at(const std::string &name) const { return utf8(root / native(name)); }
};

inline void put(const std::string &path, const std::string &text) {
    std::ofstream(native(path), std::ios::binary) << text;
}

inline std::string get(const std::string &path) {
    std::ifstream in(native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(native(dir)))
        names.push_back(utf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sf_test
