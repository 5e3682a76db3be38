/*
 * Builds the global frontend context on a software renderer that draws into a memory surface, then
 * drives the menu one frame at a time. Two trace hooks copy what the pages draw into the lists of
 * the fixture that is running. Each frame empties those lists first, so the lookups speak only of
 * the latest one, and on_row needs a frame drawn before it. SetUp makes the data folder and calls
 * use_app, which can be called again to restart on the same folder. The test at the end checks how
 * long that folder lives.
 */
#include "tests/frontend/pages/pages_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/menu/fe_menu.h"
#include "frontend/pages/page_rows.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/fe_test_release.h"
#include "tests/support/test_host.h"

// The hooks are plain functions, so they find the running fixture's list through this pointer. It
// is null after TearDown, and rows traced then are dropped.
static std::vector<drawn_row> *g_rows;

static void trace_row(const char *label, const char *value, bool enabled) {
    // A std::string must not be built from a null pointer, so null becomes "". A row without a
    // value and one with an empty value therefore look the same.
    if (g_rows) g_rows->push_back({label ? label : "", value ? value : "", enabled});
}

static std::vector<std::string> *g_drawn;

static void trace_text(const char *text, int32_t, int32_t, int32_t, int32_t) {
    if (g_drawn) g_drawn->push_back(text);
}

void PagesTest::SetUp() {
    // SDL reads the driver names when a subsystem starts, so they must be set before SDL_Init.
    test_setenv("SDL_VIDEODRIVER", "dummy");
    test_setenv("SDL_AUDIODRIVER", "dummy");
    // Runs once per process. The result is kept, so after a failure every later test stops at the
    // assertion too.
    static bool sdl_ready = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) == 0;
    ASSERT_TRUE(sdl_ready) << SDL_GetError();
    data_dir = test_temp_dir("fe_pages_");
    ASSERT_FALSE(data_dir.empty());
    fake_reset_all();
    use_app(nullptr);
}

void PagesTest::use_app(const fe_app *app) {
    // A second call must release the old renderer and surface first, because the memset below
    // would wipe the pointer to the renderer. data_dir is a member of the fixture and survives, so
    // the new context uses the same folder.
    if (g_fe.renderer) TearDown();
    memset(&g_fe, 0, sizeof g_fe);
    g_fe.app = app;
    g_fe.adapter_copy = app ? app->adapters[0] : fake_adapter();
    // Points into g_fe itself, so it has to be set again after each memset.
    g_fe.adapter = &g_fe.adapter_copy;
    snprintf(g_fe.data_dir, sizeof g_fe.data_dir, "%s", data_dir.c_str());
    snprintf(g_fe.settings_path, sizeof g_fe.settings_path, "%s", test_join(data_dir, "settings.ini").c_str());
    snprintf(g_fe.states_dir, sizeof g_fe.states_dir, "%s", test_join(data_dir, "states").c_str());
    snprintf(g_fe.screenshots_dir, sizeof g_fe.screenshots_dir, "%s", test_join(data_dir, "screenshots").c_str());
    snprintf(g_fe.movies_dir, sizeof g_fe.movies_dir, "%s", test_join(data_dir, "movies").c_str());
    snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s", test_join(data_dir, "nvram").c_str());
    for (const char *dir : {g_fe.states_dir, g_fe.screenshots_dir, g_fe.movies_dir, g_fe.nvram_dir}) fe_make_dirs(dir);
    g_fe.perf_frequency = SDL_GetPerformanceFrequency();
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 760, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    g_fe.renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(g_fe.renderer, nullptr);
    ASSERT_TRUE(ui_font_load(g_fe.renderer));
    g_fe.output_w = 1280;
    g_fe.output_h = 760;
    g_fe.ui_scale = 100;
    fe_apply_profile(nullptr);
    fe_settings_load();
    g_fe.menu_open = true;
    g_rows = &rows;
    page_row_trace = trace_row;
    g_drawn = &drawn_texts;
    ui_text_trace = trace_text;
}

void PagesTest::TearDown() {
    // Hooks go first, so nothing released below can still record. Pointers are cleared as they are
    // freed, which lets this run both from use_app and at the end of the test.
    page_row_trace = nullptr;
    g_rows = nullptr;
    ui_text_trace = nullptr;
    g_drawn = nullptr;
    fe_browser_free_listing();
    fe_test_release();
    // The renderer goes before the surface it draws on.
    if (g_fe.renderer) SDL_DestroyRenderer(g_fe.renderer);
    g_fe.renderer = nullptr;
    if (surface) SDL_FreeSurface(surface);
    surface = nullptr;
    if (g_fe.window) SDL_DestroyWindow(g_fe.window);
    g_fe.window = nullptr;
}

PagesTest::~PagesTest() {
    test_remove_tree(data_dir);
}

void PagesTest::open(int32_t page) {
    // Writes the stack directly. Depth 2 leaves the Main Menu beneath the page, and the page's
    // stored selection stays as it was.
    g_fe.menu.depth = 2;
    g_fe.menu.pages[0] = FE_PAGE_MAIN;
    g_fe.menu.pages[1] = page;
    frame();
}

void PagesTest::frame(const fe_ui_input &input) {
    rows.clear();
    drawn_texts.clear();
    g_fe.ui_input = input;
    // Replaces whatever the caller passed; 0, 0 would be a real position in the top left corner.
    g_fe.ui_input.mouse_x = -1;
    g_fe.ui_input.mouse_y = -1;
    SDL_SetRenderDrawColor(g_fe.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_fe.renderer);
    menu_dispatch();
}

void PagesTest::render() {
    rows.clear();
    drawn_texts.clear();
    // Empty input, so drawing the whole display presses nothing.
    g_fe.ui_input = fe_ui_input{};
    g_fe.ui_input.mouse_x = -1;
    g_fe.ui_input.mouse_y = -1;
    fe_render();
}

bool PagesTest::drew(const std::string &text) const {
    for (const std::string &t : drawn_texts)
        if (t == text) return true;
    return false;
}

std::string PagesTest::drawn_control_byte() const {
    // The bytes are read as unsigned because plain char may be signed: 0xc3, the start of many
    // UTF-8 letters, would then be negative and count as below 0x20.
    for (const std::string &t : drawn_texts)
        for (unsigned char c : t)
            if (c < 0x20 || c == 0x7f) return t;
    return "";
}

// A row's place in the drawn list serves as its selection index, so the third row drawn gives 2.
// With equal labels the first wins. Afterwards the lists hold the frame that took the input, which
// may show another page.
void PagesTest::on_row(const std::string &label, const fe_ui_input &input) {
    int index = -1;
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].label == label) {
            index = int(i);
            break;
        }
    // A failed assertion returns from this function at once, so no input is sent to a wrong row.
    ASSERT_GE(index, 0) << "no row " << label;
    g_fe.menu.selected[top_page()] = index;
    frame(); // scrolls the row into view
    frame(input);
}

fe_ui_input PagesTest::press_select() {
    fe_ui_input in{};
    in.select = 1;
    return in;
}
fe_ui_input PagesTest::press_back() {
    fe_ui_input in{};
    in.back = 1;
    return in;
}
fe_ui_input PagesTest::press_left() {
    fe_ui_input in{};
    in.left = 1;
    return in;
}
fe_ui_input PagesTest::press_right() {
    fe_ui_input in{};
    in.right = 1;
    return in;
}
fe_ui_input PagesTest::press_aux(int32_t aux) {
    fe_ui_input in{};
    in.aux = aux;
    return in;
}

// The pointer leads into rows and is valid only until the next frame or render clears the list.
const drawn_row *PagesTest::row(const std::string &label) const {
    for (const drawn_row &r : rows)
        if (r.label == label) return &r;
    return nullptr;
}

std::string PagesTest::value_of(const std::string &label) const {
    const drawn_row *r = row(label);
    // The marker names the missing row in a failed comparison and differs from the "" of a row
    // without a value.
    return r ? r->value : "<no row " + label + ">";
}

int32_t PagesTest::top_page() const { return g_fe.menu.depth > 0 ? g_fe.menu.pages[g_fe.menu.depth - 1] : -1; }

std::string PagesTest::settings_file() const {
    std::ifstream in(test_fs_path(g_fe.settings_path));
    std::stringstream text;
    text << in.rdbuf();
    // When the file cannot be opened nothing is copied, and the result is "".
    return text.str();
}

// Reads the file line by line, remembering the latest section header, and returns the first match.
// The line " scale = 3" under the right section gives "3" for the key scale. The split is at the
// first equals sign, so a value may contain more of them.
std::string PagesTest::saved(const std::string &section, const std::string &key) const {
    std::istringstream in(settings_file());
    std::string line, current;
    auto trim = [](std::string s) {
        // For " ab\r" a is 1 and b is 2, so two characters are kept. The carriage return is
        // included because getline leaves it on lines that end in CRLF.
        size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            continue;
        }
        size_t eq = line.find('=');
        if (current == section && eq != std::string::npos && trim(line.substr(0, eq)) == key)
            return trim(line.substr(eq + 1));
    }
    return "";
}

// A test's data folder goes when the test does, files and all.
TEST(PagesFixture, RemovesItsDataFolderWhenATestEnds) {
    // Deriving from the fixture gives access to its protected steps, and the empty body makes the
    // class concrete, so the test can run a fixture's life by hand.
    struct one_test : PagesTest {
        void TestBody() override {}
        std::string start() {
            SetUp();
            // A file inside a subfolder means that the removal has to go through the whole tree.
            std::ofstream(test_fs_path(test_join(data_dir, test_native("states/slot.festate")))) << "state";
            return data_dir;
        }
        void end() { TearDown(); }
    };
    std::string dir;
    {
        one_test t;
        dir = t.start();
        ASSERT_FALSE(dir.empty());
        // The folder is checked between TearDown and the end of the block, where the destructor
        // runs; dir is a copy and outlives the fixture.
        t.end();
        EXPECT_TRUE(std::filesystem::is_directory(test_fs_path(dir))) << "kept while the fixture lives";
    }
    EXPECT_FALSE(std::filesystem::exists(test_fs_path(dir))) << dir;
}
