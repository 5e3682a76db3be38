#pragma once
// Two stand-in boards running the same image, one interpreted and one with
// the recompiler hooked in, advanced side by side with the same random slice
// lengths, and compared state for state.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cpu/sh3/sh3_bare_board.h"
#include "recomp/recomp_bus_tap.h"
#include "recomp/recomp_bare_memory.h"
#include "recomp/sh3_recompiler.h"

// Every SH-3 test image that was built.
inline std::vector<std::string> sh3prog_images() {
    std::vector<std::string> names;
    if (DIR *d = opendir(TB77_SH3PROGS_DIR)) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".bin") == 0)
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string sh3prog_path(const std::string &name) {
    return std::string(TB77_SH3PROGS_DIR) + "/" + name + ".bin";
}

// The idle-loop word of the stand-in board: a RAM group nothing uses.
constexpr uint32_t RIG_IDLE_ADDR = 0x0C7FFFF8;

inline recomp_memory rig_memory(sh3_bare_board &b) { return bare_board_memory(b, RIG_IDLE_ADDR); }

// Compiles what is queued and installs it before returning.
inline bool pump_sync(sh3_recompiler &rec, std::string &error) {
    if (!rec.translate_misses(error))
        return false;
    while (rec.job) {
        while (!rec.job_done.load())
            std::this_thread::yield();
        if (!rec.translate_misses(error))
            return false;
    }
    return true;
}

// A timer that ends timeslices at random points, the same points on both
// boards.
struct slice_chopper {
    sched_timer *timer = nullptr;
    std::mt19937 rng;
    sh3_bare_board *board = nullptr;
    uint32_t max_len = 300;

    static void fire(void *p, int32_t) {
        auto *c = static_cast<slice_chopper *>(p);
        c->arm();
    }
    void arm() {
        uint32_t n = 1 + rng() % max_len;
        timer->adjust(emu_time_from_cycles(n, SH3_BARE_CLOCK), 0, emu_time_never);
    }
    void attach(sh3_bare_board *b, uint32_t seed, uint32_t max) {
        board = b;
        rng.seed(seed);
        max_len = max;
        timer = b->sched->timer_alloc(fire, this, 16);
        arm();
    }
    void detach() {
        if (timer && board && board->sched)
            board->sched->release_timer(timer);
        timer = nullptr;
    }
};

struct recomp_rig {
    sh3_bare_board interp;
    sh3_bare_board trans;
    std::unique_ptr<sh3_recompiler> rec;
    recomp_bus_tap tap;
    slice_chopper chop_i, chop_t;
    bool translating = false;
    std::string error;

    ~recomp_rig() {
        tap.remove();
        chop_i.detach();
        chop_t.detach();
        rec.reset();
    }

    bool load_file(const std::string &path) {
        std::string why;
        return interp.load_rom_file(path, why) && trans.load_rom_file(path, why);
    }
    bool load_bytes(const std::vector<uint8_t> &img) {
        std::string why;
        return interp.load_rom(img.data(), img.size(), why) && trans.load_rom(img.data(), img.size(), why);
    }

    // Powers both boards on; the translated one translates from the reset
    // vector and is hooked only if that worked.
    bool power_on(uint32_t seed, uint32_t max_slice = 300) {
        tap.remove();
        chop_i.detach();
        chop_t.detach();
        interp.power_on();
        trans.power_on();
        if (!rec)
            rec = std::make_unique<sh3_recompiler>();
        rec->attach(rig_memory(trans));
        translating = rec->translate({0xA0000000}, error);
        if (translating) {
            rec->hook_cpu(trans.cpu.get(), nullptr);
            tap.install(trans.cpu.get(), rec.get());
        }
        if (max_slice) {
            chop_i.attach(&interp, seed, max_slice);
            chop_t.attach(&trans, seed, max_slice);
        }
        return translating;
    }

    // Runs both boards to `cycles`, pumping the recompiler every `frame`.
    void run(uint64_t cycles, uint64_t frame = 100000, bool sync = true) {
        for (uint64_t t = frame; ; t += frame) {
            uint64_t to = std::min(t, cycles);
            sh3_stop a = interp.run(to);
            sh3_stop b = trans.run(to);
            EXPECT_EQ(int(a), int(b)) << "boards stopped differently at " << to;
            if (translating) {
                bool ok = sync ? pump_sync(*rec, error) : rec->translate_misses(error);
                if (!ok) {
                    // Translation failed: the run goes on on the interpreter.
                    translating = false;
                    rec->unhook_cpu();
                }
            }
            if (a == sh3_stop::sleep || to >= cycles)
                break;
        }
    }

    void expect_same(const char *what) {
        std::vector<uint8_t> ca, cb;
        interp.cpu->save_state(ca);
        trans.cpu->save_state(cb);
        const S_ &ra = interp.cpu->regs, &rb = trans.cpu->regs;
        EXPECT_EQ(ra.pc, rb.pc) << what;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(ra.r[i], rb.r[i]) << what << " r" << i;
        EXPECT_EQ(ra.sr, rb.sr) << what;
        EXPECT_EQ(ra.icount, rb.icount) << what;
        EXPECT_TRUE(ca == cb) << what << ": CPU state differs";
        if (ca != cb)
            for (size_t i = 0; i < ca.size(); i++)
                if (ca[i] != cb[i]) {
                    ADD_FAILURE() << what << ": first CPU state difference at byte " << i;
                    break;
                }
        EXPECT_TRUE(interp.ram == trans.ram) << what << ": RAM differs";
        EXPECT_TRUE(interp.ram2 == trans.ram2) << what << ": RAM2 differs";
        EXPECT_EQ(interp.cycles(), trans.cycles()) << what;
        EXPECT_EQ(interp.cpu->interp_cycles, trans.cpu->interp_cycles + trans.cpu->native_cycles) << what;
    }

    double translated_fraction() const {
        double n = double(trans.cpu->native_cycles), i = double(trans.cpu->interp_cycles);
        return n + i > 0 ? n / (n + i) : 0;
    }
};
