// Rewind: a keyframe of main RAM and VRAM as they were at the newest
// capture, and deltas that carry the short machine state plus the keyframe's
// old contents of the RAM pages and VRAM tiles that changed since the
// previous capture.  Applying deltas newest first walks the machine and the
// keyframe back in time.
//
// Main RAM is kept as a whole copy (8 MB, compared page by page).  VRAM is
// not copied whole: the blitter copies a tile into keyframe_vram the moment
// it first becomes dirty, so a clean tile's keyframe contents are the live
// ones.  Taking a keyframe therefore costs one 8 MB copy, not 136 MB.
#include <cstring>

#include "board/board_machine.h"
#include "core/compress.h"
#include "recomp/sh3_recompiler.h"

namespace {

constexpr size_t PAGE_BYTES = 4096;
constexpr size_t PAGE_COUNT = BOARD_MAIN_RAM_SIZE / PAGE_BYTES;  // 2048
constexpr size_t TILE_BYTES = EP1C12_TILE_PIXELS * 4;
constexpr size_t ROW_BYTES = 128;
constexpr uint32_t MAX_BODY = 0x10000000;  // 256 MB
// The capture buffers start at this size: a body is the ~1.3 MB rewind
// state plus the changed pages and tiles.
constexpr size_t BODY_START = 4u << 20;

void put_u32(std::vector<uint8_t> &out, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

}  // namespace

void board_machine::rewind_prepare() {
    if (keyframe_ram.size() != BOARD_MAIN_RAM_WORDS)
        keyframe_ram.assign(BOARD_MAIN_RAM_WORDS, 0);
    if (keyframe_vram.empty())
        keyframe_vram.allocate(EP1C12_VRAM_PIXELS);
    // Room only: the pages are touched when a capture writes them.
    if (rewind_body.capacity() < BODY_START)
        rewind_body.reserve(BODY_START);
    if (rewind_packed.capacity() < tb_compress_bound(BODY_START))
        rewind_packed.reserve(tb_compress_bound(BODY_START));
}

void board_machine::rewind_keyframe() {
    blitter.wait_blit();
    if (!main_ram || !blitter.vram.pixels)
        return;
    rewind_prepare();
    std::memcpy(keyframe_ram.data(), main_ram.get(), BOARD_MAIN_RAM_SIZE);
    // Every tile is clean now, so the keyframe's VRAM is the live one.
    std::fill(blitter.dirty_tiles.begin(), blitter.dirty_tiles.end(), 0);
    blitter.dirty_copy = keyframe_vram.data();
    keyframe_valid = 1;
}

void board_machine::capture_rewind_delta(std::vector<uint8_t> &out) {
    out.clear();
    if (!main_ram || !blitter.vram.pixels)
        return;
    blitter.wait_blit();
    // A blitter rebuilt since the keyframe no longer copies tiles for it.
    if (!keyframe_valid || blitter.dirty_copy != keyframe_vram.data())
        rewind_keyframe();

    std::vector<uint8_t> &body = rewind_body;
    body.clear();
    save_state(body, true);

    uint8_t *key_ram = reinterpret_cast<uint8_t *>(keyframe_ram.data());
    const uint8_t *live_ram = reinterpret_cast<const uint8_t *>(main_ram.get());
    std::vector<uint32_t> pages;
    for (size_t p = 0; p < PAGE_COUNT; p++)
        if (std::memcmp(key_ram + p * PAGE_BYTES, live_ram + p * PAGE_BYTES, PAGE_BYTES) != 0)
            pages.push_back(uint32_t(p));
    put_u32(body, uint32_t(pages.size()));
    for (uint32_t p : pages) {
        put_u32(body, p);
        body.insert(body.end(), key_ram + size_t(p) * PAGE_BYTES, key_ram + size_t(p) * PAGE_BYTES + PAGE_BYTES);
        std::memcpy(key_ram + size_t(p) * PAGE_BYTES, live_ram + size_t(p) * PAGE_BYTES, PAGE_BYTES);
    }

    std::vector<uint32_t> tiles;
    for (size_t t = 0; t < blitter.dirty_tiles.size() && t < EP1C12_TILE_COUNT; t++)
        if (blitter.dirty_tiles[t])
            tiles.push_back(uint32_t(t));
    put_u32(body, uint32_t(tiles.size()));
    for (uint32_t t : tiles) {
        put_u32(body, t);
        const uint8_t *old = reinterpret_cast<const uint8_t *>(keyframe_vram.data() + size_t(t) * EP1C12_TILE_PIXELS);
        body.insert(body.end(), old, old + TILE_BYTES);
        // Clean again: the keyframe's copy of this tile is the live one.
        blitter.dirty_tiles[t] = 0;
    }

    std::vector<uint8_t> &packed = rewind_packed;
    if (body.size() > 0xFFFFFFFFu || !tb_compress(packed, body.data(), body.size(), 1) ||
        packed.size() > 0xFFFFFFFFu)
        return;
    out.reserve(packed.size() + 8);
    put_u32(out, uint32_t(body.size()));
    put_u32(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

bool board_machine::rewind_apply(const uint8_t *delta, size_t length, bool apply) {
    if (!keyframe_valid || !delta || length < 8 || !main_ram || !blitter.vram.pixels ||
        blitter.dirty_copy != keyframe_vram.data() || keyframe_vram.empty())
        return false;
    state_reader head(delta, length);
    uint32_t raw = head.read_u32();
    uint32_t packed = head.read_u32();
    if (uint64_t(length) < uint64_t(packed) + 8)
        return false;
    // No real body comes near this (state, every page, every tile): a larger
    // length would only make the inflate allocate it.
    if (raw > MAX_BODY)
        return false;
    std::vector<uint8_t> body;
    if (!tb_uncompress(body, delta + 8, packed, raw) || body.size() != raw)
        return false;
    if (!state_header_ok(body.data(), body.size()))
        return false;
    blitter.wait_blit();

    state_reader in(body);
    if (!read_state(in, true))
        return false;

    std::memcpy(main_ram.get(), keyframe_ram.data(), BOARD_MAIN_RAM_SIZE);
    for (size_t t = 0; t < blitter.dirty_tiles.size() && t < blitter.used_tiles.size() && t < EP1C12_TILE_COUNT; t++) {
        if (!blitter.dirty_tiles[t])
            continue;
        const uint32_t *old = keyframe_vram.data() + t * EP1C12_TILE_PIXELS;
        for (int r = 0; r < 32; r++)
            std::memcpy(blitter.tile_row(t, r), old + r * 32, ROW_BYTES);
        blitter.dirty_tiles[t] = 0;
        blitter.used_tiles[t] = 1;
    }
    blitter.change_count++;
    // The frame on show is composed at vblank, which no apply runs: without
    // this the picture would stay the one from before the step.
    if (render_screen)
        screen_update();

    uint8_t *key_ram = reinterpret_cast<uint8_t *>(keyframe_ram.data());
    uint32_t n = in.read_u32();
    for (uint32_t i = 0; i < n && !in.error; i++) {
        uint32_t p = in.read_u32();
        if (in.error)
            break;
        if (p >= PAGE_COUNT) {
            in.error = true;
            break;
        }
        if (apply) {
            if (!in.read_bytes(key_ram + size_t(p) * PAGE_BYTES, PAGE_BYTES))
                break;
        } else if (!in.take(PAGE_BYTES)) {
            break;
        }
    }
    uint32_t m = in.error ? 0 : in.read_u32();
    for (uint32_t i = 0; i < m && !in.error; i++) {
        uint32_t t = in.read_u32();
        if (in.error)
            break;
        if (t >= EP1C12_TILE_COUNT) {
            in.error = true;
            break;
        }
        const uint8_t *src = in.take(TILE_BYTES);
        if (!src)
            break;
        if (apply) {
            std::memcpy(keyframe_vram.data() + size_t(t) * EP1C12_TILE_PIXELS, src, TILE_BYTES);
            // The live tile now differs from the keyframe.
            blitter.dirty_tiles[t] = 1;
        }
    }
    if (recompiler)
        recompiler->revalidate();
    return !in.error;
}
