/*
 * Builds the path and environment helpers that are the same on every system; the separator comes
 * from test_separator, which each platform file defines.
 */
#include "tests/support/test_host.h"

#include "core/host_env.h"

void test_setenv(const char *name, const char *value) {
    if (value)
        host_set_env(name, value);
    else
        host_unset_env(name);
}

std::string test_join(const std::string &folder, const std::string &name) {
    // Adds no second separator: "a/" and "b" give "a/b" on Windows too.
    if (!folder.empty() && (folder.back() == '/' || folder.back() == test_separator())) return folder + name;
    return folder + test_separator() + name;
}

std::string test_native(const std::string &path) {
    std::string native = path;
    for (char &c : native)
        if (c == '/') c = test_separator();
    return native;
}

std::string test_utf8(const std::filesystem::path &path) {
    // u8string holds char8_t, so its bytes are copied one by one into a plain string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
