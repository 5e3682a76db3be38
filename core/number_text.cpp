/*
 * Reads unsigned numbers digit by digit and words the error for a refused one. parse_number sets
 * out only after the whole text and the range have passed, so a failure leaves the caller's value
 * alone.
 */
#include "core/number_text.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool parse_number(const char *text, uint64_t min, uint64_t max, uint64_t &out, number_form form) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (form != number_form::decimal_or_hex || !text[2]) return false;
        for (const char *p = text + 2; *p; p++) {
            int d = hex_digit(*p);
            // Above UINT64_MAX >> 4 the top four bits are in use, and the shift would lose them.
            if (d < 0 || v > (UINT64_MAX >> 4)) return false;
            v = (v << 4) | uint64_t(d);
        }
    } else {
        // "0" alone passes, "07" does not.
        if (text[0] == '0' && text[1]) return false;
        for (const char *p = text; *p; p++) {
            if (*p < '0' || *p > '9') return false;
            uint64_t d = uint64_t(*p - '0');
            // Tested before multiplying, which could wrap. At v = 1844674407370955161 a last digit
            // of 5 just fits, giving UINT64_MAX; with 6 the limit drops to 1844674407370955160 and
            // the text is refused.
            if (v > (UINT64_MAX - d) / 10) return false;
            v = v * 10 + d;
        }
    }
    if (v < min || v > max) return false;
    out = v;
    return true;
}

std::string number_error(const char *what, const char *text, uint64_t min, uint64_t max, number_form form) {
    std::string given = text ? text : "";
    if (given.size() > 40) given = given.substr(0, 40) + "...";
    return std::string(what) + " needs a " + (form == number_form::decimal ? "decimal number" : "number (decimal or 0x hex)") +
           " from " + std::to_string(min) + " to " + std::to_string(max) + ", not '" + given + "'";
}
