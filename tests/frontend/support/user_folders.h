#pragma once
// The user's folders as a whole run of the program finds them, for a test
// that starts one: a home folder and a base under which the data folder
// lies as "<base>/Harrowmist/<app>/", the system's way, for the scope.  On
// POSIX systems HOME and XDG_DATA_HOME; on Windows USERPROFILE, and the
// data folder given to start-up, since SDL's preference folder follows no
// variable there.  One file per system (user_folders_posix.cpp,
// user_folders_win32.cpp).
#include <memory>
#include <string>

class scoped_user_folders {
public:
    scoped_user_folders(const std::string &home, const std::string &data_base);
    ~scoped_user_folders();
    scoped_user_folders(const scoped_user_folders &) = delete;
    scoped_user_folders &operator=(const scoped_user_folders &) = delete;

private:
    struct kept;
    std::unique_ptr<kept> kept_;
};
