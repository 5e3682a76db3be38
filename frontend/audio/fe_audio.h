#pragma once
// Audio output: one queued SDL device at 48000 Hz, fed through an SDL audio
// stream from the adapter's rate, with a cap on what may wait in the queue.
#include <cstdint>

// Buffer size in sample frames for a latency setting.
int32_t fe_audio_buffer_frames(int32_t latency_ms);
// (Re)opens the device and the stream; silent when no device opens.
void fe_audio_open();
void fe_audio_push(const int16_t *samples, int32_t count);
// Clears the device queue and the stream.
void fe_audio_flush();
void fe_audio_pause(bool pause);
void fe_audio_close();
