#pragma once
// Text read from a file, or a file's name, made fit to be shown: on stderr,
// in the log or on screen a control byte would forge a line or steer the
// terminal.  Line feed, tab and carriage return become "\n", "\t" and
// "\r"; the other control bytes (below 0x20, 0x7f, and the C1 controls
// U+0080 to U+009F) and every byte that is not part of valid UTF-8 become
// "\xHH".  Nothing else changes, a backslash included, so a shown text
// shows the same when it is shown again.
#include <cstddef>
#include <string>

std::string shown_text(const char *text, size_t length);
std::string shown_text(const std::string &text);
// Up to the NUL; a null text gives "".
std::string shown_text(const char *text);
// Into out, NUL-terminated, cut before a character or escape that does not
// fit.
void shown_text_into(char *out, size_t capacity, const char *text, size_t length);
