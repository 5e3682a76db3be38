/*
 * Feeds text to the profile parser and compares the return value, the valid flag, the error text
 * and the stored fields. A table of rows drives the messages, each row running as a test of its
 * own, while the tests after it carry their own input for fields, defaults, strings and numbers.
 * The JsonReader tests go below profile_parse and drive a json_cursor directly. Input travels as a
 * pointer and a length, so several tests depend on the length being exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "frontend/profile/fe_profile.h"

namespace {

// Wraps `inner` in as many '[' as ']', so nest(2, "1") gives "[[1]]". The table calls it with 32
// and 33, the two sides of the depth limit.
std::string nest(int levels, const std::string &inner) {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// `text` is a std::string so that a row can be joined from pieces, as the nesting rows are, and
// carries its own length.
struct error_case {
    const char *about;
    std::string text;
    // Compared whole, so a "line N: " prefix is part of what is expected. Values outside their
    // range are reported without a line.
    const char *error; // null: valid
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// error_case. Without it a failing row would be printed as raw bytes instead of its description.
void PrintTo(const error_case &c, std::ostream *os) { *os << c.about; }

class ProfileErrors : public ::testing::TestWithParam<error_case> {};

// Nothing here sets `p` before the call. The error text is compared only for rows that must fail;
// for valid rows it is just shown when the parse fails.
TEST_P(ProfileErrors, Message) {
    const error_case &c = GetParam();
    fe_profile p;
    bool ok = profile_parse(&p, c.text.data(), c.text.size());
    if (!c.error) {
        EXPECT_TRUE(ok) << p.error;
        EXPECT_EQ(p.valid, 1);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(p.valid, 0);
        EXPECT_STREQ(p.error, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileErrors,
    ::testing::Values(
        error_case{"empty file", "", "line 1: expected an object"},
        error_case{"white space only: the line after the last LF", " \n\t\n  ", "line 3: expected an object"},
        error_case{"an array is not an object", "[]", "line 1: expected an object"},
        error_case{"empty object", "{}", nullptr},
        error_case{"empty object with blanks", " \n{ \n } \n", nullptr},
        error_case{"trailing data", "{}\n{}", "line 2: trailing data after the profile object"},
        error_case{"comma before '}'", "{\"title\": \"a\",\n}", "line 2: expected a string"},
        error_case{"missing colon", "{\"title\" \"a\"}", "line 1: expected ':'"},
        error_case{"missing comma", "{\"title\": \"a\"\n\"id\": \"b\"}", "line 2: expected ',' or '}'"},
        error_case{"key is not a string", "{title: 1}", "line 1: expected a string"},
        error_case{"title must be a string", "{\"title\": 5}", "line 1: expected a string"},
        error_case{"players must be a number", "{\"players\": \"2\"}", "line 1: expected a number"},
        error_case{"players 9", "{\"players\": 9}", "players must be 1-8"},
        error_case{"players -1", "{\"players\": -1}", "players must be 1-8"},
        error_case{"players 1e300 is clamped, then refused", "{\"players\": 1e300}", "players must be 1-8"},
        error_case{"players nan is refused", "{\"players\": nan}", "players must be 1-8"},
        error_case{"players 8", "{\"players\": 8}", nullptr},
        error_case{"unterminated string", "{\"title\": \"abc", "line 1: unterminated string"},
        error_case{"unterminated object", "{\"title\": \"abc\"", "line 1: expected ',' or '}'"},
        error_case{"aspect 0:1", "{\"display\": {\"aspect\": \"0:1\"}}", "line 1: display.aspect must look like \"4:3\""},
        error_case{"aspect 4:0", "{\"display\": {\"aspect\": \"4:0\"}}", "line 1: display.aspect must look like \"4:3\""},
        error_case{"aspect wide", "{\"display\": {\"aspect\": \"wide\"}}", "line 1: display.aspect must look like \"4:3\""},
        error_case{"aspect number 5", "{\"display\": {\"aspect\": 5}}", "display.aspect is out of range"},
        error_case{"aspect number -1", "{\"display\": {\"aspect\": -1}}", "display.aspect is out of range"},
        error_case{"aspect nan", "{\"display\": {\"aspect\": nan}}", "display.aspect is out of range"},
        error_case{"aspect 1e-300 is below a quarter", "{\"display\": {\"aspect\": 1e-300}}",
                   "display.aspect is out of range"},
        error_case{"aspect string 1:9 is below a quarter", "{\"display\": {\"aspect\": \"1:9\"}}",
                   "display.aspect is out of range"},
        error_case{"aspect 0.25 is the narrowest", "{\"display\": {\"aspect\": 0.25}}", nullptr},
        error_case{"aspect 4 is the widest", "{\"display\": {\"aspect\": 4}}", nullptr},
        error_case{"aspect 0 means not given", "{\"display\": {\"aspect\": 0}}", nullptr},
        error_case{"aspect true", "{\"display\": {\"aspect\": true}}", "line 1: expected a number"},
        error_case{"display must be an object", "{\"display\": 1}", "line 1: expected an object"},
        error_case{"integer_scale 1", "{\"display\": {\"integer_scale\": 1}}", "line 1: expected true or false"},
        error_case{"feature yes", "{\"features\": {\"rewind\": \"yes\"}}", "line 1: expected true or false"},
        error_case{"theme accent number", "{\"theme\": {\"accent\": 3}}", "line 1: expected a string"},
        error_case{"32 arrays around a number are skipped", "{\"x\": " + nest(32, "1") + "}", nullptr},
        error_case{"33 arrays are too deep", "{\"x\": " + nest(33, "1") + "}", "line 1: nesting too deep"},
        error_case{"unknown values of every kind",
                   "{\"a\": [1, -2.5e3, \"s\", true, false, null, {\"k\": [ ]}, {}], \"b\": +1, \"c\": 0x10}", nullptr},
        error_case{"skipped object with a bad key", "{\"x\": {1: 2}}", "line 1: expected a string"},
        error_case{"skipped array without a comma", "{\"x\": [1 2]}", "line 1: expected ',' or a closing bracket"},
        error_case{"skipped value cut short", "{\"x\": [1,", "line 1: unexpected end"},
        error_case{"skipped value not a number", "{\"x\": @}", "line 1: expected a number"},
        error_case{"truex: the literal, then the rest", "{\"x\": truex}", "line 1: expected ',' or '}'"},
        error_case{"the line counts LFs before the error, blanks after it skipped",
                   "{\n\"title\": \"a\"\n\n   ,\n \"players\": \"x\"}", "line 5: expected a number"},
        error_case{"only the first error is kept", "{\"display\": {\"rotation\": x}, \"players\": \"y\"}",
                   "line 1: expected a number"}));

// Sets every kind of field at once and mixes in unknown keys at the top level and inside each
// nested object; these must be skipped without failing the parse.
TEST(ProfileParse, Fields) {
    std::string text = R"({
  "id": "vantr", "title": "T", "subtitle": "S", "manufacturer": "M", "year": 1998,
  "rom_hint": "set.zip", "players": 2,
  "display": {"aspect": "16:9", "rotation": 270, "integer_scale": false, "other": [1]},
  "features": {"rewind": false, "nvram": true, "widescreen": null, "bogus": true},
  "theme": {"accent": "Jade", "font": "x"},
  "extra": {"deep": [[[]]]}
})";
    fe_profile p;
    // Asserted, since the field checks below mean nothing after a failed parse.
    ASSERT_TRUE(profile_parse(&p, text.data(), text.size())) << p.error;
    EXPECT_STREQ(p.id, "vantr");
    EXPECT_STREQ(p.title, "T");
    EXPECT_STREQ(p.subtitle, "S");
    EXPECT_STREQ(p.manufacturer, "M");
    // The year is kept as text even when the file gives it as a number.
    EXPECT_STREQ(p.year, "1998");
    EXPECT_STREQ(p.rom_hint, "set.zip");
    EXPECT_EQ(p.players, 2);
    EXPECT_DOUBLE_EQ(p.aspect, 16.0 / 9.0);
    EXPECT_EQ(p.rotation, 270);
    EXPECT_EQ(p.integer_scale, 0);
    EXPECT_STREQ(p.accent, "Jade");
    EXPECT_EQ(profile_accent_index(&p), 3);
    // Indexed in the order of profile_feature_name: -1 is not given, 0 is false, 1 is true. So
    // rewind is 0 and nvram is 1, the null for widescreen leaves -1, and "bogus" has no slot. If
    // FE_FEATURE_COUNT grows, entries missing here become 0, which reads as false, so add a -1 for
    // each new feature.
    int expected[FE_FEATURE_COUNT] = {-1, 0, 1, -1, -1, -1, -1, -1};
    for (int i = 0; i < FE_FEATURE_COUNT; i++) EXPECT_EQ(p.features[i], expected[i]) << profile_feature_name(i);
}

// Fields where 0 is a real value use -1 for "not given". Players and aspect can use 0, because
// valid player counts start at 1 and an aspect of 0 counts as absent.
TEST(ProfileParse, DefaultsOfAnEmptyObject) {
    fe_profile p;
    ASSERT_TRUE(profile_parse(&p, "{}", 2));
    EXPECT_EQ(p.rotation, -1);
    EXPECT_EQ(p.integer_scale, -1);
    EXPECT_EQ(p.players, 0);
    EXPECT_EQ(p.aspect, 0.0);
    for (int f : p.features) EXPECT_EQ(f, -1);
    EXPECT_EQ(profile_accent_index(&p), 0);
}

TEST(ProfileParse, StringsEscapesAndCuts) {
    struct row {
        const char *json; // the value of "title"
        std::string expected;
    } rows[] = {
        {R"("\u0041")", "A"},
        {R"("\u00e9")", "?"},
        {R"("a\"b\\c\/d\be")", "a\"b\\c/dbe"},
        // The reader gives a line feed, a tab, a carriage return; they and
        // other bytes are kept as they came (they are escaped where shown).
        {R"("x\ny\tz\r")", "x\ny\tz\r"},
        {R"("[19:00:00] \u001b]0\u007f")", "[19:00:00] \x1b]0\x7f"},
        {"\"raw\x01 \xff\"", "raw\x01 \xff"},
        {R"("\u00zz!")", "?!"},  // not validated: 'z' counts 122 - 87
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
    };
    for (const row &r : rows) {
        // Each row's JSON brings its own quotes, so it is put in as it stands.
        std::string text = std::string("{\"title\": ") + r.json + "}";
        fe_profile p;
        ASSERT_TRUE(profile_parse(&p, text.data(), text.size())) << r.json << ": " << p.error;
        EXPECT_EQ(std::string(p.title), r.expected) << r.json;
    }
    // A title longer than its field is cut to 95 bytes; the rest is skipped.
    std::string text = "{\"title\": \"" + std::string(200, 't') + "\", \"id\": \"" + std::string(40, 'i') + "\"}";
    fe_profile p;
    ASSERT_TRUE(profile_parse(&p, text.data(), text.size()));
    EXPECT_EQ(std::string(p.title), std::string(95, 't'));
    // Reading the id correctly also shows that the other 105 bytes of the title were consumed up
    // to its closing quote; otherwise the next key would not be found.
    EXPECT_EQ(std::string(p.id), std::string(31, 'i'));
}

TEST(ProfileParse, NumbersNeverReadPastTheEnd) {
    // The text sits at the very end of a buffer with digits after it; the
    // reader must stop at `end`.
    std::string buf = "{\"players\": 2}";
    std::string padded = buf + "999";
    fe_profile p;
    // The pointer comes from `padded` but the length from `buf`. Reading beyond that length would
    // meet "999" and report trailing data.
    ASSERT_TRUE(profile_parse(&p, padded.data(), buf.size()));
    EXPECT_EQ(p.players, 2);
    // A number that runs into the end: "2" then the end of the text.
    std::string cut = "{\"players\": 27";
    // Beyond the given length the text goes on as "2700}", so a reader that overran would store
    // 2700 instead of 27.
    std::string cut_padded = cut + "00}";
    ASSERT_FALSE(profile_parse(&p, cut_padded.data(), cut.size()));
    EXPECT_STREQ(p.error, "line 1: expected ',' or '}'");
    // 27 is outside 1-8 but is already stored when the missing bracket is found, and the syntax
    // error is the one reported. The earlier parse left 2 in `p`, so this also shows the field was
    // written again.
    EXPECT_EQ(p.players, 27);
}

// A number loses its fraction and is clamped to the int32_t range before use: 90.9 gives 90, and
// 1e300 gives 2147483647, also when the year is turned into text. A year given as a string is kept
// unchanged, and a row without a rotation keeps the default -1.
TEST(ProfileParse, YearAndRotationIntegerParts) {
    struct row {
        const char *text;
        const char *year;
        int32_t rotation;
    } rows[] = {
        {R"({"year": 1998.7, "display": {"rotation": 90.9}})", "1998", 90},
        {R"({"year": "late 90s"})", "late 90s", -1},
        {R"({"year": 1e300, "display": {"rotation": -1e300}})", "2147483647", INT32_MIN},
        {R"({"display": {"rotation": 1e300}})", "", INT32_MAX},
    };
    for (const row &r : rows) {
        fe_profile p;
        ASSERT_TRUE(profile_parse(&p, r.text, strlen(r.text))) << r.text << ": " << p.error;
        EXPECT_STREQ(p.year, r.year) << r.text;
        EXPECT_EQ(p.rotation, r.rotation) << r.text;
    }
}

// The last value wins, for plain keys and for whole objects. An unknown accent name is no parse
// error; its index is 0, as for a profile without an accent.
TEST(ProfileParse, RepeatedKeyOverwrites) {
    const char *text = R"({"title": "a", "title": "b", "theme": {"accent": "Amber"}, "theme": {"accent": "Nope"}})";
    fe_profile p;
    ASSERT_TRUE(profile_parse(&p, text, strlen(text)));
    EXPECT_STREQ(p.title, "b");
    EXPECT_EQ(profile_accent_index(&p), 0);
}

TEST(JsonReader, SkipStopsAtTheFirstError) {
    // After the comma a value is due, and '}' starts no string, literal, array or object, so it is
    // tried as a number and fails there.
    const char *text = "[1, }";
    json_cursor c{text, text + strlen(text), 0, ""};
    json_skip_value(&c, 0);
    EXPECT_TRUE(c.failed);
    // The reader's own message has no line prefix, unlike the messages that come out of
    // profile_parse.
    EXPECT_STREQ(c.error, "expected a number");
    json_skip_value(&c, 0); // a later error does not replace the first
    EXPECT_STREQ(c.error, "expected a number");
}

TEST(JsonReader, ReadStringCapacityAndSkip) {
    // The text starts after the opening quote, because json_read_string expects the cursor to be
    // past it already.
    const char *text = "abcdef\" tail";
    json_cursor c{text, text + strlen(text), 0, ""};
    char buf[4];
    json_read_string(&c, buf, sizeof buf);
    // Four bytes hold three characters and the terminator. The cursor still moves past the closing
    // quote, so the caller can go on parsing after a cut.
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(*c.pos, ' ');
    json_cursor s{text, text + strlen(text), 0, ""};
    // A null buffer of size 0 skips the string and ends at the same place as a real read.
    json_read_string(&s, nullptr, 0);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(*s.pos, ' ');
    // A backslash at the very end stands for itself; the string is unterminated.
    const char *lone = "ab\\";
    json_cursor l{lone, lone + 3, 0, ""};
    char out[8];
    json_read_string(&l, out, sizeof out);
    // What was read before the failure is still stored and terminated.
    EXPECT_STREQ(out, "ab\\");
    EXPECT_STREQ(l.error, "unterminated string");
}

// The position of a name here is its index in the features array, so the order matters. A new
// feature needs its name added, and the 8 below, one past the last index, raised.
TEST(ProfileParse, FeatureNames) {
    const char *names[] = {"save_states", "rewind",        "nvram",       "input_movies",
                           "gadgets",     "input_display", "screenshots", "widescreen"};
    for (int i = 0; i < FE_FEATURE_COUNT; i++) EXPECT_STREQ(profile_feature_name(i), names[i]);
    EXPECT_STREQ(profile_feature_name(-1), "?");
    EXPECT_STREQ(profile_feature_name(8), "?");
}

} // namespace
