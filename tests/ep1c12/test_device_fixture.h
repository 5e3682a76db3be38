#pragma once
// A blitter on its own: a scheduler whose time the test moves by hand, 8 MB of
// main RAM in the board's layout (64-bit host words of big-endian data), and
// a command-list writer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host_env.h"
#include "video/ep1c12/ep1c12_device.h"

namespace ep1c12_test {

constexpr uint64_t RAM_SIZE = 0x800000;
constexpr uint64_t RAM_MASK = 0x7fffff;

// Sets TB77_BLIT_THREAD for the scope of one device start.
struct blit_thread_env {
    std::string saved;
    bool had = false;
    explicit blit_thread_env(const char *value) {
        const char *old = std::getenv("TB77_BLIT_THREAD");
        had = old != nullptr;
        if (had)
            saved = old;
        if (value)
            host_set_env("TB77_BLIT_THREAD", value);
        else
            host_unset_env("TB77_BLIT_THREAD");
    }
    ~blit_thread_env() {
        if (had)
            host_set_env("TB77_BLIT_THREAD", saved.c_str());
        else
            host_unset_env("TB77_BLIT_THREAD");
    }
};

struct blit_rig {
    scheduler sched;
    // Main RAM as the board holds it (value-initialised: one memset).
    std::unique_ptr<uint64_t[]> ram{new uint64_t[RAM_SIZE / 8]()};
    ep1c12_device dev;
    uint8_t dip = 0x5a;

    // env: the TB77_BLIT_THREAD value at start (nullptr: unset).
    explicit blit_rig(const char *env = nullptr) { power_on(env); }

    // The board's sequence: configure the device, start it, reset, attach RAM,
    // reset again.
    void power_on(const char *env) {
        blit_thread_env e(env);
        dev.read_cb = [](void *ctx) -> uint32_t { return static_cast<blit_rig *>(ctx)->dip; };
        dev.read_ctx = this;
        // A restart may find a list still drawing, which reads the mask: set
        // it only on the first start (start itself stops the worker first).
        if (!dev.worker) {
            dev.ram_size = RAM_SIZE;
            dev.ram_mask = RAM_MASK;
        }
        dev.start(sched);
        dev.reset();
        dev.ram = ram.get();
        dev.reset();
    }

    void poke16(uint32_t addr, uint16_t v) {
        size_t i = size_t(((addr & RAM_MASK) >> 1) ^ 3);
        std::memcpy(reinterpret_cast<uint8_t *>(ram.get()) + i * 2, &v, 2);
    }
    uint16_t peek16(uint32_t addr) const {
        size_t i = size_t(((addr & RAM_MASK) >> 1) ^ 3);
        uint16_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t *>(ram.get()) + i * 2, 2);
        return v;
    }

    uint32_t status() { return dev.reg_read(EP1C12_REG_STATUS, 0xffffffff); }
    void write_reg(uint32_t index, uint32_t v) { dev.reg_write(index, v, 0xffffffff); }

    // START of the list at addr with the clip area at (cx, cy).
    void start_list(uint32_t addr, int32_t cx = 32, int32_t cy = 32) {
        write_reg(EP1C12_REG_LIST_ADDR, addr);
        write_reg(EP1C12_REG_CLIP_X, uint32_t(cx));
        write_reg(EP1C12_REG_CLIP_Y, uint32_t(cy));
        write_reg(EP1C12_REG_START, 1);
    }

    // Moves emulated time on by ns and fires what is due.
    void advance_ns(uint64_t ns) {
        emu_time d{int32_t(ns / 1000000000ull), int64_t(ns % 1000000000ull) * 1000000000LL};
        sched.base_time = emu_time::add(sched.base_time, d);
        sched.execute_timers();
    }

    uint32_t pixel(int32_t x, int32_t y) {
        dev.wait_blit();
        return dev.vram.pixels[size_t(y) * EP1C12_VRAM_WIDTH + size_t(x)];
    }
    void set_pixel(int32_t x, int32_t y, uint32_t v) {
        dev.wait_blit();
        dev.vram.pixels[size_t(y) * EP1C12_VRAM_WIDTH + size_t(x)] = v;
    }
};

// Writes commands into a rig's RAM from an address on.
struct list_writer {
    blit_rig &rig;
    uint32_t addr;

    list_writer &w16(uint16_t v) {
        rig.poke16(addr, v);
        addr += 2;
        return *this;
    }
    list_writer &upload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::vector<uint16_t> &pixels,
                        uint16_t code = 0x2000) {
        w16(code).w16(0).w16(0).w16(0);
        w16(uint16_t(x)).w16(uint16_t(y)).w16(uint16_t(w - 1)).w16(uint16_t(h - 1));
        for (uint32_t i = 0; i < w * h; i++)
            w16(i < pixels.size() ? pixels[i] : 0);
        return *this;
    }
    list_writer &clip(uint16_t w1, uint16_t code = 0xC000) { return w16(code).w16(w1); }
    struct draw_args {
        uint16_t w0 = 0x1000;  // code and flags: flip_x 0x800, flip_y 0x400, blend 0x200, trans 0x100
        uint8_t s_alpha = 31, d_alpha = 31;
        uint16_t src_x = 0, src_y = 0;
        int16_t dst_x = 0, dst_y = 0;
        uint16_t w = 1, h = 1;
        uint8_t tint_r = 32, tint_g = 32, tint_b = 32;
    };
    list_writer &draw(const draw_args &a) {
        w16(a.w0).w16(uint16_t((a.s_alpha << 11) | (a.d_alpha << 3)));
        w16(a.src_x).w16(a.src_y).w16(uint16_t(a.dst_x)).w16(uint16_t(a.dst_y));
        w16(uint16_t(a.w - 1)).w16(uint16_t(a.h - 1));
        w16(uint16_t(a.tint_r << 2)).w16(uint16_t((a.tint_g << 10) | (a.tint_b << 2)));
        return *this;
    }
    list_writer &end() { return w16(0); }
};

}  // namespace ep1c12_test
