// The FESTATE1 container: one layout table serves the writer and the reader
// of both container versions.
#include "frontend/state/fe_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/compress.h"
#include "core/printf_check.h"
#include "frontend/fe_context.h"
#include "frontend/ui/ui_draw.h"

namespace {

// Version 1 had a 16-byte id; every later field lay 16 bytes earlier.
struct festate_layout {
    // Capacity of the id field, its NUL included. The id starts at byte 12 in both versions, so
    // only its length differs; the members below are byte offsets from the image's start.
    size_t id_length;
    size_t build, fingerprint, time, frames, width, height, thumbnail;
};
// Each offset is the previous field's end: the id fills 12..27, the build text 28..59, the
// fingerprint 60..63, the time 64..71. Moving one field means moving all later ones.
constexpr festate_layout layout_v1 = {16, 28, 60, 64, 72, 76, 78, 80};
constexpr festate_layout layout_v2 = {32, 44, 76, 80, 88, 92, 94, 96};
constexpr size_t magic_length = 8;
constexpr size_t build_length = 32;
// Writer and reader share this limit, so the writer makes no thumbnail that the reader would
// refuse for its size.
constexpr size_t max_thumb_side = 1024;
const char festate_magic[] = "FESTATE1";

// Any version but 1 gets the second layout, so the reader must refuse unknown versions before it
// asks.
const festate_layout &layout_of(uint32_t version) { return version == 1 ? layout_v1 : layout_v2; }

// Numbers go in byte by byte, low byte first, whatever the host's order. This also spares
// alignment: after a payload of odd length the checksum lies at an odd offset.
void put_u16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put_u64(uint8_t *p, uint64_t v) {
    put_u32(p, uint32_t(v));
    put_u32(p + 4, uint32_t(v >> 32));
}
uint16_t get_u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get_u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t get_u64(const uint8_t *p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }

// A text in a fixed field: cut to leave room for the NUL, padded with NULs.
void put_text(uint8_t *field, size_t capacity, const char *text) {
    if (!text) return;
    // Only the text is copied; the NULs after it are the zeros of the calloc in fe_state_compose.
    size_t n = strnlen(text, capacity - 1);
    std::memcpy(field, text, n);
}

void set_error(char *err, size_t capacity, const char *fmt, ...) TB77_PRINTF_FORMAT(3, 4);
void set_error(char *err, size_t capacity, const char *fmt, ...) {
    if (!err || capacity == 0) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err, capacity, fmt, ap);
    va_end(ap);
}

// The title of the version whose id is the stored one (the last match), or
// null.  The stored id is bounded by its field, not by a NUL.
const char *title_of_stored_id(const char *stored, size_t stored_length) {
    const fe_app *app = g_fe.app;
    const char *title = nullptr;
    if (app) {
        for (int32_t i = 0; i < app->count; i++) {
            const char *id = app->adapters[i].id;
            // Equal lengths are required first, so an id that merely begins like the stored one
            // does not match and memcmp stays inside both.
            if (id && std::strlen(id) == stored_length && std::memcmp(id, stored, stored_length) == 0)
                title = app->adapters[i].title;
        }
    }
    return title;
}

void make_thumbnail_texture(fe_slot_info &info, const uint8_t *thumb, int w, int h) {
    // The old texture goes first and leaves null behind, so a failure below shows no picture
    // rather than the previous state's.
    ui_destroy_texture(info.thumbnail);
    SDL_Texture *t = SDL_CreateTexture(g_fe.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return;
    // Little-endian u16 pixels are the texture's own byte order on this host.
    if (SDL_UpdateTexture(t, nullptr, thumb, 2 * w) != 0) {
        SDL_DestroyTexture(t);
        return;
    }
    info.thumbnail = t;
}

} // namespace

uint8_t *fe_state_compose(uint32_t version, const fe_state_fields &fields, const uint32_t *frame, int32_t width,
                          int32_t height, const void *payload, size_t payload_length, size_t *out_length) {
    const festate_layout &lay = layout_of(version);
    // At least one pixel each way: the reader refuses an empty thumbnail.
    uint32_t tw = width / 2 > 0 ? uint32_t(width / 2) : 1;
    uint32_t th = height / 2 > 0 ? uint32_t(height / 2) : 1;
    // The payload's length is stored in 32 bits, so a longer one cannot be described and gives
    // null, as an oversized frame does.
    if (tw > max_thumb_side || th > max_thumb_side || payload_length > UINT32_MAX) return nullptr;
    uint64_t thumb_bytes = 2ull * tw * th;
    // The two fours are the payload's length and the checksum. A 320 x 240 frame gives a 160 x 120
    // thumbnail of 38400 bytes, so version 2 takes 96 + 38400 + 8 = 38504 bytes plus the payload.
    uint64_t total = lay.thumbnail + thumb_bytes + 4 + payload_length + 4;
    if (total > SIZE_MAX) return nullptr;
    // The zeros matter: they pad the texts and are the black thumbnail when there is no frame.
    uint8_t *img = static_cast<uint8_t *>(std::calloc(1, size_t(total)));
    if (!img) return nullptr;

    std::memcpy(img, festate_magic, magic_length);
    put_u32(img + 8, version);
    put_text(img + 12, lay.id_length, fields.id);
    put_text(img + lay.build, build_length, fields.build_version);
    put_u32(img + lay.fingerprint, fields.fingerprint);
    put_u64(img + lay.time, uint64_t(fields.time));
    put_u32(img + lay.frames, fields.frame_counter);
    put_u16(img + lay.width, uint16_t(tw));
    put_u16(img + lay.height, uint16_t(th));

    uint8_t *thumb = img + lay.thumbnail;
    if (frame && width > 0 && height > 0) {
        for (uint32_t y = 0; y < th; y++) {
            uint32_t sy = 2 * y < uint32_t(height) ? 2 * y : uint32_t(height) - 1;
            for (uint32_t x = 0; x < tw; x++) {
                // Takes the top left pixel of each 2 x 2 block, without averaging.
                uint32_t sx = 2 * x < uint32_t(width) ? 2 * x : uint32_t(width) - 1;
                uint32_t p = frame[size_t(sy) * size_t(width) + sx];
                uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Keeps the top 5, 6 and 5 bits: 0x00FF8040 gives 31, 32 and 8, packed as 0xFC08.
                put_u16(thumb + 2 * (size_t(y) * tw + x), uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
            }
        }
    }
    uint8_t *after = thumb + thumb_bytes;
    put_u32(after, uint32_t(payload_length));
    if (payload_length) std::memcpy(after + 4, payload, payload_length);
    size_t crc_at = size_t(total) - 4;
    // Must stay the last write, since the checksum covers every byte before it.
    put_u32(img + crc_at, tb_crc32(img, crc_at));
    *out_length = size_t(total);
    return img;
}

// The caller frees the result with free. The adapter's payload is copied into the image and
// released here, whether or not composing succeeded.
uint8_t *fe_state_build(size_t *out_length) {
    const fe_adapter *a = g_fe.adapter;
    size_t payload_length = 0;
    void *payload = a->save_state(&payload_length);
    if (!payload) return nullptr;
    fe_state_fields f;
    f.id = a->id;
    f.build_version = a->build_version;
    f.fingerprint = a->rom_fingerprint ? a->rom_fingerprint() : 0;
    f.time = int64_t(std::time(nullptr));
    f.frame_counter = uint32_t(g_fe.frame_counter);
    uint8_t *img = fe_state_compose(FESTATE_VERSION, f, g_fe.frame_xrgb, a->width, a->height, payload, payload_length,
                                    out_length);
    std::free(payload);
    return img;
}

// The result points into `image`, so the caller must keep that buffer until the payload has been
// used. `payload_length` is set only on success.
const void *fe_state_open(const void *image, size_t length, fe_slot_info *info, size_t *payload_length, char *err,
                          size_t err_capacity) {
    const uint8_t *img = static_cast<const uint8_t *>(image);
    // 88 is version 1's 80-byte header plus payload length and checksum. It keeps the reads below
    // in range before the version is known; version 2's larger minimum follows later.
    if (length < 88) {
        set_error(err, err_capacity, "file is truncated");
        return nullptr;
    }
    if (std::memcmp(img, festate_magic, magic_length) != 0) {
        set_error(err, err_capacity, "not a save state");
        return nullptr;
    }
    // Comes before the version and id checks, so that a damaged byte there is reported as damage
    // and not as a foreign state.
    if (get_u32(img + length - 4) != tb_crc32(img, length - 4)) {
        set_error(err, err_capacity, "file is damaged (checksum mismatch)");
        return nullptr;
    }
    uint32_t version = get_u32(img + 8);
    if (version != 1 && version != 2) {
        set_error(err, err_capacity, "unsupported container version %u", version);
        return nullptr;
    }
    const festate_layout &lay = layout_of(version);
    if (length < lay.thumbnail + 8) {
        set_error(err, err_capacity, "file is truncated");
        return nullptr;
    }

    const char *stored = reinterpret_cast<const char *>(img + 12);
    size_t stored_length = strnlen(stored, lay.id_length);
    const fe_adapter *a = g_fe.adapter;
    const char *own = a && a->id ? a->id : "";
    if (std::strlen(own) != stored_length || std::memcmp(own, stored, stored_length) != 0) {
        const char *title = title_of_stored_id(stored, stored_length);
        if (title)
            set_error(err, err_capacity, "state belongs to another game or version (%s)", title);
        else
            set_error(err, err_capacity, "state belongs to another game or version (%.*s)", int(stored_length),
                      stored);
        return nullptr;
    }
    // An adapter without a fingerprint skips this check; its states are written with 0.
    if (a && a->rom_fingerprint && get_u32(img + lay.fingerprint) != a->rom_fingerprint()) {
        set_error(err, err_capacity, "state was made with a different ROM revision");
        return nullptr;
    }

    uint32_t w = get_u16(img + lay.width), h = get_u16(img + lay.height);
    // Computed in 64 bits because the sides are not yet checked: two of 65535 would overflow 32
    // bits.
    uint64_t thumb_end = lay.thumbnail + 2ull * w * h;
    if (w < 1 || w > max_thumb_side || h < 1 || h > max_thumb_side || thumb_end + 4 > uint64_t(length) - 4) {
        set_error(err, err_capacity, "file is damaged (thumbnail)");
        return nullptr;
    }
    // Filled before the remaining checks, so a slot refused further down still has its time and
    // frame count.
    if (info) {
        info->time = int64_t(get_u64(img + lay.time));
        info->frame_counter = get_u32(img + lay.frames);
        info->thumb_width = int32_t(w);
        info->thumb_height = int32_t(h);
    }
    uint64_t payload_size = get_u32(img + thumb_end);
    // The sizes must add up exactly, so spare bytes are refused too: 38496 + 1000 + 8 = 39504 for
    // a 160 x 120 thumbnail and a 1000-byte payload in version 2.
    if (uint64_t(length) != thumb_end + payload_size + 8) {
        set_error(err, err_capacity, "file is damaged (size mismatch)");
        return nullptr;
    }
    if (info && g_fe.renderer) make_thumbnail_texture(*info, img + lay.thumbnail, int(w), int(h));
    const uint8_t *payload = img + thumb_end + 4;
    // The adapter judges the payload last, once its bounds are known, and is handed `err` for its
    // own reason.
    if (a && a->check_state && !a->check_state(payload, size_t(payload_size), err, err_capacity)) return nullptr;
    *payload_length = size_t(payload_size);
    return payload;
}
