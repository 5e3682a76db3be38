#pragma once
// The message boxes of the states and movies, kept as last shown so that
// the tests can read them.
void state_error_box(const char *title, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
const char *state_last_error_title();
const char *state_last_error_text();
void state_clear_messages();
