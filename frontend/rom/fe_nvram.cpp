#include "frontend/rom/fe_nvram.h"

#include <cstdlib>
#include <cstring>

#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/rom/fe_rom_status.h"

namespace {

// Taken once, on the first save; pages the blob never reaches stay untouched.
uint8_t *nvram_buffer() {
    static uint8_t *buffer = static_cast<uint8_t *>(malloc(FE_NVRAM_CAPACITY));
    return buffer;
}

void set_status(const char *text) { snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", text); }

} // namespace

bool fe_nvram_path(char *out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    // Without a folder the name would land in the root.
    if (!g_fe.nvram_dir[0] || !g_fe.adapter || !g_fe.adapter->id) return false;
    uint32_t fingerprint = g_fe.adapter->rom_fingerprint ? g_fe.adapter->rom_fingerprint() : 0;
    char name[600];
    if (!fe_path_format(name, sizeof name, "%s-%08X.nv", g_fe.adapter->id, fingerprint)) return false;
    return fe_path_join(out, capacity, g_fe.nvram_dir, name);
}

void fe_nvram_save() {
    const fe_adapter *a = g_fe.adapter;
    if (!a || !a->nvram_save || !g_fe.rom_loaded) return;
    char path[FE_PATH_MAX];
    if (!fe_nvram_path(path, sizeof path)) {
        log_printf("NVRAM save failed: %s", g_fe.nvram_dir);
        return;
    }
    if (fe_is_file(path) && !(a->nvram_changed && a->nvram_changed())) return;
    uint8_t *buffer = nvram_buffer();
    if (!buffer) {
        log_printf("NVRAM save failed: %s", path);
        return;
    }
    size_t n = a->nvram_save(buffer, FE_NVRAM_CAPACITY);
    if (n == 0) return;
    if (n > FE_NVRAM_CAPACITY || !fe_write_file_atomic(path, buffer, n)) log_printf("NVRAM save failed: %s", path);
}

bool fe_load_rom(const char *path_in) {
    const char *given = path_in ? path_in : "";
    char path[FE_PATH_MAX];
    // A cut path names another file: refused rather than loaded.
    bool too_long = strlen(given) >= sizeof path;
    snprintf(path, sizeof path, "%s", too_long ? "" : given);

    g_fe.game_started = false;
    fe_nvram_save();
    if (g_fe.adapter->unload) g_fe.adapter->unload();
    g_fe.rom_loaded = false;

    if (too_long) {
        set_status("The ROM path is too long.");
        log_printf("ROM %.64s... rejected: %s", given, g_fe.rom_status_text);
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
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", path);
    g_fe.rom_status_text[0] = 0;
    g_fe.rom_loaded = true;
    fe_rom_status_after_load();

    char nv[FE_PATH_MAX];
    if (g_fe.adapter->nvram_load && fe_nvram_path(nv, sizeof nv)) {
        size_t size = 0;
        void *blob = fe_read_file(nv, &size);
        if (blob) {
            if (g_fe.adapter->nvram_load(blob, size))
                log_printf("NVRAM restored from %s", nv);
            else
                log_printf("NVRAM file %s ignored (unexpected size %zu)", nv, size);
            free(blob);
        }
    }
    g_fe.slots_changed = true;
    uint32_t fingerprint = g_fe.adapter->rom_fingerprint ? g_fe.adapter->rom_fingerprint() : 0;
    log_printf("ROM loaded: %s (fingerprint %08X)", path, fingerprint);
    return true;
}
