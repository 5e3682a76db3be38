// Game start, end and menu control.
#include <ctime>

#include "frontend/app/fe_app.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/app/fe_pending.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/settings/fe_settings.h"

// Moves the game between running, menu and ended through flags in g_fe that the main loop reads.
// Starting resets the machine and its counters but leaves the menu flag alone; quitting ends a
// started session before asking the loop to stop. Opening the menu pauses the audio and resuming
// restarts it.
void fe_start_session()
{
    fe_movie_stop();
    fe_adapter *ad = g_fe.adapter;
    ad->apply_dips(g_fe.settings.dsw);
    ad->reset();
    g_fe.game_started = true;
    if (g_fe.app) {
        g_fe.last_played[g_fe.current_version] = (int64_t)time(nullptr);
        fe_settings_save();
    }
    g_fe.paused = false;
    fe_wait_for_release();
    g_fe.frame_counter = 0;
    g_fe.position_to_keep = false;
    fe_audio_flush();
    fe_rewind_reset();
    g_fe.pace_acc = 0;
}

void fe_end_session(bool autosave)
{
    fe_nvram_save();
    // A power-on that never ran would replace the autosave (and then its
    // backup) with nothing the player did; a loaded state is the player's.
    if (g_fe.game_started && g_fe.position_to_keep && autosave && g_fe.feature_on[FE_FEATURE_SAVE_STATES])
        fe_save_slot(0);
    fe_movie_stop();
    // Cleared only after the autosave, whose condition reads it.
    g_fe.game_started = false;
    fe_release_inputs();
    fe_audio_flush();
}

void fe_quit()
{
    g_fe.ending = true;
    // A repeated quit finds game_started cleared and does not autosave again.
    if (g_fe.game_started)
        fe_end_session(g_fe.settings.autosave_exit != 0);
    g_fe.quit_requested = true;
}

void fe_open_menu(int32_t page)
{
    g_fe.menu_open = true;
    fe_menu_stack_reset(page);
    if (page == FE_PAGE_SAVE_STATE || page == FE_PAGE_LOAD_STATE)
        fe_menu_rescan_slots();
    fe_release_inputs();
    fe_audio_flush();
    fe_audio_pause(true);
}

void fe_resume()
{
    g_fe.menu_open = false;
    fe_menu_stack_clear();
    fe_wait_for_release();
    // Debt and clock restart together, so the next pass owes the game no time from before the
    // resume.
    g_fe.pace_acc = 0;
    g_fe.last_tick = fe_clock_now();
    fe_audio_pause(false);
}
