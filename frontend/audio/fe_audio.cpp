// Audio output: gain, rate conversion and the queue cap.
#include "frontend/audio/fe_audio.h"

#include "frontend/app/fe_pending.h"
#include "frontend/fe_context.h"

enum { AUDIO_SCRATCH_FRAMES = 4096, AUDIO_CHUNK_BYTES = 16384 };

int32_t fe_audio_buffer_frames(int32_t latency_ms)
{
    if (latency_ms < 24)
        return 256;
    for (int32_t d = 256; d <= 2048; d *= 2)
        if (d * 2000 / 48000 >= latency_ms / 4)
            return 2 * d;
    return 4096;
}

void fe_audio_close()
{
    if (g_fe.audio_device)
        SDL_CloseAudioDevice(g_fe.audio_device);
    g_fe.audio_device = 0;
    if (g_fe.audio_stream)
        SDL_FreeAudioStream(g_fe.audio_stream);
    g_fe.audio_stream = nullptr;
}

void fe_audio_open()
{
    fe_audio_close();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = (Uint16)fe_audio_buffer_frames(g_fe.settings.latency_ms);
    const int allow = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    if (g_fe.settings.device[0]) {
        g_fe.audio_device = SDL_OpenAudioDevice(g_fe.settings.device, 0, &want, &g_fe.audio_spec, allow);
        if (!g_fe.audio_device)
            log_printf("audio device '%s' unavailable (%s); using default", g_fe.settings.device, SDL_GetError());
    }
    if (!g_fe.audio_device) {
        g_fe.audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &g_fe.audio_spec, allow);
        if (!g_fe.audio_device) {
            log_printf("audio disabled: %s", SDL_GetError());
            return;
        }
    }
    int in_rate = (int)(g_fe.adapter->audio_rate + 0.5);
    g_fe.audio_stream = SDL_NewAudioStream(AUDIO_S16SYS, 2, in_rate, g_fe.audio_spec.format,
                                           g_fe.audio_spec.channels, g_fe.audio_spec.freq);
    if (!g_fe.audio_stream)
        log_printf("audio stream failed: %s", SDL_GetError());
    log_printf("audio: %d Hz, %d ch, buffer %d samples, target latency %d ms", g_fe.audio_spec.freq,
               g_fe.audio_spec.channels, g_fe.audio_spec.samples, g_fe.settings.latency_ms);
    SDL_PauseAudioDevice(g_fe.audio_device, 0);
}

void fe_audio_push(const int16_t *samples, int32_t count)
{
    if (!g_fe.audio_device || count <= 0 || !g_fe.audio_stream)
        return;
    const int32_t gain = g_fe.settings.mute ? 0 : g_fe.settings.volume * 256 / 100;
    const int32_t n = count < AUDIO_SCRATCH_FRAMES ? count : AUDIO_SCRATCH_FRAMES;
    for (int32_t i = 0; i < 2 * n; i++)
        g_fe.audio_scratch[i] = (int16_t)((gain * samples[i]) >> 8);
    SDL_AudioStreamPut(g_fe.audio_stream, g_fe.audio_scratch, n * 4);

    const uint32_t rate = (uint32_t)g_fe.audio_spec.freq * g_fe.audio_spec.channels *
                          (SDL_AUDIO_BITSIZE(g_fe.audio_spec.format) / 8);
    const uint64_t cap = (uint64_t)(rate / 1000) * (uint64_t)(g_fe.settings.latency_ms + 20) * 2;
    static uint8_t chunk[AUDIO_CHUNK_BYTES];
    for (;;) {
        int got = SDL_AudioStreamGet(g_fe.audio_stream, chunk, sizeof chunk);
        if (got <= 0)
            break;
        Uint32 queued = SDL_GetQueuedAudioSize(g_fe.audio_device);
        if (queued == 0 && g_fe.frame_counter > 120)
            g_fe.audio_underruns++;
        if (rate >= 1000 && queued > cap) {
            g_fe.audio_drops++;
            continue;
        }
        SDL_QueueAudio(g_fe.audio_device, chunk, (Uint32)got);
    }
}

void fe_audio_flush()
{
    if (g_fe.audio_device)
        SDL_ClearQueuedAudio(g_fe.audio_device);
    if (g_fe.audio_stream)
        SDL_AudioStreamClear(g_fe.audio_stream);
}

void fe_audio_pause(bool pause)
{
    if (g_fe.audio_device)
        SDL_PauseAudioDevice(g_fe.audio_device, pause ? 1 : 0);
}
