// Pages in the windows the program makes, down to the smallest (320 x 320):
// every text drawn is watched through the drawing layer and must lie inside
// the window, whole, at a readable size and clear of the rows.
#include <SDL.h>

#include <string>
#include <vector>

#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/video/fe_display.h"
#include "tests/frontend/pages/pages_fixture.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

struct drawn_text {
    std::string text;
    int32_t x, y, size, width;
};

std::vector<drawn_text> *g_texts;

void trace_text(const char *text, int32_t x, int32_t y, int32_t size, int32_t width) {
    if (g_texts) g_texts->push_back({text, x, y, size, width});
}

struct window_size {
    int32_t w, h;
    const char *about;
};

// The windows the program picks on 800 x 600, 1280 x 720 and 1920 x 1080
// screens, and the page tests' own size.
const window_size k_windows[] = {
    {320, 320, "800x600 screen"}, {480, 640, "1280x720 screen"}, {720, 960, "1920x1080 screen"},
    {1280, 760, "the design size"}};

const char k_long_text[] =
    "Vantrelle, Vantrelle Duvessa Ver 1.5 and Vantrelle Duvessa Ovarene by Kestrune and Pellax, on the TB-77 "
    "board (SH-3, EP1C12, YMZ770).\n"
    "Vantrelle Recomp 0.1.0: the game's SH-3 program is recompiled to native code as it runs.";

class SmallWindowTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        watch();
    }
    // Again after use_app, which tears the fixture down first.
    void watch() {
        g_texts = &texts;
        ui_text_trace = trace_text;
    }
    void TearDown() override {
        ui_text_trace = nullptr;
        g_texts = nullptr;
        PagesTest::TearDown();
    }
    void window(const window_size &s) {
        g_fe.output_w = s.w;
        g_fe.output_h = s.h;
        g_fe.ui_scale = fe_ui_scale_for(s.w, s.h);
    }
    // One frame with the texts it drew.
    void draw(const fe_ui_input &input = {}) {
        texts.clear();
        frame(input);
    }
    const drawn_text *find(const std::string &text) const {
        for (const drawn_text &t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    void expect_inside_window(const char *page) const {
        for (const drawn_text &t : texts) {
            EXPECT_GE(t.x, 0) << page << ": " << t.text;
            EXPECT_LE(t.x + t.width, g_fe.output_w) << page << ": " << t.text;
            EXPECT_GE(t.size, UI_TEXT_MIN_SIZE) << page << ": " << t.text;
        }
    }
    // Texts among the rows are either in the row column or beside it.
    void expect_clear_of_the_rows(const char *page) const {
        const fe_menu_stack &m = g_fe.menu;
        int32_t right = m.column_x + m.column_width;
        for (const drawn_text &t : texts) {
            if (t.y < m.list_top || t.y >= m.list_bottom) continue;
            EXPECT_TRUE(t.x + t.width <= right || t.x >= right) << page << ": " << t.text << " at " << t.x << ".."
                                                                << t.x + t.width << ", rows end at " << right;
        }
    }
    std::vector<drawn_text> texts;
};

TEST_F(SmallWindowTest, AboutTextIsWrappedToTheWindowAndScrolls) {
    g_fe.adapter_copy.description = k_long_text;
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        window(s);
        open(FE_PAGE_ABOUT);
        draw();
        ASSERT_FALSE(texts.empty());
        expect_inside_window("About");
        // The last line can be brought into the window.
        fe_ui_input down{};
        down.page_down = 1;
        for (int i = 0; i < 10; i++) draw(down);
        ASSERT_FALSE(texts.empty());
        const drawn_text &last = texts.back();
        EXPECT_LE(last.y + ui_line_height(last.size), g_fe.output_h) << last.text;
        back();
    }
}

TEST_F(SmallWindowTest, FooterShowsTheWholeDescriptionAndTheHint) {
    const char *hint = "Enter/A  Select     Esc/B  Back     Left/Right  Change";
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        window(s);
        open(FE_PAGE_DISPLAY);
        g_fe.menu.selected[FE_PAGE_DISPLAY] = 0;
        draw();
        const drawn_text *h = find(hint), *d = find("Borderless fullscreen or a window.");
        ASSERT_NE(h, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_GE(d->size, UI_TEXT_MIN_SIZE);
        bool apart = d->x + d->width <= h->x || d->y + ui_line_height(d->size) <= h->y;
        EXPECT_TRUE(apart) << "description and hint overlap";
        expect_inside_window("Display");
        back();
    }
}

TEST_F(SmallWindowTest, ANormalDeviceNameIsShownWhole) {
    // The disk driver offers one device, named as SDL names a default one.
    ASSERT_EQ(SDL_AudioInit("disk"), 0) << SDL_GetError();
    ASSERT_EQ(SDL_GetNumAudioDevices(0), 1);
    std::string name = SDL_GetAudioDeviceName(0, 0);
    snprintf(g_fe.settings.device, sizeof g_fe.settings.device, "%s", name.c_str());
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        window(s);
        open(FE_PAGE_AUDIO);
        g_fe.menu.selected[FE_PAGE_AUDIO] = 2;  // Output Device
        draw();
        EXPECT_NE(find("<  " + name + "  >"), nullptr) << "the value was cut";
        g_fe.menu.selected[FE_PAGE_AUDIO] = 0;
        draw();
        EXPECT_NE(find(name), nullptr) << "the value was cut";
        expect_inside_window("Audio");
        back();
    }
    SDL_AudioQuit();
}

TEST_F(SmallWindowTest, PanelsBesideTheRowsDoNotCoverThem) {
    use_app(&fake_app());
    watch();
    g_fe.rom_loaded = true;
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "/roms/fake.zip");
    struct {
        int32_t page;
        const char *name;
    } pages[] = {{FE_PAGE_MAIN, "Main Menu preview"}, {FE_PAGE_SELECT_VERSION, "Select Version card"}};
    for (const window_size &s : k_windows)
        for (const auto &p : pages) {
            SCOPED_TRACE(std::string(s.about) + ", " + p.name);
            window(s);
            open(p.page);
            draw();
            expect_clear_of_the_rows(p.name);
            expect_inside_window(p.name);
            back();
        }
}

TEST_F(SmallWindowTest, DialogsStayInsideTheWindow) {
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        window(s);
        open(FE_PAGE_MAIN);
        fe_error_box("ROM not usable", "%s", k_long_text);
        draw();
        ASSERT_EQ(top_page(), FE_PAGE_MESSAGE);
        expect_inside_window("message box");
        // The box itself: nothing is drawn right of or below the window.
        SDL_RenderFlush(g_fe.renderer);
        int outside = 0;
        for (int y = 0; y < surface->h; y++)
            for (int x = 0; x < surface->w; x++) {
                if (x < s.w && y < s.h) continue;
                const auto *row = static_cast<const uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
                outside += (reinterpret_cast<const uint32_t *>(row)[x] & 0xffffff) != 0;
            }
        EXPECT_EQ(outside, 0) << "pixels drawn outside the window";
        back();
        fe_confirm(CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost.");
        draw();
        expect_inside_window("confirmation");
        back();
    }
}

} // namespace

// The Main Menu row and the page itself promise switches only where the
// board has them.
TEST_F(SmallWindowTest, GameplayTextsFollowTheBoardsSwitches) {
    struct {
        int32_t dips;
        const char *row_text, *subtitle;
    } const cases[] = {
        {2, "Cabinet DIP switches: difficulty, coinage and cabinet options.",
         "Cabinet DIP switches - applied when the game is next started or restarted"},
        {0, "This board has no DIP switches: the page holds only its restore and restart rows.",
         "No DIP switches on this board"},
    };
    const int32_t dips = g_fe.adapter_copy.dip_count;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dips);
        g_fe.adapter_copy.dip_count = c.dips < dips ? c.dips : dips;
        window(k_windows[3]);
        // The row's description is in the footer while it is highlighted.
        bool described = false;
        for (int32_t i = 0; i < 16 && !described; i++) {
            g_fe.menu.depth = 1;
            g_fe.menu.pages[0] = FE_PAGE_MAIN;
            g_fe.menu.selected[FE_PAGE_MAIN] = i;
            draw();
            described = find(c.row_text) != nullptr;
        }
        EXPECT_TRUE(described);
        open(FE_PAGE_GAMEPLAY);
        draw();
        EXPECT_NE(find(c.subtitle), nullptr);
    }
    g_fe.adapter_copy.dip_count = dips;
}

// A toast longer than the window is wrapped inside it, on every window the
// program makes.
TEST_F(SmallWindowTest, ToastsStayInsideTheWindow) {
    SDL_Renderer *design = g_fe.renderer;
    ui_font_unload();
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        SDL_Surface *small = SDL_CreateRGBSurfaceWithFormat(0, s.w, s.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(small, nullptr);
        g_fe.renderer = SDL_CreateSoftwareRenderer(small);
        ASSERT_TRUE(ui_font_load(g_fe.renderer));
        fe_toast("Recording saved: /home/player/.local/share/Harrowmist/Vantrelle Recomp/movies/"
                 "movie-vantrele-20261216-083600.femv");
        texts.clear();
        fe_render();
        EXPECT_FALSE(texts.empty());
        expect_inside_window("toast");
        ui_font_unload();
        SDL_DestroyRenderer(g_fe.renderer);
        SDL_FreeSurface(small);
    }
    g_fe.renderer = design;
    g_fe.output_w = 1280;
    g_fe.output_h = 760;
    ASSERT_TRUE(ui_font_load(g_fe.renderer));
}
