// Audio cases only POSIX systems have: a device opened on a file that takes
// nothing (/dev/full), which SDL stops once it plays.
#include <gtest/gtest.h>

#include <string>

#include "tests/frontend/app/audio_fixture.h"

namespace {

// Removed: silent at once, a try at once and then every 2 s until one
// opens; the new device starts from an empty queue and stream, and the
// time without one is counted as that, not as underruns or drops.
TEST_F(AudioLoss, RemovedDeviceIsOpenedAgainEveryTwoSeconds)
{
    fe_audio_open();
    ASSERT_NE(g_fe.audio_device, 0u);
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    EXPECT_FALSE(audio_lost()) << "a late removal of a device that had the id before";
    fe_audio_close();
    open_on_full_file();
    g_fe.frame_counter = 500;
    push_frames(3);
    wait_stopped();
    output_fails(true);
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device + 1));
    EXPECT_FALSE(audio_lost()) << "another device's removal";
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device, true));
    EXPECT_FALSE(audio_lost()) << "a capture device's removal";
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    ASSERT_TRUE(audio_lost());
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
    EXPECT_FALSE(audio_lost());
    EXPECT_EQ(toast(), back_text(FE_AUDIO_DEFAULT_NAME));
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
    ASSERT_TRUE(audio_lost());
    audio_clock += 500;
    output_fails(false);
    fe_audio_open();
    EXPECT_FALSE(audio_lost());
    EXPECT_EQ(toast(), back_text(FE_AUDIO_DEFAULT_NAME));
    EXPECT_DOUBLE_EQ(fe_audio_lost_seconds(), 2.5);
}

// The device the settings name, added while none plays, is taken at once;
// with no name set, nothing is.
TEST_F(AudioLoss, NamedDeviceIsTakenWhenAddedWhileNonePlays)
{
    const named_row rows[] = {
        {"named, no device", NAMED, false, true, false, true},
        {"no name set", "", true, true, false, false},
    };
    for (const named_row &r : rows)
        named_device_added(r);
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

// A stalled device that SDL then gives up (its file full once it plays)
// is closed at its removal and opened again.
TEST_F(AudioSim, StalledDeviceThatGoesIsOpenedAgain)
{
    open_on_full_file();
    SDL_PauseAudioDevice(g_fe.audio_device, 1); // SDL writes nothing yet
    for (int i = 0; i < 200 && fe_audio_device_takes(); i++) {
        push_frames(1);
        audio_clock += 16;
    }
    EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::stalled);
    wait_stopped();
    const double stalled_for = fe_audio_lost_seconds();
    audio_clock += 300;
    fe_audio_device_event(device_event(SDL_AUDIODEVICEREMOVED, g_fe.audio_device));
    EXPECT_EQ(g_fe.audio_device, 0u) << "closed at the removal";
    EXPECT_EQ(toast(), STALLED) << "the loss said once";
    EXPECT_NEAR(fe_audio_lost_seconds(), stalled_for + 0.3, 1e-9) << "from the stall on";
    output_fails(false);
    fe_audio_tick();
    EXPECT_EQ(g_fe.audio_life.state, fe_audio_state::playing);
    EXPECT_EQ(toast(), back_text(FE_AUDIO_DEFAULT_NAME));
}

} // namespace
