// Slot files: ten numbered slots and the autosave per version and ROM
// revision.  The previous file of a slot lives on as "%s.bak".
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frontend/audio/fe_audio.h"

#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "frontend/video/fe_picture.h"

namespace {

bool slot_in_range(int slot) { return slot >= 0 && slot < FE_SLOT_INFO_COUNT; }


} // namespace

bool fe_slot_path(int slot, char *out, size_t capacity) {
    if (capacity) out[0] = '\0';
    if (!slot_in_range(slot)) return false;
    const fe_adapter *a = g_fe.adapter;
    uint32_t fingerprint = a->rom_fingerprint ? a->rom_fingerprint() : 0;
    char folder_name[600], folder[FE_PATH_MAX], file[32];
    std::snprintf(folder_name, sizeof folder_name, "%s-%08X", a->id, fingerprint);
    if (!fe_path_join(folder, sizeof folder, g_fe.states_dir, folder_name)) return false;
    fe_make_dirs(folder);
    if (slot == 0)
        std::snprintf(file, sizeof file, "autosave.fest");
    else
        std::snprintf(file, sizeof file, "slot%02d.fest", slot);
    return fe_path_join(out, capacity, folder, file);
}

void fe_save_slot(int slot) {
    size_t length = 0;
    uint8_t *image = slot_in_range(slot) ? fe_state_build(&length) : nullptr;
    if (!image) {
        fe_toast("Save failed: could not serialize the game state");
        return;
    }
    char path[FE_PATH_MAX];
    if (!fe_slot_path(slot, path, sizeof path)) {
        std::free(image);
        fe_toast("Save failed: cannot write %s", path);
        return;
    }
    size_t old_length = 0;
    void *old = fe_read_file(path, &old_length);
    if (old) {
        char backup[FE_PATH_MAX];
        if (!fe_path_format(backup, sizeof backup, "%s.bak", path) || !fe_write_file_atomic(backup, old, old_length))
            log_printf("state backup failed: %s.bak", path);
        std::free(old);
    }
    int ok = fe_write_file_atomic(path, image, length);
    std::free(image);
    g_fe.slots_changed = true;
    if (!ok)
        fe_toast("Save failed: cannot write %s", path);
    else if (slot > 0)
        fe_toast("Saved to slot %d", slot);
    else
        log_printf("autosaved to %s", path);
}

bool fe_load_slot(int slot) {
    char path[FE_PATH_MAX];
    size_t length = 0;
    void *image = fe_slot_path(slot, path, sizeof path) ? fe_read_file(path, &length) : nullptr;
    if (!image) {
        if (slot == 0)
            fe_toast("No autosave yet");
        else
            fe_toast("Slot %d is empty", slot);
        return false;
    }
    const fe_adapter *a = g_fe.adapter;
    char err[200] = "";
    size_t payload_length = 0;
    const void *payload = fe_state_open(image, length, nullptr, &payload_length, err, sizeof err);
    bool ok = payload && a->load_state(payload, payload_length, err, sizeof err);
    std::free(image);
    if (!ok) {
        if (slot == 0)
            fe_error_box("Cannot load state", "The autosave could not be loaded:\n%s\n\nThe running game was not changed.",
                         err);
        else
            fe_error_box("Cannot load state", "Slot %d could not be loaded:\n%s\n\nThe running game was not changed.",
                         slot, err);
        return false;
    }

    // The game left the movie's timeline: a recording would mix two runs, a
    // playback would feed inputs to another state.
    char note[2200] = "";
    bool stopped = fe_movie_interrupt_note("state load", note, sizeof note);
    g_fe.game_started = true;
    g_fe.frame_since_start = false;
    if (g_fe.app) {
        g_fe.last_played[g_fe.current_version] = int64_t(std::time(nullptr));
        fe_settings_save();
    }
    fe_release_inputs();
    g_fe.release_wait = true;
    fe_audio_flush();
    if (a->rewind_snapshot) fe_rewind_reset();
    fe_fetch_frame();
    fe_upload_frame();
    g_fe.pace_acc = 0;
    char done[48];
    if (slot == 0)
        std::snprintf(done, sizeof done, "Continued from autosave");
    else
        std::snprintf(done, sizeof done, "Loaded slot %d", slot);
    if (stopped)
        fe_toast("%s (%s)", done, note);
    else
        fe_toast("%s", done);
    return true;
}

void fe_scan_slots() {
    for (int slot = 0; slot < FE_SLOT_INFO_COUNT; slot++) {
        fe_slot_info &info = g_fe.slots[slot];
        info.present = 0;
        info.valid = 0;
        info.error[0] = '\0';
        char path[FE_PATH_MAX];
        size_t length = 0;
        void *image = fe_slot_path(slot, path, sizeof path) ? fe_read_file(path, &length) : nullptr;
        if (!image) {
            ui_destroy_texture(info.thumbnail);
            continue;
        }
        info.present = 1;
        size_t payload_length = 0;
        info.valid = fe_state_open(image, length, &info, &payload_length, info.error, sizeof info.error) != nullptr;
        std::free(image);
    }
    g_fe.slots_changed = false;
}

void fe_slot_thumbs_free() {
    for (fe_slot_info &info : g_fe.slots) ui_destroy_texture(info.thumbnail);
}
