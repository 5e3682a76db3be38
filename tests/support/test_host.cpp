#include "tests/support/test_host.h"

std::string test_join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == test_separator())) return folder + name;
    return folder + test_separator() + name;
}
