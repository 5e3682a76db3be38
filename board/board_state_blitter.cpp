// The blitter's part of a machine state: registers, latches, clip, timing,
// the FPGA configuration port and, in full states, the VRAM as its non-empty
// 32 x 32 tiles (a bit map of the tiles, then their pixels compressed).
// Only the tiles in the blitter's used map are visited, never all 128 MB.
#include <cstring>

#include "board/board_machine.h"
#include "core/compress.h"
#include "core/no_coverage.h"

namespace {

constexpr size_t TILE_BYTES = 32 * 32 * 4;
constexpr size_t TILE_MAP_BYTES = EP1C12_TILE_COUNT / 8;  // 4096
constexpr uint64_t MAX_TILE_DATA = uint64_t(EP1C12_TILE_COUNT) * TILE_BYTES;  // 0x8000000

// Whether a tile holds anything (no early exit: it vectorises).
TB_NO_COVERAGE bool tile_holds_pixels(const ep1c12_device &d, size_t tile) {
    uint32_t acc = 0;
    for (int r = 0; r < 32; r++) {
        const uint32_t *row = d.tile_row(tile, r);
        for (int x = 0; x < 32; x++)
            acc |= row[x];
    }
    return acc != 0;
}

// Only tiles the blitter may have written can hold pixels; those found empty
// leave the used map, so it stays close to the tiles really in use.
void find_used_tiles(ep1c12_device &d, std::vector<uint8_t> &used) {
    for (size_t t = 0; t < EP1C12_TILE_COUNT; t++) {
        if (!d.used_tiles[t])
            continue;
        used[t] = tile_holds_pixels(d, t) ? 1 : 0;
        d.used_tiles[t] = used[t];
    }
}

// Every used tile the map leaves out is cleared.
void clear_unlisted_tiles(ep1c12_device &d, const uint8_t *map) {
    for (size_t t = 0; t < EP1C12_TILE_COUNT; t++) {
        if ((map[t >> 3] & (1u << (t & 7))) || !d.used_tiles[t])
            continue;
        for (int r = 0; r < 32; r++)
            std::memset(d.tile_row(t, r), 0, 128);
        d.used_tiles[t] = 0;
    }
}

}  // namespace

void ep1c12_save_state(ep1c12_device &d, std::vector<uint8_t> &out, bool full) {
    d.wait_blit();
    state_writer w(out);
    w.write_u32(d.reg_list_addr);
    w.write_u32(uint32_t(d.reg_origin_x));
    w.write_u32(uint32_t(d.reg_origin_y));
    w.write_u32(uint32_t(d.reg_clip_x));
    w.write_u32(uint32_t(d.reg_clip_y));
    w.write_u32(d.list_addr);
    w.write_u32(uint32_t(d.clip_x_latched));
    w.write_u32(uint32_t(d.clip_y_latched));
    w.write_s32(d.clip.min_x);
    w.write_s32(d.clip.max_x);
    w.write_s32(d.clip.min_y);
    w.write_s32(d.clip.max_y);
    w.write_s32(d.busy);
    w.write_u64(d.delay_ns);
    w.write_u16(d.small_cost);
    w.write_s32(d.fpga_count);
    w.write_u8(d.fpga_last);
    w.write_s32(d.fpga_image);
    if (d.fpga_bits.size() == EP1C12_FPGA_BYTES)
        w.write_bytes(d.fpga_bits.data(), EP1C12_FPGA_BYTES);
    else
        out.resize(out.size() + EP1C12_FPGA_BYTES, 0);
    if (!full)
        return;

    uint8_t map[TILE_MAP_BYTES] = {};
    std::vector<uint8_t> data;
    if (d.vram.pixels && d.used_tiles.size() == EP1C12_TILE_COUNT) {
        // One pass in memory order finds the used tiles; the gather follows.
        std::vector<uint8_t> used(EP1C12_TILE_COUNT, 0);
        find_used_tiles(d, used);
        size_t count = 0;
        for (uint8_t u : used)
            count += u;
        data.resize(count * TILE_BYTES);
        size_t at = 0;
        for (size_t t = 0; t < EP1C12_TILE_COUNT; t++) {
            if (!used[t])
                continue;
            map[t >> 3] |= uint8_t(1u << (t & 7));
            for (int r = 0; r < 32; r++)
                std::memcpy(data.data() + at + size_t(r) * 128, d.tile_row(t, r), 128);
            at += TILE_BYTES;
        }
    }
    w.write_bytes(map, sizeof map);
    std::vector<uint8_t> packed;
    bool ok = tb_compress(packed, data.data(), data.size(), 1);
    w.write_u64(data.size());
    w.write_u64(ok ? packed.size() : 0);
    if (ok)
        w.write_bytes(packed.data(), packed.size());
}

void ep1c12_load_state(ep1c12_device &d, state_reader &in, bool full) {
    d.wait_blit();
    d.reg_list_addr = in.read_u32();
    d.reg_origin_x = int32_t(in.read_u32());
    d.reg_origin_y = int32_t(in.read_u32());
    d.reg_clip_x = int32_t(in.read_u32());
    d.reg_clip_y = int32_t(in.read_u32());
    d.list_addr = in.read_u32();
    d.clip_x_latched = int32_t(in.read_u32());
    d.clip_y_latched = int32_t(in.read_u32());
    d.clip.min_x = in.read_s32();
    d.clip.max_x = in.read_s32();
    d.clip.min_y = in.read_s32();
    d.clip.max_y = in.read_s32();
    d.busy = in.read_s32();
    d.delay_ns = in.read_u64();
    d.small_cost = in.read_u16();
    d.fpga_count = in.read_s32();
    d.fpga_last = in.read_u8();
    d.fpga_image = in.read_s32();
    d.fpga_bits.resize(EP1C12_FPGA_BYTES);
    in.read_bytes(d.fpga_bits.data(), EP1C12_FPGA_BYTES);
    if (!full)
        return;

    uint8_t map[TILE_MAP_BYTES];
    in.read_bytes(map, sizeof map);
    uint64_t raw = in.read_u64();
    uint64_t packed = in.read_u64();
    if (in.error || packed > in.remaining() || raw > MAX_TILE_DATA || raw % TILE_BYTES != 0 || !d.vram.pixels ||
        d.used_tiles.size() != EP1C12_TILE_COUNT) {
        in.error = true;
        return;
    }
    size_t tiles = 0;
    for (uint8_t b : map)
        tiles += size_t(__builtin_popcount(b));
    // The map and the data must name the same tiles.
    if (uint64_t(tiles) * TILE_BYTES != raw) {
        in.error = true;
        return;
    }
    const uint8_t *p = in.take(size_t(packed));
    std::vector<uint8_t> data;
    if (raw != 0 && (!p || !tb_uncompress(data, p, size_t(packed), size_t(raw)) || data.size() != raw)) {
        in.error = true;
        d.change_count++;
        return;
    }
    size_t at = 0;
    for (size_t t = 0; t < EP1C12_TILE_COUNT; t++) {
        if (!(map[t >> 3] & (1u << (t & 7))))
            continue;
        for (int r = 0; r < 32; r++)
            std::memcpy(d.tile_row(t, r), data.data() + at + size_t(r) * 128, 128);
        d.used_tiles[t] = 1;
        at += TILE_BYTES;
    }
    clear_unlisted_tiles(d, map);
    d.change_count++;
}
