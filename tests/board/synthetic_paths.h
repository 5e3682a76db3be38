#pragma once
// Paths of the synthetic sets' writers are UTF-8; a plain std::string is
// the ANSI code page to std::filesystem on Windows.
#include <filesystem>
#include <string>

inline std::filesystem::path utf8_path(const std::string &s) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(s.data()), s.size()));
}

inline std::string utf8_string(const std::filesystem::path &p) {
    std::u8string u = p.u8string();
    return std::string(reinterpret_cast<const char *>(u.data()), u.size());
}
