/*
 * Looks for a version's ROM set on disk and keeps, per version, a status and an explaining text in
 * g_fe. The search only fills a path; judging the set is left to the adapters' validate_rom. A
 * full refresh copies g_fe.rom_path into the current version's slot first and then judges every
 * version, while the update after a load touches the current version alone and takes its verdict
 * from rom_loaded and rom_status_text.
 */
#include "frontend/rom/fe_rom_status.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/safe_file.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"

namespace {

// Writes path only on success, so the caller can try one folder after another. A null folder tries
// the bare name, which is relative to the working directory; an empty folder, such as an unset
// data_dir, fails at once.
bool try_candidate(const char *folder, const char *name, char *path) {
    char candidate[FE_PATH_MAX];
    if (folder) {
        if (!*folder || !fe_path_join(candidate, sizeof candidate, folder, name)) return false;
    } else {
        if (!fe_path_copy(candidate, sizeof candidate, name)) return false;
    }
    if (sf_file_kind(candidate) != file_kind::regular) return false;
    char full[FE_PATH_MAX];
    if (!fe_full_path(candidate, full, sizeof full)) return false;
    // Copies all FE_PATH_MAX bytes, not just the string, so path must have that much room.
    memcpy(path, full, sizeof full);
    log_printf("found %s at %s", name, path);
    return true;
}

} // namespace

void fe_find_rom(const char *expected_name, char *path) {
    // A folder is accepted as well as a file. A path that names neither is replaced only when the
    // search succeeds and otherwise stays as it was.
    if (path[0]) {
        file_kind k = sf_file_kind(path);
        if (k == file_kind::regular || k == file_kind::directory) return;
    }
    // A ROM-set name is a file name; one that climbs or descends folders
    // would let a profile's hint point the search anywhere.
    if (!fe_path_is_plain_name(expected_name)) return;

    char folder[FE_PATH_MAX];
    if (char *base = SDL_GetBasePath()) {
        const bool fits = fe_path_copy(folder, sizeof folder, base);
        SDL_free(base);
        if (fits && try_candidate(folder, expected_name, path)) return;
    }
    if (try_candidate(g_fe.data_dir, expected_name, path)) return;
    if (g_fe.data_dir[0] && fe_path_join(folder, sizeof folder, g_fe.data_dir, "roms") &&
        try_candidate(folder, expected_name, path))
        return;
    char home[FE_PATH_MAX];
    if (fe_home_dir(home, sizeof home)) {
        if (fe_path_join(folder, sizeof folder, home, "Downloads") && try_candidate(folder, expected_name, path)) return;
        if (fe_path_join(folder, sizeof folder, home, "roms") && try_candidate(folder, expected_name, path)) return;
    }
    // An AppImage runs from a mounted image, so SDL's base path lies inside the mount; the folder
    // that holds the image file itself is found through this variable.
    const char *appimage = getenv("APPIMAGE");
    if (appimage && *appimage) {
        fe_path_dirname(appimage, folder, sizeof folder);
        if (try_candidate(folder, expected_name, path)) return;
    }
    try_candidate(nullptr, expected_name, path);
}

// Asks the other versions' validators in table order and stops at the first that accepts the set.
// text is written only when the result is true.
bool fe_rom_other_version(const char *path, char *text, size_t capacity) {
    const fe_app *app = g_fe.app;
    if (!app || !path) return false;
    const int32_t count = app->count > FE_MAX_VERSIONS ? FE_MAX_VERSIONS : app->count;
    for (int32_t i = 0; i < count; i++) {
        const fe_adapter &a = app->adapters[i];
        // An adapter without an id is passed over because the text has to name one for --version.
        if (i == g_fe.current_version || a.not_playable || !a.validate_rom || !a.id) continue;
        char reason[FE_ROM_STATUS_TEXT_SIZE] = {};
        if (!a.validate_rom(path, reason, sizeof reason)) continue;
        const char *current = g_fe.adapter && g_fe.adapter->title ? g_fe.adapter->title : "";
        snprintf(text, capacity, "%s is the ROM set of %s, not of %s. Start it with --version %s.",
                 fe_path_basename(path), a.title ? a.title : a.id, current, a.id);
        return true;
    }
    return false;
}

void fe_refresh_rom_status() {
    const fe_app *app = g_fe.app;
    if (!app) return;
    int32_t count = app->count < 0 ? 0 : app->count > FE_MAX_VERSIONS ? FE_MAX_VERSIONS : app->count;
    if (g_fe.current_version >= 0 && g_fe.current_version < count)
        fe_path_copy(g_fe.version_rom_paths[g_fe.current_version], FE_PATH_MAX, g_fe.rom_path);
    for (int32_t i = 0; i < count; i++) {
        const fe_adapter &a = app->adapters[i];
        char *text = g_fe.version_rom_status_text[i];
        int32_t &status = g_fe.version_rom_status[i];
        // Cleared first, so a version that ends up ready has an empty text.
        text[0] = 0;
        if (a.not_playable) {
            status = FE_ROM_NOT_PLAYABLE;
            snprintf(text, FE_ROM_STATUS_TEXT_SIZE, "%s", a.not_playable);
        } else if (!g_fe.version_rom_paths[i][0]) {
            status = FE_ROM_NOT_SET;
            if (fe_settings_rom_path_too_long(i))
                snprintf(text, FE_ROM_STATUS_TEXT_SIZE,
                         "The ROM path in settings.ini is " FE_PATH_LIMIT_TEXT " (expected %s).", a.rom_file_name);
            else
                snprintf(text, FE_ROM_STATUS_TEXT_SIZE, "No ROM set configured (expected %s).", a.rom_file_name);
        } else if (i == g_fe.current_version && g_fe.rom_loaded) {
            // A set that is loaded needs no second validation.
            status = FE_ROM_READY;
        } else if (!a.validate_rom) {
            status = FE_ROM_READY;
        } else {
            char reason[FE_ROM_STATUS_TEXT_SIZE] = {};
            if (a.validate_rom(g_fe.version_rom_paths[i], reason, sizeof reason)) {
                status = FE_ROM_READY;
            } else {
                status = FE_ROM_NOT_USABLE;
                reason[sizeof reason - 1] = 0;
                snprintf(text, FE_ROM_STATUS_TEXT_SIZE, "%s", reason);
            }
        }
    }
}

void fe_rom_status_after_load() {
    const fe_app *app = g_fe.app;
    int32_t v = g_fe.current_version;
    int32_t count = !app ? 0 : app->count > FE_MAX_VERSIONS ? FE_MAX_VERSIONS : app->count;
    // Without an app count is 0, so this also returns before any slot is touched.
    if (v < 0 || v >= count) return;
    char *text = g_fe.version_rom_status_text[v];
    if (g_fe.rom_loaded) {
        fe_path_copy(g_fe.version_rom_paths[v], FE_PATH_MAX, g_fe.rom_path);
        g_fe.version_rom_status[v] = FE_ROM_READY;
        // A failed load that gave no text reaches neither branch and leaves the earlier status
        // standing.
        text[0] = 0;
    } else if (g_fe.rom_status_text[0]) {
        g_fe.version_rom_status[v] = FE_ROM_NOT_USABLE;
        snprintf(text, FE_ROM_STATUS_TEXT_SIZE, "%.*s", FE_ROM_STATUS_TEXT_SIZE - 1, g_fe.rom_status_text);
    }
}
