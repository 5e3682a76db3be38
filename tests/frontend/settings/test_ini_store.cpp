/*
 * Tests the settings store, an ordered list of section, key and value entries that is loaded from
 * text or a file, changed pair by pair, and rendered or saved with its sections grouped. Most
 * tests copy the entries into plain triples and compare the whole list, so order is checked along
 * with content. Two tables cover parsing and the index behind lookups, and a random test runs the
 * store beside a simple list that is searched from the start. The file tests work in temporary
 * folders which they remove themselves. Each store starts zeroed and is given back with ini_clear.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/settings/ini_store.h"
#include "tests/support/test_host.h"

namespace {

// Owns its strings, so a list of triples stays valid after the store it was copied from is cleared
// or changed.
struct triple {
    std::string section, key, value;
    bool operator==(const triple &o) const { return section == o.section && key == o.key && value == o.value; }
};

// GoogleTest uses this to print triples when a comparison fails.
std::ostream &operator<<(std::ostream &os, const triple &t) {
    return os << "[" << t.section << "] " << t.key << " = " << t.value;
}

// Copies the pairs in stored order, which is the order of first insertion and not the grouped
// order of a saved file.
std::vector<triple> entries(const ini_store &s) {
    std::vector<triple> out;
    for (int i = 0; i < s.count; i++) out.push_back({s.entries[i].section, s.entries[i].key, s.entries[i].value});
    return out;
}

// The result of the load is ignored: a refused text shows as an empty list, which is what the
// table's NUL case expects. The entries are copied before the store is cleared, since clearing
// releases them.
std::vector<triple> parse(const std::string &text) {
    ini_store s{};
    ini_load_text(&s, text.data(), text.size());
    std::vector<triple> out = entries(s);
    ini_clear(&s);
    return out;
}

namespace fs = std::filesystem;

std::string temp_dir() { return test_temp_dir("ini_test_"); }

// Binary mode keeps the line ends as they are on disk, so the comparisons see the exact bytes on
// every system. A file that cannot be opened reads as an empty string.
std::string slurp(const std::string &path) {
    std::ifstream f(test_fs_path(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Binary here too, so the CRLF and LF line ends a test mixes reach the file unchanged.
void spit(const std::string &path, const std::string &text) {
    std::ofstream f(test_fs_path(path), std::ios::binary);
    f << text;
}

const std::string BOM = "\xEF\xBB\xBF";

struct parse_case {
    const char *about;
    std::string text;
    std::vector<triple> expected;
};

// Names a case by its description; without this GoogleTest would print the raw bytes of the
// struct.
void PrintTo(const parse_case &c, std::ostream *os) { *os << c.about; }

class IniParse : public ::testing::TestWithParam<parse_case> {};

TEST_P(IniParse, Entries) {
    const parse_case &c = GetParam();
    EXPECT_EQ(parse(c.text), c.expected) << c.about;
}

// The longest section and key names the store keeps whole; the cases below add one character to
// see it cut.
const std::string S47(47, 's'), K63(63, 'k');

// The NUL case gives its length because a string built from the bare literal would end at the NUL:
// 4 bytes for the section line, 6 for the first pair, 1 for the NUL and 6 for the second pair make
// 17. In the case of the key cut before trimming, 62 letters and two blanks are 64 characters; the
// cut to 63 leaves one blank, which trimming then removes.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniParse,
    ::testing::Values(
        parse_case{"CRLF line ends", "[ui]\r\na = 1\r\nb=2\r\n", {{"ui", "a", "1"}, {"ui", "b", "2"}}},
        parse_case{"blanks and tabs around the key and value",
                   "[ui]\nk=v\n  k2 = v2  \n\tk3\t=\tv3\t \n",
                   {{"ui", "k", "v"}, {"ui", "k2", "v2"}, {"ui", "k3", "v3"}}},
        parse_case{"first '=' splits; '#' inside a value is kept",
                   "[s]\na = b = c\nx = 1 # note\ny = ;semi\n",
                   {{"s", "a", "b = c"}, {"s", "x", "1 # note"}, {"s", "y", ";semi"}}},
        parse_case{"section names are untrimmed; text after ']' ignored",
                   "[ ui ]\na=1\n[ui] trailing words\nb=2\n",
                   {{" ui ", "a", "1"}, {"ui", "b", "2"}}},
        parse_case{"keys before any section belong to the empty section", "top = 1\n[s]\nk = 2\n",
                   {{"", "top", "1"}, {"s", "k", "2"}}},
        parse_case{"a BOM keeps a first section line from being one", BOM + "[ui]\na = 1\n", {{"", "a", "1"}}},
        parse_case{"a BOM stays part of a first key", BOM + "a = 1\n", {{"", BOM + "a", "1"}}},
        parse_case{"the same key twice: first position, last value", "[s]\na = 1\nb = 2\na = 3\n",
                   {{"s", "a", "3"}, {"s", "b", "2"}}},
        parse_case{"comments, blank lines, '[' without ']' and lines without '='",
                   "# c\n; c\n\n   \n[s]\n[broken\nnoequals\nk = v\n",
                   {{"s", "k", "v"}}},
        parse_case{"a last line without LF", "[s]\nk = v", {{"s", "k", "v"}}},
        parse_case{"empty key and empty value", "[s]\n= v\nk =\n", {{"s", "", "v"}, {"s", "k", ""}}},
        parse_case{"a NUL refuses the whole text", std::string("[s]\na = 1\n\0b = 2\n", 17), {}},
        parse_case{"47-character section and 63-character key are kept",
                   "[" + S47 + "]\n" + K63 + " = v\n", {{S47, K63, "v"}}},
        parse_case{"one character more is cut", "[" + S47 + "x]\n" + K63 + "y = v\n", {{S47, K63, "v"}}},
        parse_case{"the key is cut before it is trimmed", "[s]\n" + std::string(62, 'k') + "  = v\n",
                   {{"s", std::string(62, 'k'), "v"}}},
        parse_case{"other control characters are not trimmed", "[s]\n\x0bk = v\x0b\n", {{"s", "\x0bk", "v\x0b"}}},
        parse_case{"a CR inside a line is kept", "[s]\nk = a\rb\n", {{"s", "k", "a\rb"}}}));

// A text the store cannot take whole is refused whole, and the store stays
// as it was; odd but harmless hand edits load.
TEST(IniStore, TextWithForeignBytesIsRefusedWhole) {
    // Offsets in the messages count bytes from 0. In the first row "[display]" and its LF take 10
    // bytes and "scanlines = 40" with its LF 15, so the NUL stands at offset 25. Both NUL rows
    // pass their full length, 51 and 11, to keep the NUL in the string.
    struct row {
        const char *about;
        std::string text;
        const char *why; // null: loads
    } rows[] = {
        {"a NUL between lines", std::string("[display]\nscanlines = 40\n\0junk\n[audio]\nvolume = 17\n", 51),
         "not a text file: byte 0x00 at offset 25"},
        {"a NUL at the very end", std::string("[s]\nk = v\n\0", 11), "not a text file: byte 0x00 at offset 10"},
        {"an escape sequence", "[s]\nk = \x1b[31mred\n", "not a text file: byte 0x1B at offset 8"},
        {"DEL", "[s]\nk = a\x7f\n", "not a text file: byte 0x7F at offset 9"},
        {"CRLF, tabs, VT and FF", "[s]\r\n\tk = v\v\f\r\n", nullptr},
        {"a BOM, Latin-1 and UTF-8 bytes in comments and values", BOM + "# caf\xe9\n[s]\nk = \xc3\xa9t\xe9\n", nullptr},
    };
    for (const row &r : rows) {
        ini_store s{};
        // A pair stored beforehand shows whether a refused text has touched the store, even by the
        // good lines ahead of its bad byte.
        ini_set(&s, "keep", "me", "1");
        std::string why;
        EXPECT_EQ(ini_load_text(&s, r.text.data(), r.text.size(), &why), r.why == nullptr) << r.about;
        // The reason must stay empty when the text loads.
        EXPECT_EQ(why, r.why ? r.why : "") << r.about;
        if (r.why) {
            EXPECT_EQ(entries(s), (std::vector<triple>{{"keep", "me", "1"}})) << r.about;
        } else {
            // More than one entry means that the text added something to the pair stored before
            // it.
            EXPECT_GT(s.count, 1) << r.about;
        }
        ini_clear(&s);
    }
    // What the store refuses to read it refuses to store, so a saved file
    // always loads again.
    ini_store s{};
    EXPECT_FALSE(ini_set(&s, "s", "k", "a\x01b"));
    EXPECT_FALSE(ini_set(&s, "s", "k\x1b", "v"));
    // A tab and a CR within a value are accepted. The count of 1 below shows that the two refused
    // calls left no entry behind.
    EXPECT_TRUE(ini_set(&s, "s", "k", "a\tb\rc"));
    EXPECT_EQ(s.count, 1);
    ini_clear(&s);
}

// Random bytes are not a settings file, whatever the seed.
TEST(IniStore, RandomBytesAreRefused) {
    std::random_device rd;
    // Every run draws a new seed, and the failure message prints it so that the same bytes can be
    // made again.
    unsigned seed = rd();
    std::mt19937 gen(seed);
    for (size_t size : {500u, 5000u}) {
        std::string text(size, '\0');
        for (char &c : text) c = char(gen());
        ini_store s{};
        std::string why;
        EXPECT_FALSE(ini_load_text(&s, text.data(), text.size(), &why)) << "seed " << seed << ", " << size << " bytes";
        // A search limited to position 0 tests for a prefix; the byte and the offset after it
        // depend on the seed.
        EXPECT_EQ(why.rfind("not a text file: byte 0x", 0), 0u) << why;
        EXPECT_EQ(s.count, 0);
        ini_clear(&s);
    }
}

// A value cut to a size would be another value: a path would name another
// file.  Long ones are held and saved whole.
TEST(IniStore, LongValueKeptWhole) {
    // Made without a sum of strings, of which gcc 12 for Windows warns
    // falsely (-Wrestrict).
    std::string value(3001, 'v');
    // Makes the value look like an absolute path; its length stays 3001.
    value[0] = '/';
    ini_store s{};
    const std::string text = "[paths]\nrom = " + value + "\n";
    ASSERT_TRUE(ini_load_text(&s, text.data(), text.size()));
    // Stops on a null before the next line builds a string from it, which would be undefined.
    ASSERT_NE(ini_get(&s, "paths", "rom"), nullptr);
    EXPECT_EQ(std::string(ini_get(&s, "paths", "rom")), value);
    std::string saved;
    // The loaded value and the rendered one are checked separately, since either step could cut
    // it.
    ASSERT_TRUE(ini_render_text(&s, saved));
    EXPECT_NE(saved.find("rom = " + value + "\n"), std::string::npos);
    ini_clear(&s);
}

TEST(IniStore, GetInt) {
    // The prefix decides the base: "0x00FF" is hexadecimal, and "010" is octal and gives 8. Digits
    // followed by letters count up to the first letter, so "12abc" gives 12. Without any leading
    // digits the fallback is returned, while a number too large for 32 bits goes to the nearest
    // limit and not to the fallback.
    struct row {
        const char *value; // null: key absent
        int32_t expected;
    } rows[] = {
        {"0x00FF", 255}, {"010", 8},   {"12abc", 12},          {"abc", -7},         {"", -7},
        {nullptr, -7},   {"-42", -42}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"0X1f", 31},
    };
    for (const row &r : rows) {
        ini_store s{};
        if (r.value) ini_set(&s, "s", "k", r.value);
        // The fallback -7 is not the value of any number in the table, so a result of -7 can only
        // mean that nothing was parsed.
        EXPECT_EQ(ini_get_int(&s, "s", "k", -7), r.expected) << (r.value ? r.value : "(absent)");
        ini_clear(&s);
    }
}

TEST(IniStore, SetReplacesInPlaceAndNamesAreCaseSensitive) {
    ini_store s{};
    ini_set(&s, "ui", "a", "1");
    ini_set(&s, "UI", "a", "2");
    ini_set(&s, "ui", "b", "3");
    // Finds the first pair again and changes it where it stands, so it stays ahead of the pairs
    // stored after it.
    ini_set(&s, "ui", "a", "4");
    ini_set_int(&s, "ui", "n", -12);
    EXPECT_EQ(entries(s), (std::vector<triple>{{"ui", "a", "4"}, {"UI", "a", "2"}, {"ui", "b", "3"}, {"ui", "n", "-12"}}));
    EXPECT_STREQ(ini_get(&s, "UI", "a"), "2");
    EXPECT_EQ(ini_get(&s, "ui", "missing"), nullptr);
    ini_clear(&s);
    // Clearing brings the store back to its zeroed state, so it can be filled again.
    EXPECT_EQ(s.entries, nullptr);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.capacity, 0);
}

TEST(IniStore, LineFeedIsRefused) {
    ini_store s{};
    ASSERT_TRUE(ini_set(&s, "paths", "rom", "/old"));
    // Written out as it is, this value would end its line early and load back as a section [evil]
    // with a key x. The refusal must also leave the old value in place, as the list below shows.
    EXPECT_FALSE(ini_set(&s, "paths", "rom", "/a\n[evil]\nx = 1"));
    EXPECT_FALSE(ini_set(&s, "paths\n", "rom2", "v"));
    EXPECT_FALSE(ini_set(&s, "paths", "k\n", "v"));
    EXPECT_EQ(entries(s), (std::vector<triple>{{"paths", "rom", "/old"}}));
    ini_clear(&s);
}

// Stores far more pairs than the other fixed tests, so the entries have to be moved to larger
// memory on the way; pairs from before and after must still be found.
TEST(IniStore, ManyEntriesGrow) {
    ini_store s{};
    char key[16];
    for (int i = 0; i < 300; i++) {
        snprintf(key, sizeof key, "k%d", i);
        ini_set_int(&s, "s", key, i);
    }
    ASSERT_EQ(s.count, 300);
    // Samples nine keys, from k0 in steps of 37 up to k296.
    for (int i = 0; i < 300; i += 37) {
        snprintf(key, sizeof key, "k%d", i);
        EXPECT_EQ(ini_get_int(&s, "s", key, -1), i);
    }
    ini_clear(&s);
}

// The index against the order and duplicate rules: each row runs its steps
// ("set" a pair, "remove" it, "load" the text given as the key, "clear"),
// then checks the
// entries, a few lookups ("(absent)": no such pair) and the saved sections.
struct index_case {
    const char *about;
    // An operation and its operand. "remove" ignores the value, and "clear" ignores the whole
    // triple.
    std::vector<std::pair<const char *, triple>> steps;
    std::vector<triple> expected;
    std::vector<triple> lookups;
    std::string rendered_sections; // the section lines of the saved text, in order
};

void PrintTo(const index_case &c, std::ostream *os) { *os << c.about; }

class IniIndex : public ::testing::TestWithParam<index_case> {};

// Joins the section lines of the rendered text without separators, so sections b and a in that
// order give "[b][a]". The render is checked with EXPECT because ASSERT needs a function that
// returns void.
std::string section_lines(const ini_store &s) {
    std::string text, out;
    EXPECT_TRUE(ini_render_text(&s, text));
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '[') out += line;
    return out;
}

TEST_P(IniIndex, OrderLookupsAndDuplicates) {
    const index_case &c = GetParam();
    ini_store s{};
    // The results of the calls are not checked here; their effect shows in the entries afterwards.
    // A new operation needs its own branch, as a word that matches none does nothing.
    for (const auto &[op, t] : c.steps) {
        if (std::string(op) == "set") ini_set(&s, t.section.c_str(), t.key.c_str(), t.value.c_str());
        if (std::string(op) == "remove") ini_remove(&s, t.section.c_str(), t.key.c_str());
        if (std::string(op) == "load") ini_load_text(&s, t.key.data(), t.key.size());
        if (std::string(op) == "clear") ini_clear(&s);
    }
    EXPECT_EQ(entries(s), c.expected);
    for (const triple &l : c.lookups) {
        const char *got = ini_get(&s, l.section.c_str(), l.key.c_str());
        // The marker stands for a null result, which a triple's string cannot hold, so no case can
        // use it as a real value.
        if (l.value == "(absent)")
            EXPECT_EQ(got, nullptr) << l;
        else
            EXPECT_STREQ(got ? got : "(absent)", l.value.c_str()) << l;
    }
    EXPECT_EQ(section_lines(s), c.rendered_sections);
    ini_clear(&s);
}

// One character too long for their fields. Storing cuts such names, but looking them up does not:
// after a store under S48 and K64 the pair is found under S47 and K63 only.
const std::string S48 = S47 + "x", K64 = K63 + "y";

// The names "ui" with "a" and "u" with "ia" join to the same letters, so the index must keep
// section and key apart. In the removal case, taking out the second of three pairs moves "c" from
// position 2 to 1; the later store to "c" must find it there and change it, not add a second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniIndex,
    ::testing::Values(
        index_case{"interleaved sections keep entry order; the save groups them by first occurrence",
                   {{"set", {"b", "x", "1"}}, {"set", {"a", "y", "2"}}, {"set", {"b", "z", "3"}}, {"set", {"a", "w", "4"}}},
                   {{"b", "x", "1"}, {"a", "y", "2"}, {"b", "z", "3"}, {"a", "w", "4"}},
                   {{"b", "z", "3"}, {"a", "w", "4"}, {"a", "x", "(absent)"}},
                   "[b][a]"},
        index_case{"a pair stored again keeps its place and takes the new value",
                   {{"set", {"s", "a", "1"}}, {"set", {"s", "b", "2"}}, {"set", {"s", "a", "3"}}},
                   {{"s", "a", "3"}, {"s", "b", "2"}},
                   {{"s", "a", "3"}},
                   "[s]"},
        index_case{"duplicates in a file and across loads: first position, last value",
                   {{"load", {"", "[s]\na = 1\n[t]\na = 2\n[s]\na = 3\n", ""}}, {"load", {"", "[t]\na = 4\nb = 5\n", ""}}},
                   {{"s", "a", "3"}, {"t", "a", "4"}, {"t", "b", "5"}},
                   {{"s", "a", "3"}, {"t", "a", "4"}, {"t", "b", "5"}},
                   "[s][t]"},
        index_case{"names compare byte for byte: case, blanks, and the name split",
                   {{"set", {"ui", "a", "1"}}, {"set", {"UI", "a", "2"}}, {"set", {"ui ", "a", "3"}}, {"set", {"u", "ia", "4"}}},
                   {{"ui", "a", "1"}, {"UI", "a", "2"}, {"ui ", "a", "3"}, {"u", "ia", "4"}},
                   {{"ui", "a", "1"}, {"UI", "a", "2"}, {"ui ", "a", "3"}, {"u", "ia", "4"}, {"Ui", "a", "(absent)"}},
                   "[ui][UI][ui ][u]"},
        index_case{"the empty section and the empty key are names like any other",
                   {{"set", {"", "", "1"}}, {"set", {"", "k", "2"}}, {"set", {"s", "", "3"}}},
                   {{"", "", "1"}, {"", "k", "2"}, {"s", "", "3"}},
                   {{"", "", "1"}, {"s", "", "3"}, {"s", "k", "(absent)"}},
                   "[][s]"},
        index_case{"names cut to their fields are one pair with the uncut ones",
                   {{"set", {S48, K64, "1"}}, {"set", {S47, K63, "2"}}},
                   {{S47, K63, "2"}},
                   {{S48, K64, "(absent)"}, {S47, K63, "2"}},
                   "[" + S47 + "]"},
        index_case{"a removed pair leaves the others in order and found; stored again it comes last",
                   {{"set", {"s", "a", "1"}}, {"set", {"t", "b", "2"}}, {"set", {"s", "c", "3"}}, {"remove", {"t", "b", ""}},
                    {"remove", {"t", "x", ""}}, {"set", {"s", "c", "4"}}, {"set", {"t", "b", "5"}}},
                   {{"s", "a", "1"}, {"s", "c", "4"}, {"t", "b", "5"}},
                   {{"s", "a", "1"}, {"s", "c", "4"}, {"t", "b", "5"}},
                   "[s][t]"},
        index_case{"a section whose last pair is removed is not saved",
                   {{"set", {"s", "a", "1"}}, {"set", {"t", "b", "2"}}, {"remove", {"s", "a", ""}}},
                   {{"t", "b", "2"}},
                   {{"s", "a", "(absent)"}},
                   "[t]"},
        index_case{"a cleared store forgets every pair",
                   {{"set", {"s", "a", "1"}}, {"clear", {}}, {"set", {"t", "b", "2"}}},
                   {{"t", "b", "2"}},
                   {{"s", "a", "(absent)"}, {"t", "b", "2"}},
                   "[t]"}));

// A plain store, searched from the start every time, against the indexed
// one on random stores and removals.
TEST(IniIndexRandom, MatchesAPlainSearch) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Six sections and six keys make only 36 pairs, so 4000 steps store over, remove and look for
    // the same pairs again and again.
    const char *sections[] = {"", "a", "b", "A", "ui", "gameplay.tg"};
    const char *keys[] = {"", "k", "K", "key", "p1_up", "x"};
    std::vector<triple> plain;
    ini_store s{};
    for (int step = 0; step < 4000; step++) {
        // Happens about four times in a run, so the store is also refilled after being emptied.
        if (rng() % 1000 == 0) {
            plain.clear();
            ini_clear(&s);
        }
        triple t{sections[rng() % 6], keys[rng() % 6], std::to_string(rng() % 100)};
        auto it = plain.begin();
        while (it != plain.end() && !(it->section == t.section && it->key == t.key)) ++it;
        // About one step in four removes, often a pair that is not there, which must change
        // nothing.
        if (rng() % 4 == 0) {
            // Erasing from the vector keeps the rest in order, which is the rule the store is held
            // to.
            if (it != plain.end()) plain.erase(it);
            ini_remove(&s, t.section.c_str(), t.key.c_str());
            continue;
        }
        // The same rule as the store's: a new pair goes last, a known one keeps its place and
        // takes the new value.
        if (it == plain.end())
            plain.push_back(t);
        else
            it->value = t.value;
        ASSERT_TRUE(ini_set(&s, t.section.c_str(), t.key.c_str(), t.value.c_str()));
    }
    EXPECT_EQ(entries(s), plain);
    // Asks for all 36 pairs, so those that are absent are checked as well as those stored.
    for (const char *sec : sections)
        for (const char *key : keys) {
            const char *want = nullptr;
            for (const triple &p : plain)
                if (p.section == sec && p.key == key) want = p.value.c_str();
            const char *got = ini_get(&s, sec, key);
            EXPECT_STREQ(got ? got : "(absent)", want ? want : "(absent)") << sec << "/" << key;
        }
    std::string text, expected = "# Settings written by the frontend. Safe to edit while the game is closed.\n";
    // Builds the expected file the slow way: the first pair not yet written opens its section and
    // takes every later pair of that section with it. Pairs b/x, a/y, b/z thus give [b] with x and
    // z, then [a] with y.
    std::vector<bool> done(plain.size(), false);
    for (size_t i = 0; i < plain.size(); i++) {
        // Already written under a section opened by an earlier pair.
        if (done[i]) continue;
        expected += "\n[" + plain[i].section + "]\n";
        for (size_t j = i; j < plain.size(); j++)
            if (!done[j] && plain[j].section == plain[i].section) {
                done[j] = true;
                expected += plain[j].key + " = " + plain[j].value + "\n";
            }
    }
    ASSERT_TRUE(ini_render_text(&s, text));
    EXPECT_EQ(text, expected);
    ini_clear(&s);
}

TEST(IniStore, SaveGroupsSectionsInFirstOrder) {
    std::string dir = temp_dir();
    std::string path = test_join(dir, "settings.ini");
    ini_store s{};
    ini_set(&s, "", "top", "1");
    ini_set(&s, "b", "x", "1");
    ini_set(&s, "a", "y", "2");
    ini_set(&s, "b", "z", "3");
    ASSERT_TRUE(ini_save(&s, path.c_str()));
    EXPECT_EQ(slurp(path), "# Settings written by the frontend. Safe to edit while the game is closed.\n"
                           "\n[]\ntop = 1\n"
                           "\n[b]\nx = 1\nz = 3\n"
                           "\n[a]\ny = 2\n");
    // The bare brackets load back into the empty section.
    ini_store back{};
    ASSERT_TRUE(ini_load(&back, path.c_str()));
    // The order differs from that of the first store: "a/y" was third there, but the file groups
    // both pairs of b ahead of it, so it loads last.
    EXPECT_EQ(entries(back), (std::vector<triple>{{"", "top", "1"}, {"b", "x", "1"}, {"b", "z", "3"}, {"a", "y", "2"}}));
    ini_clear(&back);
    ini_clear(&s);
    fs::remove(test_fs_path(path));
    // Removing a folder this way works only when it is empty, so the file has to go first.
    fs::remove(test_fs_path(dir));
}

TEST(IniStore, HandEditedFileKeepsUnknownKeysAndSectionsInOrder) {
    std::string dir = temp_dir();
    std::string path = test_join(dir, "settings.ini");
    // Mixes CRLF and LF, uses [my_tool] twice and holds names the program does not know. After the
    // save the line ends are all LF, the two parts of [my_tool] are one, and the comment lines are
    // gone, but "# really" stays because it is part of a value.
    spit(path, "; my notes\n"
               "[paths]\r\n"
               "rom = /games/set.zip\r\n"
               "\n"
               "[my_tool]\n"
               "# keep this\n"
               "colour = teal # really\n"
               "[display]\n"
               "window_scale=4\n"
               "future_key = yes\n"
               "[my_tool]\n"
               "second = 2\n");
    ini_store s{};
    ASSERT_TRUE(ini_load(&s, path.c_str()));
    // Replaces the value 4 in its place, ahead of future_key, whereas the new audio section below
    // is added at the end.
    ini_set_int(&s, "display", "window_scale", 2);
    ini_set(&s, "audio", "volume", "80");
    ASSERT_TRUE(ini_save(&s, path.c_str()));
    EXPECT_EQ(slurp(path), "# Settings written by the frontend. Safe to edit while the game is closed.\n"
                           "\n[paths]\nrom = /games/set.zip\n"
                           "\n[my_tool]\ncolour = teal # really\nsecond = 2\n"
                           "\n[display]\nwindow_scale = 2\nfuture_key = yes\n"
                           "\n[audio]\nvolume = 80\n");
    ini_clear(&s);
    fs::remove(test_fs_path(path));
    fs::remove(test_fs_path(dir));
}

TEST(IniStore, LoadFailureLeavesStoreAlone) {
    std::string dir = temp_dir();
    ini_store s{};
    ini_set(&s, "s", "k", "v");
    // A failed load must not empty the store: the pair set above is still there after both
    // refusals.
    EXPECT_FALSE(ini_load(&s, test_join(dir, "missing.ini").c_str()));
    EXPECT_FALSE(ini_load(&s, dir.c_str())); // a folder is not a settings file
    EXPECT_EQ(entries(s), (std::vector<triple>{{"s", "k", "v"}}));
    spit(test_join(dir, "empty.ini"), "");
    // An empty file is a valid one without entries, so the load succeeds and the count stays at 1.
    EXPECT_TRUE(ini_load(&s, test_join(dir, "empty.ini").c_str()));
    EXPECT_EQ(s.count, 1);
    // Merging: the loaded file adds to what is there.
    spit(test_join(dir, "more.ini"), "[s]\nk = w\nn = 1\n");
    EXPECT_TRUE(ini_load(&s, test_join(dir, "more.ini").c_str()));
    // The known key takes the file's value and keeps its place, and the new key follows it.
    EXPECT_EQ(entries(s), (std::vector<triple>{{"s", "k", "w"}, {"s", "n", "1"}}));
    ini_clear(&s);
    fs::remove(test_fs_path(test_join(dir, "empty.ini")));
    fs::remove(test_fs_path(test_join(dir, "more.ini")));
    fs::remove(test_fs_path(dir));
}

TEST(IniStore, FailedSaveKeepsOldFile) {
    std::string dir = temp_dir();
    ini_store s{};
    ini_set(&s, "s", "k", "v");
    // The save does not create missing parent folders; it fails.
    EXPECT_FALSE(ini_save(&s, test_join(dir, test_native("no/such/folder/settings.ini")).c_str()));
    // A folder in the target's place is never replaced.
    std::string blocker = test_join(dir, "settings.ini");
    ASSERT_TRUE(fs::create_directory(test_fs_path(blocker)));
    EXPECT_FALSE(ini_save(&s, blocker.c_str()));
    fs::remove(test_fs_path(blocker));
    ini_clear(&s);
    // Throws if the folder is not empty, so the test would also fail if one of the refused saves
    // had left a file in it.
    fs::remove(test_fs_path(dir));
}

} // namespace
