/*
 * Saves the adapter's current frame as a PNG. fe_screenshot takes frame, size, rotation and folder
 * from g_fe, settles the name and path first, then has the pixels turned and packed, encoded and
 * written. A path that is too long is therefore reported before any pixel work. A missing frame,
 * or too little memory for the turned copy, ends it without a message.
 */
#include "frontend/video/fe_screenshot.h"

#include <ctime>
#include <new>
#include <string>

#include "core/host_time.h"
#include "core/png_write.h"
#include "core/safe_file.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/video/fe_display.h"

namespace {

// A screenshot's name: the version, the local time taken (none when it
// cannot be told) and the frame.
std::string shot_name(const char *id, const struct tm *local, uint64_t frame) {
    char when[32];
    // strftime returns 0 when the text does not fit and leaves the buffer undefined, so it is
    // emptied. Frame 1007 of "game" is then named "game--007.png".
    if (!local || strftime(when, sizeof when, "shot-%Y%m%d-%H%M%S", local) == 0)
        when[0] = 0;
    char name[256];
    fe_path_format(name, sizeof name, "%s-%s-%03u.png", id ? id : "game", when, unsigned(frame % 1000));
    return name;
}

} // namespace

std::string fe_screenshot_widest_name(const char *id) { return shot_name(id, &fe_widest_time(), 999); }

bool fe_turn_frame_rgb24(std::vector<uint8_t> &out, const uint32_t *frame, int32_t w, int32_t h, int32_t rotation) {
    // C++ keeps the sign in %, so -1 becomes 3 here and a negative rotation still picks a valid
    // case.
    const int32_t r = (rotation % 4 + 4) % 4;
    const int32_t ow = r & 1 ? h : w, oh = r & 1 ? w : h;
    try {
        out.resize(size_t(w) * size_t(h) * 3);
    } catch (const std::bad_alloc &) {
        return false;
    }
    uint8_t *d = out.data();
    for (int32_t i = 0; i < oh; ++i)
        for (int32_t c = 0; c < ow; ++c) {
            // The source pixel for column c of output row i. With r = 1 on a 320x240 frame, the
            // first output pixel is x = 0, y = 239: the bottom-left corner moves to the top left.
            int32_t x, y;
            switch (r) {
            case 1: x = i, y = h - 1 - c; break;
            case 2: x = w - 1 - c, y = h - 1 - i; break;
            case 3: x = w - 1 - i, y = c; break;
            default: x = c, y = i; break;
            }
            const uint32_t p = frame[size_t(y) * size_t(w) + size_t(x)];
            *d++ = uint8_t(p >> 16);
            *d++ = uint8_t(p >> 8);
            *d++ = uint8_t(p);
        }
    return true;
}

void fe_screenshot() {
    const fe_adapter *ad = g_fe.adapter;
    if (!ad || !g_fe.frame_xrgb || ad->width <= 0 || ad->height <= 0)
        return;
    const time_t now = time(nullptr);
    struct tm local;
    const std::string shot = shot_name(ad->id, host_local_time(now, local) ? &local : nullptr, g_fe.frame_counter);
    const char *name = shot.c_str();
    char path[FE_PATH_MAX];
    if (!fe_path_join(path, sizeof path, g_fe.screenshots_dir, name)) {
        fe_write_failed("Screenshot failed: " + fe_path_joined(g_fe.screenshots_dir, name) + ": " FE_PATH_TOO_LONG,
                        (std::string("Screenshot failed: ") + name).c_str(), FE_PATH_TOO_LONG);
        return;
    }
    std::vector<uint8_t> rgb;
    if (!fe_turn_frame_rgb24(rgb, g_fe.frame_xrgb, ad->width, ad->height, g_fe.settings.rotation))
        return;
    const int32_t r = g_fe.settings.rotation & 1;
    std::vector<uint8_t> png;
    // png_encode gives no reason of its own, so this text stands unless sf_write_new is reached
    // and sets another.
    std::string created, reason = "the picture cannot be encoded";
    fe_make_own_dir(g_fe.screenshots_dir);
    // Two shots in one second of a paused game share a name: the later one
    // takes the next free name, and no earlier file is ever replaced.
    if (png_encode(png, rgb.data(), r ? ad->height : ad->width, r ? ad->width : ad->height) &&
        sf_write_new(path, png.data(), png.size(), created, reason)) {
        // The created name is shown, as it may differ from the one asked for.
        fe_toast("Screenshot saved: %s", fe_path_basename(created.c_str()));
        return;
    }
    fe_write_failed(std::string("Screenshot failed: ") + path + ": " + reason,
                    (std::string("Screenshot failed: ") + name).c_str(), reason);
}
