#pragma once
// Numbers from command lines, taken strictly: the whole text, no sign, no
// spaces, no leading zeros ("010" is neither 8 nor 10), within a range.
// Hex ("0x" and 1 to 16 digits) only where the caller allows it, for masks.
#include <cstdint>
#include <string>

enum class number_form { decimal, decimal_or_hex };

bool parse_number(const char *text, uint64_t min, uint64_t max, uint64_t &out,
                  number_form form = number_form::decimal);

// "<what> needs a decimal number from MIN to MAX, not 'TEXT'" (TEXT cut to
// 40 bytes), for the tools' error lines.
std::string number_error(const char *what, const char *text, uint64_t min, uint64_t max,
                         number_form form = number_form::decimal);
