#pragma once
// FEMOVIE1 input movies: a FESTATE1 image of the start, then one input word
// per frame.
#include <cstddef>
#include <cstdint>
#include <string>

// Stops any movie and records from now on.
void fe_movie_record();
// Stops any movie and plays the newest one of the current version.
void fe_movie_play_latest();
// The path of that newest movie; false when there is none.
bool fe_movie_find_latest(char *path, size_t capacity);
// The longest name a movie of a version of this id takes in its folder:
// its last free name.
std::string fe_movie_widest_name(const char *id);
// Ends a recording ("Recording saved", or why it failed) or a playback
// ("Playback finished") and clears the label.
void fe_movie_stop();
// Ends a running movie because the game left its timeline (a state load, a
// rewind step), with a toast naming the cause; false when none ran.
bool fe_movie_interrupt(const char *cause);
// As fe_movie_interrupt, but only logs and leaves a note such as "movie
// playback stopped" for the caller's own toast.
bool fe_movie_interrupt_note(const char *cause, char *note, size_t capacity);

// The framing of a movie file: null when it holds a whole embedded state
// image (its length in *state_length), else the message for the player.
const char *fe_movie_check(const uint8_t *data, size_t size, size_t *state_length);

bool fe_movie_playing();
bool fe_movie_recording();
// While a movie plays: the next input word; false when the movie has no
// word left (the caller then stops it) or none plays.
bool fe_movie_next_word(uint32_t *word);
// While recording: appends the frame's input word.
void fe_movie_append(uint32_t word);
