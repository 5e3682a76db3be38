/*
 * Text is cut into pieces, each a valid UTF-8 character or an escape, and the one loop that cuts
 * serves the string form, the fixed-buffer form and the unchanged test, so the three agree on what
 * is escaped. The stderr functions build on it: a format is first made into a whole string, then
 * escaped, and the line feed is added last, so one that came in with an argument shows as an
 * escape and cannot start a line.
 */
#include "core/shown_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The length of the valid UTF-8 sequence at p (at most `left` bytes), or 0.
size_t utf8_length(const uint8_t *p, size_t left) {
    // Read before `left` is looked at, so the caller must have at least one byte.
    const uint8_t b = p[0];
    size_t n;
    uint8_t lo = 0x80, hi = 0xBF; // the second byte's range
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b == 0xE0) n = 3, lo = 0xA0;
    else if (b == 0xED) n = 3, hi = 0x9F; // no surrogates
    else if (b >= 0xE1 && b <= 0xEF) n = 3;
    else if (b == 0xF0) n = 4, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) n = 4;
    else if (b == 0xF4) n = 4, hi = 0x8F; // nothing above U+10FFFF
    else return 0;
    // The length test stands first so that p[1] is not read past the end. E0 9F BF fails here, 9F
    // being below A0: it is an overlong form of U+07FF.
    if (left < n || p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

// Calls piece(bytes, length) for each shown piece: a character as it is,
// or an escape.
template <typename F> void each_piece(const char *text, size_t length, F piece) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
    static const char hex[] = "0123456789abcdef";
    for (size_t at = 0; at < length;) {
        const uint8_t b = p[at];
        size_t n = utf8_length(p + at, length - at);
        const bool c1 = n == 2 && b == 0xC2 && p[at + 1] < 0xA0;
        if (n == 0 || c1 || b < 0x20 || b == 0x7F) {
            // A bad byte is stepped over alone, so decoding resumes at the very next one. A C1
            // control has both its bytes escaped: C2 85 gives "\xc2\x85".
            n = n ? n : 1;
            for (size_t i = 0; i < n; i++) {
                const uint8_t c = p[at + i];
                const char named = c == '\n' ? 'n' : c == '\t' ? 't' : c == '\r' ? 'r' : 0;
                const char escape[4] = {'\\', named ? named : 'x', hex[c >> 4], hex[c & 15]};
                piece(escape, named ? 2 : 4);
            }
        } else {
            piece(text + at, n);
        }
        at += n;
    }
}

} // namespace

std::string shown_text(const char *text, size_t length) {
    std::string out;
    if (!text) return out;
    out.reserve(length);
    each_piece(text, length, [&out](const char *bytes, size_t n) { out.append(bytes, n); });
    return out;
}

std::string shown_text(const std::string &text) { return shown_text(text.data(), text.size()); }

std::string shown_text(const char *text) { return text ? shown_text(text, std::strlen(text)) : std::string(); }

void shown_text_into(char *out, size_t capacity, const char *text, size_t length) {
    if (!out || capacity == 0) return;
    size_t used = 0;
    bool full = false;
    if (text)
        each_piece(text, length, [&](const char *bytes, size_t n) {
            // Reaching capacity is already too much, as the NUL needs a byte. `full` stays set, or
            // a shorter piece could slip in after a dropped one.
            if (full || used + n >= capacity) {
                full = true;
                return;
            }
            std::memcpy(out + used, bytes, n);
            used += n;
        });
    out[used] = 0;
}

bool shown_as_is(const char *text, size_t length) {
    bool same = true;
    size_t at = 0;
    if (text)
        each_piece(text, length, [&](const char *bytes, size_t n) {
            // An unchanged piece points into the text itself, an escape into a local array, so
            // comparing addresses is enough.
            same = same && bytes == text + at;
            at += n;
        });
    return same;
}

std::string formatted_text(const char *format, va_list ap) {
    va_list again;
    // The first vsnprintf uses up `ap`; the second pass needs its own copy.
    va_copy(again, ap);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    std::string text;
    if (n >= int(sizeof small)) {
        // One more for the NUL that vsnprintf writes, dropped again below. A result of 512 already
        // comes here, since `small` holds 511 characters and the NUL.
        text.resize(size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(n));
    } else if (n > 0) {
        text.assign(small, size_t(n));
    }
    va_end(again);
    return text;
}

void stderr_line(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string message = formatted_text(format, ap);
    va_end(ap);
    stderr_text(message);
}

void stderr_text(const std::string &text) {
    std::string line = shown_text(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void stderr_lines(const char *text) {
    for (const char *p = text ? text : ""; *p;) {
        const size_t n = std::strcspn(p, "\n");
        stderr_line("%.*s", int(n), p);
        p += n;
        // Steps over one line feed only: "a\n\nb" keeps its empty line, while a line feed at the
        // very end adds none.
        if (*p == '\n') p++;
    }
}
