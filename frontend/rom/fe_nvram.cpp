#include "frontend/rom/fe_nvram.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/safe_file.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_file_ops.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/rom/fe_rom_status.h"
#include "frontend/video/fe_display.h"

namespace {

// Taken once, on the first save; pages the blob never reaches stay untouched.
uint8_t *nvram_buffer() {
    static uint8_t *buffer = static_cast<uint8_t *>(malloc(FE_NVRAM_CAPACITY));
    return buffer;
}

void set_status(const char *text) { snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", text); }

// The file at the NVRAM path when the game could not take it (refused or
// unreadable).  It stays in place while the game's NVRAM is unchanged.
fe_pending_move_aside g_refused_nvram;

// Set by a failed write, cleared by one that lands.  While set, the next
// save writes even when the game reports no change: its NVRAM has not
// reached the file, and the game counts it as saved.  The periodic save
// tells the player once per run of failures, not every 120 frames.
bool g_unsaved = false;

void save_failed(const char *path, const std::string &why) {
    fe_write_failed(std::string("NVRAM save failed: ") + path + " (" + why + ")", "NVRAM not saved", why, !g_unsaved);
    g_unsaved = true;
}

// Why the nvram folder cannot be made: what lies in its place.
std::string folder_problem(const char *dir) {
    std::string name = std::string("the nvram folder ") + dir;
    if (fe_link_to_nothing(dir)) return name + " is a link to nothing";
    if (fe_something_at(dir)) return name + " is not a folder";
    return name + " cannot be made: " + std::strerror(errno);
}

void restore_nvram(const char *path) {
    std::vector<uint8_t> blob;
    std::string why;
    if (!sf_read_file(path, blob, FE_NVRAM_CAPACITY, why)) {
        if (sf_file_kind(path) == file_kind::missing) return;
        log_printf("NVRAM file %s cannot be read: %s", path, why.c_str());
        fe_pending_move_aside_set(&g_refused_nvram, path, why.c_str());
        return;
    }
    char reason[512] = "";
    if (g_fe.adapter->nvram_load(blob.empty() ? "" : static_cast<const void *>(blob.data()), blob.size(), reason,
                                 sizeof reason)) {
        log_printf("NVRAM restored from %s", path);
        return;
    }
    reason[sizeof reason - 1] = 0;
    if (!reason[0]) snprintf(reason, sizeof reason, "refused by the game");
    log_printf("NVRAM file %s refused: %s", path, reason);
    fe_pending_move_aside_set(&g_refused_nvram, path, reason);
}

} // namespace

namespace {

std::string nvram_name(const char *id, uint32_t fingerprint) {
    char name[600];
    return fe_path_format(name, sizeof name, "%s-%08X.nv", id, fingerprint) ? name : "";
}

std::string nvram_name() {
    uint32_t fingerprint = g_fe.adapter->rom_fingerprint ? g_fe.adapter->rom_fingerprint() : 0;
    return nvram_name(g_fe.adapter->id, fingerprint);
}

} // namespace

std::string fe_nvram_widest_name(const char *id) { return nvram_name(id, 0xFFFFFFFFu); }

bool fe_nvram_path(char *out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    // Without a folder the name would land in the root.
    if (!g_fe.nvram_dir[0] || !g_fe.adapter || !g_fe.adapter->id) return false;
    const std::string name = nvram_name();
    return !name.empty() && fe_path_join(out, capacity, g_fe.nvram_dir, name.c_str());
}

bool fe_nvram_save() {
    const fe_adapter *a = g_fe.adapter;
    if (!a || !a->nvram_save || !g_fe.rom_loaded) return true;
    char path[FE_PATH_MAX];
    if (!fe_nvram_path(path, sizeof path)) {
        if (!g_fe.nvram_dir[0])
            save_failed(g_fe.nvram_dir, "no nvram folder");
        else
            save_failed(fe_path_joined(g_fe.nvram_dir, nvram_name()).c_str(), FE_PATH_TOO_LONG);
        return false;
    }
    // Whatever lies at the path is replaced only by a real change.
    if (!g_unsaved && sf_file_kind(path) != file_kind::missing && !(a->nvram_changed && a->nvram_changed())) return true;
    // The folder may have been removed while the program ran.
    if (!fe_make_own_dir(g_fe.nvram_dir)) {
        save_failed(path, folder_problem(g_fe.nvram_dir));
        return false;
    }
    if (!fe_pending_move_aside_run(&g_refused_nvram, path)) {
        save_failed(path, "the file there cannot be moved aside");
        return false;
    }
    uint8_t *buffer = nvram_buffer();
    if (!buffer) {
        save_failed(path, "out of memory");
        return false;
    }
    size_t n = a->nvram_save(buffer, FE_NVRAM_CAPACITY);
    if (n == 0) return true;
    std::string reason = "larger than " + std::to_string(FE_NVRAM_CAPACITY) + " bytes";
    if (n <= FE_NVRAM_CAPACITY) {
        reason = "what lies there cannot be moved aside";
        if (fe_clear_file_place(path) && sf_write_atomic(path, buffer, n, reason)) {
            g_unsaved = false;
            return true;
        }
    }
    save_failed(path, reason);
    return false;
}

bool fe_load_rom(const char *path_in) {
    const char *given = path_in ? path_in : "";
    char path[FE_PATH_MAX];
    // A cut path names another file: refused rather than loaded.
    const bool too_long = !fe_path_copy(path, sizeof path, given);

    g_fe.game_started = false;
    fe_nvram_save();
    if (g_fe.adapter->unload) g_fe.adapter->unload();
    g_fe.rom_loaded = false;
    g_refused_nvram.pending = false;
    g_unsaved = false; // what the game left could not be kept; the next one's is its own

    if (too_long) {
        set_status("The ROM path is too long.");
        log_printf("ROM %s rejected: %s", given, g_fe.rom_status_text);
        return false;
    }
    if (!path[0]) {
        set_status("No ROM selected.");
        return false;
    }
    char reason[512] = "";
    if (!g_fe.adapter->load_rom(path, reason, sizeof reason)) {
        reason[sizeof reason - 1] = 0;
        set_status(reason);
        log_printf("ROM %s rejected: %s", path, reason);
        fe_rom_status_after_load();
        return false;
    }
    fe_path_copy(g_fe.rom_path, sizeof g_fe.rom_path, path);
    g_fe.rom_status_text[0] = 0;
    g_fe.rom_loaded = true;
    fe_rom_status_after_load();

    char nv[FE_PATH_MAX];
    if (g_fe.adapter->nvram_load && fe_nvram_path(nv, sizeof nv)) restore_nvram(nv);
    g_fe.slots_changed = true;
    uint32_t fingerprint = g_fe.adapter->rom_fingerprint ? g_fe.adapter->rom_fingerprint() : 0;
    log_printf("ROM loaded: %s (fingerprint %08X)", path, fingerprint);
    return true;
}
