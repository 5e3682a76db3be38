/*
 * Checks the settings file from both ends: what a load makes of given text, and what a save writes
 * from the values in memory. A test puts text into settings.ini through env, calls restart to have
 * it read, and compares the global g_fe; for the other direction it changes g_fe, saves, and reads
 * the file or the log back. The order matters: the file has to be written before restart, and
 * values in g_fe have to be set after it and before the save. Tables of rows drive the parsing
 * tests, with a restart for each row so that one row's values don't leak into the next. The last
 * test calls two helper functions directly and needs no file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "tests/frontend/settings/settings_fixture.h"

namespace {

TEST_F(SettingsTest, FirstSaveWritesEveryDefaultAndLoadsBackTheSame) {
    // No settings.ini has been written yet, so what g_fe holds after this are the defaults.
    restart();
    EXPECT_EQ(g_fe.settings.rotation, 3);
    EXPECT_EQ(g_fe.settings.dsw[0], 0xFFF6);
    fe_settings_save();
    EXPECT_EQ(env.read("settings.ini"), fresh_single);

    fe_settings before = g_fe.settings;
    // The sizes of these local arrays decide how much is copied and compared below: three
    // bindings, and every hotkey.
    fe_binding bindings[3], hotkeys[FE_HOTKEY_COUNT];
    memcpy(bindings, g_fe.bindings, sizeof bindings);
    memcpy(hotkeys, g_fe.hotkeys, sizeof hotkeys);
    restart();
    // Comparing the bytes of the whole struct covers every field, so a new setting that a save and
    // load don't bring back unchanged fails here without an edit to the test.
    EXPECT_EQ(memcmp(&before, &g_fe.settings, sizeof before), 0);
    EXPECT_EQ(memcmp(bindings, g_fe.bindings, sizeof bindings), 0);
    EXPECT_EQ(memcmp(hotkeys, g_fe.hotkeys, sizeof hotkeys), 0);
    // The slot is kept outside g_fe.settings, so the comparison above does not cover it.
    EXPECT_EQ(g_fe.current_slot, 1);
    // Saving what was just loaded has to give the same text again, so a load and save without
    // changes never alters the file.
    fe_settings_save();
    EXPECT_EQ(env.read("settings.ini"), fresh_single);
}

// With two versions the keys and sections carry the version's id: rom becomes rom_tg and rom_tg2,
// and [gameplay] becomes [gameplay.tg].
TEST_F(SettingsTest, SeveralVersionsWriteUiFirstAndAGameplaySectionEach) {
    restart(&two_versions);
    EXPECT_EQ(g_fe.settings.accent, 6);
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "/roms/tg.zip");
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "/roms/tg2.zip");
    // A value too large for 32 bits, so it survives only if both the save and the load handle it
    // as a 64-bit number.
    g_fe.last_played[1] = 1700000000123LL;
    fe_settings_save();
    std::string text = env.read("settings.ini");
    // One search string spans the end of [paths] and the start of [ui], so it also proves that
    // nothing stands between the two sections and that their keys come in this order.
    EXPECT_NE(text.find("\n[paths]\nrom_tg = /roms/tg.zip\nrom_tg2 = /roms/tg2.zip\nbrowse_dir = \n"
                        "\n[ui]\nversion = tg\nlast_played_tg = 0\nlast_played_tg2 = 1700000000123\nautosave_exit = 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n[gameplay.tg]\ndsw1 = 0xFFF6\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n[gameplay]\n"), std::string::npos);

    // The current version's path follows rom_path; the others load as kept.
    restart(&two_versions);
    EXPECT_STREQ(g_fe.rom_path, "/roms/tg.zip");
    EXPECT_STREQ(g_fe.version_rom_paths[0], "/roms/tg.zip");
    EXPECT_STREQ(g_fe.version_rom_paths[1], "/roms/tg2.zip");
    EXPECT_EQ(g_fe.last_played[1], 1700000000123LL);
}

TEST_F(SettingsTest, ClampsAndKeptValues) {
    struct row {
        const char *section, *key, *value;
        // A pointer to a member lets one loop check a different setting in each row.
        int32_t fe_settings::*field;
        int32_t expected;
    } rows[] = {
        {"display", "window_scale", "0", &fe_settings::window_scale, 1},
        {"display", "window_scale", "9", &fe_settings::window_scale, 8},
        {"audio", "latency_ms", "10", &fe_settings::latency_ms, 16},
        {"ui", "rewind_mb", "4096", &fe_settings::rewind_mb, 512},
        {"input", "deadzone", "2", &fe_settings::deadzone, 5},
        {"display", "brightness", "10", &fe_settings::brightness, 50},
        {"display", "gamma", "300", &fe_settings::gamma, 200},
        {"ui", "accent", "9", &fe_settings::accent, 6},
        {"display", "rotation", "-4", &fe_settings::rotation, 0},
        {"display", "mask", "0x2", &fe_settings::mask, 2},
        {"display", "scanlines", "abc", &fe_settings::scanlines, 0},
        {"display", "vsync", "7", &fe_settings::vsync, 7},           // not clamped
        {"ui", "rewind", "-3", &fe_settings::rewind, -3},            // not clamped
        {"audio", "volume", "99999999999", &fe_settings::volume, 100}, // saturated, then clamped
    };
    // The file holds a single key each time. A number out of range goes to the nearest limit
    // (window_scale 9 becomes 8), while text that is no number reads as 0 (scanlines "abc"). The
    // volume 99999999999 does not fit in 32 bits: it first stops at the largest int32_t and is
    // then cut to 100, where a wrapped value could have landed anywhere.
    for (const row &r : rows) {
        env.write("settings.ini", std::string("[") + r.section + "]\n" + r.key + " = " + r.value + "\n");
        restart();
        EXPECT_EQ(g_fe.settings.*r.field, r.expected) << r.key << " = " << r.value;
    }
}

// Unlike the clamped settings, a slot out of range does not go to the nearest limit: 11 gives 1,
// not 10. A file without the key also gives 1.
TEST_F(SettingsTest, SlotOutsideItsRangeIsOne) {
    struct row {
        const char *file;
        int32_t expected;
    } rows[] = {{"[ui]\nslot = 11\n", 1}, {"[ui]\naccent = 1\n", 1}, {"[ui]\nslot = 10\n", 10}, {"[ui]\nslot = 0\n", 1}};
    for (const row &r : rows) {
        env.write("settings.ini", r.file);
        restart();
        EXPECT_EQ(g_fe.current_slot, r.expected) << r.file;
    }
    // Without a file the slot keeps what it had.
    std::filesystem::remove(env.path("settings.ini"));
    // The load is called directly, without a restart, so the 7 set here is what it finds.
    g_fe.current_slot = 7;
    fe_settings_load();
    EXPECT_EQ(g_fe.current_slot, 7);
}

// A binding is key, alternate key and controller input, with -1 for unbound. It is taken whole or
// not at all: "5,-2,3" has a usable key, but the bad alternate key drops all three numbers and
// leaves the default 82, -1, 11.
TEST_F(SettingsTest, BindingValues) {
    struct row {
        const char *value;
        fe_binding expected; // tg_up's binding after the load
        const char *about;
    } rows[] = {
        {"1,2,3", {1, 2, 3}, "three numbers replace the binding"},
        {"-1,-1,-1", {-1, -1, -1}, "unbound"},
        {" 4, 5, 6", {4, 5, 6}, "blanks before numbers"},
        {"1,2", {82, -1, 11}, "two numbers keep the default"},
        {"1 ,2,3", {82, -1, 11}, "a blank before a comma ends the parse"},
        {"x", {82, -1, 11}, "not a number"},
        {"512,2,3", {82, -1, 11}, "key beyond the scancodes"},
        {"5,-2,3", {82, -1, 11}, "alternate key below -1"},
        {"1,2,99999999999", {1, 2, INT32_MAX}, "a huge controller binding saturates"},
        {"1,2,3,4", {1, 2, 3}, "extra text after three numbers"},
    };
    for (const row &r : rows) {
        // The same value goes to an input and to a hotkey, so both are held to the same parsing
        // rules.
        env.write("settings.ini", std::string("[input]\ntg_up = ") + r.value + "\n[hotkeys]\npause = " + r.value + "\n");
        restart();
        const fe_binding &b = g_fe.bindings[0];
        EXPECT_EQ(b.key, r.expected.key) << r.about;
        EXPECT_EQ(b.alt_key, r.expected.alt_key) << r.about;
        EXPECT_EQ(b.pad_binding, r.expected.pad_binding) << r.about;
        // A rejected value is recognised by the default key 82 in the expected column, so a row
        // whose value is accepted must not use 82 as its key. The hotkey then has to show its own
        // default, 72.
        bool replaced = r.expected.key != 82;
        EXPECT_EQ(g_fe.hotkeys[FE_HK_PAUSE].key, replaced ? r.expected.key : 72) << r.about;
        // The other inputs keep their defaults.
        EXPECT_EQ(g_fe.bindings[1].alt_key, 224);
    }
}

// The numbers are enabled, position, size and the two offsets. Unlike a binding, a shorter list
// counts: "1,3" sets the first two and leaves the rest at their defaults. Each number is limited
// by itself, so 99999,-99999 becomes 400,-300 and a position of 9 becomes 5.
TEST_F(SettingsTest, GadgetValues) {
    struct row {
        const char *value;
        fe_gadget_cfg expected; // tg_score, default {0, 2, 1, 0, 0}
    } rows[] = {
        {"1,3", {1, 3, 1, 0, 0}},
        {"1,4,2,-10,20", {1, 4, 2, -10, 20}},
        {"1,0,1,99999,-99999", {1, 0, 1, 400, -300}},
        {"1,9,-1", {1, 5, 0, 0, 0}},
        {"junk", {0, 2, 1, 0, 0}},
    };
    for (const row &r : rows) {
        env.write("settings.ini", std::string("[gadgets]\ntg_score = ") + r.value + "\n");
        restart();
        const fe_gadget_cfg &g = g_fe.settings.gadget_cfg[3];
        EXPECT_EQ(g.enabled, r.expected.enabled) << r.value;
        EXPECT_EQ(g.position, r.expected.position) << r.value;
        EXPECT_EQ(g.size, r.expected.size) << r.value;
        EXPECT_EQ(g.offset_x, r.expected.offset_x) << r.value;
        EXPECT_EQ(g.offset_y, r.expected.offset_y) << r.value;
    }
}

TEST_F(SettingsTest, DipBanksHexOrDecimal) {
    // Three spellings of one value: only the low 16 bits are kept, so 0x1000FF loses its upper
    // part and equals 0x00FF, which is 255.
    for (const char *v : {"0x00FF", "255", "0x1000FF"}) {
        env.write("settings.ini", std::string("[gameplay]\ndsw1 = ") + v + "\n");
        restart();
        EXPECT_EQ(g_fe.settings.dsw[0], 0x00FF) << v;
    }
    // Another version's section does not count for this one.
    env.write("settings.ini", "[gameplay.tg2]\ndsw1 = 0x0001\n[gameplay.tg]\ndsw1 = 0x0002\n");
    // The other version's section stands first in the file, so code that took the first gameplay
    // section it met would read 1 instead of 2.
    restart(&two_versions);
    EXPECT_EQ(g_fe.settings.dsw[0], 0x0002);
}

TEST_F(SettingsTest, HandEditedFileKeepsUnknownKeysAndSections) {
    env.write("settings.ini", "# my own notes\n"
                              "[paths]\n"
                              "rom = /games/tg.zip\n"
                              "[tools]\n"
                              "; kept? no, comments go\n"
                              "editor = vim\n"
                              "[display]\n"
                              "window_scale = 5\n"
                              "future = 1\n"
                              "[zz_last]\n"
                              "a = b = c\n");
    restart();
    EXPECT_STREQ(g_fe.rom_path, "/games/tg.zip");
    EXPECT_EQ(g_fe.settings.window_scale, 5);
    fe_settings_save();
    std::string text = env.read("settings.ini");
    EXPECT_EQ(text.find("notes"), std::string::npos);
    EXPECT_EQ(text.find("comments"), std::string::npos);
    // Each search string begins with a line feed and a section name, so it matches only a whole
    // section start, and the positions found can be compared for order below.
    size_t paths = text.find("\n[paths]\nrom = /games/tg.zip\nbrowse_dir = \n");
    size_t tools = text.find("\n[tools]\neditor = vim\n");
    // Keys already in the section keep their place, the unknown one included, and known keys the
    // file lacked follow them.
    size_t display = text.find("\n[display]\nwindow_scale = 5\nfuture = 1\nscale_mode = 0\n");
    // Only the first equals sign divides key from value; the second belongs to the value.
    size_t last = text.find("\n[zz_last]\na = b = c\n");
    size_t audio = text.find("\n[audio]\n");
    ASSERT_NE(paths, std::string::npos) << text;
    ASSERT_NE(tools, std::string::npos) << text;
    ASSERT_NE(display, std::string::npos) << text;
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_LT(paths, tools);
    EXPECT_LT(tools, display);
    EXPECT_LT(display, last);
    // Sections the file lacked are added after its own, even after an unknown one.
    EXPECT_LT(last, audio);
}

TEST_F(SettingsTest, PathsThatWouldNotSurviveAreNotRemembered) {
    restart();
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "/games/tg.zip");
    // Stores a good path first. Each bad path below must leave this one in the file, neither
    // replacing nor emptying it.
    fe_settings_save();
    struct row {
        const char *path;
        const char *about;
    } rows[] = {
        {"/games/evil.zip\n[display]\nwindow_scale = 8", "a line feed would inject lines"},
        {"/games/cr\r.zip", "a carriage return"},
        {" /games/lead.zip", "a leading blank"},
        {"/games/trail.zip\t", "a trailing tab"},
    };
    for (const row &r : rows) {
        snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", r.path);
        fe_settings_save();
        restart();
        EXPECT_STREQ(g_fe.rom_path, "/games/tg.zip") << r.about;
        // The first row's path carries a window_scale of 8 on a line of its own; still reading the
        // default 3 shows that the line never reached the file as a setting.
        EXPECT_EQ(g_fe.settings.window_scale, 3) << r.about;
    }
    EXPECT_TRUE(env.logged("settings: rom not remembered: the path has a line break, a control character or blanks at an end"));
    // Counts the toasts by their text in the log, which goes on growing over restarts, so the
    // numbers expected below are running totals.
    auto toasts = [&] {
        int n = 0;
        for (const std::string &l : env.log_lines())
            n += l == "Path not remembered: it has a line break, a control character or blanks at an end";
        return n;
    };
    // Four bad paths with one save each, and a restart after every one.
    EXPECT_EQ(toasts(), 4);
    // The user is told once per path in a run, not at every save; a new
    // run has heard nothing yet.
    for (int run = 1; run <= 2; run++) {
        restart();
        for (int save = 0; save < 3; save++) {
            snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", rows[3].path);
            fe_settings_save();
        }
        // Three saves of the same path add a single toast to each run: 5 in total after the first,
        // 6 after the second.
        EXPECT_EQ(toasts(), 4 + run);
    }
    // Blanks inside a path are fine.
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "/my games/t g.zip");
    fe_settings_save();
    restart();
    EXPECT_STREQ(g_fe.rom_path, "/my games/t g.zip");
}

TEST_F(SettingsTest, FailedSaveIsLoggedAndLeavesTheFile) {
    restart();
    // The folder "missing" does not exist, so the save fails when it creates its file. The log and
    // the toast must both carry the full reason.
    snprintf(g_fe.settings_path, sizeof g_fe.settings_path, "%s", env.path("missing/settings.ini").c_str());
    fe_settings_save();
    const std::string why = "cannot create a file in " + env.path("missing") + ": No such file or directory";
    EXPECT_TRUE(env.logged("could not write settings to " + env.path("missing/settings.ini") + ": " + why));
    EXPECT_STREQ(g_fe.toast_text, ("Settings not saved: " + why).c_str());
}

// The first byte of random data a settings file never holds, found plainly.
std::string first_foreign(const std::string &text) {
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Tab, line feed, vertical tab, form feed and carriage return pass, as does every byte
        // from 0x80 up, so UTF-8 text is not foreign. The unsigned char above matters: with a
        // signed char those high bytes would be negative and count as below 0x20.
        if (c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')) {
            char why[64];
            snprintf(why, sizeof why, "not a text file: byte 0x%02X at offset %zu", c, i);
            return why;
        }
    }
    return "none";
}

std::string random_bytes(size_t n, unsigned seed) {
    // The standard fixes this generator's sequence for a given seed, so the noise and the offset
    // of its first foreign byte are the same in every run.
    std::mt19937 gen(seed);
    std::string text(n, '\0');
    for (char &c : text) c = char(gen());
    return text;
}

// A settings.ini that exists but cannot be taken whole is the user's: the
// defaults run, and the first save moves the file aside instead of
// replacing it.  (One without read permission: test_settings_posix.cpp.)
TEST_F(SettingsTest, UnreadableFileIsKeptAside) {
    const std::string mine = "[display]\nwindow_scale = 5\n";
    const std::string noise = random_bytes(5000, 77);
    struct row {
        const char *about;
        // A std::string, because one text holds a NUL. Its length of 51 is given by hand, since a
        // plain literal would end at that NUL. The 25 bytes before it are "[display]" and
        // "scanlines = 40", each with its line feed, hence offset 25 in the reason.
        std::string text;
        std::string reason;
    } rows[] = {
        {"over the size cap", mine + "# " + std::string(16u << 20, 'x') + "\n", "too large"},
        {"a NUL byte", std::string("[display]\nscanlines = 40\n\0junk\n[audio]\nvolume = 17\n", 51),
         "not a text file: byte 0x00 at offset 25"},
        {"random bytes", noise, first_foreign(noise)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.about);
        env.write("settings.ini", r.text);
        restart();
        // The oversized file starts with a valid window_scale of 5, and the one with the NUL ends
        // with a volume of 17. Neither may be applied: a file that is refused is refused whole.
        EXPECT_EQ(g_fe.settings.window_scale, 3) << "the defaults";
        EXPECT_EQ(g_fe.settings.volume, 80) << "the defaults";
        fe_settings_save();
        expect_kept_aside(*this, r.text, r.reason);
    }
}

// A folder that takes settings.ini's place while the program runs is moved
// aside once, and every save after it lands.  (A FIFO:
// test_settings_posix.cpp.)
TEST_F(SettingsTest, OddThingAtTheFilesPlaceIsMovedAsideOnce) {
    // The function passed in only makes the obstacle; create_directory returns true only when it
    // really made a new folder.
    expect_moved_aside_once(*this, "a folder",
                            [](const std::string &path) { return std::filesystem::create_directory(test_fs_path(path)); });
}

TEST_F(SettingsTest, DefaultsAndBindingResetsWalkTheTables) {
    env.write("settings.ini", "[display]\nwindow_scale = 6\n[input]\ntg_up = 1,2,3\n[hotkeys]\nmenu = 5,6,7\n"
                              "[gadgets]\nfps = 1,2,2,3,4\n");
    restart();
    EXPECT_EQ(g_fe.settings.window_scale, 6);
    // Resets the settings and the gadgets among them, and leaves bindings and hotkeys to the call
    // further down.
    fe_settings_defaults();
    EXPECT_EQ(g_fe.settings.window_scale, 3);
    EXPECT_EQ(g_fe.settings.gadget_cfg[0].enabled, 0);
    EXPECT_EQ(g_fe.bindings[0].key, 1); // bindings are their own reset
    fe_bindings_defaults();
    EXPECT_EQ(g_fe.bindings[0].key, 82);
    EXPECT_EQ(g_fe.hotkeys[FE_HK_MENU].key, 41);
    // A version switch rebuilds bindings and gadgets from the store.
    fe_load_bindings();
    // The resets changed only the live values. The store still has what the file said, so the key
    // 1 and the gadget's last number, 4, come back without reading the file again.
    fe_load_gadgets();
    EXPECT_EQ(g_fe.bindings[0].key, 1);
    EXPECT_EQ(g_fe.settings.gadget_cfg[0].offset_y, 4);
}

// For scancodes, -1 stands for unbound and counts as valid; 511 is the last one and 512 is SDL's
// own count of them. An empty path may be stored, and blanks are refused only at the ends.
TEST(SettingsHelpers, ScancodesAndStorablePaths) {
    EXPECT_TRUE(fe_scancode_valid(-1));
    EXPECT_TRUE(fe_scancode_valid(0));
    EXPECT_TRUE(fe_scancode_valid(511));
    EXPECT_FALSE(fe_scancode_valid(512));
    EXPECT_FALSE(fe_scancode_valid(-2));
    EXPECT_TRUE(fe_path_storable(""));
    EXPECT_TRUE(fe_path_storable("/a b/c"));
    EXPECT_FALSE(fe_path_storable("/a\nb"));
    // The hex escape stops at the bracket, so the string holds one escape byte followed by plain
    // text: a control character inside the path, not at an end.
    EXPECT_FALSE(fe_path_storable("/a\x1b[0mb"));
    EXPECT_FALSE(fe_path_storable("/a "));
    EXPECT_FALSE(fe_path_storable("\t/a"));
}

} // namespace
