#pragma once
// The toasts and message boxes of the states, movies and rewind, kept as
// they were last shown so that the tests can read them.
void state_toast(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void state_error_box(const char *title, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
const char *state_last_toast();
const char *state_last_error_title();
const char *state_last_error_text();
void state_clear_messages();
