// Slot files: ten numbered slots and the autosave per version and ROM
// revision.  The previous state of a slot lives on as "%s.bak"; a save that
// cannot keep it there does not happen.  A file there that does not load as
// a state never becomes the backup: it moves to a free "%s.bak-N".
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/audio/fe_audio.h"

#include "core/safe_file.h"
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

enum class slot_file { missing, read, unreadable };

// The slot file's bytes in one buffer, or why a file that is there cannot
// be read ("not a regular file", "Permission denied", ...).
slot_file read_slot(const char *path, std::vector<uint8_t> &out, std::string &why) {
    int fd = sf_open_regular(path, why);
    if (fd < 0) return sf_file_kind(path) == file_kind::missing ? slot_file::missing : slot_file::unreadable;
    bool ok = sf_read_fd(fd, out, FE_STATE_FILE_MAX, why);
    close(fd);
    if (ok) return slot_file::read;
    if (why == "too large") why = "larger than " + std::to_string(FE_STATE_FILE_MAX >> 20) + " MB";
    return slot_file::unreadable;
}

// What the pages and the error box say about such a file.
void cannot_read(char *out, size_t capacity, const std::string &why) {
    const char prefix[] = "cannot read: ";
    const char *detail = why.c_str();
    if (why.rfind(prefix, 0) == 0) detail += sizeof prefix - 1;
    std::snprintf(out, capacity, "file cannot be read (%s)", detail);
}

} // namespace

namespace {

// The folder of a version's slots for a ROM revision, below the states
// folder; the current game's; a slot's file name.
std::string folder_name(const char *id, uint32_t fingerprint) {
    char name[600];
    std::snprintf(name, sizeof name, "%s-%08X", id, fingerprint);
    return name;
}

std::string slot_folder() {
    const fe_adapter *a = g_fe.adapter;
    uint32_t fingerprint = a->rom_fingerprint ? a->rom_fingerprint() : 0;
    return fe_path_joined(g_fe.states_dir, folder_name(a->id, fingerprint));
}

std::string slot_name(int slot) {
    char file[32];
    if (slot == 0)
        std::snprintf(file, sizeof file, "autosave.fest");
    else
        std::snprintf(file, sizeof file, "slot%02d.fest", slot);
    return file;
}

// The slot's path into `out`, whole or not at all, from its folder.
bool slot_file_in(const std::string &folder, int slot, char *out, size_t capacity) {
    if (capacity) out[0] = '\0';
    return slot_in_range(slot) && fe_path_join(out, capacity, folder.c_str(), slot_name(slot).c_str());
}

} // namespace

bool fe_slot_file(int slot, char *out, size_t capacity) { return slot_file_in(slot_folder(), slot, out, capacity); }

std::string fe_slot_widest_name(const char *id) {
    std::string widest;
    for (int slot = 0; slot_in_range(slot); slot++)
        if (slot_name(slot).size() > widest.size()) widest = slot_name(slot);
    return fe_path_joined(folder_name(id, 0xFFFFFFFFu), widest + FE_SLOT_BACKUP);
}

bool fe_slot_path(int slot, char *out, size_t capacity) {
    const std::string folder = slot_folder();
    if (!slot_file_in(folder, slot, out, capacity)) return false;
    if (fe_make_own_dir(g_fe.states_dir)) fe_make_own_dir(folder.c_str());
    return true;
}

void fe_save_slot(int slot) {
    size_t length = 0;
    uint8_t *image = slot_in_range(slot) ? fe_state_build(&length) : nullptr;
    if (!image) {
        fe_toast("Save failed: could not serialize the game state");
        return;
    }
    // What a toast of a failed save starts with.
    const std::string failed = "Save failed: " + slot_name(slot);
    char path[FE_PATH_MAX];
    if (!fe_slot_path(slot, path, sizeof path)) {
        std::free(image);
        const std::string whole = fe_path_joined(slot_folder(), slot_name(slot));
        fe_write_failed("Save failed: cannot write " + whole + ": " FE_PATH_TOO_LONG,
                        failed.c_str(), FE_PATH_TOO_LONG);
        return;
    }
    std::vector<uint8_t> old;
    std::string why;
    char backup[FE_PATH_MAX];
    bool named = fe_path_format(backup, sizeof backup, "%s" FE_SLOT_BACKUP, path);
    slot_file kind = read_slot(path, old, why);
    if (kind == slot_file::read) {
        // Bytes that do not load as a state would push a good backup out.
        char err[200] = "";
        size_t payload_length = 0;
        if (!fe_state_open(old.data(), old.size(), nullptr, &payload_length, err, sizeof err)) {
            kind = slot_file::unreadable;
            why = err;
        }
    }
    if (kind == slot_file::read) {
        // Saving without the copy would leave the previous state nowhere.
        std::string reason = named ? "what lies there cannot be moved aside" : "name too long";
        if (!named || !fe_clear_file_place(backup) || !sf_write_atomic(backup, old.data(), old.size(), reason)) {
            std::free(image);
            fe_write_failed(std::string("state backup failed: ") + path + FE_SLOT_BACKUP " (" + reason + ")",
                            failed.c_str(),
                            "the previous state cannot be kept as " + slot_name(slot) + FE_SLOT_BACKUP ": " + reason);
            return;
        }
    } else if (kind == slot_file::unreadable) {
        // The backup holds only a state that loads: the file itself is kept
        // under the first free name after it, ".bak-2", ".bak-3", ...
        std::string moved, reason;
        if (!sf_move_aside(path, FE_SLOT_BACKUP, moved, reason, 2)) {
            const std::string cause = std::strerror(errno);
            std::free(image);
            fe_write_failed(std::string("state backup failed: ") + path + " (" + why + ") cannot be moved aside: " +
                                reason,
                            failed.c_str(),
                            "it does not load and cannot be moved aside: " + cause);
            return;
        }
        log_printf("unusable %s (%s) kept as %s", path, why.c_str(), moved.c_str());
    }
    std::string reason = "what lies there cannot be moved aside";
    bool ok = fe_clear_file_place(path) && sf_write_atomic(path, image, length, reason);
    std::free(image);
    g_fe.slots_changed = true;
    if (!ok)
        fe_write_failed(std::string("Save failed: cannot write ") + path + ": " + reason,
                        failed.c_str(), reason);
    else if (slot > 0)
        fe_toast("Saved to slot %d", slot);
    else
        log_printf("autosaved to %s", path);
}

bool fe_load_slot(int slot) {
    char path[FE_PATH_MAX];
    std::vector<uint8_t> image;
    std::string why;
    slot_file kind = fe_slot_path(slot, path, sizeof path) ? read_slot(path, image, why) : slot_file::missing;
    if (kind == slot_file::missing) {
        if (slot == 0)
            fe_toast("No autosave yet");
        else
            fe_toast("Slot %d is empty", slot);
        return false;
    }
    const fe_adapter *a = g_fe.adapter;
    char err[200] = "";
    bool ok = false;
    if (kind == slot_file::unreadable) {
        cannot_read(err, sizeof err, why);
    } else {
        size_t payload_length = 0;
        const void *payload = fe_state_open(image.data(), image.size(), nullptr, &payload_length, err, sizeof err);
        ok = payload && a->load_state(payload, payload_length, err, sizeof err);
    }
    std::vector<uint8_t>().swap(image);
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
    // A loaded slot is the player's position, to be autosaved as any other;
    // the autosave holds its own already, and writing it again would only
    // push out its backup.
    g_fe.position_to_keep = slot != 0;
    if (g_fe.app) {
        g_fe.last_played[g_fe.current_version] = int64_t(std::time(nullptr));
        fe_settings_save();
    }
    fe_wait_for_release();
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
        std::vector<uint8_t> image;
        std::string why;
        slot_file kind = fe_slot_path(slot, path, sizeof path) ? read_slot(path, image, why) : slot_file::missing;
        if (kind != slot_file::read) ui_destroy_texture(info.thumbnail);
        if (kind == slot_file::missing) continue;
        // There but unreadable is not empty: the pages say why, and saving
        // over it asks first and keeps it beside the backup.
        info.present = 1;
        if (kind == slot_file::unreadable) {
            cannot_read(info.error, sizeof info.error, why);
            continue;
        }
        size_t payload_length = 0;
        info.valid =
            fe_state_open(image.data(), image.size(), &info, &payload_length, info.error, sizeof info.error) != nullptr;
    }
    g_fe.slots_changed = false;
}

void fe_slot_thumbs_free() {
    for (fe_slot_info &info : g_fe.slots) ui_destroy_texture(info.thumbnail);
}
