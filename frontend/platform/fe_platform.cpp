#include "frontend/platform/fe_platform.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/safe_file.h"
#include "core/shown_text.h"

namespace {

bool path_ok(const char *path) { return path && path[0] && strlen(path) < FE_PATH_MAX; }

} // namespace

bool fe_path_copy(char *out, size_t capacity, const char *path) {
    if (!out || capacity == 0) return false;
    if (!path) path = "";
    const size_t n = strlen(path);
    if (n >= capacity) {
        out[0] = 0;
        return false;
    }
    memcpy(out, path, n + 1);
    return true;
}

FILE *fe_fopen_utf8(const char *path, const char *mode) {
    if (!path_ok(path) || !mode) return nullptr;
    // Files are written through core/safe_file.h only.
    if (mode[0] != 'r' || strchr(mode, '+')) return nullptr;
    std::string reason;
    int fd = sf_open_regular(path, reason);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

void *fe_read_file(const char *path, size_t *out_size) {
    if (out_size) *out_size = 0;
    if (!path_ok(path)) return nullptr;
    std::vector<uint8_t> data;
    std::string reason;
    if (!sf_read_file(path, data, INT32_MAX, reason)) return nullptr;
    uint8_t *buf = static_cast<uint8_t *>(malloc(data.size() + 1));
    if (!buf) return nullptr;
    if (!data.empty()) memcpy(buf, data.data(), data.size());
    buf[data.size()] = 0;
    if (out_size) *out_size = data.size();
    return buf;
}

int fe_write_file_atomic(const char *path, const void *data, size_t length) {
    if (!path_ok(path) || (!data && length)) return 0;
    std::string reason;
    return sf_write_atomic(path, data ? data : "", length, reason) ? 1 : 0;
}

bool fe_move_aside(const char *path, const char *why) {
    if (!path_ok(path)) return false;
    if (sf_file_kind(path) == file_kind::missing) return true;
    std::string to, reason;
    if (!sf_move_aside(path, ".refused", to, reason)) {
        log_printf("%s was not used (%s) and cannot be moved aside: %s", path, why, reason.c_str());
        return false;
    }
    log_printf("%s was not used (%s); moved to %s", path, why, to.c_str());
    return true;
}

namespace {

// The move, and the line that says so: empty when nothing moved, or when
// the place cannot be cleared (`ok` false, the line then says why).
std::string clear_place(const char *path, sf_place place, const char *belongs, bool &ok) {
    std::string was, to, reason;
    ok = path_ok(path) && sf_clear_place(path, place, was, to, reason);
    if (!path_ok(path)) return "";
    if (!ok) return std::string(path) + " is in the way of " + belongs + " and cannot be moved aside: " + reason;
    if (to.empty()) return "";
    return std::string(path) + " was " + was + " in the place of " + belongs + "; moved to " + to;
}

// The same where the opening that follows tells of a place not cleared.
std::string clear_place(const char *path, sf_place place, const char *belongs) {
    bool ok = false;
    return clear_place(path, place, belongs, ok);
}

bool clear_and_log(const char *path, sf_place place, const char *belongs) {
    bool ok = false;
    std::string line = clear_place(path, place, belongs, ok);
    if (!line.empty()) log_printf("%s", line.c_str());
    return ok;
}

} // namespace

bool fe_clear_file_place(const char *path) { return clear_and_log(path, sf_place::file, "a file"); }

int fe_make_own_dir(const char *path) {
    if (!clear_and_log(path, sf_place::folder, "a folder")) return 0;
    return fe_make_dirs(path);
}

void fe_pending_move_aside_set(fe_pending_move_aside *p, const char *path, const char *why) {
    // A path that cannot be held is one no write of the program's reaches.
    p->pending = fe_path_copy(p->path, sizeof p->path, path);
    snprintf(p->why, sizeof p->why, "%s", why);
}

bool fe_pending_move_aside_run(fe_pending_move_aside *p, const char *path) {
    if (!p->pending || strcmp(p->path, path) != 0) return true;
    if (!fe_move_aside(path, p->why)) return false;
    p->pending = false;
    return true;
}

bool fe_is_file(const char *path) {
    struct stat st;
    return path_ok(path) && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool fe_is_dir(const char *path) {
    struct stat st;
    return path_ok(path) && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int fe_make_dirs(const char *path) {
    if (!path_ok(path)) return 0;
    char buf[FE_PATH_MAX];
    strcpy(buf, path);
    size_t n = strlen(buf);
    while (n > 1 && buf[n - 1] == '/') buf[--n] = 0;
    for (size_t i = 1; i < n; i++) {
        if (buf[i] != '/') continue;
        buf[i] = 0;
        if (!fe_is_dir(buf)) mkdir(buf, 0755);
        buf[i] = '/';
    }
    if (fe_is_dir(buf)) return 1;
    if (mkdir(buf, 0755) != 0 && errno != EEXIST) return 0;
    if (fe_is_dir(buf)) return 1;
    errno = ENOTDIR; // a file in the folder's place, not "File exists"
    return 0;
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

bool fe_path_join(char *out, size_t capacity, const char *folder, const char *name) {
    if (!out || capacity == 0) return false;
    if (!folder) folder = "";
    if (!name) name = "";
    size_t fl = strlen(folder);
    bool slash = fl == 0 || folder[fl - 1] != '/';
    int n = snprintf(out, capacity, slash ? "%s/%s" : "%s%s", folder, name);
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool fe_path_format(char *out, size_t capacity, const char *format, ...) {
    if (!out || capacity == 0) return false;
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(out, capacity, format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        out[0] = 0;
        return false;
    }
    return true;
}

const char *fe_path_basename(const char *path) {
    if (!path) return "";
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void fe_path_dirname(const char *path, char *out, size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = 0;
    if (!path) return;
    const char *slash = strrchr(path, '/');
    if (!slash) return;
    size_t keep = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (keep >= capacity) return;
    memcpy(out, path, keep);
    out[keep] = 0;
}

// HOME, else the home folder the password database names (a service, or a
// run under env -u HOME); null when neither names one.  An empty HOME names
// none.
static const char *home_folder() {
    const char *home = getenv("HOME");
    if (home && home[0]) return home;
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] ? pw->pw_dir : nullptr;
}

bool fe_home_dir(char *out, size_t capacity) {
    const char *home = home_folder();
    if (!home || !out || strlen(home) >= capacity) return false;
    memcpy(out, home, strlen(home) + 1);
    return true;
}

bool fe_home_data_folder(const char *org, const char *app, char *out, size_t capacity, char *why, size_t why_capacity) {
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

namespace {
int g_data_lock = -1;

// A forked child (SDL shows a message box from one, without exec) would
// share the lock's open file, and hold the folder after this process ended.
void drop_lock_in_child() {
    if (g_data_lock >= 0) close(g_data_lock);
    g_data_lock = -1;
}
}

int fe_hold_data_folder(const char *folder, std::string &why) {
    static const int registered = pthread_atfork(nullptr, nullptr, drop_lock_in_child);
    (void)registered;
    fe_release_data_folder();
    why.clear();
    char path[FE_PATH_MAX];
    if (!fe_path_join(path, sizeof path, folder, "frontend.lock")) {
        why = "path too long";
        return -1;
    }
    // Said once the log is open, which the lock comes before.
    bool cleared = false;
    why = clear_place(path, sf_place::lock, "the lock file", cleared);
    bool elsewhere = false;
    std::string reason;
    g_data_lock = sf_hold_lock(path, elsewhere, reason);
    if (g_data_lock < 0) {
        if (cleared) why = std::string(path) + ": " + reason;
        return elsewhere ? 1 : -1;
    }
    sf_sweep_within(folder);
    return 0;
}

void fe_release_data_folder() {
    if (g_data_lock < 0) return;
    sf_sweep_within("");
    close(g_data_lock);
    g_data_lock = -1;
}

int fe_dir_entry_compare(const void *a, const void *b) {
    const fe_dir_entry *x = static_cast<const fe_dir_entry *>(a);
    const fe_dir_entry *y = static_cast<const fe_dir_entry *>(b);
    if (x->is_dir != y->is_dir) return x->is_dir ? -1 : 1;
    return strcasecmp(x->name, y->name);
}

int fe_list_dir(const char *folder, fe_dir_entry **out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path_ok(folder)) return -1;
    DIR *dir = opendir(folder);
    if (!dir) return -1;
    size_t room = 64;
    fe_dir_entry *list = static_cast<fe_dir_entry *>(malloc(room * sizeof(fe_dir_entry)));
    if (!list) {
        closedir(dir);
        return -1;
    }
    size_t count = 0;
    while (dirent *d = readdir(dir)) {
        if (d->d_name[0] == '.') continue; // ".", ".." and hidden names
        // A name cut to fit would stand for a file that does not exist.
        if (strlen(d->d_name) >= sizeof list[0].name) continue;
        if (count == room) {
            fe_dir_entry *grown = static_cast<fe_dir_entry *>(realloc(list, room * 2 * sizeof(fe_dir_entry)));
            if (!grown) break;
            list = grown;
            room *= 2;
        }
        fe_dir_entry &e = list[count++];
        strcpy(e.name, d->d_name);
        // Told by the name within the folder: an entry whose whole path
        // would pass the limit is listed all the same, and says so when
        // it is opened.
        struct stat st;
        e.is_dir = fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
    }
    closedir(dir);
    if (count == 0) {
        free(list);
        return 0;
    }
    qsort(list, count, sizeof(fe_dir_entry), fe_dir_entry_compare);
    *out = list;
    return static_cast<int>(count);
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

void fe_str_trim(char *s) {
    if (!s) return;
    size_t start = 0;
    while (s[start] == ' ' || s[start] == '\t') start++;
    size_t n = strlen(s + start);
    memmove(s, s + start, n + 1);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
}

// --- log ----------------------------------------------------------------------

namespace {
FILE *g_log_file = nullptr;
}

const struct tm &fe_widest_time() {
    static const struct tm last = [] {
        struct tm t {};
        t.tm_year = 9999 - 1900;
        t.tm_mon = 11;
        t.tm_mday = 31;
        t.tm_hour = 23;
        t.tm_min = 59;
        t.tm_sec = 59;
        return t;
    }();
    return last;
}

std::string fe_log_previous_path(const char *path) { return std::string(path) + ".1"; }

// The log's two places hold only its own files: anything else (a folder, a
// FIFO, a socket, a link) is moved aside once, as at the program's other
// files, rather than leave a run without a log or be lost in the rotation.
// The previous run's log then moves to "<path>.1", and the new one is opened
// like every file the program writes.  When the previous log cannot be
// moved it is kept and written on, and O_APPEND lets two writers of one file
// add lines instead of leaving zero bytes where one offset ran past the
// other's.  The lines about all this come once the log is open.
void log_open(const char *path) {
    log_close();
    if (!path_ok(path)) return;
    std::vector<std::string> said;
    said.push_back(clear_place(path, sf_place::lock, "the log"));
    std::string not_moved;
    char previous[FE_PATH_MAX];
    if (sf_file_kind(path) == file_kind::regular) {
        bool fits = false;
        if (!fe_path_copy(previous, sizeof previous, fe_log_previous_path(path).c_str())) {
            not_moved = "name too long";
        } else if (std::string line = clear_place(previous, sf_place::lock, "the previous log", fits); !fits) {
            not_moved = line;
        } else {
            said.push_back(line);
            if (rename(path, previous) != 0)
                not_moved = std::string("cannot move it to ") + previous + ": " + strerror(errno);
        }
    }
    std::string reason;
    int fd = sf_open_regular_as(path, O_WRONLY | O_CREAT | O_APPEND, reason);
    if (fd >= 0) {
        g_log_file = fdopen(fd, "a");
        if (!g_log_file) close(fd);
    }
    for (const std::string &line : said)
        if (!line.empty()) log_printf("%s", line.c_str());
    if (fd < 0) log_printf("log file %s not opened: %s", path, reason.c_str());
    if (!not_moved.empty()) log_printf("previous log kept in %s, new lines added after it: %s", path, not_moved.c_str());
}

void log_close() {
    if (g_log_file) fclose(g_log_file);
    g_log_file = nullptr;
}

void log_printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string message = formatted_text(format, ap);
    va_end(ap);
    char stamp[16];
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) {
        strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    } else {
        strcpy(stamp, "00:00:00");
    }
    // One event, one line, whole: what a message took from a file (a name,
    // a state's id) cannot start a line of its own or steer a terminal.
    std::string stamped = "[";
    stamped.append(stamp).append("] ").append(message);
    const std::string line = shown_text(stamped);
    stderr_text(line);
    if (g_log_file) {
        fprintf(g_log_file, "%s\n", line.c_str());
        fflush(g_log_file);
    }
}
