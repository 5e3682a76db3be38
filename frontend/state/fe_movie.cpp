// Movies are written as the game runs (not atomically) into a file created
// new under a free name, each frame as it is played, so a kill loses none
// that was played.  While recording, one mark byte follows the last frame
// and a clean stop cuts it off: a movie whose recording never stopped ends
// with a piece of a frame, which playback leaves and names.  Every write,
// the cut and the close are checked, and the head written at the start is
// read back at the end, so a recording that did not reach the disk whole is
// never reported as saved.
#include "frontend/audio/fe_audio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "core/compress.h"
#include "core/host_time.h"
#include "core/safe_file.h"
#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/platform/fe_file_ops.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/video/fe_display.h"

namespace {

const char movie_magic[] = "FEMOVIE1";
constexpr size_t movie_header = 12;

fe_movie &movie() { return g_fe.movie; }

void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The magic, S and the state image as written when the recording started:
// a file cut and grown again by later writes keeps its size, not its head.
struct recorded_head {
    size_t length;
    uint32_t crc;
} g_head;

// Why the recording's first failed write (of a frame, the cut or the
// close) failed, for the message at its stop.
std::string g_write_error;

void note_write_error() {
    if (g_write_error.empty()) g_write_error = std::strerror(errno);
}

bool head_intact(const char *path) {
    std::string reason;
    int fd = sf_open_regular(path, reason);
    if (fd < 0) return false;
    std::vector<uint8_t> head(g_head.length);
    size_t got = 0;
    // A descriptor of its own: it reads from the start.
    while (got < head.size()) {
        const auto n = read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    return got == head.size() && tb_crc32(head.data(), head.size()) == g_head.crc;
}

// Closes the recording; true when every byte reached the file and the file
// is still the one written, whole, under its name (its folder may have been
// removed or the file replaced while recording), else why not.
bool close_recording(char *why, size_t capacity) {
    fe_movie &m = movie();
    bool written = !m.record_failed;
    fe_file_id held{};
    bool known = fe_file_id_of(m.record_fd, held);
    // The mark goes only from the file as it was written: one cut or grown
    // meanwhile is left as it is.
    const uint64_t length = m.record_length;
    bool whole = known && held.size == length + 1;
    if (whole && !fe_file_cut(m.record_fd, length)) {
        written = false;
        note_write_error();
    }
    if (close(m.record_fd) != 0) {
        written = false;
        note_write_error();
    }
    m.recording = false;
    m.record_fd = -1;
    m.record_failed = false;
    const std::string error = g_write_error;
    g_write_error.clear();
    fe_file_id now{};
    if (!written)
        std::snprintf(why, capacity, "cannot write %s: %s", m.record_path, error.c_str());
    else if (!fe_file_id_at(m.record_path, now))
        std::snprintf(why, capacity, "%s was removed while recording", m.record_path);
    else if (!known || !fe_same_file_id(now, held))
        std::snprintf(why, capacity, "%s was replaced while recording", m.record_path);
    else if (now.size != length || !head_intact(m.record_path))
        std::snprintf(why, capacity, "%s was cut short while recording", m.record_path);
    else
        return true;
    return false;
}

void release_playback() {
    fe_movie &m = movie();
    std::free(m.play_buffer);
    m.play_buffer = nullptr;
    m.play_size = 0;
    m.play_pos = 0;
}

bool is_movie_of(const fe_dir_entry &e, const char *prefix) {
    if (e.is_dir) return false;
    const char *dot = std::strrchr(e.name, '.');
    return dot && std::strcmp(dot + 1, "femv") == 0 && std::strncmp(e.name, prefix, std::strlen(prefix)) == 0;
}

// A movie's name without its extension, as its time stamp and the number
// a later recording in the same second takes ("_N"; 1 without one).  The
// number is compared by value, so "_10" follows "_9" however many digits
// a planted name has.
struct movie_order {
    std::string_view stamp, number;
};

movie_order order_of(const char *name) {
    std::string_view stem(name);
    stem = stem.substr(0, stem.rfind('.'));
    size_t mark = stem.rfind('_');
    if (mark == std::string_view::npos || mark + 1 == stem.size() ||
        stem.find_first_not_of("0123456789", mark + 1) != std::string_view::npos)
        return {stem, "1"};
    std::string_view number = stem.substr(mark + 1);
    size_t lead = number.find_first_not_of('0');
    return {stem.substr(0, mark), lead == std::string_view::npos ? "0" : number.substr(lead)};
}

// True when the movie named `a` was recorded after the one named `b`; equal
// orders fall back to byte order, so the choice never depends on listing.
bool newer_movie(const char *a, const char *b) {
    movie_order x = order_of(a), y = order_of(b);
    if (x.stamp != y.stamp) return x.stamp > y.stamp;
    if (x.number.size() != y.number.size()) return x.number.size() > y.number.size();
    if (x.number != y.number) return x.number > y.number;
    return std::strcmp(a, b) > 0;
}

// A movie's name: the version and the local time its recording started.
std::string movie_name(const char *id, const std::tm &local) {
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S.femv", &local);
    char name[512];
    std::snprintf(name, sizeof name, "movie-%s-%s", id, stamp);
    return name;
}

} // namespace

std::string fe_movie_widest_name(const char *id) { return sf_last_free_name(movie_name(id, fe_widest_time())); }

const char *fe_movie_check(const uint8_t *data, size_t size, size_t *state_length) {
    if (size < movie_header || std::memcmp(data, movie_magic, 8) != 0) return "Movie file is not valid";
    uint64_t s = get_u32(data + 8);
    if (uint64_t(size) < s + movie_header) return "Movie file is truncated";
    *state_length = size_t(s);
    return nullptr;
}

bool fe_movie_playing() { return movie().play_buffer != nullptr; }
bool fe_movie_recording() { return movie().recording; }

void fe_movie_stop() {
    fe_movie &m = movie();
    if (m.recording) {
        char why[2200];
        if (close_recording(why, sizeof why))
            fe_toast("Recording saved");
        else
            fe_write_failed(std::string("Recording failed: ") + why, "Recording failed", why);
    }
    if (m.play_buffer) {
        // A piece of a frame after the last one: the recording never stopped.
        const size_t left = m.play_size - m.play_pos;
        release_playback();
        if (left > 0 && left < 4) {
            fe_toast("Playback finished: the recording was cut short");
            log_printf("movie playback finished: the recording was cut short");
        } else {
            fe_toast("Playback finished");
            log_printf("movie playback finished");
        }
    }
    m.label[0] = '\0';
}

bool fe_movie_interrupt_note(const char *cause, char *note, size_t capacity) {
    fe_movie &m = movie();
    if (!m.recording && !m.play_buffer) return false;
    if (m.recording) {
        char why[2200];
        if (close_recording(why, sizeof why))
            std::snprintf(note, capacity, "movie recording stopped and saved");
        else
            std::snprintf(note, capacity, "movie recording stopped: %s", why);
    } else {
        release_playback();
        std::snprintf(note, capacity, "movie playback stopped");
    }
    m.label[0] = '\0';
    log_printf("movie stopped by %s: %s", cause, note);
    return true;
}

bool fe_movie_interrupt(const char *cause) {
    char note[2200];
    if (!fe_movie_interrupt_note(cause, note, sizeof note)) return false;
    fe_toast("%s: %s", cause, note);
    return true;
}

void fe_movie_record() {
    fe_movie_stop();
    fe_movie &m = movie();
    size_t image_length = 0;
    uint8_t *image = fe_state_build(&image_length);
    if (!image) {
        fe_toast("Cannot start recording");
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    host_local_time(now, local);
    const std::string movie_file = movie_name(g_fe.adapter->id, local);
    const char *name = movie_file.c_str();
    char path[FE_PATH_MAX];
    int fd = -1;
    std::string created, reason;
    const std::string cannot = std::string("Cannot write ") + name;
    if (fe_path_join(path, sizeof path, g_fe.movies_dir, name)) {
        fe_make_own_dir(g_fe.movies_dir);
        // Two recordings in one second, or in the hour the clocks repeat,
        // share a name: the later one takes the next free name.
        fd = sf_create_new(path, created, reason);
    } else {
        reason = FE_PATH_TOO_LONG;
    }
    if (fd < 0) {
        std::free(image);
        fe_write_failed("movie: cannot write " + fe_path_joined(g_fe.movies_dir, name) + ": " + reason,
                        cannot.c_str(), reason);
        return;
    }
    // The free name found may have passed the limit by its number.
    if (!fe_path_copy(path, sizeof path, created.c_str())) {
        close(fd);
        std::free(image);
        fe_remove_file(created.c_str());
        fe_write_failed("movie: cannot write " + created + ": " FE_PATH_TOO_LONG,
                        (std::string("Cannot write ") + fe_path_basename(created.c_str())).c_str(), FE_PATH_TOO_LONG);
        return;
    }
    uint8_t header[movie_header];
    std::memcpy(header, movie_magic, 8);
    put_u32(header + 8, uint32_t(image_length));
    const uint8_t mark = 0;
    bool ok = image_length <= UINT32_MAX && sf_write_all(fd, header, sizeof header) &&
              sf_write_all(fd, image, image_length) && sf_write_all(fd, &mark, 1);
    g_head.length = sizeof header + image_length;
    g_head.crc = tb_crc32(tb_crc32(header, sizeof header), image, image_length);
    const std::string why = std::strerror(errno);
    std::free(image);
    if (!ok) {
        close(fd);
        fe_remove_file(path);
        fe_write_failed(std::string("movie: cannot write ") + path + ": " + why, cannot.c_str(), why);
        return;
    }
    m.recording = true;
    m.record_fd = fd;
    m.record_length = g_head.length;
    m.record_failed = false;
    fe_path_copy(m.record_path, sizeof m.record_path, path);
    std::snprintf(m.label, sizeof m.label, "REC %.123s", fe_path_basename(path));
    fe_toast("Recording inputs to %s", fe_path_basename(path));
}

void fe_movie_append(uint32_t word) {
    fe_movie &m = movie();
    if (!m.recording) return;
    // The frame over the mark, and the mark after it again.
    uint8_t b[5];
    put_u32(b, word);
    b[4] = 0;
    if (sf_write_all_at(m.record_fd, b, sizeof b, m.record_length)) {
        m.record_length += 4;
        return;
    }
    // The disk is full or gone: stop now rather than lose frames unseen.
    m.record_failed = true;
    note_write_error();
    fe_movie_stop();
}

bool fe_movie_next_word(uint32_t *word) {
    fe_movie &m = movie();
    if (!m.play_buffer || m.play_size - m.play_pos < 4) return false;
    *word = get_u32(m.play_buffer + m.play_pos);
    m.play_pos += 4;
    return true;
}

bool fe_movie_find_latest(char *path, size_t capacity) {
    char prefix[600];
    std::snprintf(prefix, sizeof prefix, "movie-%s-", g_fe.adapter->id);
    fe_dir_entry *entries = nullptr;
    int n = fe_list_dir(g_fe.movies_dir, &entries);
    const char *best = nullptr;
    for (int i = 0; i < n; i++)
        if (is_movie_of(entries[i], prefix) && (!best || newer_movie(entries[i].name, best)))
            best = entries[i].name;
    bool have = best && fe_path_join(path, capacity, g_fe.movies_dir, best);
    std::free(entries);
    return have;
}

void fe_movie_play_latest() {
    fe_movie_stop();
    const fe_adapter *a = g_fe.adapter;
    char path[FE_PATH_MAX];
    if (!fe_movie_find_latest(path, sizeof path)) {
        fe_toast("No recorded movies yet");
        return;
    }

    size_t size = 0, state_length = 0;
    uint8_t *data = static_cast<uint8_t *>(fe_read_file(path, &size));
    const char *problem = data ? fe_movie_check(data, size, &state_length) : "Movie file is not valid";
    if (problem) {
        std::free(data);
        fe_toast("%s", problem);
        return;
    }
    char err[200] = "";
    size_t payload_length = 0;
    const void *payload = fe_state_open(data + movie_header, state_length, nullptr, &payload_length, err, sizeof err);
    if (!payload || !a->load_state(payload, payload_length, err, sizeof err)) {
        std::free(data);
        fe_error_box("Cannot play movie", "%s", err);
        return;
    }
    if (a->rewind_snapshot) fe_rewind_reset();
    fe_movie &m = movie();
    m.play_buffer = data;
    m.play_size = size;
    m.play_pos = state_length + movie_header;
    fe_release_inputs();
    g_fe.game_started = true;
    g_fe.position_to_keep = false;
    fe_audio_flush();
    std::snprintf(m.label, sizeof m.label, "PLAY %.122s", fe_path_basename(path));
}
