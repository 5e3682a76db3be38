#include "tests/support/test_host.h"

#include "core/host_env.h"

void test_setenv(const char *name, const char *value) {
    if (value)
        host_set_env(name, value);
    else
        host_unset_env(name);
}

std::string test_join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == test_separator())) return folder + name;
    return folder + test_separator() + name;
}
