// Least-that-works stand-ins for calls whose owners have not landed yet;
// weak, so the real ones replace them as they arrive.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/safe_file.h"
#include "frontend/app/fe_pending.h"
#include "frontend/fe_context.h"

#define WEAK __attribute__((weak))

WEAK bool fe_load_rom(const char *path)
{
    char err[300] = {0};
    g_fe.rom_loaded = false;
    if (g_fe.adapter->unload)
        g_fe.adapter->unload();
    if (!path || !path[0] || !g_fe.adapter->load_rom(path, err, sizeof err)) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", err);
        return false;
    }
    g_fe.rom_loaded = true;
    return true;
}
WEAK void fe_nvram_save() {}

WEAK bool ui_font_load(SDL_Renderer *) { return false; }
WEAK void ui_font_unload() {}
WEAK void fe_render_free() {}
WEAK void fe_toast(const char *format, ...)
{
    char msg[160];
    va_list ap;
    va_start(ap, format);
    vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    log_printf("%s", msg);
}
WEAK void fe_screenshot() {}

WEAK const void *fe_state_open(const void *, size_t, fe_slot_info *, size_t *, char *err, size_t capacity)
{
    snprintf(err, capacity, "%s", "save states are not available");
    return nullptr;
}
WEAK void fe_scan_slots() {}
WEAK void fe_save_slot(int32_t) {}
WEAK bool fe_load_slot(int32_t) { return false; }
WEAK void fe_slot_thumbs_free() {}
WEAK void fe_rewind_reset() {}
WEAK bool fe_rewind_exists() { return false; }
WEAK void fe_rewind_capture() {}
WEAK void fe_rewind_restore_step() {}
WEAK void fe_rewind_free() {}
WEAK void fe_movie_stop() {}
WEAK bool fe_movie_playing() { return false; }
WEAK bool fe_movie_recording() { return false; }
WEAK bool fe_movie_next_word(uint32_t *word)
{
    *word = 0;
    return false;
}
WEAK void fe_movie_append(uint32_t) {}

WEAK void fe_error_box(const char *title, const char *format, ...)
{
    char msg[700];
    va_list ap;
    va_start(ap, format);
    vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    log_printf("%s: %s", title, msg);
}
WEAK void fe_confirm(int32_t, int32_t, const char *, ...) {}
WEAK void fe_rom_chosen(const char *path)
{
    fe_load_rom(path);
}

#include "frontend/video/fe_picture.h"
WEAK void fe_render()
{
    SDL_SetRenderDrawColor(g_fe.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_fe.renderer);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_fe.renderer, &w, &h);
    fe_draw_picture(w, h, g_fe.menu_open);
    SDL_RenderPresent(g_fe.renderer);
}

#include "core/compress.h"
WEAK bool png_write(const char *path, const uint8_t *rgb, int32_t width, int32_t height)
{
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb + (size_t)y * width * 3, rgb + (size_t)(y + 1) * width * 3);
    }
    std::vector<uint8_t> z;
    if (!tb_compress(z, raw.data(), raw.size(), 6))
        return false;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            png.push_back((uint8_t)(v >> s));
    };
    auto chunk = [&](const char *type, const std::vector<uint8_t> &data) {
        be32((uint32_t)data.size());
        size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        be32(tb_crc32(png.data() + start, png.size() - start));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {(uint32_t)width, (uint32_t)height})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back((uint8_t)(v >> s));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::string why;
    return sf_write_atomic(path, png.data(), png.size(), why);
}
