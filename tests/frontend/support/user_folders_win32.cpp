/*
 * Points USERPROFILE at the test's home and puts data_folder_in_base in the
 * fe_find_user_data_folder hook, which then builds the data folder under g_data_base. The base and
 * the hook are globals, so scopes may nest but must end in reverse order.
 */
#include "tests/frontend/support/user_folders.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "frontend/app/fe_app.h"
#include "frontend/platform/fe_platform.h"
#include "tests/frontend/settings/fe_test_env.h"

namespace {

std::string g_data_base;

// As SDL's preference folder: "<base>\<org>\<app>\", made with its parents.
bool data_folder_in_base(const char *org, const char *app, char *out, size_t capacity, char *why, size_t why_capacity) {
    const std::string folder = test_join(test_join(g_data_base, org), app) + test_separator();
    std::error_code ec;
    std::filesystem::create_directories(test_fs_path(folder), ec);
    if (ec) {
        snprintf(why, why_capacity, "cannot make %s: %s", folder.c_str(), ec.message().c_str());
        return false;
    }
    return fe_path_copy(out, capacity, folder.c_str());
}

} // namespace

struct scoped_user_folders::kept {
    scoped_env home;
    std::string base;
    decltype(fe_find_user_data_folder) find;
};

scoped_user_folders::scoped_user_folders(const std::string &home, const std::string &data_base)
    : kept_(new kept{{"USERPROFILE", home.c_str()}, g_data_base, fe_find_user_data_folder}) {
    // kept_ took the old base and hook in the initialiser list; read after these two lines, they
    // would be the test's own values.
    g_data_base = data_base;
    fe_find_user_data_folder = data_folder_in_base;
}

scoped_user_folders::~scoped_user_folders() {
    fe_find_user_data_folder = kept_->find;
    g_data_base = kept_->base;
}
