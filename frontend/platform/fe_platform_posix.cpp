// The frontend's platform layer on POSIX systems: '/' parts and joins paths
// (a backslash is a character of a name), hidden names start with a dot,
// the home folder is HOME or the password database's.
#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/platform/fe_platform.h"
#include "frontend/platform/fe_platform_system.h"

namespace {

bool path_ok(const char *path) { return path && path[0] && strlen(path) < FE_PATH_MAX; }

} // namespace

char fe_path_separator() { return '/'; }

bool fe_path_is_separator(char c) { return c == '/'; }

size_t fe_path_root_length(const char *path) { return path && path[0] == '/' ? 1 : 0; }

bool fe_sys_make_dir(const char *path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }

bool fe_sys_replace(const char *from, const char *to) { return rename(from, to) == 0; }

FILE *fe_sys_stream(int fd, const char *mode) { return fdopen(fd, mode); }

void fe_sys_close(int fd) { close(fd); }

namespace {

int *g_lock_of_children = nullptr;

void drop_lock_in_child() {
    if (*g_lock_of_children >= 0) close(*g_lock_of_children);
    *g_lock_of_children = -1;
}

} // namespace

void fe_sys_keep_from_children(int *lock) {
    g_lock_of_children = lock;
    pthread_atfork(nullptr, nullptr, drop_lock_in_child);
}

bool fe_is_file(const char *path) {
    struct stat st;
    return path_ok(path) && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool fe_is_dir(const char *path) {
    struct stat st;
    return path_ok(path) && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool fe_full_path(const char *path, char *out, size_t capacity) {
    if (!path || !out || capacity == 0) return false;
    std::string whole;
    if (path[0] != '/') {
        char cwd[FE_PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return fe_path_copy(out, capacity, path);
        whole = cwd;
        whole += '/';
    }
    whole += path;
    // Only what never changes the file named goes: a doubled '/' and a "."
    // with more after it.  ".." stays for the system: after a link it
    // leads where the link leads.
    std::string tidy;
    size_t i = 0;
    while (i < whole.size()) {
        size_t j = whole.find('/', i);
        if (j == std::string::npos) j = whole.size();
        const std::string part = whole.substr(i, j - i);
        const bool last = j >= whole.size();
        if (!part.empty() && !(part == "." && !last)) {
            tidy += '/';
            tidy += part;
        }
        i = j + 1;
    }
    if (tidy.empty() || whole.back() == '/') tidy += '/';
    return fe_path_copy(out, capacity, tidy.c_str());
}

namespace {

// HOME, else the home folder the password database names (a service, or a
// run under env -u HOME); null when neither names one.  An empty HOME names
// none.
const char *home_folder() {
    const char *home = getenv("HOME");
    if (home && home[0]) return home;
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] ? pw->pw_dir : nullptr;
}

// "<home>/.local/share/<org>/<app>/", made with its parents, where SDL's
// folder cannot be taken.
bool home_data_folder(const char *org, const char *app, char *out, size_t capacity, char *why, size_t why_capacity) {
    const char *home = home_folder();
    if (!home) {
        snprintf(why, why_capacity, "no home folder is known (HOME is not set, nor an entry in the password database)");
        if (out && capacity) out[0] = 0;
        return false;
    }
    if (!fe_path_format(out, capacity, "%s/.local/share/%s/%s/", strcmp(home, "/") ? home : "", org, app)) {
        snprintf(why, why_capacity, "the path under %s is too long", home);
        return false;
    }
    if (!fe_make_dirs(out)) {
        snprintf(why, why_capacity, "cannot make %s: %s", out, strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool fe_home_dir(char *out, size_t capacity) {
    const char *home = home_folder();
    if (!home || !out || strlen(home) >= capacity) return false;
    memcpy(out, home, strlen(home) + 1);
    return true;
}

bool fe_user_data_folder(const char *org, const char *app, char *out, size_t capacity, char *why, size_t why_capacity) {
    // SDL takes XDG_DATA_HOME as it stands (an empty one puts the folder in
    // the root, a relative one under the current folder) and an empty HOME
    // as the root; the base-directory rules ignore an XDG_DATA_HOME that is
    // not an absolute path.
    const char *home = getenv("HOME"), *xdg = getenv("XDG_DATA_HOME");
    const bool sdl_fits = xdg ? xdg[0] == '/' : home && home[0];
    if (!sdl_fits) return home_data_folder(org, app, out, capacity, why, why_capacity);
    char *pref = SDL_GetPrefPath(org, app);
    bool found = pref != nullptr;
    if (!pref) {
        snprintf(why, why_capacity, "%s", SDL_GetError());
    } else if (!fe_path_copy(out, capacity, pref)) {
        snprintf(why, why_capacity, "%.*s: " FE_PATH_TOO_LONG, FE_PATH_MAX - 1, pref);
        found = false;
    }
    SDL_free(pref);
    return found;
}

int fe_list_dir(const char *folder, fe_dir_entry **out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path_ok(folder)) return -1;
    DIR *dir = opendir(folder);
    if (!dir) return -1;
    fe_listing list;
    if (!list.started()) {
        closedir(dir);
        return -1;
    }
    while (dirent *d = readdir(dir)) {
        if (d->d_name[0] == '.') continue; // ".", ".." and hidden names
        if (!fe_listing::fits(d->d_name)) continue;
        fe_dir_entry *e = list.add(d->d_name);
        if (!e) break;
        // Told by the name within the folder: an entry whose whole path
        // would pass the limit is listed all the same, and says so when
        // it is opened.
        struct stat st;
        e->is_dir = fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
    }
    closedir(dir);
    return list.finish(out);
}

int fe_list_drives(fe_dir_entry **out) {
    if (!out) return -1;
    *out = static_cast<fe_dir_entry *>(calloc(32, sizeof(fe_dir_entry)));
    if (!*out) return -1;
    int n = 0;
    strcpy((*out)[n].name, "/");
    (*out)[n++].is_dir = 1;
    char home[FE_PATH_MAX];
    if (fe_home_dir(home, sizeof home) && strcmp(home, "/") != 0 && strlen(home) < sizeof((*out)[n].name) &&
        fe_is_dir(home)) {
        strcpy((*out)[n].name, home);
        (*out)[n++].is_dir = 1;
    }
    return n;
}
