/*
 * Lists a folder's names with opendir and readdir, in the order the system gives them; a folder
 * that cannot be opened reads as empty.
 */
#include <cstring>
#include <dirent.h>

#include "tests/frontend/platform/platform_fixture.h"

namespace platform_test {

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
    return out;
}

} // namespace platform_test
