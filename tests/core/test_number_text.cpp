/*
 * Tests parse_number, which reads a whole text as a number within a range, and number_error, which
 * words the message for a refused one. The table gives each text its bounds, its allowed form and
 * the expected outcome; one loop checks both the returned verdict and the output variable. The
 * messages are compared letter by letter, so a change of wording in number_error must be made here
 * as well.
 */
#include <gtest/gtest.h>

#include "core/number_text.h"

TEST(NumberText, StrictTable) {
    // With this as the upper bound no 64-bit result is out of range, so the rows past u64 pass
    // only if overflow itself is noticed: 18446744073709551616 would wrap to 0, and 17 hex digits
    // 0x1ffffffffffffffff to the largest u64.
    const uint64_t big = UINT64_MAX;
    // In rows with ok false the value column is not used. The bounds are inclusive at both ends.
    struct {
        const char *text;
        uint64_t min, max;
        number_form form;
        bool ok;
        uint64_t value;
        const char *about;
    } rows[] = {
        {"0", 0, 10, number_form::decimal, true, 0, "zero"},
        {"600", 0, 1000, number_form::decimal, true, 600, "plain decimal"},
        {"1000", 0, 1000, number_form::decimal, true, 1000, "upper bound included"},
        {"1001", 0, 1000, number_form::decimal, false, 0, "above the range"},
        {"0", 1, 10, number_form::decimal, false, 0, "below the range"},
        {"010", 0, 1000, number_form::decimal, false, 0, "leading zero is not octal 8 nor 10"},
        {"00", 0, 1000, number_form::decimal, false, 0, "two zeros"},
        {"4294967296", 0, 2, number_form::decimal, false, 0, "does not wrap to 0"},
        {"18446744073709551615", 0, big, number_form::decimal, true, big, "largest u64"},
        {"18446744073709551616", 0, big, number_form::decimal, false, 0, "one past u64"},
        {"99999999999999999999999", 0, big, number_form::decimal, false, 0, "far past u64"},
        {"", 0, 10, number_form::decimal, false, 0, "empty"},
        {"-1", 0, 10, number_form::decimal, false, 0, "sign"},
        {"+1", 0, 10, number_form::decimal, false, 0, "plus sign"},
        {" 1", 0, 10, number_form::decimal, false, 0, "leading space"},
        {"1 ", 0, 10, number_form::decimal, false, 0, "trailing space"},
        {"1x", 0, 10, number_form::decimal, false, 0, "trailing junk"},
        {"1e3", 0, 10000, number_form::decimal, false, 0, "exponent"},
        {"0x10", 0, 100, number_form::decimal, false, 0, "hex where decimal is meant"},
        {"0x10", 0, 100, number_form::decimal_or_hex, true, 16, "hex mask"},
        {"0XfF", 0, 0xFFFFFFFF, number_form::decimal_or_hex, true, 255, "either letter case"},
        {"0x0000ffff", 0, 0xFFFFFFFF, number_form::decimal_or_hex, true, 0xFFFF, "hex may keep leading zeros"},
        {"0x100000000", 0, 0xFFFFFFFF, number_form::decimal_or_hex, false, 0, "hex above the range"},
        {"0xffffffffffffffff", 0, big, number_form::decimal_or_hex, true, big, "16 hex digits"},
        {"0x1ffffffffffffffff", 0, big, number_form::decimal_or_hex, false, 0, "17 hex digits"},
        {"0x", 0, 10, number_form::decimal_or_hex, false, 0, "prefix alone"},
        {"0xg", 0, 10, number_form::decimal_or_hex, false, 0, "not a hex digit"},
        {"017", 0, 100, number_form::decimal_or_hex, false, 0, "no octal with hex either"},
    };
    for (const auto &r : rows) {
        // A mark that no row expects as its value, so an output left alone can be told from one
        // that was written. A refused text must leave it at 12345, even when its leading digits
        // were good, as in "1x".
        uint64_t v = 12345;
        EXPECT_EQ(parse_number(r.text, r.min, r.max, v, r.form), r.ok) << r.about << ": '" << r.text << "'";
        EXPECT_EQ(v, r.ok ? r.value : 12345u) << r.about;
    }
    uint64_t v = 0;
    // A null text is refused like a malformed one, without being read.
    EXPECT_FALSE(parse_number(nullptr, 0, 10, v));
}

TEST(NumberText, ErrorLine) {
    // With no form given, the message asks for a decimal number.
    EXPECT_EQ(number_error("--frames", "010", 0, 100000000),
              "--frames needs a decimal number from 0 to 100000000, not '010'");
    // The bounds are printed in decimal even when hex is accepted.
    EXPECT_EQ(number_error("--inputs", "x", 0, 4294967295, number_form::decimal_or_hex),
              "--inputs needs a number (decimal or 0x hex) from 0 to 4294967295, not 'x'");
    // A long text is cut so that the message stays short: of 50 nines the first 40 are shown, then
    // three dots inside the quotes.
    EXPECT_EQ(number_error("GAME", std::string(50, '9').c_str(), 0, 2),
              "GAME needs a decimal number from 0 to 2, not '" + std::string(40, '9') + "...'");
}
