// ROM Selection, a file browser over folders and drive roots, and ROM
// Configuration, the list of versions with the state of their ROM sets.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "frontend/pages/deps.h"
#include "frontend/pages/page_rows.h"

// Clears both mode flags along with the entries, which makes the next menu_rom_browser call choose
// a starting folder again. browse_dir is kept, so that choice begins with the folder last shown.
void fe_browser_free_listing() {
    free(g_fe.browser_entries);
    g_fe.browser_entries = nullptr;
    g_fe.browser_count = 0;
    g_fe.browser_listed = false;
    g_fe.browser_locations = false;
}

// A new listing has other rows, so an old cursor or scroll position would point at unrelated
// entries.
static void browser_reset_selection() {
    g_fe.menu.selected[FE_PAGE_ROM_SELECTION] = 0;
    g_fe.menu.first_visible[FE_PAGE_ROM_SELECTION] = 0;
}

static void browser_list(const char *folder) {
    char path[FE_PATH_MAX];
    // folder may point into browser_entries, which is freed below, so it is copied first. A path
    // too long for the buffer returns here and leaves the old listing on the page.
    if (!fe_path_copy(path, sizeof path, folder)) {
        fe_toast("Cannot open %s: " FE_PATH_TOO_LONG, fe_path_basename(folder));
        return;
    }
    fe_browser_free_listing();
    fe_path_copy(g_fe.browse_dir, sizeof g_fe.browse_dir, path);
    fe_dir_entry *entries = nullptr;
    // A folder that cannot be read becomes an empty listing that still counts as listed. Without
    // that, menu_rom_browser would enter again and show the toast on every frame.
    int n = fe_list_dir(path, &entries);
    if (n < 0) {
        free(entries);
        entries = nullptr;
        n = 0;
        fe_toast("Cannot open %s", path);
    }
    g_fe.browser_entries = entries;
    g_fe.browser_count = n;
    g_fe.browser_listed = true;
    browser_reset_selection();
}

static void browser_list_drives() {
    fe_browser_free_listing();
    fe_dir_entry *entries = nullptr;
    int n = fe_list_drives(&entries);
    if (n < 0) {
        free(entries);
        entries = nullptr;
        n = 0;
    }
    g_fe.browser_entries = entries;
    g_fe.browser_count = n;
    g_fe.browser_listed = true;
    // Set after fe_browser_free_listing, which clears it. From here on the entry names are whole
    // roots and browse_dir no longer describes the rows.
    g_fe.browser_locations = true;
    browser_reset_selection();
}

// The first of the browser's roots ("/", or the first drive).
static void first_root(char *out, size_t capacity) {
    fe_dir_entry *roots = nullptr;
    const int n = fe_list_drives(&roots);
    // With no root, or one that does not fit, the bare separator stands in, so out is filled in
    // either case.
    if (n <= 0 || !fe_path_copy(out, capacity, roots[0].name)) snprintf(out, capacity, "%c", fe_path_separator());
    free(roots);
}

// browse_dir when it is a folder, else the folder of the current ROM, else
// home, else the first root.
static void browser_enter() {
    char start[FE_PATH_MAX] = "";
    if (g_fe.browse_dir[0] && fe_is_dir(g_fe.browse_dir))
        fe_path_copy(start, sizeof start, g_fe.browse_dir);
    else if (g_fe.rom_path[0])
        fe_path_dirname(g_fe.rom_path, start, sizeof start);
    // Also taken when rom_path has no separator, as fe_path_dirname then leaves start empty, and
    // when the folder has since gone away.
    if (!start[0] || !fe_is_dir(start)) {
        if (!fe_home_dir(start, sizeof start)) first_root(start, sizeof start);
    }
    browser_list(start);
}

static bool ends_with_nocase(const char *name, const char *suffix) {
    size_t n = strlen(name), s = strlen(suffix);
    // An empty suffix would match every name, so it is refused. The length test keeps the pointer
    // inside name: "a.zip" with ".zip" compares from offset 5 - 4 = 1.
    return s > 0 && n >= s && strcasecmp(name + n - s, suffix) == 0;
}

// One of the adapter's ";"-separated endings (at most 127 bytes of the list).
static bool matches_filter(const char *name, const char *filter) {
    if (!filter || !filter[0]) return false;
    // strtok_r writes zero bytes into the text it splits, so it works on a copy and the adapter's
    // list stays whole. A list ".bin;.rom" is tried as ".bin", then ".rom", and empty parts are
    // skipped.
    char list[128];
    snprintf(list, sizeof list, "%s", filter);
    char *save = nullptr;
    for (char *suffix = strtok_r(list, ";", &save); suffix; suffix = strtok_r(nullptr, ";", &save))
        if (ends_with_nocase(name, suffix)) return true;
    return false;
}

// The version a ROM is being picked for: rom_config_version when it is a valid index other than
// the current version, else the running adapter. The pages that push the browser set that index
// first.
static const fe_adapter *target_adapter() {
    int32_t t = g_fe.rom_config_version;
    if (g_fe.app && t >= 0 && t < g_fe.app->count && t != g_fe.current_version) return &g_fe.app->adapters[t];
    return g_fe.adapter;
}

// Draws the page and acts on its rows in one pass. Choosing an entry ends the call at once,
// because browser_list frees the array the loop is walking and e would then refer to freed memory.
void menu_rom_browser() {
    if (!g_fe.browser_listed && !g_fe.browser_locations) browser_enter();
    const fe_adapter *t = target_adapter();
    const char *title = g_fe.app ? page_text("ROM: %s", t->title) : "ROM Selection";
    menu_page_begin(title, g_fe.browser_locations ? "Drives and locations" : g_fe.browse_dir);

    if (page_row(g_fe.browser_locations ? "(locations)" : ".. (parent folder)", nullptr, nullptr, "Go up one level.")) {
        // Nothing lies above the list of roots, so activating the row does nothing there.
        if (g_fe.browser_locations) return;
        char parent[FE_PATH_MAX];
        fe_path_dirname(g_fe.browse_dir, parent, sizeof parent);
        // fe_path_dirname keeps a root's own separator, so a root comes back as its own parent;
        // that equality is the sign to go up to the list of drives.
        if (!parent[0] || strcmp(parent, g_fe.browse_dir) == 0)
            browser_list_drives();
        else
            browser_list(parent);
        return;
    }
    char path[FE_PATH_MAX];
    if (!g_fe.browser_locations) {
        const char *expected = t->rom_file_name;
        // The checks run from left to right, so the row is drawn only when the expected file is
        // really in this folder. path then serves both as the row's description and as the ROM
        // chosen.
        if (expected && expected[0] && fe_path_join(path, sizeof path, g_fe.browse_dir, expected) && fe_is_file(path) &&
            page_row("Use this folder's ROM", expected, nullptr, path)) {
            fe_rom_chosen(path);
            return;
        }
        if (page_row("Use this folder", "unzipped set", nullptr,
                     "Use the ROM files in this folder (an unzipped ROM set).")) {
            // Here fe_rom_chosen gets a folder rather than a file.
            fe_path_copy(path, sizeof path, g_fe.browse_dir);
            fe_rom_chosen(path);
            return;
        }
    }
    const char *shown = g_fe.browser_show_all ? "All files" : t->file_filter ? "Game files" : "ZIP archives";
    if (page_row("Show", shown, nullptr, "Toggle between the game's file types and every file."))
        g_fe.browser_show_all = !g_fe.browser_show_all;

    for (int32_t i = 0; i < g_fe.browser_count; i++) {
        const fe_dir_entry &e = g_fe.browser_entries[i];
        char label[sizeof e.name + 2];
        const char *value = "";
        if (e.is_dir) {
            size_t n = strlen(e.name);
            char separator[2] = {fe_path_separator(), 0};
            // A root such as "C:\" already ends in a separator, which must not be doubled in the
            // label.
            if (n && fe_path_is_separator(e.name[n - 1])) separator[0] = 0;
            snprintf(label, sizeof label, "%s%s", e.name, separator);
            value = "folder";
        } else {
            bool zip = strlen(e.name) >= 4 && ends_with_nocase(e.name, ".zip");
            bool game = zip || matches_filter(e.name, t->file_filter);
            // Only files are filtered; folders stay visible so that the player can walk through
            // them.
            if (!game && !g_fe.browser_show_all) continue;
            snprintf(label, sizeof label, "%s", e.name);
            value = t->rom_file_name && strcmp(e.name, t->rom_file_name) == 0 ? "expected name" : game ? "zip" : "";
        }
        if (!page_row(label, value, nullptr, nullptr)) continue;
        // An entry of the locations list is a whole path, so it is opened as it is and not joined
        // to browse_dir.
        if (g_fe.browser_locations) {
            browser_list(e.name);
            return;
        }
        if (!fe_path_join(path, sizeof path, g_fe.browse_dir, e.name)) {
            fe_toast("Cannot open %s: " FE_PATH_TOO_LONG, e.name);
            return;
        }
        if (e.is_dir)
            browser_list(path);
        else
            fe_rom_chosen(path);
        return;
    }

    menu_page_end();
    if (g_fe.ui_input.back) {
        // Drops the entries on leaving, so the next visit reads the folder afresh.
        fe_browser_free_listing();
        fe_settings_save();
        fe_menu_pop();
    }
}

void menu_rom_config() {
    const fe_app *app = g_fe.app;
    bool noun = app && app->item_noun;
    menu_page_begin("ROM Configuration",
                    noun ? "Each game needs its own game files; any configured game runs on its own"
                         : "Each version needs its own arcade ROM set; any configured version runs on its own");
    for (int32_t i = 0; app && i < app->count && i < FE_MAX_VERSIONS; i++) {
        const fe_adapter &a = app->adapters[i];
        int32_t status = g_fe.version_rom_status[i];
        // The current version's path lives in rom_path; version_rom_paths is consulted only for
        // the others.
        const char *path = i == g_fe.current_version ? g_fe.rom_path : g_fe.version_rom_paths[i];
        const char *value = status == FE_ROM_NOT_PLAYABLE
                                ? "not playable"
                                : page_text("%s%s", path[0] ? fe_path_basename(path) : "not set",
                                            status == FE_ROM_NOT_USABLE ? "  (not usable)" : "");
        // The footer shows the full path only for a ready set, otherwise the status text that
        // tells what is the matter.
        const char *description = status == FE_ROM_READY ? path : g_fe.version_rom_status_text[i];
        if (!page_row(a.title, value, nullptr, description)) continue;
        if (status == FE_ROM_NOT_PLAYABLE) {
            fe_toast("%s is not playable yet", a.title);
        } else {
            // Set before the push, since target_adapter reads it to choose the title, expected
            // file name and filter of the browser.
            g_fe.rom_config_version = i;
            fe_menu_push(FE_PAGE_ROM_SELECTION);
        }
        return;
    }
    menu_page_end();
    if (g_fe.ui_input.back) fe_menu_pop();
}
