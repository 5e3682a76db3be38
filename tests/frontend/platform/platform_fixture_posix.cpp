#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include "tests/frontend/platform/platform_fixture.h"

namespace platform_test {

fs::path native(const std::string &utf8) { return utf8; }

std::string make_temp_dir() {
    char tmpl[] = "/tmp/fe_platform_XXXXXX";
    const char *made = mkdtemp(tmpl);
    // Without it every name below it would be one in the root.
    if (!made) {
        std::perror("mkdtemp");
        std::abort();
    }
    return made;
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
    return out;
}

void remove_tree(const std::string &path) {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
}

} // namespace platform_test
