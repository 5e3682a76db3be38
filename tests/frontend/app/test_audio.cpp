// Audio output through SDL's disk driver: length, gain, mute, the cap, the
// latency target and what counts as an underrun.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    void SetUp() override
    {
        raw = std::string(TB77_BINARY_DIR) + "/fe_audio_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        remove(raw.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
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
    }
    // Pushes `frames` of a constant level, then waits until the queue drains.
    std::vector<int16_t> play(int16_t level, int32_t frames)
    {
        fe_audio_open();
        EXPECT_NE(g_fe.audio_device, 0u);
        std::vector<int16_t> in(2 * 256, level);
        for (int32_t done = 0; done < frames; done += 256) {
            fe_audio_push(in.data(), 256);
            while (SDL_GetQueuedAudioSize(g_fe.audio_device) > 8192)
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

} // namespace
