#pragma once
// The output device's life, apart from the pacing of its queue: one state
// and one function per event.  A device that goes (SDL removes it, it takes
// no sound for FE_AUDIO_STALL_MS, or none opens at all) leaves the game
// silent, said once; every FE_AUDIO_RETRY_MS the output is tried again,
// the device the settings name first, and plays on from the game's present
// moment.  The device the settings name is taken again when SDL adds it.
#include <cstdint>

constexpr uint64_t FE_AUDIO_RETRY_MS = 2000, FE_AUDIO_STALL_MS = 2000;

enum class fe_audio_state : uint8_t {
    closed,     // none open and none asked for: before start-up, after shutdown
    playing,    // the device the settings name, or the default when they name none
    on_default, // the device the settings name did not open: the default plays
    stalled,    // open, but it takes nothing of its queue (see fe_audio_driver_ops::tells_of_loss)
    lost,       // none open: tried again every FE_AUDIO_RETRY_MS
};

// What the player is told.
inline constexpr char FE_AUDIO_LOST_TEXT[] = "Audio device lost; the game plays on silently until it is back";
inline constexpr char FE_AUDIO_STALLED_TEXT[] =
    "Audio device stopped taking sound; the game plays on silently until it is back";
inline constexpr char FE_AUDIO_BACK_TEXT[] = "Audio device back: %s"; // the device's name, or:
inline constexpr char FE_AUDIO_DEFAULT_NAME[] = "system default";

// The device's record in the context (g_fe.audio_life); zero is closed.
struct fe_audio_life {
    fe_audio_state state;
    uint64_t lost_at;  // fe_audio_ms() when the present loss began
    uint64_t retry_at; // fe_audio_ms() of the next try
    uint64_t lost_ms;  // time without a device in losses that ended
    uint32_t tries;    // in the present loss
    // Whether the device takes what is queued: what the last push left, and
    // when the queue was last seen going down, with the drops counted by
    // then.
    uint32_t left_bytes;
    uint64_t took_at;
    uint32_t drops_at_took;
    fe_audio_state stalled_from; // playing or on_default
};

// How an open went.
enum class fe_audio_opening : uint8_t {
    none,       // no device opened
    named,      // the device the settings name, or the default when they name none
    on_default, // the default, in place of the device the settings name
};

// What the device's life does to SDL; tests put a fake driver here.
struct fe_audio_driver_ops {
    // Opens the device the settings name, else the default, and the stream.
    // Quiet: a try after a loss, which the loss has already told of.
    fe_audio_opening (*open)(bool quiet);
    void (*close)();
    // SDL chooses its driver once: where it fell back to another than its
    // first (no sound server yet) with none asked for, it starts its audio
    // again, so that a server that has come since is found.  That waits
    // on the fallback's own threads (ALSA's, about 0.1 s), so the tries of
    // a loss ask for it only in its first half minute and then each half
    // minute (fe_audio_restarts_at).
    void (*restart)();
    // SDL forgets the devices it removed only when asked to count them; one
    // plugged in again before that is named "NAME (2)", which no setting
    // names.
    void (*recount)();
    // Whether the driver tells of a sound server that goes (as a removal).
    // Where it does, a device that takes nothing hangs with its server: it
    // is kept, and back once it takes sound again, as closing it or opening
    // another would wait on the server.  Where it does not (SDL's PipeWire
    // driver), it is closed and opened again at the next try.
    bool (*tells_of_loss)();
};
extern fe_audio_driver_ops fe_audio_driver;
// The milliseconds the retries and the stall are timed by; tests replace it.
extern uint64_t (*fe_audio_ms)();

// Whether the loss's nth try (from 1) starts SDL's audio again: each of the
// first FE_AUDIO_RESTARTS_EARLY (the half minute in which a sound server
// comes at login), then every FE_AUDIO_RESTARTS_EARLY-th (each half minute).
enum { FE_AUDIO_RESTARTS_EARLY = 15 };
bool fe_audio_restarts_at(uint32_t n);
// Whether SDL's audio runs on a driver it fell back to: none asked for
// (`forced` null or empty) and another than its first.
bool fe_audio_fell_back(const char *forced, const char *current, const char *first);

// The events.  The settings ask for the output (start-up, the Audio page,
// a reset, a version switch).
void fe_audio_device_open();
// SDL gave up the device that plays.
void fe_audio_device_removed();
// SDL added the device the settings name.
void fe_audio_device_named_added();
// A push saw `before` bytes waiting and left `after`.
void fe_audio_device_pushed(uint32_t before, uint32_t after);
// Once per loop pass: tries again when due.
void fe_audio_device_tick();
// Shutdown.
void fe_audio_device_close();

// Whether pushed samples go to a device.
bool fe_audio_device_takes();
