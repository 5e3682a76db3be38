// The frontend's platform layer as every system has it: paths taken apart
// and formed by the system's separator rules, the log, and the program's
// places made fit.  The calls that differ are in fe_platform_system.h.
#include "frontend/platform/fe_platform.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <vector>

#include "core/host_time.h"
#include "core/safe_file.h"
#include "core/shown_text.h"
#include "frontend/platform/fe_platform_system.h"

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
    FILE *f = fe_sys_stream(fd, mode);
    if (!f) fe_sys_close(fd);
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

int fe_make_dirs(const char *path) {
    if (!path_ok(path)) return 0;
    char buf[FE_PATH_MAX];
    strcpy(buf, path);
    size_t n = strlen(buf);
    while (n > 1 && fe_path_is_separator(buf[n - 1])) buf[--n] = 0;
    // The root's own separator ("C:\\") is no folder to make.
    const size_t root = fe_path_root_length(buf);
    for (size_t i = 1; i < n; i++) {
        if (!fe_path_is_separator(buf[i]) || i < root) continue;
        const char separator = buf[i];
        buf[i] = 0;
        if (!fe_is_dir(buf)) fe_sys_make_dir(buf);
        buf[i] = separator;
    }
    if (fe_is_dir(buf)) return 1;
    if (!fe_sys_make_dir(buf)) return 0;
    if (fe_is_dir(buf)) return 1;
    errno = ENOTDIR; // a file in the folder's place, not "File exists"
    return 0;
}

std::string fe_path_joined(const std::string &folder, const std::string &name) {
    std::string whole = folder;
    if (whole.empty() || !fe_path_is_separator(whole.back())) whole += fe_path_separator();
    return whole + name;
}

bool fe_path_join(char *out, size_t capacity, const char *folder, const char *name) {
    if (!out || capacity == 0) return false;
    return fe_path_copy(out, capacity, fe_path_joined(folder ? folder : "", name ? name : "").c_str());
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

namespace {

const char *last_separator(const char *path) {
    const char *last = nullptr;
    for (const char *p = path; *p; p++)
        if (fe_path_is_separator(*p)) last = p;
    return last;
}

} // namespace

const char *fe_path_basename(const char *path) {
    if (!path) return "";
    const char *separator = last_separator(path);
    return separator ? separator + 1 : path;
}

void fe_path_dirname(const char *path, char *out, size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = 0;
    if (!path) return;
    const char *separator = last_separator(path);
    if (!separator) return;
    const size_t at = static_cast<size_t>(separator - path);
    const size_t keep = at < fe_path_root_length(path) ? at + 1 : at;
    if (keep >= capacity) return;
    memcpy(out, path, keep);
    out[keep] = 0;
}

bool fe_path_is_plain_name(const char *name) {
    return name && *name && !last_separator(name) && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

namespace {
int g_data_lock = -1;
}

int fe_hold_data_folder(const char *folder, std::string &why) {
    // A forked child (SDL shows a message box from one, without exec) would
    // share the lock's open file, and hold the folder after this process
    // ended.
    static const bool kept = (fe_sys_keep_from_children(&g_data_lock), true);
    (void)kept;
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
    fe_sys_close(g_data_lock);
    g_data_lock = -1;
}

namespace {

// Without regard to ASCII case only, so that no locale reorders a listing.
int ascii_casecmp(const char *a, const char *b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
    for (;; a++, b++) {
        const int x = lower(static_cast<unsigned char>(*a)), y = lower(static_cast<unsigned char>(*b));
        if (x != y || x == 0) return x - y;
    }
}

} // namespace

int fe_dir_entry_compare(const void *a, const void *b) {
    const fe_dir_entry *x = static_cast<const fe_dir_entry *>(a);
    const fe_dir_entry *y = static_cast<const fe_dir_entry *>(b);
    if (x->is_dir != y->is_dir) return x->is_dir ? -1 : 1;
    return ascii_casecmp(x->name, y->name);
}

fe_listing::fe_listing() : list_(static_cast<fe_dir_entry *>(malloc(room_ * sizeof(fe_dir_entry)))) {}

fe_listing::~fe_listing() { free(list_); }

bool fe_listing::fits(const char *name) { return strlen(name) < sizeof list_->name; }

fe_dir_entry *fe_listing::add(const char *name) {
    if (!list_) return nullptr;
    if (count_ == room_) {
        fe_dir_entry *grown = static_cast<fe_dir_entry *>(realloc(list_, room_ * 2 * sizeof(fe_dir_entry)));
        if (!grown) return nullptr;
        list_ = grown;
        room_ *= 2;
    }
    fe_dir_entry &e = list_[count_++];
    strcpy(e.name, name);
    e.is_dir = 0;
    return &e;
}

int fe_listing::finish(fe_dir_entry **out) {
    *out = nullptr;
    if (count_ == 0) return 0;
    qsort(list_, count_, sizeof(fe_dir_entry), fe_dir_entry_compare);
    *out = list_;
    list_ = nullptr;
    return static_cast<int>(count_);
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
            if (!fe_sys_replace(path, previous))
                not_moved = std::string("cannot move it to ") + previous + ": " + strerror(errno);
        }
    }
    std::string reason;
    int fd = sf_open_regular_as(path, O_WRONLY | O_CREAT | O_APPEND, reason);
    if (fd >= 0) {
        g_log_file = fe_sys_stream(fd, "a");
        if (!g_log_file) fe_sys_close(fd);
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
    if (host_local_time(now, local)) {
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
