/*
 * Checks the text helpers that make control bytes and malformed UTF-8 visible, and the one that
 * formats a variable argument list into a string. One table drives the string version, a second
 * drives the fixed-buffer version at capacities around the point where the last piece fits, and a
 * small variadic wrapper feeds the formatter.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "core/printf_check.h"
#include "core/shown_text.h"

TEST(ShownText, Table) {
    struct {
        // Sized strings, because one row contains a NUL at which a plain C string would end.
        std::string text, shown;
        const char *about;
    } rows[] = {
        {"u23 set.zip", "u23 set.zip", "plain text as it is"},
        {"x\n[19:00:00] FAKE\x1b]0", "x\\n[19:00:00] FAKE\\x1b]0", "a forged log line and an OSC"},
        {"a\tb\rc", "a\\tb\\rc", "tab and carriage return by name"},
        {std::string("a\0b", 3), "a\\x00b", "a NUL inside a sized text"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f", "the other control bytes"},
        {"C:\\roms\\x1b", "C:\\roms\\x1b", "a backslash stays, so shown text shows the same"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",
         "UTF-8 of two, three and four bytes"},
        {"\xc2\xa0", "\xc2\xa0", "U+00A0 is past the C1 controls"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m", "a C1 control (CSI)"},
        {"\x80", "\\x80", "a lone continuation byte"},
        {"ab\xc3", "ab\\xc3", "a sequence cut by the end"},
        {"\xe2\x82x", "\\xe2\\x82x", "a sequence cut by an ASCII byte"},
        {"\xc0\xaf", "\\xc0\\xaf", "an overlong '/'"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf", "an overlong three-byte form"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "a surrogate"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "above U+10FFFF"},
        {"\xff\xfe", "\\xff\\xfe", "bytes that never start a sequence"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(shown_text(r.text), r.shown) << r.about;
        // Escapes are printable ASCII and a backslash is not escaped itself, so a second pass must
        // change nothing.
        EXPECT_EQ(shown_text(shown_text(r.text)), r.shown) << r.about << ": shown twice";
    }
    // The cast picks the pointer overload; null gives empty text.
    EXPECT_EQ(shown_text(static_cast<const char *>(nullptr)), "");
}

TEST(ShownText, IntoABufferCutsBeforeAPieceThatDoesNotFit) {
    struct {
        const char *text;
        // Capacity includes the terminator. "ab" plus a four-character escape needs 7, so at 6 the
        // escape is dropped whole.
        size_t capacity;
        const char *shown;
    } rows[] = {
        {"ab\x1b", 8, "ab\\x1b"}, {"ab\x1b", 7, "ab\\x1b"}, {"ab\x1b", 6, "ab"},
        {"a\xe2\x82\xac", 4, "a"},  {"a\xe2\x82\xac", 5, "a\xe2\x82\xac"}, {"abc", 1, ""},
    };
    for (const auto &r : rows) {
        char out[16];
        // The filler ensures that the terminator found below was written by the call.
        memset(out, '#', sizeof out);
        shown_text_into(out, r.capacity, r.text, strlen(r.text));
        EXPECT_STREQ(out, r.shown) << r.text << " in " << r.capacity;
    }
}

namespace {

std::string formatted(const char *format, ...) TB77_PRINTF_FORMAT(1, 2);
std::string formatted(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = formatted_text(format, ap);
    va_end(ap);
    return text;
}

} // namespace

// Whole however long, across the size formatted_text tries first.
TEST(FormattedText, WholeAtEveryLength) {
    for (size_t n : {0, 1, 511, 512, 513, 5000}) {
        std::string text(n, 'a');
        // A distinct last byte reveals a cut at the end; the guard is needed because back() on an
        // empty string is undefined.
        if (n) text.back() = 'z';
        EXPECT_EQ(formatted("%s", text.c_str()), text) << n << " bytes";
    }
    EXPECT_EQ(formatted("%d-%s", 7, "x"), "7-x");
}
