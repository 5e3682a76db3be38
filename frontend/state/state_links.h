#pragma once
// What the states, movies and rewind need from the rest of the frontend.
#include <cstdint>

// The "rewind" and "rewind_mb" settings.
bool state_setting_rewind_on();
int32_t state_setting_rewind_mb();
// The game's picture, fetched and uploaded so that it shows at once.
void state_show_game_frame();
// Drops the audio queued on the device and in the resampling stream.
void state_drop_queued_audio();
// Every input released and marked held; the game gets the word 0.
void state_release_all_inputs();
// The pacing starts afresh (no game time owed).
void state_clear_pacing();
// The last-played time of the current version is now (several versions
// only); the settings are written.
void state_touch_last_played();

// Owned by other concerns; declared here until their headers land.
void state_toast(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void state_error_box(const char *title, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
extern char state_pending_toast_text[160];
extern char state_pending_error_title[64];
extern char state_pending_error_text[700];
