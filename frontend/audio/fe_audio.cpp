// Audio output: gain, rate conversion, the latency target and the queue cap.
#include "frontend/audio/fe_audio.h"

#include "frontend/app/fe_pending.h"
#include "frontend/fe_context.h"

#include <cstring>

enum { AUDIO_SCRATCH_FRAMES = 4096, AUDIO_CHUNK_BYTES = 16384 };
// Room for a frame's samples stretched by the largest rate trim.
enum { AUDIO_TRIMMED_FRAMES = fe_audio_stretch_room(AUDIO_SCRATCH_FRAMES) };

namespace {

uint32_t sdl_queued(uint32_t device)
{
    return SDL_GetQueuedAudioSize(device);
}
void sdl_queue(uint32_t device, const void *data, uint32_t bytes)
{
    SDL_QueueAudio(device, data, bytes);
}
void sdl_clear(uint32_t device)
{
    SDL_ClearQueuedAudio(device);
}

} // namespace

fe_audio_queue_ops fe_audio_queue = {sdl_queued, sdl_queue, sdl_clear};

namespace {

// The queue is kept at the latency target.  SDL's device plays from it at
// its own clock (the dummy and disk drivers sleep whole milliseconds per
// buffer, over 1% fast at 1,024 samples), so a queue merely topped up by
// each frame drifts dry; the frame's samples are stretched or squeezed a
// little to hold it there.
struct audio_flow {
    bool primed;       // the queue was filled to the target since the last open or flush
    double level;      // smoothed queued bytes, seen at each push
    double trim;       // rate correction: +0.01 plays 1% more samples
    fe_audio_stretch_state stretch;
};
audio_flow flow;

// Largest correction, and how strongly the level's distance from the
// target beyond the dead band moves it (per push, and at once).
constexpr double TRIM_MAX = FE_AUDIO_TRIM_MAX, TRIM_STEP = 0.004, TRIM_PROPORTION = 0.2;

void flow_restart()
{
    flow.primed = false;
    flow.stretch = fe_audio_stretch_state{};
}

uint32_t frame_bytes()
{
    return g_fe.audio_spec.channels * (SDL_AUDIO_BITSIZE(g_fe.audio_spec.format) / 8);
}

uint32_t bytes_per_second()
{
    return (uint32_t)g_fe.audio_spec.freq * frame_bytes();
}

uint32_t target_bytes()
{
    const uint32_t frame = frame_bytes();
    const uint64_t bytes = (uint64_t)(bytes_per_second() / 1000) * (uint64_t)g_fe.settings.latency_ms;
    return frame ? (uint32_t)(bytes / frame * frame) : 0;
}

void queue_silence(uint32_t bytes)
{
    static uint8_t quiet[AUDIO_CHUNK_BYTES];
    memset(quiet, g_fe.audio_spec.silence, sizeof quiet);
    while (bytes > 0) {
        const uint32_t n = bytes < sizeof quiet ? bytes : (uint32_t)sizeof quiet;
        fe_audio_queue.queue(g_fe.audio_device, quiet, n);
        bytes -= n;
    }
}

// The trim for this frame, from the smoothed queue level before its
// samples go in: a part that builds up while the level stays off (the
// clocks' difference) and a part for how far off it is now, both counted
// from the edge of a dead band round the target.  The band, a quarter of a
// device buffer either side (at most half the target), is what smoothing
// leaves of the level's swing as the device takes its blocks: inside it
// the trim holds and the pitch stays.
double update_trim(uint32_t queued, uint32_t target)
{
    flow.level = flow.level > 0 ? 0.9 * flow.level + 0.1 * queued : (double)queued;
    double band = g_fe.audio_spec.samples * frame_bytes() / 4.0;
    if (band > target / 2.0)
        band = target / 2.0;
    double off = (double)target - flow.level;
    off = off > band ? off - band : off < -band ? off + band : 0;
    const double err = target ? off / target : 0;
    flow.trim = SDL_clamp(flow.trim + TRIM_STEP * err, -TRIM_MAX, TRIM_MAX);
    return SDL_clamp(flow.trim + TRIM_PROPORTION * err, -TRIM_MAX, TRIM_MAX);
}

} // namespace

int32_t fe_audio_stretch(fe_audio_stretch_state *s, const int16_t *in, int32_t n, int16_t *out,
                         int32_t room, double trim)
{
    const double step = 1.0 / (1.0 + trim);
    double t = s->position;
    int32_t m = 0;
    for (; m < room; m++) {
        const int32_t i = (int32_t)t;
        if (i >= n)
            break;
        const double f = t - i;
        for (int c = 0; c < 2; c++) {
            const int32_t a = i ? in[2 * (i - 1) + c] : s->last[c];
            const int32_t b = in[2 * i + c];
            out[2 * m + c] = f == 0 ? (int16_t)a : (int16_t)SDL_lround(a + (b - a) * f);
        }
        t += step;
    }
    s->position = t > n ? t - n : 0;
    s->last[0] = in[2 * (n - 1)];
    s->last[1] = in[2 * (n - 1) + 1];
    return m;
}

int32_t fe_audio_buffer_frames(int32_t latency_ms)
{
    if (latency_ms < 24)
        return 256;
    for (int32_t d = 256; d <= 2048; d *= 2)
        if (d * 2000 / 48000 >= latency_ms / 4)
            return 2 * d;
    return 4096;
}

namespace {

void close_output()
{
    flow_restart();
    flow.trim = flow.level = 0;
    if (g_fe.audio_device)
        SDL_CloseAudioDevice(g_fe.audio_device);
    g_fe.audio_device = 0;
    if (g_fe.audio_stream)
        SDL_FreeAudioStream(g_fe.audio_stream);
    g_fe.audio_stream = nullptr;
}

fe_audio_opening open_output(bool quiet)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = (Uint16)fe_audio_buffer_frames(g_fe.settings.latency_ms);
    const int allow = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    fe_audio_opening got = fe_audio_opening::named;
    // A driver asked for that finds no server (SDL_AUDIODRIVER=pipewire
    // before PipeWire has come) leaves SDL's audio unstarted: each try
    // starts it again.
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (!quiet)
            log_printf("audio disabled: %s", SDL_GetError());
        return fe_audio_opening::none;
    }
    if (g_fe.settings.device[0]) {
        g_fe.audio_device = SDL_OpenAudioDevice(g_fe.settings.device, 0, &want, &g_fe.audio_spec, allow);
        if (!g_fe.audio_device && !quiet)
            log_printf("audio device '%s' unavailable (%s); using default", g_fe.settings.device, SDL_GetError());
    }
    if (!g_fe.audio_device) {
        g_fe.audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &g_fe.audio_spec, allow);
        if (!g_fe.audio_device) {
            if (!quiet)
                log_printf("audio disabled: %s", SDL_GetError());
            return fe_audio_opening::none;
        }
        if (g_fe.settings.device[0])
            got = fe_audio_opening::on_default;
    }
    int in_rate = (int)(g_fe.adapter->audio_rate + 0.5);
    g_fe.audio_stream = SDL_NewAudioStream(AUDIO_S16SYS, 2, in_rate, g_fe.audio_spec.format,
                                           g_fe.audio_spec.channels, g_fe.audio_spec.freq);
    if (!g_fe.audio_stream)
        log_printf("audio stream failed: %s", SDL_GetError());
    log_printf("audio: %d Hz, %d ch, buffer %d samples, target latency %d ms", g_fe.audio_spec.freq,
               g_fe.audio_spec.channels, g_fe.audio_spec.samples, g_fe.settings.latency_ms);
    SDL_PauseAudioDevice(g_fe.audio_device, 0);
    return got;
}

void restart_if_fell_back()
{
    const char *first = SDL_GetNumAudioDrivers() > 0 ? SDL_GetAudioDriver(0) : nullptr;
    if (!fe_audio_fell_back(SDL_GetHint(SDL_HINT_AUDIODRIVER), SDL_GetCurrentAudioDriver(), first))
        return;
    SDL_AudioQuit();
    SDL_AudioInit(nullptr);
}

void recount()
{
    SDL_GetNumAudioDevices(0);
}

bool tells_of_loss()
{
    const char *driver = SDL_GetCurrentAudioDriver();
    return !driver || strcmp(driver, "pipewire") != 0;
}

uint64_t sdl_ms()
{
    return SDL_GetTicks64();
}

} // namespace

fe_audio_driver_ops fe_audio_driver = {open_output, close_output, restart_if_fell_back, recount, tells_of_loss};
uint64_t (*fe_audio_ms)() = sdl_ms;

void fe_audio_open()
{
    fe_audio_device_open();
}

void fe_audio_close()
{
    fe_audio_device_close();
}

void fe_audio_tick()
{
    fe_audio_device_tick();
}

void fe_audio_device_event(const SDL_Event &e)
{
    if (e.adevice.iscapture)
        return;
    if (e.type == SDL_AUDIODEVICEREMOVED) {
        // Not at an addition: its index counts the devices SDL has not
        // forgotten yet.
        fe_audio_driver.recount();
        // Ids are used again: a late event for a device closed since may
        // name the one that plays now, which SDL then still plays.
        if (g_fe.audio_device && e.adevice.which == g_fe.audio_device &&
            SDL_GetAudioDeviceStatus(g_fe.audio_device) == SDL_AUDIO_STOPPED)
            fe_audio_device_removed();
        return;
    }
    const char *name = g_fe.settings.device[0] ? SDL_GetAudioDeviceName((int)e.adevice.which, 0) : nullptr;
    if (name && strcmp(name, g_fe.settings.device) == 0)
        fe_audio_device_named_added();
}

void fe_audio_push(const int16_t *samples, int32_t count)
{
    if (!g_fe.audio_device || !fe_audio_device_takes() || count <= 0 || !g_fe.audio_stream)
        return;
    const int32_t gain = g_fe.settings.mute ? 0 : g_fe.settings.volume * 256 / 100;
    const int32_t n = count < AUDIO_SCRATCH_FRAMES ? count : AUDIO_SCRATCH_FRAMES;
    for (int32_t i = 0; i < 2 * n; i++)
        g_fe.audio_scratch[i] = (int16_t)((gain * samples[i]) >> 8);

    const uint32_t rate = bytes_per_second();
    const uint32_t target = target_bytes();
    const uint32_t queued = fe_audio_queue.queued(g_fe.audio_device);
    // A queue that was full and is now empty ran dry: the device played
    // silence.  Opening, a flush and the first frames of a game are not that.
    if (flow.primed && queued == 0) {
        if (g_fe.frame_counter > 120)
            g_fe.audio_underruns++;
        flow.primed = false;
    }
    const double trim = flow.primed ? update_trim(queued, target) : 0;
    static int16_t trimmed[2 * AUDIO_TRIMMED_FRAMES];
    const int32_t m =
        fe_audio_stretch(&flow.stretch, g_fe.audio_scratch, n, trimmed, AUDIO_TRIMMED_FRAMES, trim);
    SDL_AudioStreamPut(g_fe.audio_stream, trimmed, m * 4);

    const uint64_t cap = (uint64_t)(rate / 1000) * (uint64_t)(g_fe.settings.latency_ms + 20) * 2;
    static uint8_t chunk[AUDIO_CHUNK_BYTES];
    for (;;) {
        int got = SDL_AudioStreamGet(g_fe.audio_stream, chunk, sizeof chunk);
        if (got <= 0)
            break;
        // Silence in front of the first samples brings the queue to the
        // target, so that the device never waits on the next frame.
        if (!flow.primed) {
            const uint32_t now = fe_audio_queue.queued(g_fe.audio_device);
            if (now + (uint32_t)got < target)
                queue_silence(target - now - (uint32_t)got);
            flow.primed = true;
            flow.level = target;
        }
        if (rate >= 1000 && fe_audio_queue.queued(g_fe.audio_device) > cap) {
            g_fe.audio_drops++;
            continue;
        }
        fe_audio_queue.queue(g_fe.audio_device, chunk, (uint32_t)got);
    }
    fe_audio_device_pushed(queued, fe_audio_queue.queued(g_fe.audio_device));
}

void fe_audio_flush()
{
    flow_restart();
    // A stalled device keeps its queue: whether it goes down tells that the
    // device plays again.
    if (g_fe.audio_device && fe_audio_device_takes())
        fe_audio_queue.clear(g_fe.audio_device);
    if (g_fe.audio_stream)
        SDL_AudioStreamClear(g_fe.audio_stream);
}

void fe_audio_pause(bool pause)
{
    if (g_fe.audio_device)
        SDL_PauseAudioDevice(g_fe.audio_device, pause ? 1 : 0);
}
