// START: latch, snapshot and cost the list, arm the busy timer, mark the
// tiles the list writes, hand it over.  The busy period comes from the cost
// model alone, so the game sees the same timing with or without the worker
// and at any host speed.
#include <cmath>
#include <cstring>

#include "video/ep1c12/ep1c12_device.h"

namespace {

// Weight of the 32-pixel chunks of a run of `count` pixels starting at
// offset `o` within a 32-pixel group: a chunk that crosses a group boundary
// weighs 2.
uint32_t chunk_weights(uint32_t count, uint32_t o) {
    uint32_t full = count / 32;
    uint32_t rest = count % 32;
    uint32_t sum = full * (o > 0 ? 2u : 1u);
    if (rest)
        sum += o + rest > 32 ? 2u : 1u;
    return sum;
}

}  // namespace

ep1c12_draw_cost ep1c12_cost_draw(const uint16_t w[10], const clip_rect &clip) {
    // The cost model sees the destination as unsigned 16-bit coordinates.
    uint32_t dx = w[4];
    uint32_t dy = w[5];
    uint32_t xe = (dx + (w[6] & 0x1fffu)) & 0xffff;
    uint32_t ye = (dy + (w[7] & 0xfffu)) & 0xffff;
    if (int64_t(dx) > clip.max_x || int64_t(xe) < clip.min_x || int64_t(dy) > clip.max_y || int64_t(ye) < clip.min_y)
        return {};

    uint16_t mx = uint16_t(clip.min_x), Mx = uint16_t(clip.max_x);
    uint16_t my = uint16_t(clip.min_y), My = uint16_t(clip.max_y);
    uint16_t x0 = uint16_t(dx) > mx ? uint16_t(dx) : mx;
    uint16_t y0 = uint16_t(dy) > my ? uint16_t(dy) : my;
    uint16_t x1 = uint16_t(xe) < Mx ? uint16_t(xe) : Mx;
    uint16_t y1 = uint16_t(ye) < My ? uint16_t(ye) : My;
    uint32_t q = uint16_t(x1 - x0 + 1);
    uint32_t r = uint16_t(y1 - y0 + 1);
    uint32_t a = uint16_t((x1 | 3) - (x0 & ~3u) + 1);

    uint32_t s = chunk_weights(q, w[2] & 31u);
    uint32_t pp = uint16_t(s * chunk_weights(r, w[3] & 31u));
    uint32_t u = chunk_weights(q, x0 & 31u);
    uint32_t v = uint16_t(u * chunk_weights(r, y0 & 31u));

    // 32-bit two's complement: the products wrap and shift arithmetically.
    int32_t ra = int32_t(r * a);
    int32_t qr = int32_t(q * r);
    uint32_t term = 31u * v + uint32_t(ra >> 1) + uint32_t(qr >> 2) + 6u * pp + 12u;
    return {true, 13u * term};
}

uint64_t ep1c12_busy_delay_ns(uint64_t n) {
    // Taken through a double as the board's timing always was; exact below 2^53.
    return uint64_t(std::floor(double(n / 63600)) * 2160.0 + double(n));
}

void ep1c12_device::start_blit() {
    clip_x_latched = reg_clip_x;
    clip_y_latched = reg_clip_y;
    clip = ep1c12_visible_clip(clip_x_latched, clip_y_latched);

    uint64_t n = snapshot.empty() ? 0 : cost_walk();

    delay_ns = ep1c12_busy_delay_ns(n);

    busy = 1;
    if (busy_timer) {
        uint64_t secs = delay_ns / 1000000000ull;
        emu_time duration = emu_time_never;
        if (secs < uint64_t(EMU_TIME_MAX_SECONDS))
            duration = emu_time{int32_t(secs), int64_t(delay_ns % 1000000000ull) * 1000000000LL};
        busy_timer->adjust(duration, 0, emu_time_never);
    }

    list_addr = reg_list_addr;
    mark_dirty_from_list();
    change_count++;
    pending = true;

    if (worker && worker->threaded) {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->job = true;
        worker->cond.notify_all();
        return;
    }
    run_command_list();
}

void ep1c12_device::mark_dirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > EP1C12_VRAM_WIDTH - 1)
        x1 = EP1C12_VRAM_WIDTH - 1;
    if (y1 > EP1C12_VRAM_HEIGHT - 1)
        y1 = EP1C12_VRAM_HEIGHT - 1;
    if (x1 < x0 || y1 < y0 || dirty_tiles.size() < EP1C12_TILE_COUNT || used_tiles.size() < EP1C12_TILE_COUNT)
        return;
    for (int32_t ty = y0 >> 5; ty <= y1 >> 5; ty++)
        for (int32_t tx = x0 >> 5; tx <= x1 >> 5; tx++) {
            size_t t = size_t(ty) * EP1C12_TILES_X + size_t(tx);
            used_tiles[t] = 1;
            if (dirty_tiles[t])
                continue;
            dirty_tiles[t] = 1;
            if (dirty_copy && vram.pixels) {
                uint32_t *dst = dirty_copy + t * EP1C12_TILE_PIXELS;
                for (int r = 0; r < 32; r++)
                    std::memcpy(dst + r * 32, tile_row(t, r), 128);
            }
        }
}
