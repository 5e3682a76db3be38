#pragma once
// Audio output through SDL's disk driver and a simulated device queue, with
// the retries' clock in the test's hand.  For every system (test_audio.cpp)
// and the cases only POSIX systems have (test_audio_posix.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

inline std::vector<int16_t> read_raw(const std::string &path)
{
    std::vector<int16_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    int16_t buf[4096];
    size_t n;
    while ((n = fread(buf, 2, 4096, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

struct AudioOut : testing::Test {
    std::string folder, raw;
    const char *driver = "disk";
    void SetUp() override
    {
        folder = test_temp_dir("fe_audio_");
        raw = test_join(folder, std::string("fe_audio_") +
                                    testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
        test_setenv("SDL_AUDIODRIVER", driver);
        test_setenv("SDL_DISKAUDIOFILE", raw.c_str());
        test_setenv("SDL_DISKAUDIODELAY", "1"); // drain fast
        // SDL's getenv on Windows hands every call one buffer, so the disk
        // driver's file name would become the delay it reads next: there
        // the driver keeps its own pace.
        const char *file = SDL_getenv("SDL_DISKAUDIOFILE");
        SDL_getenv("SDL_DISKAUDIODELAY");
        if (!file || raw != file)
            test_setenv("SDL_DISKAUDIODELAY", nullptr);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
        memset(&g_fe, 0, sizeof g_fe);
        g_fe.adapter_copy = fake_adapter();
        g_fe.adapter = &g_fe.adapter_copy;
        g_fe.settings.volume = 100;
        g_fe.settings.latency_ms = 64;
    }
    void TearDown() override
    {
        fe_audio_close();
        SDL_Quit();
        test_remove_tree(folder);
    }
    // Pushes `frames` of a constant level, then waits until the queue drains.
    // The disk driver plays far faster than real time; each frame waits until
    // it has taken the queue down to the latency target (plus half of its
    // 4,096-byte buffer, so that the level seen at the pushes averages the
    // target), where the rate trim leaves the length alone.
    std::vector<int16_t> play(int16_t level, int32_t frames)
    {
        fe_audio_open();
        EXPECT_NE(g_fe.audio_device, 0u);
        const uint32_t resume = 48 * 4 * g_fe.settings.latency_ms + 2048;
        std::vector<int16_t> in(2 * 256, level);
        for (int32_t done = 0; done < frames; done += 256) {
            fe_audio_push(in.data(), 256);
            while (SDL_GetQueuedAudioSize(g_fe.audio_device) > resume)
                SDL_Delay(1);
        }
        while (SDL_GetQueuedAudioSize(g_fe.audio_device) > 0)
            SDL_Delay(1);
        SDL_Delay(30);
        fe_audio_close();
        return read_raw(raw);
    }
};

// A device that takes whole buffers from its queue on a simulated clock
// running `drift` off the nominal rate, as a sound card with its own
// crystal does, with no timing of the host entering.
struct sim_device {
    uint64_t queued = 0;  // bytes
    bool started = false; // sound was queued: silence before it is no dropout
    uint32_t starved = 0; // buffers taken from a queue holding less than one
    // The queue seen before each frame's samples once sound was queued: its
    // lowest and highest, and the lowest and highest of its one-second means
    // after the first two, where the trim finds the clocks' difference.
    double mean_low = 1e12, mean_high = 0;
    uint64_t low = UINT64_MAX, high = 0;
};
inline sim_device sim;
// The device queue kept in `sim`.
inline const fe_audio_queue_ops sim_queue = {[](uint32_t) { return (uint32_t)sim.queued; },
                                             [](uint32_t, const void *, uint32_t bytes) {
                                                 sim.queued += bytes;
                                                 sim.started = true;
                                             },
                                             [](uint32_t) { sim.queued = 0; }};

// The device going and coming back, on SDL's disk driver (whose file can
// be made to fail) and on a simulated queue, with the retries' clock in the
// test's hand.
inline uint64_t audio_clock = 0;
inline const std::string LOST = FE_AUDIO_LOST_TEXT, STALLED = FE_AUDIO_STALLED_TEXT;
inline std::string back_text(const char *name)
{
    char text[256];
    snprintf(text, sizeof text, FE_AUDIO_BACK_TEXT, name);
    return text;
}
inline bool audio_lost()
{
    return g_fe.audio_life.state == fe_audio_state::lost;
}

inline const char *const NAMED = "System audio output device"; // the disk driver's one device

struct named_row {
    const char *what;
    const char *setting;
    bool on_default, lost, capture, taken;
    bool fails = false; // nothing opens: lost
};

struct AudioLoss : AudioOut {
    uint64_t (*saved_clock)() = fe_audio_ms;
    void SetUp() override
    {
        AudioOut::SetUp();
        audio_clock = 1000;
        fe_audio_ms = [] { return audio_clock; };
    }
    void TearDown() override
    {
        fe_audio_ms = saved_clock;
        AudioOut::TearDown();
    }
    static SDL_Event device_event(uint32_t type, uint32_t which, bool capture = false)
    {
        SDL_Event e{};
        e.type = type;
        e.adevice.which = which;
        e.adevice.iscapture = capture;
        return e;
    }
    // The disk driver cannot open a file in a folder that does not exist.
    void output_fails(bool fails) { test_setenv("SDL_DISKAUDIOFILE", fails ? "/nonexistent/fe_audio.raw" : raw.c_str()); }
    void push_frames(int frames)
    {
        std::vector<int16_t> in(2 * 800, 3000);
        for (int i = 0; i < frames; i++)
            fe_audio_push(in.data(), 800);
    }
    std::string toast() const { return g_fe.toast_text; }
    // Opens the output on a file that takes nothing (/dev/full, on POSIX
    // systems): SDL stops the device (and posts its removal) once it plays.
    void open_on_full_file()
    {
        test_setenv("SDL_DISKAUDIOFILE", "/dev/full");
        fe_audio_open();
        ASSERT_NE(g_fe.audio_device, 0u);
    }
    static void wait_stopped()
    {
        SDL_PauseAudioDevice(g_fe.audio_device, 0);
        for (int ms = 0; ms < 10000 && SDL_GetAudioDeviceStatus(g_fe.audio_device) != SDL_AUDIO_STOPPED; ms++)
            SDL_Delay(1);
        ASSERT_EQ(SDL_GetAudioDeviceStatus(g_fe.audio_device), SDL_AUDIO_STOPPED);
    }
    // The device the settings name (`r.setting`), added while the default
    // plays or none does (`r.lost`: the device lost after
    // open_on_full_file opened it on a file that takes nothing).
    void named_device_added(const named_row &r)
    {
        SCOPED_TRACE(r.what);
        snprintf(g_fe.settings.device, sizeof g_fe.settings.device, "%s", r.setting);
        output_fails(false);
        if (r.lost) {
            open_on_full_file();
            wait_stopped();
            output_fails(true);
            fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
            fe_audio_tick();
            ASSERT_EQ(g_fe.audio_device, 0u);
            ASSERT_TRUE(audio_lost());
            output_fails(false);
        } else {
            fe_audio_open();
            ASSERT_NE(g_fe.audio_device, 0u);
            SDL_PauseAudioDevice(g_fe.audio_device, 1); // a reopen would empty the queue and start it
            push_frames(1);
        }
        if (!r.lost)
            g_fe.audio_life.state = r.on_default ? fe_audio_state::on_default : fe_audio_state::playing;
        g_fe.toast_text[0] = 0;
        audio_clock += 500; // before the next try
        output_fails(r.fails);
        fe_audio_device_event(device_event(SDL_AUDIODEVICEADDED, 0, r.capture));
        if (r.fails) {
            EXPECT_TRUE(audio_lost());
            EXPECT_EQ(g_fe.audio_device, 0u);
            EXPECT_EQ(toast(), LOST);
        } else if (r.taken) {
            ASSERT_NE(g_fe.audio_device, 0u);
            EXPECT_EQ(SDL_GetAudioDeviceStatus(g_fe.audio_device), SDL_AUDIO_PLAYING);
            EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::playing);
            EXPECT_EQ(toast(), back_text(NAMED));
        } else if (!r.lost) {
            EXPECT_EQ(SDL_GetAudioDeviceStatus(g_fe.audio_device), SDL_AUDIO_PAUSED);
            EXPECT_GT(SDL_GetQueuedAudioSize(g_fe.audio_device), 0u);
            EXPECT_EQ(toast(), "");
        } else {
            EXPECT_EQ(g_fe.audio_device, 0u);
        }
        fe_audio_close();
    }
};

// A device queue of the test's own (`sim`), which a new device starts empty.
struct AudioSim : AudioLoss {
    fe_audio_queue_ops saved_queue = fe_audio_queue;
    fe_audio_driver_ops saved_driver = fe_audio_driver;
    inline static fe_audio_opening (*sdl_open)(bool) = nullptr;
    void SetUp() override
    {
        AudioLoss::SetUp();
        sim = sim_device{};
        fe_audio_queue = sim_queue;
        sdl_open = fe_audio_driver.open;
        fe_audio_driver.open = [](bool quiet) {
            sim.queued = 0;
            return sdl_open(quiet);
        };
    }
    void TearDown() override
    {
        fe_audio_close();
        fe_audio_driver = saved_driver;
        fe_audio_queue = saved_queue;
        AudioLoss::TearDown();
    }
};
