#pragma once
// Text made fit to be shown where it leaves the program: on stderr, in the
// log or on screen a control byte taken from a file or a file's name would
// forge a line or steer the terminal.  Text is kept as it came everywhere
// else (a name must still open its file) and escaped only at those exits.
// Line feed, tab and carriage return become "\n", "\t" and "\r"; the other
// control bytes (below 0x20, 0x7f, and the C1 controls U+0080 to U+009F)
// and every byte that is not part of valid UTF-8 become "\xHH".  Nothing
// else changes, a backslash included, so a shown text shows the same when
// it is shown again.
#include <cstdarg>
#include <cstddef>
#include <string>

#include "core/printf_check.h"

std::string shown_text(const char *text, size_t length);
std::string shown_text(const std::string &text);
// Up to the NUL; a null text gives "".
std::string shown_text(const char *text);
// Into out, NUL-terminated, cut before a character or escape that does not
// fit.
void shown_text_into(char *out, size_t capacity, const char *text, size_t length);
// True when shown_text would give the text back unchanged.
bool shown_as_is(const char *text, size_t length);

// A printf format made into a text, whole however long it comes out.
std::string formatted_text(const char *format, va_list ap) TB77_PRINTF_FORMAT(1, 0);

// Standard error's one way in: the formatted message shown as above, then a
// line feed.  Every line a program or tool says on stderr comes through here.
void stderr_line(const char *format, ...) TB77_PRINTF_FORMAT(1, 2);
// The same for a text already formatted.  A text already shown is written
// as it is.
void stderr_text(const std::string &text);
// A text of the program's own in several lines (a usage text), each line
// through stderr_line.
void stderr_lines(const char *text);
