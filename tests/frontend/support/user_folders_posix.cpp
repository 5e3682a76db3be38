/*
 * Holds HOME and XDG_DATA_HOME at the test's folders through two scoped_env members that live as
 * long as the object.
 */
#include "tests/frontend/support/user_folders.h"

#include "tests/frontend/settings/fe_test_env.h"

struct scoped_user_folders::kept {
    scoped_env home, xdg;
};

scoped_user_folders::scoped_user_folders(const std::string &home, const std::string &data_base)
    : kept_(new kept{{"HOME", home.c_str()}, {"XDG_DATA_HOME", data_base.c_str()}}) {}

scoped_user_folders::~scoped_user_folders() = default;
