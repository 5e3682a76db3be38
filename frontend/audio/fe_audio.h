#pragma once
// Audio output: one queued SDL device at 48000 Hz, fed through an SDL audio
// stream from the adapter's rate, with a cap on what may wait in the queue.
#include <cstdint>

#include "frontend/audio/fe_audio_device.h"

// Buffer size in sample frames for a latency setting.
int32_t fe_audio_buffer_frames(int32_t latency_ms);
// (Re)opens the device and the stream; when none opens the game plays on
// silent, and the output is tried again (fe_audio_tick).
void fe_audio_open();
void fe_audio_push(const int16_t *samples, int32_t count);
// Clears the device queue (a stalled device keeps its own) and the stream.
void fe_audio_flush();
void fe_audio_pause(bool pause);
void fe_audio_close();

// The device's life (losses and tries): fe_audio_device.h.
union SDL_Event;
// SDL_AUDIODEVICEADDED and SDL_AUDIODEVICEREMOVED.
void fe_audio_device_event(const SDL_Event &e);
// Once per loop pass: tries again when due.
void fe_audio_tick();
// Time without a device since the start, in seconds.
double fe_audio_lost_seconds();

// The device queue (SDL's by default); tests put a simulated device here.
struct fe_audio_queue_ops {
    uint32_t (*queued)(uint32_t device); // bytes waiting
    void (*queue)(uint32_t device, const void *data, uint32_t bytes);
    void (*clear)(uint32_t device);
};
extern fe_audio_queue_ops fe_audio_queue;

// The rate trim's stretch: linear interpolation of stereo frames, carried
// across frames so that their joins do not show.
struct fe_audio_stretch_state {
    double position;  // resampling position; 0 is the previous frame's last pair
    int16_t last[2];  // the previous frame's last sample pair
};
// The largest trim either way: +0.08 plays 8% more samples.
constexpr double FE_AUDIO_TRIM_MAX = 0.08;
// Output room (stereo frames) that n input frames need at any trim up to the
// largest: n x (1 + trim) rounded up, and one for the resampling position
// carried over from the frame before.
constexpr int32_t fe_audio_stretch_room(int32_t n)
{
    return n + static_cast<int32_t>(n * FE_AUDIO_TRIM_MAX) + 2;
}
// Stretches n >= 1 frames of in by trim into out (room frames at most);
// returns the frames written.  With no trim every sample is passed through
// unchanged, one sample pair late.
int32_t fe_audio_stretch(fe_audio_stretch_state *s, const int16_t *in, int32_t n, int16_t *out,
                         int32_t room, double trim);
