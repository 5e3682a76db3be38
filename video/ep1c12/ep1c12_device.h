#pragma once
// The EP1C12 FPGA blitter as the SH-3 sees it: register block, FPGA
// configuration port, command lists copied out of main RAM at START and run on
// a worker thread (or inline), busy timing from a cost model in emulated time,
// the dirty-tile map, and the copy of the displayed window into the frame.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/scheduler.h"
#include "video/ep1c12/ep1c12_draw.h"

constexpr int32_t EP1C12_VRAM_WIDTH = 8192;
constexpr int32_t EP1C12_VRAM_HEIGHT = 4096;
constexpr size_t EP1C12_VRAM_PIXELS = size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT;
constexpr int32_t EP1C12_TILES_X = EP1C12_VRAM_WIDTH / 32;   // 256
constexpr int32_t EP1C12_TILES_Y = EP1C12_VRAM_HEIGHT / 32;  // 128
constexpr size_t EP1C12_TILE_COUNT = size_t(EP1C12_TILES_X) * EP1C12_TILES_Y;
constexpr size_t EP1C12_TILE_PIXELS = 32 * 32;

// Index in the VRAM of the first pixel of row `row` (0 to 31) of tile `tile`,
// the tile numbered (y >> 5) * 256 + (x >> 5).
inline size_t ep1c12_tile_pixel(size_t tile, int row) {
    return ((tile / EP1C12_TILES_X) * 32 + size_t(row)) * EP1C12_VRAM_WIDTH + (tile % EP1C12_TILES_X) * 32;
}
constexpr size_t EP1C12_FPGA_BYTES = 290405;
constexpr int32_t EP1C12_FPGA_CLOCKS = int32_t(EP1C12_FPGA_BYTES * 8);  // 2323240
// Every walk over a list (execution, the START cost walk, the dirty-tile walk)
// stops after this many commands, so a list without END still ends, and all
// three stop at the same command.
constexpr uint32_t EP1C12_MAX_COMMANDS = 0x400000;

// Command codes (top nibble of a command's first word).
enum : uint16_t {
    EP1C12_CMD_DRAW = 0x1000,
    EP1C12_CMD_UPLOAD = 0x2000,
    EP1C12_CMD_CLIP = 0xC000,
};

// Register word indexes (byte offset / 4).
enum : uint32_t {
    EP1C12_REG_START = 0x04 / 4,
    EP1C12_REG_LIST_ADDR = 0x08 / 4,
    EP1C12_REG_STATUS = 0x10 / 4,
    EP1C12_REG_ORIGIN_X = 0x14 / 4,
    EP1C12_REG_ORIGIN_Y = 0x18 / 4,
    EP1C12_REG_ONES_0 = 0x24 / 4,
    EP1C12_REG_ONES_1 = 0x28 / 4,
    EP1C12_REG_CLIP_X = 0x40 / 4,
    EP1C12_REG_CLIP_Y = 0x44 / 4,
    EP1C12_REG_BOARD = 0x50 / 4,
};

// The clip of the 320 x 240 window at (cx, cy) with a 32-pixel margin; not cut
// to VRAM (the draw frame does that on a copy of its own).
inline clip_rect ep1c12_visible_clip(int32_t cx, int32_t cy) {
    clip_rect c;
    c.min_x = int32_t(uint32_t(cx) - 32u);
    c.max_x = int32_t(uint32_t(cx) + 351u);
    c.min_y = int32_t(uint32_t(cy) - 32u);
    c.max_y = int32_t(uint32_t(cy) + 271u);
    return c;
}

inline clip_rect ep1c12_whole_clip() {
    clip_rect c;
    c.min_x = 0;
    c.max_x = EP1C12_VRAM_WIDTH - 1;
    c.min_y = 0;
    c.max_y = EP1C12_VRAM_HEIGHT - 1;
    return c;
}

// A 16-bit list pixel (flag, 5-5-5 RGB) as a VRAM pixel.
inline uint32_t ep1c12_upload_pixel(uint16_t p) {
    return (uint32_t(p & 0x8000) << 14) | (uint32_t(p & 0x7C00) << 9) | (uint32_t(p & 0x03E0) << 6) |
           (uint32_t(p & 0x001F) << 3);
}

// The cost of one DRAW in nanoseconds (0 with `visible` false when the DRAW
// lies outside `clip` in the cost model's unsigned view), from its words 2 to 7.
struct ep1c12_draw_cost {
    bool visible = false;
    uint32_t cost = 0;
};
ep1c12_draw_cost ep1c12_cost_draw(const uint16_t w[10], const clip_rect &clip);
// Busy time of a list of cost n: n plus 2160 ns per whole 63600 ns.
uint64_t ep1c12_busy_delay_ns(uint64_t n);

// A zeroed array straight from the system (pages cost nothing until touched):
// VRAM is 128 MiB and the list snapshot 8 MiB, and lists touch little of
// either.
// Allocation failure throws std::bad_alloc (ending the program).
void *ep1c12_zeroed_alloc(size_t bytes);
void ep1c12_zeroed_free(void *p, size_t bytes);

template <class T> struct ep1c12_zeroed_array {
    ep1c12_zeroed_array() = default;
    ~ep1c12_zeroed_array() { release(); }
    ep1c12_zeroed_array(const ep1c12_zeroed_array &) = delete;
    ep1c12_zeroed_array &operator=(const ep1c12_zeroed_array &) = delete;

    // Replaces the contents with n zeroed elements.
    void allocate(size_t n) {
        release();
        ptr = static_cast<T *>(ep1c12_zeroed_alloc(n * sizeof(T)));
        count = n;
    }
    void release() {
        if (ptr)
            ep1c12_zeroed_free(ptr, count * sizeof(T));
        ptr = nullptr;
        count = 0;
    }
    T *data() const { return ptr; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T &operator[](size_t i) const { return ptr[i]; }

private:
    T *ptr = nullptr;
    size_t count = 0;
};
struct ep1c12_device {
    struct blit_worker {
        std::mutex mutex;
        std::condition_variable cond;
        std::thread thread;
        bool job = false;
        bool quit = false;
        ep1c12_device *owner = nullptr;
        bool threaded = true;

        // Takes the device and, unless TB77_BLIT_THREAD begins with '0',
        // starts the thread that runs its lists.
        void start(ep1c12_device *device);
        // Sets quit, wakes the thread and joins it; a list being drawn is
        // finished first, one handed over but not begun is dropped.
        void stop();
        ~blit_worker() { stop(); }
    };

    using board_read_fn = uint32_t (*)(void *ctx);

    board_read_fn read_cb = nullptr;
    void *read_ctx = nullptr;
    // Tiles a list has written since the rewind keyframe last caught up.
    std::vector<uint8_t> dirty_tiles;
    // Tiles that may hold a non-zero pixel (every tile a list may write or a
    // state load filled); a tile left out is all zero, so state saves and
    // loads visit only these instead of all 128 MB.
    std::vector<uint8_t> used_tiles;
    // When set, a tile's pixels are copied here (tile after tile, 1024 each)
    // the moment it becomes dirty, before the list draws: the rewind keyframe
    // then needs no copy of the whole VRAM.
    uint32_t *dirty_copy = nullptr;
    const void *ram = nullptr;  // main RAM: 64-bit host words of big-endian data
    uint32_t reg_list_addr = 0;
    int32_t reg_origin_x = 0;
    int32_t reg_origin_y = 0;
    int32_t reg_clip_x = 0;
    int32_t reg_clip_y = 0;
    bitmap32 vram{};
    clip_rect clip{};
    const uint16_t *exec_ram = nullptr;
    uint64_t ram_size = 0;
    uint64_t ram_mask = 0;
    uint32_t list_addr = 0;
    int32_t clip_x_latched = 0;
    int32_t clip_y_latched = 0;
    ep1c12_zeroed_array<uint16_t> snapshot;
    std::unique_ptr<blit_worker> worker;
    bool pending = false;
    sched_timer *busy_timer = nullptr;
    int32_t busy = 0;
    uint64_t delay_ns = 0;
    uint16_t small_cost = 0;
    std::vector<uint8_t> fpga_bits;
    int32_t fpga_count = 0;
    uint8_t fpga_last = 0;
    int32_t fpga_image = -1;
    // Counts VRAM changes for whoever keeps copies of it: every START, and
    // (by the board) every full state load and rewind step.
    uint64_t change_count = 0;

    ep1c12_device();
    ~ep1c12_device();
    ep1c12_device(const ep1c12_device &) = delete;
    ep1c12_device &operator=(const ep1c12_device &) = delete;

    void start(scheduler &sched);
    // Stops and joins the worker (a list being drawn is finished first); the
    // owner calls it before rebuilding the device in place.  start and the
    // destructor do it themselves.
    void stop_worker();
    void reset();

    uint32_t reg_read(uint32_t index, uint32_t mask);
    void reg_write(uint32_t index, uint32_t data, uint32_t mask);
    uint32_t fpga_read() const { return 0xff; }
    void fpga_write(uint32_t offset, uint64_t data, uint64_t mask);

    void wait_blit();
    static void blit_delay_done(void *ctx, int32_t param);
    void screen_update(bitmap32 &out, const clip_rect &rect);

    void run_command_list();
    void draw_command(uint32_t &p);
    void start_blit();
    void mark_dirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void mark_dirty_from_list();

    // Checks the fields a machine state restores before the device runs on
    // them: busy 0 or 1, the cost counter within 0..63, the FPGA counters in
    // range and the configuration buffer at its size.
    bool validate(std::string &reason) const;

    uint32_t *tile_row(size_t tile, int row) const { return vram.pixels + ep1c12_tile_pixel(tile, row); }

    // Element of a RAM-layout word array holding the halfword at `addr`.
    size_t word_index(uint32_t addr) const { return size_t(((addr & ram_mask) >> 1) ^ 3); }

private:
    ep1c12_zeroed_array<uint32_t> vram_store;

    void identify_fpga();
    uint64_t cost_walk();
};
