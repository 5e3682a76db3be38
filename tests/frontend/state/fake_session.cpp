/*
 * Runs a game through the global frontend context without the frontend's own loop. Opening builds
 * a data folder, loads a small ROM file and points the context at buffers the session owns; each
 * step then feeds one input word through movie, adapter and rewind, and hashes the picture.
 * Closing must come before the session is destroyed, since the context borrows its buffers. The
 * helpers at the end read messages from the same context and move whole files.
 */
#include "tests/frontend/state/fake_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/compress.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

void fake_session::open(const fe_adapter *adapter) {
    dir = test_temp_dir("fe_state_");
    fake_reset_all();
    // The context holds its own copy, so a test can change operations there without touching the
    // adapter passed in.
    g_fe.adapter_copy = adapter ? *adapter : fake_adapter();
    g_fe.adapter = &g_fe.adapter_copy;
    g_fe.app = nullptr;
    std::snprintf(g_fe.data_dir, sizeof g_fe.data_dir, "%s", dir.c_str());
    std::snprintf(g_fe.states_dir, sizeof g_fe.states_dir, "%s", path("states").c_str());
    std::snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", path("movies").c_str());
    fe_make_dirs(g_fe.states_dir);
    fe_make_dirs(g_fe.movies_dir);
    write_bytes(path("rom.bin"), {'F', 'A', 'K', 'E', 'R', 'O', 'M'});
    char err[300] = "";
    ASSERT_TRUE(g_fe.adapter->load_rom(path("rom.bin").c_str(), err, sizeof err)) << err;
    g_fe.rom_loaded = true;
    g_fe.game_started = true;
    g_fe.frame_counter = 0;
    // One 32-bit pixel per position, and two samples per audio frame. The context keeps raw
    // pointers to the picture buffers, so they must not be resized while the session is open.
    frame.assign(size_t(g_fe.adapter->width) * size_t(g_fe.adapter->height), 0);
    audio.assign(size_t(g_fe.adapter->max_audio_frames) * 2, 0);
    upload.assign(frame.size(), 0);
    g_fe.frame_xrgb = frame.data();
    g_fe.frame_upload = upload.data();
    clear_messages();
}

void fake_session::close() {
    // Movie, rewind and thumbnails are ended before the buffers are detached and the folder
    // holding the movies is removed.
    fe_movie_stop();
    fe_rewind_free();
    fe_slot_thumbs_free();
    g_fe.frame_xrgb = nullptr;
    g_fe.frame_upload = nullptr;
    g_fe.rom_loaded = false;
    g_fe.game_started = false;
    test_remove_tree(dir);
    dir.clear();
}

uint32_t fake_session::step(uint32_t scripted, uint32_t *used) {
    // As the frontend's frame step does it.
    uint32_t word = scripted;
    // A playing movie replaces the scripted word. When it has no word left, playback stops and
    // this frame runs with 0, not with the script.
    if (fe_movie_playing() && !fe_movie_next_word(&word)) {
        fe_movie_stop();
        word = 0;
    }
    // Appended after that choice, so a recording holds the word the game really gets.
    if (fe_movie_recording()) fe_movie_append(word);
    g_fe.input_word = word;
    g_fe.adapter->set_inputs(word);
    int32_t n = 0;
    char err[300] = "";
    g_fe.adapter->run_frame(audio.data(), &n, err, sizeof err);
    g_fe.frame_counter++;
    g_fe.adapter->get_frame_xrgb8888(frame.data());
    // Comes after the counter and the picture are updated, so a capture belongs to the frame just
    // shown. With an interval of 4, for example, steps 4, 8 and 12 would capture.
    if (g_fe.frame_counter % FE_REWIND_INTERVAL == 0) fe_rewind_capture();
    if (used) *used = word;
    return frame_hash();
}

uint32_t fake_session::frame_hash() const { return tb_crc32(frame.data(), frame.size() * 4); }

std::string last_toast() { return g_fe.toast_text; }
std::string last_error_title() { return g_fe.message_title; }
std::string last_error_text() { return g_fe.message_text; }
void clear_messages() {
    g_fe.message_title[0] = 0;
    g_fe.message_text[0] = 0;
    g_fe.toast_text[0] = 0;
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream f(test_fs_path(path), std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &data) {
    std::ofstream f(test_fs_path(path), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}
