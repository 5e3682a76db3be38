// The fatal box's text in lines a small screen holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>

#include "core/printf_check.h"
#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"

namespace {

std::string wrapped(const char *text, size_t columns, size_t capacity = 1000)
{
    std::string out(capacity, '#');
    fe_wrap_text(text, columns, out.data(), capacity);
    return out.c_str();
}

TEST(WrapText, LinesOfAtMostTheColumns)
{
    struct row {
        const char *why, *text;
        size_t columns;
        const char *lines;
    } const rows[] = {
        {"short: unchanged", "a short text", 60, "a short text"},
        {"exactly the width", "abcd efgh", 9, "abcd efgh"},
        {"at the last blank that fits", "one two three four", 9, "one two\nthree\nfour"},
        {"a blank right after the width", "abcd efgh ijkl", 4, "abcd\nefgh\nijkl"},
        {"blanks at a break dropped", "abc    def", 5, "abc\ndef"},
        {"a word longer than a line split", "abcdefghijkl mn", 5, "abcde\nfghij\nkl mn"},
        {"a short word before it stays whole", "ab (0000000c): x", 5, "ab\n(0000\n000c)\n: x"},
        {"its newlines and blank lines kept", "ab\n\ncd ef gh", 5, "ab\n\ncd ef\ngh"},
        {"characters, not bytes: UTF-8 kept whole", "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9", 3,
         "\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"a split word keeps its UTF-8 whole", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3,
         "\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9"},
        {"no width: a character a line", "abc", 0, "a\nb\nc"},
        {"empty", "", 60, ""},
    };
    for (const row &r : rows)
        EXPECT_EQ(wrapped(r.text, r.columns), r.lines) << r.why;
}

TEST(WrapText, CutToFitItsBuffer)
{
    EXPECT_EQ(wrapped("one two three", 5, 8), "one\ntwo");
    EXPECT_EQ(wrapped("abcdefgh", 3, 1), "");
    // A character that does not fit whole ends the text, UTF-8 kept whole.
    EXPECT_EQ(wrapped("\xc3\xa9\xc3\xa9", 60, 4), "\xc3\xa9");
    EXPECT_EQ(wrapped("ab \xe2\x82\xac\xe2\x82\xac", 3, 6), "ab\n");
}

// The longest reason the core gives, in the box's own width: no line is
// longer, and every word is there in order.
TEST(WrapText, TheLongestReasonReadsWhole)
{
    const char *text = "The game stopped: the emulated CPU reached a state it cannot handle (':maincpu' "
                       "(0000000c): unmapped internal write to 04000004 = 00000000 & ffffffff (IRR0/1 unused "
                       "bits)).\n\nNVRAM and settings are saved; the autosave is left as it was.";
    const std::string lines = wrapped(text, 60);
    size_t start = 0, longest = 0;
    for (size_t end; (end = lines.find('\n', start)) != std::string::npos || start < lines.size(); start = end + 1) {
        if (end == std::string::npos)
            end = lines.size();
        longest = std::max(longest, end - start);
    }
    EXPECT_LE(longest, 60u) << lines;
    std::string joined = lines, original = text;
    for (std::string *s : {&joined, &original})
        s->erase(std::remove_if(s->begin(), s->end(), [](char c) { return c == ' ' || c == '\n'; }), s->end());
    EXPECT_EQ(joined, original);
}

} // namespace

namespace {

// A box's text formatted as the program forms it: the format's line feeds
// are the box's own.
std::string boxed(const char *format, ...) TB77_PRINTF_FORMAT(1, 2);
std::string boxed(const char *format, ...)
{
    char text[700], breaks[sizeof text];
    va_list ap;
    va_start(ap, format);
    fe_format_breaks(text, breaks, sizeof text, format, ap);
    va_end(ap);
    return fe_box_lines(text, breaks);
}

// The same through a pointer, which the compiler's format check does not
// follow: a missing format would not pass it.
std::string (*const boxed_unchecked)(const char *, ...) = boxed;

} // namespace

// A box is text on screen: a name's control bytes and bytes that are not
// UTF-8 are shown as escapes, its line feeds too, and only the text's own
// line breaks break it.
TEST(BoxLines, NamesAreShownWithTheirControlBytesEscaped)
{
    struct row {
        const char *why, *format, *name, *lines;
    } const rows[] = {
        {"ESC and a byte that is not UTF-8 in a folder's name", "No folder for settings and saves: cannot make %s",
         "/tmp/a\x1b]0;x\xff", "No folder for settings and saves: cannot make\n/tmp/a\\x1b]0;x\\xff"},
        {"a line feed in a folder's name forges no line", "No folder for settings and saves: cannot make %s",
         "/tmp/xd\nFORGED LINE", "No folder for settings and saves: cannot make\n/tmp/xd\\nFORGED LINE"},
        {"a tab and a carriage return", "in %s", "/d\t\r/x", "in /d\\t\\r/x"},
        {"the text's own blank line kept, a name's line feed escaped", "stopped (%s).\n\nNVRAM is saved.",
         "\x07\n\n", "stopped (\\x07\\n\\n).\n\nNVRAM is saved."},
        {"UTF-8 as it is", "caf%s", "\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const row &r : rows)
        EXPECT_EQ(boxed(r.format, r.name), r.lines) << r.why;
    EXPECT_EQ(boxed_unchecked(nullptr), "") << "no format at all";
    // A text whose breaks are not told: none is the box's own.
    EXPECT_EQ(fe_box_lines("cannot make /tmp/xd\nFORGED LINE"), "cannot make /tmp/xd\\nFORGED LINE");
}

// The box's title is the program's, which a profile may give: its control
// bytes are escapes there too.
TEST(BoxLines, TheTitleIsShownWithItsControlBytesEscaped)
{
    fe_adapter *const adapter = g_fe.adapter;
    const fe_app *const app = g_fe.app;
    fe_adapter titled{};
    titled.title = "Vantrelle\x1b]0;owned\x07\nFORGED";
    g_fe.adapter = &titled;
    g_fe.app = nullptr;
    EXPECT_EQ(fe_box_title(), "Vantrelle\\x1b]0;owned\\x07\\nFORGED");
    g_fe.adapter = adapter;
    g_fe.app = app;
}
