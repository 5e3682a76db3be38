// The worker thread: TB77_BLIT_THREAD, hand-off and stop rules, restarts,
// one worker per device, and threaded runs agreeing bit for bit with inline
// ones (VRAM, dirty map, status) on a random script.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "tests/ep1c12/test_device_fixture.h"
#include "tests/support/test_process.h"

using namespace ep1c12_test;

namespace {

using draw_args = list_writer::draw_args;

TEST(Ep1c12Thread, EnvironmentChoosesThread) {
    struct row {
        const char *env;
        bool threaded;
    } rows[] = {{nullptr, true}, {"", true}, {"1", true}, {"x0", true}, {"0", false}, {"0abc", false}, {"00", false}};
    for (const row &c : rows) {
        blit_rig r(c.env);
        EXPECT_EQ(r.dev.worker->threaded, c.threaded) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(r.dev.worker->thread.joinable(), c.threaded);
    }
}

TEST(Ep1c12Thread, InlineListRunsInsideStart) {
    blit_rig r("0");
    list_writer{r, 0}.upload(3, 4, 1, 1, {0xffff}).end();
    r.start_list(0);
    // Read before any wait: the list ran inside the register write.
    EXPECT_EQ(r.dev.vram.pixels[4 * 8192 + 3], 0x20F8F8F8u);
    EXPECT_TRUE(r.dev.pending);
    r.dev.wait_blit();
    EXPECT_FALSE(r.dev.pending);
    r.dev.wait_blit();  // nothing pending: returns at once
}

TEST(Ep1c12Thread, SecondStartOrdersTheLists) {
    blit_rig r("1");
    // List A uploads a pixel, list B copies it elsewhere: B must see A's.
    list_writer{r, 0}.upload(0, 0, 1, 1, {0xffff}).end();
    draw_args a;
    a.dst_x = 200;
    a.dst_y = 200;
    list_writer{r, 0x100}.draw(a).end();
    r.start_list(0);
    r.start_list(0x100);
    EXPECT_EQ(r.pixel(200, 200), 0x20F8F8F8u);
}

TEST(Ep1c12Thread, ResetWaitsForARunningList) {
    blit_rig r("1");
    list_writer{r, 0}.upload(0, 0, 512, 64, {}).upload(6, 6, 1, 1, {0xffff}).end();
    r.start_list(0);
    r.dev.reset();  // (TSan would see the worker reading exec_ram otherwise)
    EXPECT_FALSE(r.dev.pending);
    EXPECT_EQ(r.dev.vram.pixels[6 * 8192 + 6], 0x20F8F8F8u);
    EXPECT_EQ(r.status(), 0x10u);
}

TEST(Ep1c12Thread, QuitWithJobDropsTheList) {
    blit_rig r("1");
    // A list in the snapshot, handed over together with quit.
    r.dev.snapshot[r.dev.word_index(0)] = 0x2000;
    r.dev.snapshot[r.dev.word_index(16)] = 0xffff;
    r.dev.list_addr = 0;
    ep1c12_device::blit_worker &w = *r.dev.worker;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.job = true;
        w.quit = true;
        w.cond.notify_all();
    }
    w.thread.join();
    EXPECT_TRUE(w.job);
    EXPECT_EQ(r.dev.vram.pixels[0], 0u);
}

TEST(Ep1c12Thread, StopFinishesARunningList) {
    blit_rig r("1");
    // A large upload, then a marker pixel.
    list_writer{r, 0}.upload(0, 100, 2048, 256, {}).upload(5, 5, 1, 1, {0xffff}).end();
    r.start_list(0);
    r.dev.worker->stop();
    // Either the list had begun and was finished, or it had not begun and
    // was dropped; never half drawn.
    bool ran = !r.dev.worker->job;
    EXPECT_EQ(r.dev.vram.pixels[5 * 8192 + 5], ran ? 0x20F8F8F8u : 0u);
}

size_t settled_thread_count(size_t want) { return size_t(test_settled_thread_count(int(want))); }

TEST(Ep1c12Thread, TenPowerOnsLeaveOneWorker) {
    // Sanitizer runtimes start a helper thread of their own at the first
    // thread creation: let that happen before taking the base count.
    { blit_rig warm("1"); }
    size_t base = size_t(test_steady_thread_count());
    {
        blit_rig r("1");
        for (int i = 0; i < 10; i++) {
            list_writer{r, 0}.upload(uint32_t(i), 0, 1, 1, {0xffff}).end();
            r.start_list(0);  // a list in flight at every restart
            r.power_on("1");
        }
        EXPECT_EQ(settled_thread_count(base + 1), base + 1) << "restarts of one device";
        EXPECT_EQ(r.dev.vram.pixels[0], 0u) << "VRAM is new";
        EXPECT_EQ(r.dev.exec_ram, r.dev.snapshot.data());
        size_t blit_timers = 0;
        for (const auto &t : r.sched.timer_storage)
            blit_timers += t->id == TIMER_ID_BLITTER_BUSY;
        EXPECT_EQ(blit_timers, 1u) << "the busy timer is kept, not duplicated";
        EXPECT_EQ(r.sched.active_count(), 0u) << "and not left armed";
    }
    EXPECT_EQ(settled_thread_count(base), base);

    // The board's way: the device destroyed and built anew on a new
    // scheduler every time.
    std::vector<uint64_t> ram(RAM_SIZE / 8);
    std::unique_ptr<scheduler> sched;
    std::unique_ptr<ep1c12_device> dev;
    for (int i = 0; i < 10; i++) {
        dev.reset();
        sched = std::make_unique<scheduler>();
        dev = std::make_unique<ep1c12_device>();
        dev->ram_size = RAM_SIZE;
        dev->ram_mask = RAM_MASK;
        dev->start(*sched);
        dev->reset();
        dev->ram = ram.data();
        dev->reset();
        dev->reg_write(EP1C12_REG_START, 1, 0xffffffff);
    }
    EXPECT_EQ(settled_thread_count(base + 1), base + 1) << "rebuilt devices";
    dev.reset();
    EXPECT_EQ(settled_thread_count(base), base);
}

// ------------------------------------------------- threaded == inline

// FNV-1a over 32-bit words.
uint64_t hash_words(const uint32_t *p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

constexpr int32_t AREA = 640;  // every list writes inside AREA x AREA

// A random list at addr: uploads, clips and draws of every kind.
uint32_t random_list(blit_rig &r, std::mt19937 &rng, uint32_t addr) {
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    list_writer l{r, addr};
    int count = 1 + int(pick(12));
    for (int c = 0; c < count; c++) {
        switch (pick(6)) {
        case 0: {
            uint32_t w = 1 + pick(24), h = 1 + pick(24);
            std::vector<uint16_t> px(w * h);
            for (uint16_t &p : px)
                p = uint16_t(rng());
            l.upload(pick(512), pick(512), w, h, px);
            break;
        }
        case 1:
            l.clip(uint16_t(pick(2)));
            break;
        default: {
            draw_args a;
            a.w0 = uint16_t(0x1000 | (rng() & 0x0FFF));
            a.s_alpha = uint8_t(pick(32));
            a.d_alpha = uint8_t(pick(32));
            a.src_x = uint16_t(pick(480));
            a.src_y = uint16_t(pick(480));
            a.dst_x = int16_t(int32_t(pick(560)) - 40);
            a.dst_y = int16_t(int32_t(pick(560)) - 40);
            a.w = uint16_t(1 + pick(64));
            a.h = uint16_t(1 + pick(64));
            bool neutral = pick(3) == 0;
            a.tint_r = uint8_t(neutral ? 32 : pick(64));
            a.tint_g = uint8_t(neutral ? 32 : pick(64));
            a.tint_b = uint8_t(neutral ? 32 : pick(64));
            l.draw(a);
            break;
        }
        }
    }
    l.end();
    return l.addr;
}

struct script_result {
    std::vector<uint64_t> trace;
    uint64_t vram_hash = 0;
    std::vector<uint8_t> dirty;
    int unmarked_changes = 0;
};

script_result run_script(const char *env, uint32_t seed) {
    script_result out;
    out.vram_hash = 1469598103934665603ull;
    auto r = std::make_unique<blit_rig>(env);
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    std::vector<uint32_t> lists;
    uint32_t next = 0x1000;
    std::vector<uint32_t> frame_px(320 * 240);
    bitmap32 frame{};
    frame.pixels = frame_px.data();
    frame.width = 320;
    frame.height = 240;
    frame.stride = 320;
    clip_rect all{};
    all.max_x = 319;
    all.max_y = 239;
    std::vector<uint32_t> before(size_t(AREA) * AREA);

    for (int step = 0; step < 160; step++) {
        switch (pick(8)) {
        case 0:
        case 1: {  // the CPU writes a new list, possibly over an old one
            uint32_t at = pick(4) == 0 && !lists.empty() ? lists[pick(uint32_t(lists.size()))] : next;
            uint32_t end = random_list(*r, rng, at);
            if (at == next) {
                lists.push_back(at);
                next = (end + 0x100) & ~0xffu;
            }
            break;
        }
        case 2: {  // register writes
            uint32_t v = pick(96);
            uint32_t reg[] = {EP1C12_REG_ORIGIN_X, EP1C12_REG_ORIGIN_Y, EP1C12_REG_CLIP_X, EP1C12_REG_CLIP_Y};
            r->dev.reg_write(reg[pick(4)], v, pick(2) ? 0xffffffff : 0x000000ff);
            break;
        }
        case 3:
        case 4:
        case 5: {  // START, with a check of what it changed against the map
            if (lists.empty())
                break;
            r->dev.wait_blit();
            for (int32_t y = 0; y < AREA; y++)
                std::memcpy(&before[size_t(y) * AREA], &r->dev.vram.pixels[size_t(y) * 8192], AREA * 4);
            std::fill(r->dev.dirty_tiles.begin(), r->dev.dirty_tiles.end(), 0);
            r->start_list(lists[pick(uint32_t(lists.size()))], int32_t(pick(96)), int32_t(pick(96)));
            // Scribble over live RAM at once: the list runs from its snapshot.
            // (Put back afterwards, so later lists stay lists.)
            std::vector<uint64_t> saved(r->ram.get(), r->ram.get() + next / 8 + 1);
            for (uint32_t a = 0x1000; a < next; a += 2)
                if (pick(64) == 0)
                    r->poke16(a, uint16_t(rng()));
            out.trace.push_back(r->status());
            r->dev.wait_blit();
            std::copy(saved.begin(), saved.end(), r->ram.get());
            for (int32_t y = 0; y < AREA; y++)
                for (int32_t x = 0; x < AREA; x++)
                    if (r->dev.vram.pixels[size_t(y) * 8192 + size_t(x)] != before[size_t(y) * AREA + size_t(x)] &&
                        !r->dev.dirty_tiles[size_t(y >> 5) * 256 + size_t(x >> 5)])
                        out.unmarked_changes++;
            uint64_t h = 1469598103934665603ull;
            for (uint8_t t : r->dev.dirty_tiles)
                h = (h ^ t) * 1099511628211ull;
            out.trace.push_back(h);
            break;
        }
        case 6:  // vblank's screen copy
            r->dev.screen_update(frame, all);
            out.trace.push_back(hash_words(frame_px.data(), frame_px.size()));
            break;
        default:  // time passes; the game polls the status
            r->advance_ns(pick(40000));
            out.trace.push_back(r->status());
            break;
        }
    }
    r->dev.wait_blit();
    for (int32_t y = 0; y < AREA; y++)
        out.vram_hash = hash_words(&r->dev.vram.pixels[size_t(y) * 8192], AREA, out.vram_hash);
    out.dirty = r->dev.dirty_tiles;
    return out;
}

TEST(Ep1c12Thread, ThreadedMatchesInline) {
    uint32_t seed = std::random_device{}();
    for (uint32_t s : {1u, seed}) {
        SCOPED_TRACE("seed " + std::to_string(s));
        script_result a = run_script("0", s);
        script_result b = run_script("1", s);
        EXPECT_EQ(a.trace, b.trace);
        EXPECT_EQ(a.vram_hash, b.vram_hash);
        EXPECT_EQ(a.dirty, b.dirty);
        EXPECT_EQ(a.unmarked_changes, 0) << "inline";
        EXPECT_EQ(b.unmarked_changes, 0) << "threaded";
    }
}

}  // namespace
