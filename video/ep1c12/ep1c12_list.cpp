// Command lists: one walk over UPLOAD, CLIP, DRAW and END shared by the three
// passes that read a list (the START cost walk, the dirty-tile walk and the
// execution), so that all three read the same words, follow the same clips
// and stop at the same command.
#include <algorithm>
#include <cstring>

#include "video/ep1c12/ep1c12_device.h"
#include "video/ep1c12/ep1c12_draw_paths.h"

namespace {

// Visits every command of the list at p until END or the command bound.  The
// visitor supplies word(addr) and the upload/clip/draw hooks; the walk owns
// the pointer arithmetic (u32, wrapping) and the clip that CLIP selects.
template <class V> void walk_list(V &v, uint32_t p, clip_rect &clip, int32_t cx, int32_t cy) {
    for (uint32_t n = 0; n < EP1C12_MAX_COMMANDS; n++) {
        uint16_t w0 = v.word(p);
        switch (w0 & 0xF000) {
        case EP1C12_CMD_UPLOAD: {
            uint32_t x = v.word(p + 8) & 0x1fff;
            uint32_t y = v.word(p + 10) & 0xfff;
            uint32_t w = (v.word(p + 12) & 0x1fff) + 1;
            uint32_t h = (v.word(p + 14) & 0xfff) + 1;
            v.upload(p, x, y, w, h);
            p += 16 + 2 * w * h;
            break;
        }
        case EP1C12_CMD_CLIP:
            clip = v.word(p + 2) != 0 ? ep1c12_visible_clip(cx, cy) : ep1c12_whole_clip();
            v.clip_command();
            p += 4;
            break;
        case EP1C12_CMD_DRAW:
            v.draw(p, clip);
            p += 20;
            break;
        default:
            return;
        }
    }
}

// Execution from exec_ram (the snapshot).
struct exec_visitor {
    ep1c12_device &d;

    uint16_t word(uint32_t a) const { return d.exec_ram[d.word_index(a)]; }

    // Rows past x = 8191 run on into the next VRAM row; pixels past the last
    // one are dropped (never wrapped to the top, where nothing marks them).
    void upload(uint32_t p, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        uint32_t *vram = &d.vram.pixels[0];
        uint32_t q = p + 16;
        for (uint32_t i = 0; i < h; i++) {
            size_t row = (size_t(y) + i) * EP1C12_VRAM_WIDTH + x;
            if (row >= EP1C12_VRAM_PIXELS)
                return;
            size_t room = EP1C12_VRAM_PIXELS - row;
            uint32_t n = room < w ? uint32_t(room) : w;
            for (uint32_t j = 0; j < n; j++, q += 2)
                vram[row + j] = ep1c12_upload_pixel(word(q));
            q += 2 * (w - n);
        }
    }
    void clip_command() {}
    void draw(uint32_t p, const clip_rect &) {
        uint32_t q = p;
        d.draw_command(q);
    }
};

// The START walk: copies each word it reads from live RAM into the same
// element of the snapshot, and costs the list.
struct cost_visitor {
    ep1c12_device &d;
    const uint8_t *ram;
    size_t ram_words;
    uint16_t *snap;
    uint64_t n = 0;
    uint16_t k;

    uint16_t word(uint32_t a) {
        size_t i = d.word_index(a);
        uint16_t w = 0;
        if (ram && i < ram_words)
            std::memcpy(&w, ram + i * 2, 2);
        snap[i] = w;
        return w;
    }
    void cheap(uint32_t c) {
        uint16_t k2 = uint16_t(k + c);
        if (k2 <= 63) {
            k = k2;
        } else {
            k = uint16_t(k2 - 64);
            n += 700;
        }
    }
    void upload(uint32_t p, uint32_t, uint32_t, uint32_t w, uint32_t h) {
        for (uint32_t o = 2; o < 8; o += 2)  // w1 to w3: ignored, copied all the same
            word(p + o);
        copy_words(p + 16, w * h);
        n += 20u * ((16u + 2u * w * h) / 4u);
        k = 0;
    }

    // Copies `count` consecutive words from address a on, as `count` calls
    // of word() would, in whole runs where RAM and the snapshot are laid out
    // alike: a run of halfwords covers the same elements, only permuted
    // within each 8-byte word, so whole words copy as they are.
    void copy_words(uint32_t a, uint64_t count) {
        const uint64_t span = (d.ram_mask >> 1) + 1;  // halfwords the mask reaches
        const bool blocks = ram && (span & (span - 1)) == 0 && span % 4 == 0 && span <= ram_words;
        if (!blocks) {
            for (uint64_t i = 0; i < count; i++, a += 2)
                word(a);
            return;
        }
        if (count >= span) {  // the run goes round all of RAM
            std::memcpy(snap, ram, size_t(span) * 2);
            return;
        }
        uint64_t h = (a & d.ram_mask) >> 1;
        uint64_t first = std::min(count, span - h);
        copy_run(size_t(h), size_t(h + first));
        copy_run(0, size_t(count - first));  // past the end of RAM: on from its start
    }
    // Halfwords [s, e) of RAM: elements s ^ 3 to (e - 1) ^ 3.
    void copy_run(size_t s, size_t e) {
        size_t g0 = (s + 3) & ~size_t(3), g1 = e & ~size_t(3);
        if (g0 >= g1) {
            for (size_t h = s; h < e; h++)
                copy_element(h ^ 3);
            return;
        }
        for (size_t h = s; h < g0; h++)
            copy_element(h ^ 3);
        std::memcpy(snap + g0, ram + g0 * 2, (g1 - g0) * 2);
        for (size_t h = g1; h < e; h++)
            copy_element(h ^ 3);
    }
    void copy_element(size_t i) { std::memcpy(snap + i, ram + i * 2, 2); }
    void clip_command() { cheap(2); }
    void draw(uint32_t p, const clip_rect &clip) {
        uint16_t w[10];
        for (uint32_t i = 0; i < 10; i++)
            w[i] = word(p + 2 * i);
        ep1c12_draw_cost c = ep1c12_cost_draw(w, clip);
        if (c.visible) {
            n += c.cost;
            k = 0;
        } else {
            cheap(20);
        }
    }
};

// The dirty-tile walk over the snapshot: every rectangle a command may write.
struct dirty_visitor {
    ep1c12_device &d;

    uint16_t word(uint32_t a) const { return d.snapshot[d.word_index(a)]; }
    void upload(uint32_t, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        if (x + w > uint32_t(EP1C12_VRAM_WIDTH))
            d.mark_dirty(0, int32_t(y), EP1C12_VRAM_WIDTH - 1, int32_t(y + h));
        else
            d.mark_dirty(int32_t(x), int32_t(y), int32_t(x + w - 1), int32_t(y + h - 1));
    }
    void clip_command() {}
    void draw(uint32_t p, const clip_rect &clip) {
        int32_t dx = int16_t(word(p + 8));
        int32_t dy = int16_t(word(p + 10));
        int32_t x1 = dx + int32_t(word(p + 12) & 0x1fff);
        int32_t y1 = dy + int32_t(word(p + 14) & 0xfff);
        d.mark_dirty(dx > clip.min_x ? dx : clip.min_x, dy > clip.min_y ? dy : clip.min_y,
                     x1 < clip.max_x ? x1 : clip.max_x, y1 < clip.max_y ? y1 : clip.max_y);
    }
};

}  // namespace

void ep1c12_device::run_command_list() {
    if (!exec_ram || !vram.pixels)
        return;
    clip = ep1c12_visible_clip(clip_x_latched, clip_y_latched);
    exec_visitor v{*this};
    walk_list(v, list_addr & 0x1fffffff, clip, clip_x_latched, clip_y_latched);
}

uint64_t ep1c12_device::cost_walk() {
    cost_visitor v{*this, static_cast<const uint8_t *>(ram), size_t(ram_size / 2), snapshot.data(), 0, small_cost};
    walk_list(v, reg_list_addr & 0x1fffffff, clip, clip_x_latched, clip_y_latched);
    small_cost = v.k;
    return v.n;
}

void ep1c12_device::mark_dirty_from_list() {
    if (snapshot.empty())
        return;
    clip_rect c = ep1c12_visible_clip(clip_x_latched, clip_y_latched);
    dirty_visitor v{*this};
    walk_list(v, list_addr & 0x1fffffff, c, clip_x_latched, clip_y_latched);
}

void ep1c12_device::draw_command(uint32_t &p) {
    uint16_t w[10];
    for (uint32_t i = 0; i < 10; i++)
        w[i] = exec_ram[word_index(p + 2 * i)];
    p += 20;

    bool flip_x = w[0] & 0x0800;
    bool flip_y = w[0] & 0x0400;
    bool blend = w[0] & 0x0200;
    bool transparent = w[0] & 0x0100;
    uint32_t s_mode = (w[0] >> 4) & 7;
    uint32_t d_mode = w[0] & 7;
    uint32_t s_alpha = (w[1] >> 11) & 0x1f;
    uint32_t d_alpha = (w[1] >> 3) & 0x1f;
    uint32_t src_x = w[2] & 0x1fff;
    uint32_t src_y = w[3] & 0xfff;
    int32_t dst_x = int16_t(w[4]);
    int32_t dst_y = int16_t(w[5]);
    uint32_t sprite_w = (w[6] & 0x1fff) + 1;
    uint32_t sprite_h = (w[7] & 0xfff) + 1;
    uint8_t tint[3] = {uint8_t((w[9] >> 2) & 0x3f), uint8_t((w[9] >> 10) & 0x3f), uint8_t((w[8] >> 2) & 0x3f)};

    bool tinted = tint[0] != 0x20 || tint[1] != 0x20 || tint[2] != 0x20;
    bool pass_through = s_mode == 0 && s_alpha == 31 && d_mode == 4 && d_alpha == 31;

    const ep1c12_draw_path &path = ep1c12_active_path();
    const ep1c12_draw_routine routine =
        !blend || pass_through ? path.copy[ep1c12_copy_index(flip_x, transparent, tinted)]
                               : path.draw[ep1c12_table_index(flip_x, transparent, tinted, int(s_mode), int(d_mode))];

    // The frame clips to VRAM as well; the device's own clip stays as the list
    // set it, since the cost walk and machine states read it.
    clip_rect c = clip;
    const clip_rect whole = ep1c12_whole_clip();
    if (c.min_x < whole.min_x) c.min_x = whole.min_x;
    if (c.max_x > whole.max_x) c.max_x = whole.max_x;
    if (c.min_y < whole.min_y) c.min_y = whole.min_y;
    if (c.max_y > whole.max_y) c.max_y = whole.max_y;
    routine(vram, c, &vram.pixels[0], src_x, src_y, dst_x, dst_y, sprite_w, sprite_h, flip_y, s_alpha, d_alpha,
            tint);
}
