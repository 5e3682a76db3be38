// The part of the safe-file layer every system shares: names, free names,
// reading to the end, whole writes, moves aside and identities, over the
// calls of safe_file_os.h that each system's file gives.
#include "core/safe_file.h"

#include "core/safe_file_os.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <set>

namespace {

size_t last_separator(const std::string &path) {
    for (size_t i = path.size(); i > 0; i--)
        if (sf_os_separator(path[i - 1])) return i - 1;
    return std::string::npos;
}

std::mutex sweep_lock;
std::string sweep_root; // guarded by sweep_lock
std::set<std::string> swept;

// Whether `folder` is the root or lies below it; sweep_lock held.
bool inside_root(const std::string &folder) {
    if (sweep_root.empty()) return false;
    return folder == sweep_root ||
           (folder.size() > sweep_root.size() && folder.compare(0, sweep_root.size(), sweep_root) == 0 &&
            (sf_os_separator(sweep_root.back()) || sf_os_separator(folder[sweep_root.size()])));
}

} // namespace

std::string sf_folder_of(const std::string &path) {
    size_t root = sf_os_root_length(path);
    size_t slash = last_separator(path);
    if (slash == std::string::npos || slash < root) return root ? path.substr(0, root) : ".";
    return path.substr(0, slash);
}

std::string sf_base_of(const std::string &path) {
    size_t slash = last_separator(path);
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    size_t root = sf_os_root_length(path);
    return path.substr(from > root ? from : root);
}

bool sf_name_ok(const std::string &path, std::string &reason) {
    if (path.empty()) {
        reason = "empty file name";
        return false;
    }
    std::string base = sf_base_of(path);
    if (base.empty() || base == "." || base == "..") {
        reason = path + " is not a file name";
        return false;
    }
    return true;
}

// Each folder inside the program's own once per process: stale files come
// from runs that ended.  Folders the user names are never swept.
void sf_sweep_once(const std::string &folder) {
    {
        std::lock_guard<std::mutex> guard(sweep_lock);
        if (!inside_root(folder) || !swept.insert(folder).second) return;
    }
    sf_remove_stale_temporaries(folder);
}

bool sf_own_folder(const std::string &folder) {
    std::lock_guard<std::mutex> guard(sweep_lock);
    return inside_root(folder);
}

void sf_sweep_within(const std::string &root) {
    std::string r = root;
    while (r.size() > 1 && r.size() > sf_os_root_length(r) && sf_os_separator(r.back())) r.pop_back();
    std::lock_guard<std::mutex> guard(sweep_lock);
    swept.clear();
    sweep_root = r;
}

const char *sf_kind_text(file_kind kind) {
    switch (kind) {
    case file_kind::missing: return "no such file";
    case file_kind::regular: return "a file";
    case file_kind::directory: return "a folder";
    case file_kind::other: return "not a regular file";
    case file_kind::unreadable: break;
    }
    return "cannot be read";
}

int sf_open_regular(const std::string &path, std::string &reason) {
    return sf_open_regular_as(path, O_RDONLY, reason);
}

bool sf_read_fd(int fd, std::vector<uint8_t> &out, uint64_t max_size, std::string &reason) {
    uint64_t size = 0;
    if (!sf_os_size(fd, size)) {
        reason = std::string("cannot read: ") + sf_os_error_text(errno);
        return false;
    }
    if (size > max_size) {
        reason = "too large";
        return false;
    }
    // Read to the end, not to the size stat gave: a file may grow or shrink
    // while it is read, and some regular files report size 0.
    std::vector<uint8_t> data;
    data.resize(static_cast<size_t>(size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > max_size) break;
            size_t want = got + (got < 0x10000 ? 0x10000 : got / 2);
            if (max_size < SIZE_MAX && want > max_size + 1) want = static_cast<size_t>(max_size) + 1;
            data.resize(want);
        }
        long long n = sf_os_read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::string("cannot read: ") + sf_os_error_text(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (got > max_size) break;
    }
    if (got > max_size) {
        reason = "too large";
        return false;
    }
    data.resize(got);
    out.swap(data);
    return true;
}

bool sf_read_file(const std::string &path, std::vector<uint8_t> &out, uint64_t max_size, std::string &reason) {
    int fd = sf_open_regular(path, reason);
    if (fd < 0) return false;
    bool ok = sf_read_fd(fd, out, max_size, reason);
    sf_os_close(fd);
    return ok;
}

namespace {

// Every byte written by `put` (a write or a write at the running offset).
template <class Put> bool put_all(const void *data, size_t size, uint64_t offset, Put put) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        long long n = put(p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        offset += uint64_t(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool sf_write_all(int fd, const void *data, size_t size) {
    return put_all(data, size, 0, [fd](const uint8_t *p, size_t n, uint64_t) { return sf_os_write(fd, p, n); });
}

bool sf_write_all_at(int fd, const void *data, size_t size, uint64_t offset) {
    return put_all(data, size, offset,
                   [fd](const uint8_t *p, size_t n, uint64_t at) { return sf_os_write_at(fd, p, n, at); });
}

bool sf_write_atomic(const std::string &path, const void *data, size_t size, std::string &reason) {
    std::string tmp;
    int fd = sf_begin_atomic(path, tmp, reason);
    if (fd < 0) return false;
    if (!sf_write_all(fd, data, size)) {
        reason = "cannot write " + path + ": " + sf_os_error_text(errno);
        sf_abort_atomic(fd, tmp);
        return false;
    }
    return sf_commit_atomic(fd, tmp, path, reason);
}

bool sf_move_aside(const std::string &path, const std::string &suffix, std::string &moved_to, std::string &reason,
                   int first) {
    moved_to.clear();
    if (!sf_name_ok(path, reason)) {
        errno = EINVAL;
        return false;
    }
    for (int n = suffix.empty() && first < 2 ? 2 : first; n <= sf_free_names; n++) {
        // Appended piece by piece: GCC 12 warns falsely on operator+ chains.
        std::string to = path;
        to.append(suffix);
        if (n > 1) to.append("-").append(std::to_string(n));
        int err = sf_os_rename_no_replace(path, to);
        if (err == 0) {
            moved_to = to;
            return true;
        }
        if (err == EEXIST) continue;
        reason = "cannot move " + path + " to " + to + ": " + sf_os_error_text(err);
        errno = err;
        return false;
    }
    reason = "no free name beside " + path;
    errno = EEXIST;
    return false;
}

// Where a free name's number goes: before the last '.' of the file name.
// A leading dot starts a hidden name, not an extension.
size_t sf_number_place(const std::string &path) {
    size_t base = path.size() - sf_base_of(path).size();
    size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot <= base ? path.size() : dot;
}

// The n-th name sf_create_new tries: `path` itself, then STEM_2.EXT, ...
std::string sf_numbered_name(const std::string &path, size_t place, int n) {
    std::string name = path;
    if (n > 1) name.insert(place, std::string("_").append(std::to_string(n)));
    return name;
}

std::string sf_last_free_name(const std::string &path) {
    return sf_numbered_name(path, sf_number_place(path), sf_free_names);
}

int sf_create_new(const std::string &path, std::string &created, std::string &reason) {
    created.clear();
    if (!sf_name_ok(path, reason)) return -1;
    const size_t place = sf_number_place(path);
    for (int n = 1; n <= sf_free_names; n++) {
        std::string name = sf_numbered_name(path, place, n);
        int fd = sf_os_create_new(name);
        if (fd >= 0) {
            created = name;
            return fd;
        }
        if (errno != EEXIST) {
            reason = "cannot create " + name + ": " + sf_os_error_text(errno);
            return -1;
        }
    }
    reason = "no free name beside " + path;
    return -1;
}

namespace {

// What a name reaches: the identity of the nearest part of it that exists,
// and the components after that part.
struct file_identity {
    bool known = false;
    sf_os_id id;
    std::string rest;
};

file_identity identity_of(const std::string &path) {
    file_identity id;
    std::string p = path;
    for (;;) {
        if (!p.empty() && sf_os_identity(p, id.id)) {
            id.known = true;
            return id;
        }
        if (p.empty() || p == "/" || p == ".") return file_identity{};
        std::string base = sf_base_of(p);
        std::string up = sf_folder_of(p);
        // A root that cannot be reached ("Z:\" of no drive).
        if (up == p) return file_identity{};
        p = up;
        if (!base.empty() && base != ".") id.rest = id.rest.empty() ? base : base + "/" + id.rest;
    }
}

bool same_identity(const file_identity &a, const file_identity &b) {
    return a.known && b.known && a.id.volume == b.id.volume && a.id.index == b.id.index &&
           sf_os_same_name(a.rest, b.rest);
}

} // namespace

bool sf_same_file(const std::string &a, const std::string &b) {
    file_identity x = identity_of(a), y = identity_of(b);
    // Where not even the current folder can be known the spellings decide.
    if (!x.known && !y.known) return a == b;
    return same_identity(x, y);
}

bool sf_in_folder_set(const std::string &path, const std::string &folder, bool (*member)(const std::string &name)) {
    file_identity set = identity_of(folder);
    if (!set.known) return false;
    std::string base = sf_base_of(path);
    if (!base.empty() && base != "." && base != ".." && same_identity(identity_of(sf_folder_of(path)), set) &&
        (!member || member(base)))
        return true;
    // A file of the folder may be reached from elsewhere by a link.
    sf_os_id target;
    if (!sf_os_identity(path, target) || !set.rest.empty()) return false;
    return sf_os_folder_holds(folder, target);
}

std::string sf_output_clash(const std::vector<sf_named_file> &inputs, const std::vector<sf_named_file> &outputs,
                            bool (*member)(const std::string &name)) {
    auto named = [](const sf_named_file &f) { return f.role + " " + f.path; };
    for (size_t o = 0; o < outputs.size(); o++) {
        const sf_named_file &out = outputs[o];
        if (out.path.empty()) continue;
        for (const sf_named_file &in : inputs) {
            if (in.path.empty()) continue;
            if (sf_same_file(out.path, in.path)) return named(out) + " and " + named(in) + " name the same file";
            if (in.folder_set && sf_file_kind(in.path) == file_kind::directory &&
                sf_in_folder_set(out.path, in.path, member))
                return named(out) + " is a file of " + named(in);
            if (out.folder_set && sf_in_folder_set(in.path, out.path, member))
                return named(in) + " is a file of " + named(out);
        }
        for (size_t k = o + 1; k < outputs.size(); k++)
            if (!outputs[k].path.empty() && sf_same_file(out.path, outputs[k].path))
                return named(out) + " and " + named(outputs[k]) + " name the same file";
    }
    return {};
}
