// Audio output through SDL's disk driver: length, gain, mute, the cap, the
// latency target and what counts as an underrun; the rate trim against a
// simulated device whose clock is off, and the trim's stretch.  (A device
// on a file that takes nothing: test_audio_posix.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/frontend/app/audio_fixture.h"

namespace {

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

struct AudioTrim : AudioOut {
    AudioTrim() { driver = "dummy"; } // nothing written; sim holds the queue
    fe_audio_queue_ops saved = fe_audio_queue;
    void SetUp() override
    {
        AudioOut::SetUp();
        fe_audio_queue = sim_queue;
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

// The device the settings name, added while the default plays, is taken at
// once; an added device of another name, or one that already plays,
// changes nothing.  (Added while none plays: test_audio_posix.cpp.)
TEST_F(AudioLoss, NamedDeviceIsTakenWhenAdded)
{
    const named_row rows[] = {
        {"named, the default playing", NAMED, true, false, false, true},
        {"named, a capture device", NAMED, true, false, true, false},
        {"named, already playing", NAMED, false, false, false, false},
        // The disk driver takes another name as its file's: one it cannot open.
        {"another name", "/nonexistent/Headset", true, false, false, false},
        {"named, the default playing, nothing opens", NAMED, true, false, false, false, true},
    };
    for (const named_row &r : rows)
        named_device_added(r);
}

// No device at the start (no sound server yet): a loss like any other,
// said in the log and to the player, and tried again every 2 s.  Where the
// driver asked for finds no server, SDL's audio does not start at all: each
// try starts it again.
TEST_F(AudioLoss, NoDeviceAtTheStartIsTriedAgain)
{
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "SDL's audio started, the output fails" : "SDL's audio not started");
        fe_audio_close();
        g_fe.audio_life = {};
        audio_clock = 1000;
        if (started) {
            output_fails(true);
        } else {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            test_setenv("SDL_AUDIODRIVER", "absent");
        }
        fe_audio_open();
        EXPECT_EQ(g_fe.audio_device, 0u);
        EXPECT_EQ(toast(), LOST);
        output_fails(false);
        test_setenv("SDL_AUDIODRIVER", driver);
        audio_clock += FE_AUDIO_RETRY_MS - 1;
        fe_audio_tick();
        EXPECT_EQ(g_fe.audio_device, 0u) << "a try before 2 s";
        audio_clock += 1;
        fe_audio_tick();
        ASSERT_NE(g_fe.audio_device, 0u);
        EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::playing);
        EXPECT_EQ(toast(), back_text(FE_AUDIO_DEFAULT_NAME));
        EXPECT_DOUBLE_EQ(fe_audio_lost_seconds(), FE_AUDIO_RETRY_MS / 1000.0);
    }
}

// A device that SDL still plays but that takes nothing: stalled after 2 s
// of frames, said once, nothing more queued on it, and what the cap turned
// away meanwhile not counted as drops.  Where the driver never tells of a
// server that goes (SDL's PipeWire one), it is closed and opened again at
// the next try, 2 s on, the new one from an empty queue; elsewhere it hangs
// with its server and is back once it takes sound again, from an empty
// queue too.  One that takes a little every 1.9 s is not lost.
TEST_F(AudioSim, DeviceTakingNoSoundIsOpenedAgainOrWaitedFor)
{
    struct row {
        const char *what;
        uint64_t takes_every_ms; // 0: never
        bool lost, tells_of_loss;
    } rows[] = {{"takes every 1.9 s", 1900, false, true},
                {"takes nothing, on a driver that never tells of a loss", 0, true, false},
                {"takes nothing, on a driver that tells of losses", 0, true, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fe_audio_driver.tells_of_loss = r.tells_of_loss ? [] { return true; } : [] { return false; };
        g_fe.audio_drops = 0;
        fe_audio_open();
        ASSERT_NE(g_fe.audio_device, 0u);
        uint64_t next_take = audio_clock + r.takes_every_ms;
        const uint64_t start = audio_clock;
        while (fe_audio_device_takes() && audio_clock - start < 6000) {
            if (r.takes_every_ms && audio_clock >= next_take) {
                sim.queued -= std::min<uint64_t>(sim.queued, 4096);
                next_take += r.takes_every_ms;
            }
            push_frames(1);
            fe_audio_tick();
            audio_clock += 16;
        }
        EXPECT_EQ(!fe_audio_device_takes(), r.lost);
        if (!r.lost)
            continue;
        EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::stalled);
        EXPECT_GE(audio_clock - start, FE_AUDIO_STALL_MS);
        EXPECT_LE(audio_clock - start, FE_AUDIO_STALL_MS + 32);
        EXPECT_EQ(toast(), STALLED);
        EXPECT_NE(g_fe.audio_device, 0u);
        EXPECT_EQ(g_fe.audio_drops, 0u) << "the time without a device counted as drops";
        const uint64_t held = sim.queued;
        fe_audio_flush(); // the menu opens, and closes again
        push_frames(3);
        EXPECT_EQ(sim.queued, held) << "queued on a stalled device, or its queue cleared";
        audio_clock += FE_AUDIO_RETRY_MS - 32;
        fe_audio_tick();
        EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::stalled) << "a try before 2 s";
        audio_clock += 32;
        fe_audio_tick();
        if (r.tells_of_loss) {
            EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::stalled) << "it took nothing";
            sim.queued -= 4096;
            audio_clock += FE_AUDIO_RETRY_MS;
            fe_audio_tick();
        }
        EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::playing);
        EXPECT_EQ(toast(), back_text(FE_AUDIO_DEFAULT_NAME));
        EXPECT_EQ(sim.queued, 0u) << "what waited from before the loss";
        push_frames(1);
        EXPECT_GT(sim.queued, 0u) << "it plays again";
        EXPECT_EQ(g_fe.audio_drops, 0u);
        EXPECT_EQ(g_fe.audio_underruns, 0u);
    }
}

// The device's life through a fake driver: what each event does in each
// state, and what the player is told.  The driver opens as the row says;
// a try closes the old device first, asks SDL to count its devices and
// starts SDL's audio again where it fell back.
struct fake_driver {
    fe_audio_opening opens;
    bool tells_of_loss;
    int opened, closed, restarted, recounted;
};
inline fake_driver fake;

struct AudioLife : testing::Test {
    fe_audio_driver_ops saved_driver = fe_audio_driver;
    uint64_t (*saved_clock)() = fe_audio_ms;
    void SetUp() override
    {
        memset(&g_fe, 0, sizeof g_fe);
        snprintf(g_fe.settings.device, sizeof g_fe.settings.device, "Headset");
        fake = fake_driver{};
        fe_audio_driver = {[](bool) { return fake.opened++, fake.opens; }, [] { fake.closed++; },
                           [] { fake.restarted++; }, [] { fake.recounted++; }, [] { return fake.tells_of_loss; }};
        sim = sim_device{};
        fe_audio_queue = sim_queue;
        audio_clock = 10000;
        fe_audio_ms = [] { return audio_clock; };
    }
    void TearDown() override
    {
        fe_audio_driver = saved_driver;
        fe_audio_queue = saved_queue;
        fe_audio_ms = saved_clock;
    }
    fe_audio_queue_ops saved_queue = fe_audio_queue;
};

enum class life_event { open, removed, named_added, stall, takes, retry_early, retry, close };
using st = fe_audio_state;
using op = fe_audio_opening;

TEST_F(AudioLife, EachEventInEachState)
{
    const std::string BACK_NAMED = back_text("Headset"), BACK_DEFAULT = back_text(FE_AUDIO_DEFAULT_NAME);
    const struct {
        const char *what;
        st from;
        life_event event;
        op opens;
        st to;
        std::string toast;
        bool tried;                 // closed, counted, restarted and opened quietly
        bool tells_of_loss = false; // the driver does (all but SDL's PipeWire one)
        bool took = false;          // the queue went down since the last push
    } rows[] = {
        {"start-up on the named device", st::closed, life_event::open, op::named, st::playing, "", false},
        {"start-up on the default", st::closed, life_event::open, op::on_default, st::on_default, "", false},
        {"start-up with no device: a loss", st::closed, life_event::open, op::none, st::lost, LOST, false},
        {"the player opens after a loss", st::lost, life_event::open, op::named, st::playing, BACK_NAMED, false},
        {"the player opens the default after a loss", st::lost, life_event::open, op::on_default, st::on_default,
         BACK_DEFAULT, false},
        {"the player opens nothing, still lost", st::lost, life_event::open, op::none, st::lost, "", false},
        {"the player picks another device", st::on_default, life_event::open, op::named, st::playing, "", false},
        {"removed while playing", st::playing, life_event::removed, op::none, st::lost, LOST, false},
        {"removed while on the default", st::on_default, life_event::removed, op::none, st::lost, LOST, false},
        {"removed while stalled: said already", st::stalled, life_event::removed, op::none, st::lost, "", false},
        {"a removal with none open", st::lost, life_event::removed, op::none, st::lost, "", false},
        {"a removal after shutdown", st::closed, life_event::removed, op::none, st::closed, "", false},
        {"the named device added over the default", st::on_default, life_event::named_added, op::named, st::playing,
         BACK_NAMED, true},
        {"added over the default, but only the default opens", st::on_default, life_event::named_added,
         op::on_default, st::on_default, "", true},
        {"added over the default, nothing opens", st::on_default, life_event::named_added, op::none, st::lost, LOST,
         true},
        {"the named device added while none plays", st::lost, life_event::named_added, op::named, st::playing,
         BACK_NAMED, true},
        {"the named device added while stalled", st::stalled, life_event::named_added, op::named, st::playing,
         BACK_NAMED, true},
        {"the named device added while it plays", st::playing, life_event::named_added, op::named, st::playing, "",
         false},
        {"taking nothing for 2 s", st::playing, life_event::stall, op::none, st::stalled, STALLED, false},
        {"the default taking nothing for 2 s", st::on_default, life_event::stall, op::none, st::stalled, STALLED,
         false},
        {"taking again within 2 s", st::playing, life_event::takes, op::none, st::playing, "", false},
        {"stalled: a try before 2 s", st::stalled, life_event::retry_early, op::named, st::stalled, "", false},
        {"stalled: the try opens it again", st::stalled, life_event::retry, op::named, st::playing, BACK_NAMED, true},
        {"stalled: the try opens nothing", st::stalled, life_event::retry, op::none, st::lost, "", true},
        {"stalled with a driver that tells of losses: kept while it takes nothing", st::stalled, life_event::retry,
         op::named, st::stalled, "", false, true},
        {"stalled with a driver that tells of losses: back once it takes", st::stalled, life_event::retry, op::named,
         st::playing, BACK_NAMED, false, true, true},
        {"a removal with a driver that tells of losses", st::playing, life_event::removed, op::none, st::lost, LOST,
         false, true},
        {"lost: a try before 2 s", st::lost, life_event::retry_early, op::named, st::lost, "", false},
        {"lost: the try opens the named device", st::lost, life_event::retry, op::named, st::playing, BACK_NAMED,
         true},
        {"lost: the try opens the default", st::lost, life_event::retry, op::on_default, st::on_default,
         BACK_DEFAULT, true},
        {"lost: the try opens nothing", st::lost, life_event::retry, op::none, st::lost, "", true},
        {"playing: no try", st::playing, life_event::retry, op::named, st::playing, "", false},
        {"shutdown while lost", st::lost, life_event::close, op::none, st::closed, "", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        fe_audio_life &life = g_fe.audio_life;
        life.state = r.from;
        life.lost_at = audio_clock - 5000;
        life.retry_at = audio_clock + 1;
        life.took_at = audio_clock - FE_AUDIO_STALL_MS;
        life.left_bytes = 4096;
        life.stalled_from = st::playing;
        sim.queued = r.took ? 4000 : 4096;
        fake.opens = r.opens;
        fake.tells_of_loss = r.tells_of_loss;
        switch (r.event) {
        case life_event::open: fe_audio_device_open(); break;
        case life_event::removed: fe_audio_device_removed(); break;
        case life_event::named_added: fe_audio_device_named_added(); break;
        case life_event::stall: fe_audio_device_pushed(4096, 4096); break;
        case life_event::takes: fe_audio_device_pushed(4000, 4096); break;
        case life_event::retry_early: fe_audio_device_tick(); break;
        case life_event::retry: audio_clock += 1; fe_audio_device_tick(); break;
        case life_event::close: fe_audio_device_close(); break;
        }
        EXPECT_EQ(life.state, r.to);
        EXPECT_EQ(g_fe.toast_text, r.toast);
        EXPECT_EQ(fake.opened, r.event == life_event::open || r.tried ? 1 : 0);
        EXPECT_EQ(fake.restarted, r.tried ? 1 : 0);
        EXPECT_EQ(fake.recounted, r.tried ? 1 : 0);
        const bool lost_after = r.to == st::lost || r.to == st::stalled;
        const bool lost_before = r.from == st::lost || r.from == st::stalled;
        if (lost_after && lost_before) {
            EXPECT_EQ(life.lost_at, audio_clock - 5000 - (r.event == life_event::retry)) << "the loss began before";
        } else if (lost_after) {
            EXPECT_EQ(life.lost_at, audio_clock) << "the loss begins";
        } else if (lost_before) {
            EXPECT_EQ(life.lost_ms, 5000u + (r.event == life_event::retry)) << "the loss counted";
        }
        if (r.tried || r.event == life_event::stall || r.event == life_event::removed) {
            EXPECT_GE(life.retry_at, audio_clock) << "tries go on from here";
        }
    }
}

// The tries follow one another every 2 s, a removal tries at once, and a
// stall waits its 2 s first.
TEST_F(AudioLife, TriesEveryTwoSeconds)
{
    fake.opens = op::none;
    fe_audio_device_open();
    EXPECT_EQ(fake.opened, 1);
    for (int s = 1; s <= 3; s++) {
        audio_clock += FE_AUDIO_RETRY_MS - 1;
        fe_audio_device_tick();
        EXPECT_EQ(fake.opened, s) << "a try before 2 s";
        audio_clock += 1;
        fe_audio_device_tick();
        EXPECT_EQ(fake.opened, s + 1);
    }
    fake.opens = op::named;
    audio_clock += FE_AUDIO_RETRY_MS;
    fe_audio_device_tick();
    EXPECT_EQ(g_fe.audio_life.state, st::playing);
    EXPECT_DOUBLE_EQ(fe_audio_lost_seconds(), 4 * FE_AUDIO_RETRY_MS / 1000.0) << "from the first open on";

    fe_audio_device_removed();
    fe_audio_device_tick();
    EXPECT_EQ(fake.opened, 6) << "a removal tries at once";

    fe_audio_device_pushed(0, 4096);
    audio_clock += FE_AUDIO_STALL_MS;
    fe_audio_device_pushed(4096, 4096);
    ASSERT_EQ(g_fe.audio_life.state, st::stalled);
    fe_audio_device_tick();
    EXPECT_EQ(fake.opened, 6) << "the stall waited its 2 s already";
    audio_clock += FE_AUDIO_RETRY_MS;
    fe_audio_device_tick();
    EXPECT_EQ(fake.opened, 7);
}

// SDL is asked to count its devices at a device event and before a try,
// not on every pass of the loop.
TEST_F(AudioLife, DevicesCountedOnlyWhenNeeded)
{
    fake.opens = op::named;
    fe_audio_device_open();
    for (int i = 0; i < 100; i++) {
        fe_audio_tick();
        audio_clock += 16;
    }
    EXPECT_EQ(fake.recounted, 0);
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.which = 99; // no device of the program's
    fe_audio_device_event(e);
    EXPECT_EQ(fake.recounted, 1);
    e.adevice.iscapture = 1;
    fe_audio_device_event(e);
    EXPECT_EQ(fake.recounted, 1) << "a capture device's";
    e.type = SDL_AUDIODEVICEADDED;
    e.adevice.iscapture = 0;
    e.adevice.which = 0;
    fe_audio_device_event(e);
    EXPECT_EQ(fake.recounted, 1) << "an addition, whose index counts what SDL has not forgotten";
}

// SDL's audio is started again at each of a loss's first 15 tries (its
// first half minute) and every 15th after.
TEST_F(AudioLife, SdlStartedAgainInALossFirstHalfMinuteThenEachHalfMinute)
{
    fake.opens = op::none;
    fe_audio_device_open();
    std::vector<int> restarted_at;
    for (int n = 1; n <= 100; n++) {
        audio_clock += FE_AUDIO_RETRY_MS;
        const int before = fake.restarted;
        fe_audio_device_tick();
        if (fake.restarted > before)
            restarted_at.push_back(n);
    }
    EXPECT_EQ(restarted_at, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 30, 45, 60, 75, 90}));
    fake.opens = op::named;
    audio_clock += FE_AUDIO_RETRY_MS;
    fe_audio_device_tick();
    fe_audio_device_removed();
    fe_audio_device_tick();
    EXPECT_EQ(fake.restarted, 21) << "a new loss's first try";
}

// SDL's audio is started again only where it fell back with no driver
// asked for.
TEST(AudioDriver, StartedAgainOnlyWhereItFellBack)
{
    const struct {
        const char *forced, *current, *first;
        bool fell_back;
    } rows[] = {
        {nullptr, "pulseaudio", "pulseaudio", false}, {nullptr, "alsa", "pulseaudio", true},
        {"", "alsa", "pulseaudio", true},             {"alsa", "alsa", "pulseaudio", false},
        {"pipewire", "pipewire", "pulseaudio", false}, {nullptr, nullptr, "pulseaudio", true},
    };
    for (const auto &r : rows)
        EXPECT_EQ(fe_audio_fell_back(r.forced, r.current, r.first), r.fell_back)
            << (r.forced ? r.forced : "(none)") << " " << (r.current ? r.current : "(none)");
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
            return (int16_t)std::lround(30000 * std::sin(2 * std::numbers::pi * j / (c ? period_r : period_l)));
        };
        const int64_t length = ramp ? 8000 : 20000;
        double slope[2] = {8, 8};
        if (!ramp)
            for (int c = 0; c < 2; c++)
                slope[c] = 30000 * 2 * std::numbers::pi / (c ? period_r : period_l) + 1;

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
