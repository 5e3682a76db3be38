// Registers, FPGA configuration port, lifecycle, the worker hand-off and the
// screen copy.
#include "video/ep1c12/ep1c12_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/host_memory.h"
#include "core/no_coverage.h"

void *ep1c12_zeroed_alloc(size_t bytes) { return host_pages_zeroed(bytes == 0 ? 1 : bytes); }

void ep1c12_zeroed_free(void *p, size_t bytes) { host_pages_free(p, bytes == 0 ? 1 : bytes); }

ep1c12_device::ep1c12_device() = default;

// The worker reads VRAM and the snapshot, so it goes before either is freed.
ep1c12_device::~ep1c12_device() { worker.reset(); }

// ------------------------------------------------------------------ worker

void ep1c12_device::blit_worker::start(ep1c12_device *device) {
    owner = device;
    const char *env = std::getenv("TB77_BLIT_THREAD");
    if (env && env[0] == '0') {
        threaded = false;
        return;
    }
    threaded = true;
    thread = std::thread([w = this] {
        std::unique_lock<std::mutex> lock(w->mutex);
        for (;;) {
            while (!w->job && !w->quit)
                w->cond.wait(lock);
            if (w->quit)
                return;
            lock.unlock();
            w->owner->run_command_list();
            lock.lock();
            w->job = false;
            w->cond.notify_all();
        }
    });
}

void ep1c12_device::blit_worker::stop() {
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        cond.notify_all();
    }
    thread.join();
}

// --------------------------------------------------------------- lifecycle

void ep1c12_device::start(scheduler &sched) {
    // Stop and join the old worker before anything its thread reads goes.
    stop_worker();

    vram_store.allocate(EP1C12_VRAM_PIXELS);
    vram.pixels = vram_store.data();
    vram.width = EP1C12_VRAM_WIDTH;
    vram.height = EP1C12_VRAM_HEIGHT;
    vram.stride = EP1C12_VRAM_WIDTH;

    clip = ep1c12_whole_clip();

    // Sized to cover every element the address mask can select, whatever
    // ram_size says, so a list word can never index past the snapshot.
    size_t words = size_t(ram_size / 2);
    size_t reach = size_t((ram_mask >> 1) | 3) + 1;
    if (words < reach)
        words = reach;
    snapshot.allocate(words);
    exec_ram = snapshot.data();

    dirty_tiles.assign(EP1C12_TILE_COUNT, 0);
    used_tiles.assign(EP1C12_TILE_COUNT, 0);

    // A restart on the same scheduler keeps its one timer, disarmed, so no old
    // expiry is left to fire.  The pointer is trusted only when this
    // scheduler still holds it as our timer: a rebuilt scheduler freed it.
    bool ours = false;
    if (busy_timer) {
        for (const auto &t : sched.timer_storage)
            if (t.get() == busy_timer)
                ours = true;
        ours = ours && busy_timer->callback == &ep1c12_device::blit_delay_done && busy_timer->ptr == this &&
               busy_timer->id == TIMER_ID_BLITTER_BUSY;
    }
    if (!ours)
        busy_timer = sched.timer_alloc(&ep1c12_device::blit_delay_done, this, TIMER_ID_BLITTER_BUSY);
    busy_timer->adjust(emu_time_never, 0, emu_time_never);

    fpga_count = 0;
    fpga_bits.assign(EP1C12_FPGA_BYTES, 0);
    fpga_last = 0;
    fpga_image = -1;

    worker = std::make_unique<blit_worker>();
    worker->start(this);
}

void ep1c12_device::stop_worker() {
    worker.reset();
    pending = false;
}

void ep1c12_device::reset() {
    // A list still drawing reads exec_ram: let it finish first.
    wait_blit();
    exec_ram = snapshot.data();
    ep1c12_build_tables();
    busy = 0;
}

void ep1c12_device::blit_delay_done(void *ctx, int32_t) { static_cast<ep1c12_device *>(ctx)->busy = 0; }

void ep1c12_device::wait_blit() {
    if (!pending)
        return;
    if (worker && worker->threaded) {
        std::unique_lock<std::mutex> lock(worker->mutex);
        while (worker->job)
            worker->cond.wait(lock);
    }
    pending = false;
}

// --------------------------------------------------------------- registers

uint32_t ep1c12_device::reg_read(uint32_t index, uint32_t) {
    switch (index) {
    case EP1C12_REG_STATUS:
        return busy == 0 ? 0x10 : 0;
    case EP1C12_REG_ONES_0:
    case EP1C12_REG_ONES_1:
        return 0xffffffff;
    case EP1C12_REG_BOARD:
        return read_cb ? read_cb(read_ctx) : 0;
    default:
        return 0;
    }
}

namespace {
template <class T> void merge_under_mask(T &reg, uint32_t data, uint32_t mask) {
    reg = T((data & mask) | (uint32_t(reg) & ~mask));
}
}  // namespace

void ep1c12_device::reg_write(uint32_t index, uint32_t data, uint32_t mask) {
    switch (index) {
    case EP1C12_REG_START:
        if ((mask & 0xff) != 0 && (data & 1) != 0) {
            wait_blit();
            start_blit();
        }
        break;
    case EP1C12_REG_LIST_ADDR:
        merge_under_mask(reg_list_addr, data, mask);
        break;
    case EP1C12_REG_ORIGIN_X:
        merge_under_mask(reg_origin_x, data, mask);
        break;
    case EP1C12_REG_ORIGIN_Y:
        merge_under_mask(reg_origin_y, data, mask);
        break;
    case EP1C12_REG_CLIP_X:
        merge_under_mask(reg_clip_x, data, mask);
        break;
    case EP1C12_REG_CLIP_Y:
        merge_under_mask(reg_clip_y, data, mask);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------- FPGA port

void ep1c12_device::fpga_write(uint32_t, uint64_t data, uint64_t mask) {
    if ((mask & 0xff) == 0)
        return;
    uint8_t v = uint8_t(data);
    bool clock = (v & 0x10) && !(fpga_last & 0x10) && (v & 0x08);
    if (clock) {
        if (fpga_count >= EP1C12_FPGA_CLOCKS) {
            // Past the image: counted, bit dropped (the count saturates
            // rather than wrap into a negative index).
            if (fpga_count < INT32_MAX)
                fpga_count++;
            fpga_last = v;
            return;
        }
        // A negative count (only from a bad state) stores nothing.
        if (fpga_count >= 0) {
            if ((v & 0x20) && size_t(fpga_count >> 3) < fpga_bits.size())
                fpga_bits[size_t(fpga_count >> 3)] |= uint8_t(1u << (fpga_count & 7));
            fpga_count++;
        }
    }
    fpga_last = v;
    if (fpga_count == EP1C12_FPGA_CLOCKS)
        identify_fpga();
}

void ep1c12_device::identify_fpga() {
    uint32_t sum = 0;
    for (uint8_t b : fpga_bits)
        sum += b;
    switch (sum & 0xff) {
    case 0x03: fpga_image = 0; break;
    case 62: fpga_image = 1; break;
    case 0xF9: fpga_image = 2; break;
    case 0xE1: fpga_image = 3; break;
    default: fpga_image = -1; break;
    }
}

// ------------------------------------------------------------ screen copy

TB_NO_COVERAGE void ep1c12_device::screen_update(bitmap32 &out, const clip_rect &rect) {
    wait_blit();
    if (!vram.pixels || !out.pixels)
        return;
    // Never write outside the destination, whatever rectangle is asked for.
    int32_t x0 = rect.min_x < 0 ? 0 : rect.min_x;
    int32_t y0 = rect.min_y < 0 ? 0 : rect.min_y;
    int32_t x1 = rect.max_x > out.width - 1 ? out.width - 1 : rect.max_x;
    int32_t y1 = rect.max_y > out.height - 1 ? out.height - 1 : rect.max_y;
    if (x1 < x0)
        return;
    const uint32_t *src = &vram.pixels[0];
    const uint32_t sx0 = (uint32_t(reg_origin_x) + uint32_t(x0)) & uint32_t(EP1C12_VRAM_WIDTH - 1);
    const size_t width = size_t(x1 - x0) + 1;
    for (int32_t y = y0; y <= y1; y++) {
        uint32_t sy = (uint32_t(reg_origin_y) + uint32_t(y)) & uint32_t(EP1C12_VRAM_HEIGHT - 1);
        const uint32_t *row = src + size_t(sy) * EP1C12_VRAM_WIDTH;
        uint32_t *dst = &out.pixels[size_t(y) * size_t(out.stride) + size_t(x0)];
        // A row is at most a few runs: up to the right edge of VRAM, then on
        // from column 0.
        size_t done = 0;
        size_t sx = sx0;
        while (done < width) {
            size_t run = std::min(width - done, size_t(EP1C12_VRAM_WIDTH) - sx);
            std::memcpy(dst + done, row + sx, run * sizeof(uint32_t));
            done += run;
            sx = 0;
        }
    }
}

// ------------------------------------------------------------ state checks

bool ep1c12_device::validate(std::string &reason) const {
    if (busy != 0 && busy != 1) {
        reason = "blitter: busy flag out of range";
        return false;
    }
    if (small_cost > 63) {
        reason = "blitter: command cost counter out of range";
        return false;
    }
    if (fpga_count < 0) {
        reason = "blitter: negative FPGA clock count";
        return false;
    }
    if (fpga_image < -1 || fpga_image > 3) {
        reason = "blitter: unknown FPGA image number";
        return false;
    }
    if (fpga_bits.size() != EP1C12_FPGA_BYTES) {
        reason = "blitter: FPGA image buffer has the wrong size";
        return false;
    }
    return true;
}
