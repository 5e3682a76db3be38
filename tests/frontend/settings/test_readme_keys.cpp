// The README's tables of games and their files, keys, hotkeys, menu
// combinations, the presses that change a binding and tb77run's lines
// against the program itself: a row changed
// in the code, or a row of the README edited wrong, fails here.  Keys are
// named as the Controls page names them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/game_table.h"
#include "board/rom_set.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/settings/fe_settings.h"
#include "game/game_glue.h"
#include "tests/board/synthetic_set.h"
#include "frontend/ui/ui_draw.h"
#include "tests/frontend/pages/pages_fixture.h"
#include "tests/frontend/settings/fe_test_env.h"
#include "tests/support/test_process.h"

namespace {

using row = std::vector<std::string>;

struct table {
    row header;
    std::vector<row> rows;
};

std::string trim(const std::string &s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

row cells_of(const std::string &line) {
    row cells;
    std::string inner = line.substr(1, line.rfind('|') > 0 ? line.rfind('|') - 1 : std::string::npos);
    std::stringstream in(inner);
    for (std::string cell; std::getline(in, cell, '|');) cells.push_back(trim(cell));
    return cells;
}

// Every table of a Markdown text, by the first cell of its header; a name
// used twice maps to no table, so that the test asks for a unique one.
std::map<std::string, table> tables_of(const std::string &path) {
    std::ifstream f(path);
    std::map<std::string, table> found;
    std::map<std::string, int> seen;
    table current;
    bool in_table = false;
    auto finish = [&] {
        if (in_table && !current.header.empty() && ++seen[current.header[0]] == 1)
            found[current.header[0]] = current;
        else if (in_table && !current.header.empty())
            found.erase(current.header[0]);
        current = table{};
        in_table = false;
    };
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] != '|') {
            finish();
            continue;
        }
        if (!in_table) {
            in_table = true;
            current.header = cells_of(line);
        } else if (line.find("---") == std::string::npos || !current.rows.empty()) {
            current.rows.push_back(cells_of(line));
        }
    }
    finish();
    return found;
}

const std::string readme = TB77_SOURCE_DIR "/README.md";

// "A or B", "-" for nothing.
std::string either(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &n : names) text += (text.empty() ? "" : " or ") + n;
    return text.empty() ? "-" : text;
}

std::vector<std::string> key_names(const fe_binding &b) {
    std::vector<std::string> names;
    for (int32_t key : {b.key, b.alt_key})
        if (key >= 0) names.push_back(SDL_GetScancodeName(static_cast<SDL_Scancode>(key)));
    return names;
}

std::vector<std::string> pad_names(const fe_binding &b) {
    if (b.pad_binding < 0) return {};
    char name[48];
    fe_pad_input_name(b.pad_binding, name);
    return {name};
}

// The table of that name with that header, or a failure.
const table *table_named(const std::map<std::string, table> &tables, const row &header) {
    auto it = tables.find(header[0]);
    if (it == tables.end()) {
        ADD_FAILURE() << readme << " has no table, or more than one, headed \"" << header[0] << "\"";
        return nullptr;
    }
    EXPECT_EQ(it->second.header, header) << "the columns of the table \"" << header[0] << "\"";
    return &it->second;
}

TEST(ReadmeKeys, GamesAndTheirSets) {
    const auto tables = tables_of(readme);
    const table *games = table_named(tables, {"Game", "`--version`", "ROM set"});
    ASSERT_TRUE(games);
    const fe_app &app = game_app();
    std::vector<int> named(app.count, 0);
    for (const row &r : games->rows) {
        ASSERT_EQ(r.size(), 3u) << r[0];
        int k = 0;
        while (k < app.count && r[0] != app.adapters[k].title) k++;
        ASSERT_LT(k, app.count) << "README names a game the program does not have: " << r[0];
        named[k]++;
        EXPECT_EQ(r[1], app.adapters[k].id) << r[0];
        EXPECT_EQ(r[2], app.adapters[k].rom_file_name) << r[0];
    }
    for (int k = 0; k < app.count; k++) EXPECT_EQ(named[k], 1) << app.adapters[k].title;
}

// Both players' rows ("Up" is "P1 Up" and "P2 Up", "Coin" is "Coin 1" and
// "Coin 2"), then the cabinet's; every input of every game once.
TEST(ReadmeKeys, GameInputs) {
    const auto tables = tables_of(readme);
    const table *players = table_named(tables, {"Input", "Player 1", "Player 2", "Controller"});
    const table *cabinet = table_named(tables, {"Cabinet input", "Key", "Controller", "The game sees it"});
    ASSERT_TRUE(players && cabinet);
    const fe_app &app = game_app();
    for (int32_t k = 0; k < app.count; k++) {
        SCOPED_TRACE(app.adapters[k].id);
        fe_test_env env;
        fe_test_env::use_adapter(app.adapters[k], &app, k);
        fe_bindings_defaults();
        const fe_adapter &a = *g_fe.adapter;
        std::vector<int> named(a.input_count, 0);
        auto input = [&](const std::string &label, int32_t player) {
            for (int32_t i = 0; i < a.input_count; i++)
                if (a.inputs[i].label == label && static_cast<int32_t>(a.inputs[i].player) == player) return i;
            return -1;
        };
        for (const row &r : players->rows) {
            ASSERT_EQ(r.size(), 4u) << r[0];
            for (int32_t p = 1; p <= 2; p++) {
                const std::string n = std::to_string(p);
                int32_t i = input("P" + n + " " + r[0], p);
                if (i < 0) i = input(r[0] + " " + n, p);
                ASSERT_GE(i, 0) << "README row \"" << r[0] << "\" names no input of player " << p;
                named[i]++;
                EXPECT_EQ(r[p], either(key_names(g_fe.bindings[i]))) << a.inputs[i].label;
                EXPECT_EQ(r[3], either(pad_names(g_fe.bindings[i]))) << a.inputs[i].label;
            }
        }
        for (const row &r : cabinet->rows) {
            ASSERT_EQ(r.size(), 4u) << r[0];
            const int32_t i = input(r[0], 0);
            ASSERT_GE(i, 0) << "README row \"" << r[0] << "\" names no cabinet input";
            named[i]++;
            EXPECT_EQ(r[1], either(key_names(g_fe.bindings[i]))) << r[0];
            EXPECT_EQ(r[2], either(pad_names(g_fe.bindings[i]))) << r[0];
            const int32_t pulse = a.inputs[i].pulse_frames;
            EXPECT_EQ(r[3], pulse > 0 ? "as one " + std::to_string(pulse) + "-frame pulse" : "while held") << r[0];
        }
        for (int32_t i = 0; i < a.input_count; i++)
            EXPECT_EQ(named[i], 1) << a.inputs[i].label << " is not once in the README's key tables";
    }
}

// Alt+Return and the controller's menu combination are no bindings, but the
// rows of the hotkeys they act as name them.
TEST(ReadmeKeys, Hotkeys) {
    const auto tables = tables_of(readme);
    const table *hotkeys = table_named(tables, {"Hotkey", "Key", "Controller", "What it does"});
    ASSERT_TRUE(hotkeys);
    const fe_app &app = game_app();
    fe_test_env env;
    fe_test_env::use_adapter(app.adapters[0], &app, 0);
    fe_settings_defaults();
    fe_bindings_defaults();
    ASSERT_GE(g_fe.settings.menu_combo, 0);
    ASSERT_LT(g_fe.settings.menu_combo, FE_MENU_COMBO_COUNT);
    std::vector<int> named(FE_HOTKEY_COUNT, 0);
    for (const row &r : hotkeys->rows) {
        ASSERT_EQ(r.size(), 4u) << r[0];
        int32_t i = 0;
        while (i < FE_HOTKEY_COUNT && r[0] != fe_hotkey_table[i].label) i++;
        ASSERT_LT(i, FE_HOTKEY_COUNT) << "README names a hotkey the program does not have: " << r[0];
        named[i]++;
        std::vector<std::string> keys = key_names(g_fe.hotkeys[i]), pads = pad_names(g_fe.hotkeys[i]);
        if (i == FE_HK_FULLSCREEN) keys.push_back("Alt+Return");
        if (i == FE_HK_MENU) pads.push_back(fe_menu_combo_names[g_fe.settings.menu_combo]);
        EXPECT_EQ(r[1], either(keys)) << r[0];
        EXPECT_EQ(r[2], either(pads)) << r[0];
    }
    for (int32_t i = 0; i < FE_HOTKEY_COUNT; i++)
        EXPECT_EQ(named[i], 1) << fe_hotkey_table[i].label << " is not once in the README's hotkeys table";
}

// Every combination of the Controls page, in its order, the default marked.
TEST(ReadmeKeys, MenuCombinations) {
    const auto tables = tables_of(readme);
    const table *combos = table_named(tables, {"Quick Menu (controller)", "opens the Paused menu when you hold"});
    ASSERT_TRUE(combos);
    const fe_app &app = game_app();
    fe_test_env env;
    fe_test_env::use_adapter(app.adapters[0], &app, 0);
    fe_settings_defaults();
    ASSERT_EQ(combos->rows.size(), size_t(FE_MENU_COMBO_COUNT));
    for (int32_t c = 0; c < FE_MENU_COMBO_COUNT; c++) {
        const row &r = combos->rows[size_t(c)];
        ASSERT_EQ(r.size(), 2u) << r[0];
        EXPECT_EQ(r[0], fe_menu_combo_names[c]) << "row " << c;
        const bool marked = r[1].size() >= 14 && r[1].substr(r[1].size() - 14) == " (the default)";
        EXPECT_EQ(marked, c == g_fe.settings.menu_combo) << r[0];
    }
}

// The Controls and Hotkeys pages, a binding row pressed on as the player
// does: a key, a controller button or a click, through the menu's own
// reading of events.
struct binding_rows : PagesTest {
    void TestBody() override {}
    void start() { SetUp(); }
    void end() { TearDown(); }

    // What pressing `press` ("Return", "a click", "controller A") on the row
    // `label` of `page` did, in the README's words; "nothing" when it did
    // nothing, or why it could not be pressed.
    std::string press_on(int32_t page, const std::string &label, const std::string &press) {
        fe_bindings_defaults();
        open(page);
        int index = -1;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].label == label) index = int(i);
        if (index < 0) return "no row " + label;
        g_fe.menu.selected[top_page()] = index;
        static std::string wanted;
        static SDL_Point at;
        wanted = label;
        at = {-1, -1};
        void (*const fixture_trace)(const char *, int32_t, int32_t, int32_t, int32_t) = ui_text_trace;
        ui_text_trace = [](const char *text, int32_t x, int32_t y, int32_t size, int32_t width) {
            if (wanted == text) at = {x + width / 2, y + size / 2};
        };
        frame(); // scrolls the row into view
        ui_text_trace = fixture_trace;

        SDL_Event e{};
        if (press == "a click") {
            if (at.x < 0) return "the row's label was not drawn";
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = at.x;
            e.button.y = at.y;
        } else if (press.rfind("controller ", 0) == 0) {
            std::string name = press.substr(11);
            for (char &c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
            if (button == SDL_CONTROLLER_BUTTON_INVALID) return "no controller button " + press;
            e.type = SDL_CONTROLLERBUTTONDOWN;
            e.cbutton.button = uint8_t(button);
        } else {
            const SDL_Scancode key = SDL_GetScancodeFromName(press.c_str());
            if (key == SDL_SCANCODE_UNKNOWN) return "no key " + press;
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = key;
        }
        fe_ui_input_begin_pass();
        fe_menu_event(&e);
        // One frame with the input the menu read, the pointer where it is.
        rows.clear();
        drawn_texts.clear();
        SDL_RenderClear(g_fe.renderer);
        menu_dispatch();

        const bool hotkey = page == FE_PAGE_HOTKEYS;
        const int32_t target = hotkey ? index : index - 4; // after the Controls page's four rows
        const fe_binding &b = hotkey ? g_fe.hotkeys[target] : g_fe.bindings[target];
        if (top_page() == FE_PAGE_CAPTURE) {
            if (g_fe.capture_target != target || g_fe.capture_hotkey != hotkey) return "the capture of another row";
            const char *const slots[] = {"set the key", "set the alternate key", "set the controller button"};
            return g_fe.capture_slot >= 0 && g_fe.capture_slot < 3 ? slots[g_fe.capture_slot] : "an odd capture";
        }
        if (b.key < 0 && b.alt_key < 0 && b.pad_binding < 0)
            return "clear the key, the alternate key and the controller button";
        return "nothing";
    }
};

// Each press the README names does on a binding row what it says, on the
// Controls page and on the Hotkeys page, and every action of a row is
// there once.
TEST(ReadmeKeys, ChangingABinding) {
    const auto tables = tables_of(readme);
    const table *presses = table_named(tables, {"Press", "to"});
    ASSERT_TRUE(presses);
    std::map<std::string, int> actions = {{"set the key", 0},
                                          {"set the alternate key", 0},
                                          {"set the controller button", 0},
                                          {"clear the key, the alternate key and the controller button", 0}};
    binding_rows pages;
    pages.start();
    for (const row &r : presses->rows) {
        ASSERT_EQ(r.size(), 2u) << r[0];
        ASSERT_TRUE(actions.count(r[1])) << "README names an action a binding row does not have: " << r[1];
        actions[r[1]]++;
        // "Return, or a click (controller A)": Return, a click, controller A.
        std::string cell = r[0];
        for (char &c : cell)
            if (c == '(' || c == ')') c = ',';
        std::stringstream in(cell);
        int named = 0;
        for (std::string press; std::getline(in, press, ',');) {
            press = trim(press);
            if (press.rfind("or ", 0) == 0) press = trim(press.substr(3));
            if (press.empty()) continue;
            named++;
            EXPECT_EQ(pages.press_on(FE_PAGE_CONTROLS, "P1 Button A", press), r[1]) << press << " on an input";
            EXPECT_EQ(pages.press_on(FE_PAGE_HOTKEYS, "Screenshot", press), r[1]) << press << " on a hotkey";
        }
        EXPECT_GT(named, 0) << r[0];
    }
    pages.end();
    for (const auto &[action, rows] : actions) EXPECT_EQ(rows, 1) << action << " is not once in the README";
}

// Every file of every set of the game table, in the table's order.
TEST(ReadmeKeys, SetFiles) {
    const auto tables = tables_of(readme);
    const table *files = table_named(tables, {"Set", "File", "Bytes", "CRC-32"});
    ASSERT_TRUE(files);
    std::vector<row> expected;
    for (int g = 0; g < GAME_COUNT; g++)
        for (const rom_file *f = game_info(g)->roms; f->name; f++) {
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08X", f->crc32);
            expected.push_back({game_info(g)->zip_name, f->name, std::to_string(f->size), crc});
        }
    ASSERT_EQ(files->rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(files->rows[i], expected[i]) << "row " << i + 1;
}

// The keys of the lines tb77run really prints, in their order.
TEST(ReadmeKeys, Tb77runLines) {
    const auto tables = tables_of(readme);
    const table *lines = table_named(tables, {"`tb77run` line", "what it is"});
    ASSERT_TRUE(lines);
    std::vector<uint8_t> program;
    ASSERT_TRUE(read_file_vec(TB77_BINARY_DIR "/tests/board/machine_prog.bin", program));
    temp_folder set("readme-tb77run");
    std::string reason;
    ASSERT_TRUE(write_synthetic_folder(0, set.path, program, reason)) << reason;
    // The set's folder in double quotes, which both sh and cmd take (cmd
    // would strip a quote that begins the command, and the last one).
    std::string all;
    const int status =
        test_run(TB77_BINARY_DIR "/tools/tb77run/tb77run --interpreter --frames 1 \"" + set.path + "\" 2>&1", all);
    std::vector<std::string> printed;
    std::istringstream lines_of(all);
    for (std::string line; std::getline(lines_of, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) printed.push_back(line.substr(0, eq));
    }
    ASSERT_EQ(status, 0) << all;
    std::vector<std::string> listed;
    for (const row &r : lines->rows) {
        ASSERT_EQ(r.size(), 2u) << r[0];
        ASSERT_TRUE(r[0].size() > 2 && r[0].front() == '`' && r[0].back() == '`') << r[0];
        listed.push_back(r[0].substr(1, r[0].size() - 2));
    }
    EXPECT_EQ(listed, printed) << all;
}

} // namespace
