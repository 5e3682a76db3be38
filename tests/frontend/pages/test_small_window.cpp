// Pages in the windows the program makes, down to the smallest (320 x 320):
// every text drawn is watched through the drawing layer and must lie inside
// the window, whole, at a readable size and clear of the rows.
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/platform/fe_platform.h"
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
    // The line box of a drawn text.
    static SDL_Rect box(const drawn_text &t) { return {t.x, t.y, t.width, ui_line_height(t.size)}; }
    static bool overlap(const drawn_text &a, const drawn_text &b) {
        SDL_Rect p = box(a), q = box(b);
        return SDL_HasIntersection(&p, &q);
    }
    // No two texts cover each other, but for the header's lines (the title's
    // box reaches under the subtitle, clear of its letters).
    void expect_apart(const char *what) const {
        int32_t header_end = g_fe.menu_open ? g_fe.menu.list_top : 0;
        for (size_t i = 0; i < texts.size(); i++)
            for (size_t j = i + 1; j < texts.size(); j++) {
                if (texts[i].y < header_end && texts[j].y < header_end) continue;
                EXPECT_FALSE(overlap(texts[i], texts[j]))
                    << what << ": \"" << texts[i].text << "\" at " << texts[i].x << "," << texts[i].y << " and \""
                    << texts[j].text << "\" at " << texts[j].x << "," << texts[j].y;
            }
    }
    // No text shows the end of a longer one.
    void expect_none_cut_at_its_start(const char *what) const {
        for (const drawn_text &t : texts) EXPECT_NE(t.text.rfind("...", 0), 0u) << what << ": " << t.text;
    }
    // One whole display frame in a window of that size, on a renderer of its
    // own: the page tests' renderer stays at the design size.
    void render(const window_size &s, const std::function<void(const SDL_Surface &)> &look = nullptr) {
        SDL_Renderer *design = g_fe.renderer;
        ui_font_unload();
        SDL_Surface *small = SDL_CreateRGBSurfaceWithFormat(0, s.w, s.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(small, nullptr);
        g_fe.renderer = SDL_CreateSoftwareRenderer(small);
        ASSERT_TRUE(ui_font_load(g_fe.renderer));
        texts.clear();
        fe_render();
        if (look) look(*small);
        ui_font_unload();
        SDL_DestroyRenderer(g_fe.renderer);
        SDL_FreeSurface(small);
        g_fe.renderer = design;
        ASSERT_TRUE(ui_font_load(g_fe.renderer));
    }
    // One whole frame as render draws it, and how many of its pixels in
    // the rows from y (to the window's bottom without y_end) and the
    // columns left of x_end (all without) have one of the colours (0xRRGGBB).
    int render_counting(const window_size &s, int32_t y, std::initializer_list<uint32_t> colours, int32_t y_end = -1,
                        int32_t x_end = -1) {
        int count = 0;
        render(s, [&](const SDL_Surface &window) {
            for (int32_t j = y; j < (y_end < 0 ? window.h : y_end); j++) {
                const auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(window.pixels) +
                                                                     size_t(j) * size_t(window.pitch));
                for (int32_t i = 0; i < (x_end < 0 ? window.w : x_end); i++)
                    for (uint32_t c : colours) count += (row[i] & 0xffffff) == c;
            }
        });
        return count;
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

// The Diagnostics line and the time without a device whole, in every
// window the program makes.
TEST_F(SmallWindowTest, AudioDiagnosticsAreShownWhole) {
    g_fe.audio_underruns = 12345;
    g_fe.audio_drops = 6789;
    g_fe.audio_life.lost_ms = 123456700;
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        window(s);
        open(FE_PAGE_AUDIO);
        draw();
        EXPECT_NE(find("12345 underruns, 6789 drops"), nullptr) << "the value was cut";
        EXPECT_NE(find("123456.7 s"), nullptr) << "the value was cut";
        expect_inside_window("Audio");
        back();
    }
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
    const uint32_t panel_colours[2] = {0x1e222e, 0x161924};  // the preview's frame, the card
    for (const window_size &s : k_windows)
        for (const auto &p : pages) {
            SCOPED_TRACE(std::string(s.about) + ", " + p.name);
            window(s);
            open(p.page);
            // Nothing of the panel over the footer either.
            render(s);
            EXPECT_EQ(render_counting(s, g_fe.menu.list_bottom, {panel_colours[0], panel_colours[1]}), 0)
                << "pixels of the panel over the footer";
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
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        fe_toast("Recording saved: /home/player/.local/share/Harrowmist/Vantrelle Recomp/movies/"
                 "movie-vantrele-20261216-083600.femv");
        render(s);
        EXPECT_FALSE(texts.empty());
        expect_inside_window("toast");
    }
    window(k_windows[3]);
}

// Over a page the toast sits above the footer: its hint and its
// description stay readable.
TEST_F(SmallWindowTest, ToastsSitClearOfTheFooter) {
    const char *const toasts[] = {"No recorded movies yet",
                                  "Vantrelle Duvessa Ver 1.5: /home/player/roms/vantrelle/duvess15.zip ready"};
    for (const window_size &s : k_windows)
        for (const char *toast : toasts) {
            SCOPED_TRACE(std::string(s.about) + ", " + toast);
            open(FE_PAGE_DISPLAY);
            g_fe.menu.selected[FE_PAGE_DISPLAY] = 0;
            g_fe.toast_text[0] = 0;
            render(s);
            const size_t page_texts = texts.size();
            fe_toast("%s", toast);
            render(s);
            ASSERT_GT(texts.size(), page_texts);
            expect_inside_window("toast");
            for (size_t i = page_texts; i < texts.size(); i++)
                for (size_t j = 0; j < page_texts; j++) {
                    if (texts[j].y < g_fe.menu.list_bottom) continue;
                    EXPECT_FALSE(overlap(texts[i], texts[j]))
                        << "\"" << texts[i].text << "\" over the footer's \"" << texts[j].text << "\"";
                }
            back();
        }
    window(k_windows[3]);
}

// The gadgets with their default places, all on, a movie recording, paused
// and rewinding: the overlays that share a corner stack there.
TEST_F(SmallWindowTest, OverlaysThatShareACornerStack) {
    // The fake game's gadgets show while it runs with an input held.
    char err[200];
    ASSERT_TRUE(g_fe.adapter->load_rom(data_dir.c_str(), err, sizeof err)) << err;
    g_fe.adapter->set_inputs(0x10);
    g_fe.game_started = true;
    g_fe.menu_open = false;
    g_fe.paused = true;
    g_fe.rewinding = true;
    g_fe.game_fps = 60.02;
    g_fe.frame_ms_avg = 3.25;
    for (int32_t i = 0; i < 5; i++) g_fe.settings.gadget_cfg[i].enabled = 1;
    snprintf(g_fe.movie.label, sizeof g_fe.movie.label, "REC movie-fake-20261216-083600.femv");
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(s.about);
        render(s);
        // fps, frame time, 1P and 2P, the two adapter gadgets, three status
        // texts.
        EXPECT_EQ(texts.size(), 9u);
        expect_inside_window("overlays");
        expect_apart("overlays");
    }
    // A toast as the recording starts keeps clear of them as well.
    fe_toast("Recording inputs to movie-fake-20261216-083600.femv");
    for (const window_size &s : k_windows) {
        SCOPED_TRACE(std::string(s.about) + ", with a toast");
        render(s);
        expect_inside_window("overlays and toast");
        expect_apart("overlays and toast");
    }
    window(k_windows[3]);
}

namespace {

// The adapter's texts as the real game has them, long enough to need two
// footer lines.
const fe_app &long_subtitle_app() {
    static fe_adapter versions[2];
    static fe_app app;
    app = fake_app();
    for (int32_t i = 0; i < 2; i++) {
        versions[i] = fake_app().adapters[i];
        versions[i].subtitle = "Kestrune TB-77 - SH-3 program recompiled to native code";
    }
    app.adapters = versions;
    app.chooser_title = "Select Game";
    return app;
}

std::string without_blanks(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

// A footer description too long for one line takes a second one; only what
// two lines cannot hold is cut, at its end.
TEST_F(SmallWindowTest, FooterDescriptionsWrapBeforeTheyAreCut) {
    struct {
        int32_t page, row;
        const char *description;
    } const cases[] = {
        {FE_PAGE_AUDIO, 4, "The game's sound chip runs at its native rate and is resampled to the device."},
        {FE_PAGE_AUDIO, 5, "Counts since start. Non-zero values point to a timing problem; see the log."},
        {FE_PAGE_AUDIO, 6,
         "The original hardware mixes music and effects on the same sound chips, so separate levels are not "
         "available."},
        {FE_PAGE_CONTROLS, 4,
         "Enter: set key.  Right: set alternate key.  Y or Tab: set controller button.  Delete/X: clear."},
        {FE_PAGE_SELECT_VERSION, 0,
         "Kestrune TB-77 - SH-3 program recompiled to native code:  /home/player/roms/vantrelle/duvess15.zip"},
    };
    use_app(&long_subtitle_app());
    watch();
    g_fe.rom_loaded = true;
    g_fe.version_rom_status[0] = FE_ROM_READY;
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "/home/player/roms/vantrelle/duvess15.zip");
    const char *hint = "Enter/A  Select     Esc/B  Back     Left/Right  Change";
    const uint32_t card_colour = 0x161924;  // the Select Version card
    for (const window_size &s : k_windows)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(s.about) + ", " + c.description);
            window(s);
            open(c.page);
            g_fe.menu.selected[c.page] = c.row;
            // The panels beside the rows end above the footer.
            render(s);
            EXPECT_EQ(render_counting(s, g_fe.menu.list_bottom, {card_colour}), 0) << "pixels of the card over the footer";
            // The description's lines follow the hint, at the left margin.
            std::vector<drawn_text> lines;
            bool after_hint = false;
            for (const drawn_text &t : texts) {
                if (after_hint && t.x == ui_u(40)) lines.push_back(t);
                after_hint = after_hint || t.text == hint;
            }
            ASSERT_FALSE(lines.empty());
            EXPECT_LE(lines.size(), 2u);
            std::string shown;
            for (const drawn_text &l : lines) shown += l.text;
            shown = without_blanks(shown);
            std::string whole = without_blanks(c.description);
            // Only the smallest window may not hold it whole.
            if (s.w > 320) {
                EXPECT_EQ(shown, whole);
            } else if (shown != whole) {
                EXPECT_TRUE(shown.size() > 3 && shown.compare(shown.size() - 3, 3, "...") == 0 &&
                            whole.rfind(shown.substr(0, shown.size() - 3), 0) == 0)
                    << shown;
            }
            expect_inside_window("footer");
            expect_none_cut_at_its_start("footer");
            for (const drawn_text &l : lines)
                for (const drawn_text &t : texts) {
                    if (t.text == l.text) continue;
                    EXPECT_FALSE(overlap(l, t)) << "\"" << l.text << "\" over \"" << t.text << "\"";
                }
            back();
        }
}

// The preview of the selected slot lies beside the rows or is left out:
// every row's value shows, the caption stays in the window and clear of
// the rows and the footer.
TEST_F(SmallWindowTest, SlotPreviewLeavesTheRowsReadable) {
    g_fe.current_slot = 1;
    for (int32_t slot = 0; slot < FE_SLOT_INFO_COUNT; slot++) g_fe.slots[slot] = fe_slot_info{};
    g_fe.slots[1].present = g_fe.slots[1].valid = 1;
    g_fe.slots[1].time = 1797409800;  // 2026-12-16
    g_fe.slots[1].frame_counter = 123456;
    g_fe.slots[2].present = 1;
    snprintf(g_fe.slots[2].error, sizeof g_fe.slots[2].error, "Saved by another version of the game (fake2)");
    char when[48];
    ASSERT_TRUE(menu_format_time(g_fe.slots[1].time, when, sizeof when));
    const uint32_t frame_colour = 0x1e222e;  // the preview's frame, brighter than the page's backdrop
    struct {
        int32_t page, row;
        const char *about;
    } const cases[] = {
        {FE_PAGE_SAVE_STATE, 0, "Save State, a saved slot"},   {FE_PAGE_SAVE_STATE, 1, "Save State, unusable"},
        {FE_PAGE_SAVE_STATE, 2, "Save State, an empty slot"},  {FE_PAGE_LOAD_STATE, 1, "Load State, a saved slot"},
        {FE_PAGE_LOAD_STATE, 0, "Load State, the autosave"},
    };
    for (const window_size &s : k_windows)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(s.about) + ", " + c.about);
            window(s);
            g_fe.slots_changed = false;
            open(c.page);
            g_fe.menu.selected[c.page] = c.row;
            render(s);
            // Nothing of the preview over the row column.
            const fe_menu_stack &m = g_fe.menu;
            int covered = render_counting(s, m.list_top, {frame_colour}, m.list_bottom, m.column_x + m.column_width);
            EXPECT_NE(find(when), nullptr) << "slot 1's time";
            expect_inside_window(c.about);
            expect_clear_of_the_rows(c.about);
            expect_apart(c.about);
            expect_none_cut_at_its_start(c.about);
            EXPECT_EQ(covered, 0) << "pixels of the preview over the rows";
            back();
        }
}

// The Main Menu preview of a set that is ready: each line of its texts lies
// inside the frame drawn round the picture, on every window, and nothing of
// the texts is left out.
TEST_F(SmallWindowTest, MainMenuPreviewLinesStayInsideItsFrame) {
    use_app(&fake_app());
    watch();
    g_fe.rom_loaded = true;
    char when[48];
    const int64_t played = 1797409800;  // 2026-12-16
    ASSERT_TRUE(menu_format_time(played, when, sizeof when));
    struct {
        const char *about, *path;
        int64_t last_played;
        int32_t rotation;  // odd: the picture stands upright, as a vertical game's
    } const cases[] = {
        {"played before", "/roms/fake.zip", played, 0},
        {"played before, upright", "/roms/fake.zip", played, 1},
        {"a long set name, never played", "/home/player/roms/vantrelle-duvessa-ovarene-ver15-final.zip", 0, 1},
    };
    const uint32_t frame_colour = 0x1e222e;
    const char *hint = "Enter/A  Select     Esc/B  Back     Left/Right  Change";
    for (const window_size &s : k_windows)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(s.about) + ", " + c.about);
            window(s);
            snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", c.path);
            g_fe.last_played[g_fe.current_version] = c.last_played;
            g_fe.settings.rotation = c.rotation;
            open(FE_PAGE_MAIN);
            // The frame: the box of its colour right of the rows.
            SDL_Rect frame{0, 0, 0, 0};
            int32_t column_right = 0;
            render(s, [&](const SDL_Surface &window) {
                column_right = g_fe.menu.column_x + g_fe.menu.column_width;
                int32_t x0 = window.w, y0 = window.h, x1 = -1, y1 = -1;
                for (int32_t j = 0; j < window.h; j++) {
                    const auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(window.pixels) +
                                                                         size_t(j) * size_t(window.pitch));
                    for (int32_t i = column_right; i < window.w; i++)
                        if ((row[i] & 0xffffff) == frame_colour) {
                            x0 = SDL_min(x0, i), y0 = SDL_min(y0, j), x1 = SDL_max(x1, i), y1 = SDL_max(y1, j);
                        }
                }
                if (x1 >= 0) frame = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
            });
            // The preview's texts come after the footer's hint and its
            // description (at the left margin).
            std::vector<drawn_text> lines;
            bool after_hint = false;
            for (const drawn_text &t : texts) {
                if (after_hint && t.x != ui_u(40)) lines.push_back(t);
                after_hint = after_hint || t.text == hint;
            }
            if (frame.w == 0) {
                EXPECT_TRUE(lines.empty()) << "texts of a preview with no frame";
                back();
                continue;
            }
            std::string shown;
            for (const drawn_text &t : lines) {
                EXPECT_GE(t.x, frame.x) << "\"" << t.text << "\" left of the frame";
                EXPECT_LE(t.x + t.width, frame.x + frame.w) << "\"" << t.text << "\" right of the frame";
                EXPECT_GE(t.y, frame.y) << "\"" << t.text << "\" above the frame";
                EXPECT_LE(t.y + ui_line_height(t.size), frame.y + frame.h) << "\"" << t.text << "\" below the frame";
                EXPECT_GE(t.size, UI_TEXT_MIN_SIZE) << t.text;
                shown += t.text;
            }
            std::string whole = std::string("Ready") + fe_path_basename(c.path) +
                                (c.last_played ? std::string("Last played ") + when : "Never played");
            EXPECT_EQ(without_blanks(shown), without_blanks(whole));
            expect_none_cut_at_its_start("preview");
            for (size_t i = 0; i < lines.size(); i++)
                for (size_t j = i + 1; j < lines.size(); j++)
                    EXPECT_FALSE(overlap(lines[i], lines[j])) << lines[i].text << " over " << lines[j].text;
            back();
        }
    g_fe.settings.rotation = 0;
}

// The Main Menu's parts, measured as the page lays them out, lie apart on
// windows from 320 x 240 to 1920 x 1080 either way up, with the picture
// either way up: the header (title, underline, subtitle), the rows, the
// preview and the footer.
TEST_F(SmallWindowTest, MainMenuPartsDoNotOverlap) {
    use_app(&long_subtitle_app());
    watch();
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "/home/player/roms/vantrelle/duvess15.zip");
    const window_size sizes[] = {
        {320, 240, "320x240"},   {240, 320, "240x320"},   {640, 480, "640x480"},     {480, 640, "480x640"},
        {720, 540, "720x540"},   {540, 720, "540x720"},   {800, 600, "800x600"},     {1024, 768, "1024x768"},
        {768, 1024, "768x1024"}, {1280, 720, "1280x720"}, {1920, 1080, "1920x1080"}, {1080, 1920, "1080x1920"},
    };
    const char *const not_ready = "The set is missing duvess15/u4: a file of 33554432 bytes with CRC-32 1a2b3c4d.";
    const char *hint = "Enter/A  Select     Esc/B  Back     Left/Right  Change";
    // The game's own picture stands upright (rotation 3).
    for (int32_t rotation : {3, 0})
    for (bool ready : {true, false})
        for (const window_size &s : sizes) {
            SCOPED_TRACE(std::string(s.about) + (ready ? ", a set ready" : ", a set not ready") +
                         (rotation ? ", upright" : ""));
            window(s);
            g_fe.settings.rotation = rotation;
            g_fe.rom_loaded = ready;
            snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", ready ? "" : not_ready);
            open(FE_PAGE_MAIN);
            back();  // the Main Menu alone
            const uint32_t accent = fe_accent_colour();
            const uint32_t underline_pixel = (accent & 0xff) << 16 | (accent & 0xff00) | (accent >> 16 & 0xff);
            SDL_Rect title{}, underline{}, frame{};
            render(s, [&](const SDL_Surface &window) {
                const fe_menu_stack &m = g_fe.menu;
                const int32_t column_right = m.column_x + m.column_width;
                // Boxes of pixels: the title's letters (the brightest), the
                // accent above the rows, the preview's frame right of them.
                int32_t box[3][4];
                for (auto &b : box) b[0] = window.w, b[1] = window.h, b[2] = -1, b[3] = -1;
                for (int32_t j = 0; j < window.h; j++) {
                    const auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(window.pixels) +
                                                                         size_t(j) * size_t(window.pitch));
                    for (int32_t i = 0; i < window.w; i++) {
                        const uint32_t p = row[i] & 0xffffff;
                        const int32_t which = j < m.list_top && (p >> 16) > 0xd0 && (p & 0xff) > 0xd0 ? 0
                                              : j < m.list_top && p == underline_pixel          ? 1
                                              : i >= column_right && p == 0x1e222e              ? 2
                                                                                                : -1;
                        if (which < 0) continue;
                        int32_t *b = box[which];
                        b[0] = SDL_min(b[0], i), b[1] = SDL_min(b[1], j), b[2] = SDL_max(b[2], i), b[3] = SDL_max(b[3], j);
                    }
                }
                SDL_Rect *out[3] = {&title, &underline, &frame};
                for (int k = 0; k < 3; k++)
                    if (box[k][2] >= 0) *out[k] = {box[k][0], box[k][1], box[k][2] - box[k][0] + 1, box[k][3] - box[k][1] + 1};
            });
            const fe_menu_stack &m = g_fe.menu;
            const drawn_text *subtitle = nullptr, *hint_text = find(hint);
            ASSERT_NE(hint_text, nullptr);
            std::vector<const drawn_text *> preview_texts, footer_texts;
            bool after_hint = false;
            for (const drawn_text &t : texts) {
                if (t.text.rfind("Kestrune", 0) == 0) subtitle = &t;
                if (after_hint && t.x >= m.column_x + m.column_width) preview_texts.push_back(&t);
                if (t.y >= m.list_bottom) footer_texts.push_back(&t);
                after_hint = after_hint || &t == hint_text;
            }
            ASSERT_NE(subtitle, nullptr);
            ASSERT_GT(title.w, 0);
            ASSERT_GT(underline.w, 0);
            // The rows as laid out: the highlight reaches u(12) left of the
            // column, a scroll bar u(11) right of it.
            const int32_t shown = SDL_min(m.row_count, m.visible_rows);
            const SDL_Rect rows{m.column_x - ui_u(12), m.list_top,
                                m.column_width + ui_u(12) + (m.row_count > m.visible_rows ? ui_u(11) : 0),
                                shown * m.row_height - ui_u(6)};
            const SDL_Rect footer{0, menu_footer_top(), s.w, s.h - menu_footer_top()};
            struct part {
                std::string name;
                SDL_Rect box;
            };
            std::vector<part> parts = {{"title", title}, {"underline", underline}, {"subtitle", box(*subtitle)},
                                       {"rows", rows},   {"footer", footer}};
            if (frame.w) parts.push_back({"preview frame", frame});
            EXPECT_EQ(frame.w > 0, ready && !preview_texts.empty()) << "a frame round a ready set's texts only";
            for (const drawn_text *t : footer_texts) {
                const SDL_Rect b = box(*t);
                EXPECT_TRUE(b.y >= footer.y && b.y + b.h <= s.h) << "\"" << t->text << "\" outside the footer";
            }
            auto apart = [](const part &a, const part &b) {
                EXPECT_FALSE(SDL_HasIntersection(&a.box, &b.box))
                    << a.name << " " << a.box.x << "," << a.box.y << " " << a.box.w << "x" << a.box.h << " and "
                    << b.name << " " << b.box.x << "," << b.box.y << " " << b.box.w << "x" << b.box.h;
            };
            for (size_t i = 0; i < parts.size(); i++)
                for (size_t j = i + 1; j < parts.size(); j++) apart(parts[i], parts[j]);
            // The preview's texts: in its frame (see above), else apart too.
            for (const drawn_text *t : preview_texts)
                for (const part &p : parts)
                    if (p.name != "preview frame") apart({"\"" + t->text + "\"", box(*t)}, p);
            back();
        }
    g_fe.settings.rotation = 0;
}

// A path too long for the footer loses its start, not its file name: the
// ROM Selection row's description on the Main Menu of the game alone.
TEST_F(SmallWindowTest, APathInTheFooterKeepsItsFileName) {
    std::string folders = "/home/player";
    while (folders.size() < 276 - 13) folders += "/a_rather_long_folder_name";
    folders = folders.substr(0, 276 - 13) + "/vantrele.zip";
    ASSERT_EQ(folders.size(), 276u);
    // No slash in the last 300 bytes: the end kept of the description is
    // still shown as a path.
    const std::string one_name = "/roms/" + std::string(296, 'v') + ".zip";
    const char *hint = "Enter/A  Select     Esc/B  Back     Left/Right  Change";
    const window_size sizes[] = {{1280, 760, "1280x760"}, {640, 480, "640x480"}, {320, 240, "320x240"}};
    // The Main Menu's ROM Selection row (one version) shows the path alone;
    // a Select Version row (several) puts the version's subtitle before it.
    const struct {
        const fe_app *app;
        int32_t page, row;
        const char *about;
    } rows[] = {{nullptr, FE_PAGE_MAIN, 3, "ROM Selection"},
                {&fake_app(), FE_PAGE_SELECT_VERSION, 0, "a Select Version row"}};
    for (const auto &r : rows) {
    if (r.app) {
        use_app(r.app);
        watch();
    }
    for (const std::string &path : {folders, one_name})
    for (const window_size &s : sizes) {
        SCOPED_TRACE(std::string(r.about) + ", " + s.about + ", " + path);
        snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "%s", path.c_str());
        g_fe.rom_loaded = true;
        g_fe.current_version = 0;
        g_fe.version_rom_status[0] = FE_ROM_READY;
        window(s);
        g_fe.menu.depth = 1;
        g_fe.menu.pages[0] = r.page;
        g_fe.menu.selected[r.page] = r.row;
        draw();
        draw();  // laid out for the lines its description needs
        render(s);
        const fe_menu_stack &m = g_fe.menu;
        std::vector<drawn_text> lines;
        bool after_hint = false;
        for (const drawn_text &t : texts) {
            if (after_hint && t.x == ui_u(40) && t.y >= m.list_bottom) lines.push_back(t);
            after_hint = after_hint || t.text == hint;
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), 2u);
        std::string shown;
        for (const drawn_text &l : lines) shown += l.text;
        ASSERT_EQ(shown.rfind("...", 0), 0u) << shown;
        const std::string tail = shown.substr(3);
        EXPECT_GE(tail.size(), strlen("vvvv.zip")) << shown;
        EXPECT_TRUE(path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            << shown;
        const int32_t footer_top = menu_footer_top();
        for (const drawn_text &l : lines) {
            EXPECT_GE(l.size, UI_TEXT_MIN_SIZE) << l.text;
            EXPECT_LE(l.x + l.width, s.w) << l.text;
            EXPECT_GE(l.y, footer_top) << l.text;
            EXPECT_LE(l.y + ui_line_height(l.size), s.h) << l.text;
            for (const drawn_text &t : texts) {
                if (t.text != hint) continue;
                EXPECT_FALSE(overlap(l, t)) << "\"" << l.text << "\" over the hint";
            }
        }
    }
    }
}
