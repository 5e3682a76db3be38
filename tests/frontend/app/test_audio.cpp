// Audio output through SDL's disk driver: length, gain, mute, the cap, the
// latency target and what counts as an underrun; the rate trim against a
// simulated device whose clock is off, and the trim's stretch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

std::vector<int16_t> read_raw(const std::string &path)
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
    std::string raw;
    const char *driver = "disk";
    void SetUp() override
    {
        raw = std::string(TB77_BINARY_DIR) + "/fe_audio_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        remove(raw.c_str());
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1); // drain fast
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
        remove(raw.c_str());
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

// The disk driver writes silence whenever the queue runs dry; what was
// played is what is not silent.
size_t sounding_frames(const std::vector<int16_t> &s)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        n += s[i] != 0 || s[i + 1] != 0;
    return n;
}
int16_t steady_level(const std::vector<int16_t> &s)
{
    for (size_t i = 0; i < s.size(); i++)
        if (s[i] != 0)
            return s[i + 2000 < s.size() ? i + 2000 : i];
    return -1;
}

TEST_F(AudioOut, LengthFollowsTheRateAndVolumeScales)
{
    // 16000 frames at 16000 Hz: one second, 48000 stereo frames at the device.
    std::vector<int16_t> full = play(8000, 16000);
    // The resampler and the device keep the last few milliseconds back.
    EXPECT_LE(sounding_frames(full), 48000u + 64);
    EXPECT_GE(sounding_frames(full), 48000u - 48 * 50);
    EXPECT_EQ(steady_level(full), 8000);
    EXPECT_EQ(g_fe.audio_drops, 0u);

    remove(raw.c_str());
    g_fe.settings.volume = 50;
    EXPECT_EQ(steady_level(play(8000, 4096)), 4000); // gain 128
    remove(raw.c_str());
    g_fe.settings.volume = 100;
    g_fe.settings.mute = 1;
    std::vector<int16_t> muted = play(8000, 16000);
    EXPECT_GE(muted.size() / 2, 48000u * 99 / 100); // silence queued at the same rate
    EXPECT_EQ(sounding_frames(muted), 0u);
}

TEST_F(AudioOut, QueueOverTheCapDropsChunks)
{
    fe_audio_open();
    ASSERT_NE(g_fe.audio_device, 0u);
    SDL_PauseAudioDevice(g_fe.audio_device, 1); // nothing drains
    std::vector<int16_t> in(2 * 4096, 100);
    for (int i = 0; i < 8; i++)
        fe_audio_push(in.data(), 5000); // cut to 4096 frames
    EXPECT_GT(g_fe.audio_drops, 0u);
    // Cap for 64 ms at 48000 Hz stereo 16-bit: 32256 bytes, plus one chunk.
    EXPECT_LE(SDL_GetQueuedAudioSize(g_fe.audio_device), 32256u + 16384u);
}

TEST_F(AudioOut, NoUnderrunsCountedInTheFirstFrames)
{
    fe_audio_open();
    ASSERT_NE(g_fe.audio_device, 0u);
    std::vector<int16_t> in(2 * 1000, 100);
    g_fe.frame_counter = 120;
    fe_audio_push(in.data(), 1000);
    EXPECT_EQ(g_fe.audio_underruns, 0u);
    SDL_ClearQueuedAudio(g_fe.audio_device);
    SDL_AudioStreamClear(g_fe.audio_stream);
    g_fe.frame_counter = 121;
    fe_audio_push(in.data(), 1000);
    EXPECT_EQ(g_fe.audio_underruns, 1u);
}

TEST_F(AudioOut, QueueFilledToTheTargetAndUnderrunsOnlyWhenItRanDry)
{
    fe_audio_open();
    ASSERT_NE(g_fe.audio_device, 0u);
    SDL_PauseAudioDevice(g_fe.audio_device, 1); // nothing drains unless the test takes it
    const Uint32 target = 48 * 4 * 64;          // 64 ms at 48000 Hz stereo 16-bit
    std::vector<int16_t> in(2 * 800, 100);
    g_fe.frame_counter = 500;
    struct step {
        const char *what;
        void (*before)();
        uint32_t underruns;
    } steps[] = {
        {"first frame after opening", [] {}, 0},
        {"first frame after a flush", [] { fe_audio_flush(); }, 0},
        {"the device took everything: it ran dry", [] { SDL_ClearQueuedAudio(g_fe.audio_device); }, 1},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        fe_audio_push(in.data(), 800);
        // Silence in front of the frame's samples makes up the target.
        EXPECT_GE(SDL_GetQueuedAudioSize(g_fe.audio_device), target);
        EXPECT_LE(SDL_GetQueuedAudioSize(g_fe.audio_device), target + 4 * 2400);
        EXPECT_EQ(g_fe.audio_underruns, s.underruns);
    }
    // With the queue above the target, frames go on without an underrun.
    for (int i = 0; i < 3; i++)
        fe_audio_push(in.data(), 800);
    EXPECT_EQ(g_fe.audio_underruns, 1u);
}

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
sim_device sim;

struct AudioTrim : AudioOut {
    AudioTrim() { driver = "dummy"; } // nothing written; sim holds the queue
    fe_audio_queue_ops saved = fe_audio_queue;
    void SetUp() override
    {
        AudioOut::SetUp();
        fe_audio_queue = {[](uint32_t) { return (uint32_t)sim.queued; },
                          [](uint32_t, const void *, uint32_t bytes) {
                              sim.queued += bytes;
                              sim.started = true;
                          },
                          [](uint32_t) { sim.queued = 0; }};
    }
    void TearDown() override
    {
        fe_audio_queue = saved;
        AudioOut::TearDown();
    }
    // A minute of frames at the game's rate, each with its share of the
    // adapter's samples, into a device whose clock runs `drift` fast.
    void play_minute(double drift)
    {
        sim = sim_device{};
        fe_audio_open();
        ASSERT_NE(g_fe.audio_device, 0u);
        SDL_PauseAudioDevice(g_fe.audio_device, 1); // SDL's own queue stays empty anyway
        const SDL_AudioSpec &spec = g_fe.audio_spec;
        ASSERT_EQ(spec.freq, 48000);
        ASSERT_EQ(spec.channels, 2);
        const uint64_t block = spec.samples * 4u;
        const double period = spec.samples / (spec.freq * (1.0 + drift));
        const double fps = g_fe.adapter->fps, rate = g_fe.adapter->audio_rate;
        const int64_t frames = (int64_t)(60 * fps), per_second = (int64_t)fps;
        std::vector<int16_t> in(2 * 4096, 1000);
        double next_take = period, sum = 0;
        for (int64_t f = 0, sounding = 0; f < frames; f++) {
            for (const double now = f / fps; next_take <= now; next_take += period) {
                sim.starved += sim.started && sim.queued < block;
                sim.queued -= std::min(sim.queued, block);
            }
            if (sim.started) {
                sim.low = std::min(sim.low, sim.queued);
                sim.high = std::max(sim.high, sim.queued);
                sum += (double)sim.queued;
                if (++sounding % per_second == 0) {
                    if (sounding > 2 * per_second) {
                        sim.mean_low = std::min(sim.mean_low, sum / per_second);
                        sim.mean_high = std::max(sim.mean_high, sum / per_second);
                    }
                    sum = 0;
                }
            }
            g_fe.frame_counter = (uint64_t)f + 1;
            const int32_t n = (int32_t)(std::floor((f + 1) * rate / fps) - std::floor(f * rate / fps));
            fe_audio_push(in.data(), n);
        }
    }
};

// The queue holds the latency target however the device's clock runs: once
// the trim has found the clocks' difference every second's mean stays
// within one device buffer of it, and from the start no buffer is taken
// from a queue holding less (what the device would play as a gap), no
// underrun is counted and nothing is dropped at the cap.
TEST_F(AudioTrim, QueueHoldsTheTargetWhenTheDeviceClockIsOff)
{
    const double target = 48 * 4 * 64; // 64 ms at 48000 Hz stereo 16-bit
    const double band = 1024 * 4;      // the device buffer for 64 ms
    const struct {
        const char *what;
        double drift;
    } rows[] = {{"the device plays 6% fast", 0.06}, {"the device plays 6% slow", -0.06}, {"on time", 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        fe_audio_close();
        g_fe.audio_underruns = g_fe.audio_drops = 0;
        play_minute(row.drift);
        if (HasFatalFailure())
            return;
        printf("%s: queue %llu..%llu bytes, one-second means %.0f..%.0f (target %.0f)\n", row.what,
               (unsigned long long)sim.low, (unsigned long long)sim.high, sim.mean_low, sim.mean_high, target);
        EXPECT_EQ(sim.starved, 0u);
        EXPECT_EQ(g_fe.audio_underruns, 0u);
        EXPECT_EQ(g_fe.audio_drops, 0u);
        EXPECT_GE(sim.mean_low, target - band);
        EXPECT_LE(sim.mean_high, target + band);
    }
}

// The device going and coming back, on SDL's disk driver (whose file can
// be made to fail) and on a simulated queue, with the retries' clock in the
// test's hand.
uint64_t audio_clock = 0;
const std::string LOST = "Audio device lost; the game plays on silently until it is back";
const std::string STALLED = "Audio device stopped taking sound; the game plays on silently until it is back";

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
    void output_fails(bool fails) { setenv("SDL_DISKAUDIOFILE", fails ? "/nonexistent/fe_audio.raw" : raw.c_str(), 1); }
    void push_frames(int frames)
    {
        std::vector<int16_t> in(2 * 800, 3000);
        for (int i = 0; i < frames; i++)
            fe_audio_push(in.data(), 800);
    }
    std::string toast() const { return g_fe.toast_text; }
    // Opens the output on a file that takes nothing: SDL stops the device
    // (and posts its removal) once it plays.
    void open_on_full_file()
    {
        setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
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
};

// Removed: silent at once, a try at once and then every 2 s until one
// opens; the new device starts from an empty queue and stream, and the
// time without one is counted as that, not as underruns or drops.
TEST_F(AudioLoss, RemovedDeviceIsOpenedAgainEveryTwoSeconds)
{
    fe_audio_open();
    ASSERT_NE(g_fe.audio_device, 0u);
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    EXPECT_FALSE(g_fe.audio_lost) << "a late removal of a device that had the id before";
    fe_audio_close();
    open_on_full_file();
    g_fe.frame_counter = 500;
    push_frames(3);
    wait_stopped();
    output_fails(true);
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device + 1));
    EXPECT_FALSE(g_fe.audio_lost) << "another device's removal";
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device, true));
    EXPECT_FALSE(g_fe.audio_lost) << "a capture device's removal";
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    ASSERT_TRUE(g_fe.audio_lost);
    EXPECT_EQ(g_fe.audio_device, 0u);
    EXPECT_EQ(toast(), LOST);
    push_frames(3); // the game plays on

    fe_audio_tick(); // the first try fails
    EXPECT_EQ(g_fe.audio_device, 0u);
    output_fails(false);
    audio_clock += 1999;
    fe_audio_tick();
    EXPECT_EQ(g_fe.audio_device, 0u) << "a try before 2 s";
    EXPECT_DOUBLE_EQ(fe_audio_lost_seconds(), 1.999);
    audio_clock += 1;
    fe_audio_tick();
    ASSERT_NE(g_fe.audio_device, 0u);
    EXPECT_FALSE(g_fe.audio_lost);
    EXPECT_EQ(toast(), "Audio device back: system default");
    EXPECT_EQ(SDL_GetQueuedAudioSize(g_fe.audio_device), 0u);
    EXPECT_EQ(SDL_AudioStreamAvailable(g_fe.audio_stream), 0);
    // The first frame on the new device fills it to the target, as after
    // opening: no underrun, no drop.
    push_frames(1);
    EXPECT_LE(SDL_GetQueuedAudioSize(g_fe.audio_device), 48u * 4 * 64 + 4 * 2400);
    EXPECT_EQ(g_fe.audio_underruns, 0u);
    EXPECT_EQ(g_fe.audio_drops, 0u);
    audio_clock += 5000;
    EXPECT_DOUBLE_EQ(fe_audio_lost_seconds(), 2.0) << "the loss ended";

    // Lost again, and the player opens the output from the Audio page.
    fe_audio_close();
    open_on_full_file();
    wait_stopped();
    output_fails(true);
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    fe_audio_tick();
    ASSERT_TRUE(g_fe.audio_lost);
    audio_clock += 500;
    output_fails(false);
    fe_audio_open();
    EXPECT_FALSE(g_fe.audio_lost);
    EXPECT_EQ(toast(), "Audio device back: system default");
    EXPECT_DOUBLE_EQ(fe_audio_lost_seconds(), 2.5);
}

// The device the settings name, added while the default plays or none
// does, is taken at once; an added device of another name, or one that
// already plays, changes nothing.
TEST_F(AudioLoss, NamedDeviceIsTakenWhenAdded)
{
    const char *NAMED = "System audio output device"; // the disk driver's one device
    struct row {
        const char *what;
        const char *setting;
        bool on_default, lost, capture, taken;
        bool fails = false; // nothing opens: lost
    } rows[] = {
        {"named, the default playing", NAMED, true, false, false, true},
        {"named, no device", NAMED, false, true, false, true},
        {"named, a capture device", NAMED, true, false, true, false},
        {"named, already playing", NAMED, false, false, false, false},
        // The disk driver takes another name as its file's: one it cannot open.
        {"another name", "/nonexistent/Headset", true, false, false, false},
        {"no name set", "", true, true, false, false},
        {"named, the default playing, nothing opens", NAMED, true, false, false, false, true},
    };
    for (const row &r : rows) {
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
            ASSERT_TRUE(g_fe.audio_lost);
            output_fails(false);
        } else {
            fe_audio_open();
            ASSERT_NE(g_fe.audio_device, 0u);
            SDL_PauseAudioDevice(g_fe.audio_device, 1); // a reopen would empty the queue and start it
            push_frames(1);
        }
        g_fe.audio_on_default = r.on_default;
        g_fe.toast_text[0] = 0;
        audio_clock += 500; // before the next try
        output_fails(r.fails);
        fe_audio_device_event(device_event(SDL_AUDIODEVICEADDED, 0, r.capture));
        if (r.fails) {
            EXPECT_TRUE(g_fe.audio_lost);
            EXPECT_EQ(g_fe.audio_device, 0u);
            EXPECT_EQ(toast(), LOST);
        } else if (r.taken) {
            ASSERT_NE(g_fe.audio_device, 0u);
            EXPECT_EQ(SDL_GetAudioDeviceStatus(g_fe.audio_device), SDL_AUDIO_PLAYING);
            EXPECT_FALSE(g_fe.audio_on_default);
            EXPECT_FALSE(g_fe.audio_lost);
            EXPECT_EQ(toast(), std::string("Audio device back: ") + NAMED);
        } else if (!r.lost) {
            EXPECT_EQ(SDL_GetAudioDeviceStatus(g_fe.audio_device), SDL_AUDIO_PAUSED);
            EXPECT_GT(SDL_GetQueuedAudioSize(g_fe.audio_device), 0u);
            EXPECT_EQ(toast(), "");
        } else {
            EXPECT_EQ(g_fe.audio_device, 0u);
        }
        fe_audio_close();
        g_fe.audio_lost = false;
    }
}

// A device reopened while the menu is open stays paused with it.
TEST_F(AudioLoss, DeviceOpenedUnderTheMenuStaysPaused)
{
    open_on_full_file();
    wait_stopped();
    g_fe.menu_open = true;
    output_fails(false);
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    fe_audio_tick();
    ASSERT_NE(g_fe.audio_device, 0u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(g_fe.audio_device), SDL_AUDIO_PAUSED);
}

// A device that SDL still plays but that takes nothing: lost after 2 s of
// frames, kept open (closing it would wait on it), nothing more queued on
// it, and back once it takes sound again, from an empty queue.  One that
// takes a little every 1.9 s is not lost.
TEST_F(AudioLoss, DeviceTakingNoSoundIsLostAndBackWhenItTakesAgain)
{
    fe_audio_queue_ops saved = fe_audio_queue;
    fe_audio_queue = {[](uint32_t) { return (uint32_t)sim.queued; },
                      [](uint32_t, const void *, uint32_t bytes) { sim.queued += bytes; },
                      [](uint32_t) { sim.queued = 0; }};
    struct row {
        const char *what;
        uint64_t takes_every_ms; // 0: never
        bool lost;
    } rows[] = {{"takes every 1.9 s", 1900, false}, {"takes nothing", 0, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sim = sim_device{};
        fe_audio_open();
        ASSERT_NE(g_fe.audio_device, 0u);
        uint64_t next_take = audio_clock + r.takes_every_ms;
        const uint64_t start = audio_clock;
        while (!g_fe.audio_lost && audio_clock - start < 6000) {
            if (r.takes_every_ms && audio_clock >= next_take) {
                sim.queued -= std::min<uint64_t>(sim.queued, 4096);
                next_take += r.takes_every_ms;
            }
            push_frames(1);
            fe_audio_tick();
            audio_clock += 16;
        }
        EXPECT_EQ(g_fe.audio_lost, r.lost);
        if (!r.lost)
            continue;
        EXPECT_GE(audio_clock - start, FE_AUDIO_STALL_MS);
        EXPECT_LE(audio_clock - start, FE_AUDIO_STALL_MS + 32);
        EXPECT_EQ(toast(), STALLED);
        EXPECT_NE(g_fe.audio_device, 0u);
        // Dropped at the cap before the loss was known; none after.
        const uint32_t drops = g_fe.audio_drops;
        const uint64_t held = sim.queued;
        fe_audio_flush(); // the menu opens, and closes again
        push_frames(3);
        EXPECT_EQ(sim.queued, held) << "queued on a lost device, or its queue cleared";
        audio_clock += FE_AUDIO_RETRY_MS;
        fe_audio_tick();
        EXPECT_TRUE(g_fe.audio_lost) << "it took nothing";
        sim.queued -= 4096;
        audio_clock += FE_AUDIO_RETRY_MS - 1;
        fe_audio_tick();
        EXPECT_TRUE(g_fe.audio_lost) << "a try before 2 s";
        audio_clock += 1;
        fe_audio_tick();
        EXPECT_FALSE(g_fe.audio_lost);
        EXPECT_EQ(toast(), "Audio device back: system default");
        EXPECT_EQ(sim.queued, 0u) << "what waited from before the loss";
        EXPECT_EQ(g_fe.audio_drops, drops);
        EXPECT_EQ(g_fe.audio_underruns, 0u);
    }
    fe_audio_queue = saved;
}

// A stalled device that SDL then gives up (its file full once it plays)
// is closed at its removal and opened again.
TEST_F(AudioLoss, StalledDeviceThatGoesIsOpenedAgain)
{
    fe_audio_queue_ops saved = fe_audio_queue;
    fe_audio_queue = {[](uint32_t) { return (uint32_t)sim.queued; },
                      [](uint32_t, const void *, uint32_t bytes) { sim.queued += bytes; },
                      [](uint32_t) { sim.queued = 0; }};
    sim = sim_device{};
    open_on_full_file();
    SDL_PauseAudioDevice(g_fe.audio_device, 1); // SDL writes nothing yet
    for (int i = 0; i < 200 && !g_fe.audio_lost; i++) {
        push_frames(1);
        audio_clock += 16;
    }
    EXPECT_TRUE(g_fe.audio_stalled);
    wait_stopped();
    const double stalled_for = fe_audio_lost_seconds();
    audio_clock += 300;
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    EXPECT_EQ(g_fe.audio_device, 0u) << "closed at the removal";
    EXPECT_EQ(toast(), STALLED) << "the loss said once";
    EXPECT_NEAR(fe_audio_lost_seconds(), stalled_for + 0.3, 1e-9) << "from the stall on";
    output_fails(false);
    fe_audio_tick();
    EXPECT_FALSE(g_fe.audio_lost);
    EXPECT_FALSE(g_fe.audio_stalled);
    EXPECT_EQ(toast(), "Audio device back: system default");
    fe_audio_queue = saved;
}

uint32_t test_seed()
{
    const char *env = getenv("AUDIO_TEST_SEED");
    const uint32_t seed = env ? (uint32_t)strtoul(env, nullptr, 0) : (uint32_t)std::random_device{}();
    printf("seed %u (AUDIO_TEST_SEED=%u repeats it)\n", seed, seed);
    return seed;
}

// The stretch over random frame sizes and trims: its length, its room and
// the joins between frames, on a ramp (every step between outputs is the
// ramp's slope times the stretch's step, so a repeated, skipped or reset
// sample at a join shows) and on slow sines (no step steeper than the
// signal's own).
TEST(AudioStretch, LengthRoomAndJoinsOverRandomFrames)
{
    const uint32_t seed = test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int16_t GUARD = 0x5a5a;
    const int32_t GUARD_FRAMES = 64;
    auto frame_size = [&]() {
        switch (rng() % 4) {
        case 0: return (int32_t)(1 + rng() % 16);
        case 1: return (int32_t)(1 + rng() % 4096);
        default: return (int32_t)(1 + rng() % 800);
        }
    };
    auto trim_for = [&]() {
        switch (rng() % 8) {
        case 0: return FE_AUDIO_TRIM_MAX;
        case 1: return -FE_AUDIO_TRIM_MAX;
        default: return std::uniform_real_distribution<double>(-FE_AUDIO_TRIM_MAX, FE_AUDIO_TRIM_MAX)(rng);
        }
    };
    const double step_min = 1 / (1 + FE_AUDIO_TRIM_MAX), step_max = 1 / (1 - FE_AUDIO_TRIM_MAX);

    for (int round = 0; round < 120; round++) {
        // Left and right: a ramp of 8 a sample from -32000 up and down, or
        // two sines with periods of 500 to 5,000 samples.
        const bool ramp = round % 2 == 0;
        const double period_l = 500 + rng() % 4500, period_r = 500 + rng() % 4500;
        auto signal = [&](int64_t j, int c) -> int16_t {
            if (ramp)
                return (int16_t)(c ? 32000 - 8 * j : -32000 + 8 * j);
            return (int16_t)std::lround(30000 * std::sin(2 * M_PI * j / (c ? period_r : period_l)));
        };
        const int64_t length = ramp ? 8000 : 20000;
        double slope[2] = {8, 8};
        if (!ramp)
            for (int c = 0; c < 2; c++)
                slope[c] = 30000 * 2 * M_PI / (c ? period_r : period_l) + 1;

        fe_audio_stretch_state st{};
        st.last[0] = signal(0, 0);
        st.last[1] = signal(0, 1);
        std::vector<int16_t> out; // starts with the state's pair: position 0
        int64_t consumed = 1;
        double advanced = 0; // input samples the outputs stepped over
        while (consumed < length) {
            const int32_t n = (int32_t)std::min<int64_t>(frame_size(), length - consumed);
            const double trim = trim_for();
            std::vector<int16_t> in(2 * (size_t)n); // exactly n frames: a read past them is seen
            for (int32_t i = 0; i < n; i++)
                for (int c = 0; c < 2; c++)
                    in[2 * i + c] = signal(consumed + i, c);
            const int32_t room = fe_audio_stretch_room(n);
            std::vector<int16_t> dst(2 * (size_t)(room + GUARD_FRAMES), GUARD);
            const int32_t m = fe_audio_stretch(&st, in.data(), n, dst.data(), room + GUARD_FRAMES, trim);
            ASSERT_LE(m, room) << "n " << n << " trim " << trim;
            ASSERT_TRUE(std::all_of(dst.begin() + 2 * m, dst.end(), [&](int16_t v) { return v == GUARD; }))
                << "written past the " << m << " frames returned, n " << n << " trim " << trim;
            // What was carried from the last frame is less than one step.
            ASSERT_LE(m, n * (1 + trim) + 1) << "n " << n << " trim " << trim;
            ASSERT_GE(m, (n - step_max) * (1 + trim)) << "n " << n << " trim " << trim;
            advanced += m / (1 + trim);
            out.insert(out.end(), dst.begin(), dst.begin() + 2 * m);
            consumed += n;
        }
        const int64_t made = (int64_t)out.size() / 2;
        const int64_t taken = length - 1;
        EXPECT_GE(advanced, (double)taken - 1e-6);
        EXPECT_LT(advanced, taken + step_max);
        EXPECT_GE(made, (int64_t)std::floor(taken * (1 - FE_AUDIO_TRIM_MAX)) - 1);
        EXPECT_LE(made, (int64_t)std::ceil(taken * (1 + FE_AUDIO_TRIM_MAX)) + 1);

        for (size_t k = 2; k < out.size(); k++) {
            const int c = (int)(k % 2);
            const int32_t d = std::abs(out[k] - out[k - 2]);
            ASSERT_LE(d, slope[c] * step_max + 1) << (ramp ? "ramp" : "sine") << " output frame " << k / 2;
            if (ramp) {
                ASSERT_GE(d, 8 * step_min - 1) << "ramp output frame " << k / 2;
            }
        }
    }
}

// With no trim every sample comes out unchanged, one sample pair late,
// however the frames are cut.
TEST(AudioStretch, NoTrimPassesSamplesThrough)
{
    const uint32_t seed = test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<int16_t> all(2 * 50000);
    for (int16_t &v : all)
        v = (int16_t)rng();
    fe_audio_stretch_state st{};
    std::vector<int16_t> out;
    for (size_t at = 0; at < all.size();) {
        const int32_t n = (int32_t)std::min<size_t>(1 + rng() % 4096, (all.size() - at) / 2);
        std::vector<int16_t> dst(2 * (size_t)fe_audio_stretch_room(n));
        const int32_t m = fe_audio_stretch(&st, &all[at], n, dst.data(), fe_audio_stretch_room(n), 0);
        ASSERT_EQ(m, n);
        out.insert(out.end(), dst.begin(), dst.begin() + 2 * m);
        at += 2 * (size_t)n;
    }
    ASSERT_EQ(out.size(), all.size());
    EXPECT_TRUE(out[0] == 0 && out[1] == 0);
    EXPECT_TRUE(std::equal(out.begin() + 2, out.end(), all.begin()));
}

} // namespace
