#pragma once
// The end of a frontend test that shares its process with others: what the
// program's shutdown frees that a test may have made, freed by the
// shutdown's own release (without its saves), the pointer's rest
// forgotten, the events still queued dropped, and the loop's clock, waits
// and audio queue given back to SDL's.  The next test's fresh context
// would otherwise lose these while SDL still holds them: an audio device
// left open makes the next one fail to open.  The renderer and its window
// or surface are the fixture's own, and go after this.
#include <SDL.h>

#include "frontend/app/fe_app.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/menu/fe_menu.h"

namespace fe_test_release_detail {
// The program's own, as they are before any test runs.
inline uint64_t (*const clock_now)() = fe_clock_now;
inline void (*const clock_sleep)(uint32_t) = fe_clock_sleep;
inline bool (*const wait_event)(SDL_Event *, uint32_t) = fe_wait_event;
inline int32_t (*const refresh_hz)() = fe_display_refresh_hz;
inline const fe_audio_queue_ops audio_queue = fe_audio_queue;
} // namespace fe_test_release_detail

inline void fe_test_release()
{
    namespace own = fe_test_release_detail;
    fe_release_run();
    fe_ui_pointer_rest();
    // A dropped file's name is the taker's to free.
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT)
            SDL_free(e.drop.file);
    fe_clock_now = own::clock_now;
    fe_clock_sleep = own::clock_sleep;
    fe_wait_event = own::wait_event;
    fe_display_refresh_hz = own::refresh_hz;
    fe_audio_queue = own::audio_queue;
}
