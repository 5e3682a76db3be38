// One game frame: input word, run, audio, rewind and NVRAM intervals.
#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_pending.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"

void fe_frame_step()
{
    fe_adapter *ad = g_fe.adapter;
    uint32_t word = 0;
    if (fe_movie_playing()) {
        if (!fe_movie_next_word(&word)) {
            fe_movie_stop();
            word = 0;
        }
    } else {
        word = fe_input_word_from_bindings();
    }
    // A tap counts in one frame; a movie's word stands in for the taps.
    fe_input_taps_clear();
    if (fe_movie_recording())
        fe_movie_append(word);
    g_fe.input_word = word;
    ad->set_inputs(word);

    int32_t frames = 0;
    char reason[300];
    memset(reason, 0, sizeof reason);
    const uint64_t t0 = SDL_GetPerformanceCounter();
    const int32_t result = ad->run_frame(g_fe.audio_buffer, &frames, reason, sizeof reason);
    const uint64_t t1 = SDL_GetPerformanceCounter();
    reason[sizeof reason - 1] = 0;
    const double ms = (double)(t1 - t0) * 1000.0 / (double)SDL_GetPerformanceFrequency();
    g_fe.frame_counter++;
    g_fe.position_to_keep = true;
    g_fe.steps_counted++;
    g_fe.frame_ms_avg = 0.95 * g_fe.frame_ms_avg + 0.05 * ms;
    if (result != 0) {
        g_fe.game_started = false;
        fe_error_box("The game stopped",
                     "%s\n\nThe native translation does not interpret instructions, so it stops instead of "
                     "guessing. Your autosave and slots are unaffected. The log has details:\n%s",
                     reason, g_fe.log_path);
        return;
    }
    // A count beyond what the buffer was sized for is never read past it.
    if (frames > g_fe.audio_buffer_frames)
        frames = g_fe.audio_buffer_frames;
    fe_audio_push(g_fe.audio_buffer, frames);
    if (fe_rewind_exists() && g_fe.frame_counter % 4 == 0)
        fe_rewind_capture();
    if (g_fe.frame_counter % 120 == 0)
        fe_nvram_save();
}
