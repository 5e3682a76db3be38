// Drawing primitives and text, checked pixel by pixel on a software
// renderer.  Expected text widths come from the glyph table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "core/compress.h"
#include "frontend/ui/font_atlas.h"
#include "frontend/ui/ui_draw.h"
#include "tests/frontend/ui/canvas.h"

namespace {

const ui_glyph &glyph(uint32_t cp) { return ui_glyphs[ui_glyph_index(cp)]; }

// The width the table gives for a sequence of glyph advances.
int32_t table_width(std::initializer_list<uint32_t> cps, int32_t size) {
    double sum = 0;
    for (uint32_t cp : cps)
        sum += glyph(cp).advance;
    return int32_t(size / 44.0 * sum + 0.5);
}

std::vector<uint8_t> atlas_coverage() {
    std::vector<uint8_t> out;
    EXPECT_TRUE(tb_uncompress(out, ui_atlas_packed, size_t(ui_atlas_packed_size),
                              size_t(ui_atlas_width) * size_t(ui_atlas_height)));
    return out;
}

struct box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
    long ink = 0;
    bool empty() const { return x1 < 0; }
};

// Lit pixels (any channel above `floor`) of a region, with their red sum.
box lit(test_canvas &c, int threshold = 0) {
    box b;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            uint32_t p = c.at(x, y);
            int m = std::max({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
            if (m > threshold) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
                b.ink += m;
            }
        }
    return b;
}

class UiDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(canvas.renderer, nullptr) << SDL_GetError();
        ASSERT_TRUE(ui_font_load(canvas.renderer));
        g_fe.ui_scale = 100;
    }
    void TearDown() override { ui_font_unload(); }
    test_canvas canvas{320, 160};
};

}  // namespace

TEST(FontAtlas, TableAndImageAgree) {
    const std::vector<uint8_t> cov = atlas_coverage();
    ASSERT_EQ(cov.size(), size_t(ui_atlas_width) * size_t(ui_atlas_height));
    // Cells inside the image, one cell height, rows at multiples of it, and no
    // two cells of a row overlapping.
    std::set<std::pair<int, int>> used;
    for (int i = 0; i < UI_GLYPH_COUNT; ++i) {
        const ui_glyph &g = ui_glyphs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(g.h, UI_FONT_CELL_HEIGHT);
        EXPECT_EQ(g.y % UI_FONT_CELL_HEIGHT, 0);
        EXPECT_GE(g.x, 0);
        EXPECT_LE(g.x + g.w, ui_atlas_width);
        EXPECT_LE(g.y + g.h, ui_atlas_height);
        EXPECT_GT(g.advance, 0.0f);
        EXPECT_GE(g.x_offset, -5);
        EXPECT_LE(g.x_offset, -2);
        EXPECT_EQ(g.reserved, 0);
        for (int x = g.x; x < g.x + g.w; ++x)
            EXPECT_TRUE(used.insert({x, g.y}).second) << "column " << x << " used twice";
    }
    // Index mapping: 32..126, then 160..255, "?" for the rest.
    EXPECT_EQ(ui_glyph_index(' '), 0);
    EXPECT_EQ(ui_glyph_index('~'), 94);
    EXPECT_EQ(ui_glyph_index(160), 95);
    EXPECT_EQ(ui_glyph_index(255), 190);
    EXPECT_EQ(ui_glyph_index('?'), UI_GLYPH_FALLBACK);
    for (uint32_t cp : {0u, 31u, 127u, 159u, 256u, 0x2014u, 0x10FFFFu})
        EXPECT_EQ(ui_glyph_index(cp), UI_GLYPH_FALLBACK) << cp;
    // The spaces are blank; letters have ink.
    auto ink = [&](uint32_t cp) {
        const ui_glyph &g = glyph(cp);
        long sum = 0;
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x)
                sum += cov[size_t(y) * size_t(ui_atlas_width) + size_t(x)];
        return sum;
    };
    EXPECT_EQ(ink(' '), 0);
    EXPECT_EQ(ink(160), 0);
    for (uint32_t cp : {uint32_t('A'), uint32_t('W'), uint32_t('g'), uint32_t('?'), 0xC5u, 0xFFu})
        EXPECT_GT(ink(cp), 1000) << cp;
}

TEST(UiText, LineHeight) {
    struct {
        int32_t size, want;
    } cases[] = {{44, 58}, {22, 29}, {18, 24}, {0, 0}, {88, 116}, {8, 15} /* the smallest text size, 11 */};
    for (auto c : cases)
        EXPECT_EQ(ui_line_height(c.size), c.want) << c.size;
}

TEST(UiText, WidthsFromTheTable) {
    struct {
        const char *text;
        std::initializer_list<uint32_t> glyphs;
        int32_t size;
        const char *about;
    } cases[] = {
        {"A", {'A'}, 44, "one glyph at the design size"},
        {"?", {'?'}, 22, "half size rounds to nearest"},
        {"Hello, World", {'H', 'e', 'l', 'l', 'o', ',', ' ', 'W', 'o', 'r', 'l', 'd'}, 18, "spaces advance"},
        // Bytes that are not UTF-8 and control bytes are measured as the
        // escapes that are drawn for them.
        {"\xFF" "A", {'\\', 'x', 'f', 'f', 'A'}, 44, "a lone lead byte"},
        {"\xE2\x82" "A", {'\\', 'x', 'e', '2', '\\', 'x', '8', '2', 'A'}, 30,
         "three-byte form cut short: the next byte decodes alone"},
        {"\x80\xBF", {'\\', 'x', '8', '0', '\\', 'x', 'b', 'f'}, 30, "stray continuation bytes, one each"},
        {"\xC3\xA9t\xC3\xA9", {0xE9u, 't', 0xE9u}, 24, "Latin-1 letters in two-byte form"},
        {"\xC2\xA0", {160u}, 44, "no-break space"},
        {"\x7F\xC2\x9F", {'\\', 'x', '7', 'f', '\\', 'x', 'c', '2', '\\', 'x', '9', 'f'}, 44,
         "127 and the C1 controls"},
        {"a\n\x1b", {'a', '\\', 'n', '\\', 'x', '1', 'b'}, 44, "a line feed and an ESC"},
        {"a\xE2\x80\x94" "b", {'a', '?', 'b'}, 44, "an em dash beyond Latin-1 has no glyph"},
        {"\xF0\x9F\x98\x80", {'?'}, 44, "four-byte form, one fallback"},
        {"\xC3", {'\\', 'x', 'c', '3'}, 44, "lead byte before the end"},
        {"", {}, 44, "empty"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui_text_width(c.text, c.size), table_width(c.glyphs, c.size)) << c.about;
    EXPECT_EQ(ui_text_width(nullptr, 44), 0);
}

// Small windows make sizes below the readable floor; such text is measured
// and drawn at the floor, so what is measured is what is drawn.
TEST_F(UiDraw, TextBelowTheFloorIsDrawnAtTheFloor) {
    EXPECT_EQ(ui_text_width("Vantrelle", 6), ui_text_width("Vantrelle", UI_TEXT_MIN_SIZE));
    EXPECT_EQ(ui_text_width("Vantrelle", UI_TEXT_MIN_SIZE), table_width({'V', 'a', 'n', 't', 'r', 'e', 'l', 'l', 'e'},
                                                                          UI_TEXT_MIN_SIZE));
    ui_draw_text(canvas.renderer, "Vantrelle", 10, 10, 6, 0xffffffffu, UI_ALIGN_LEFT);
    const long small = lit(canvas).ink;
    canvas.clear(0xff000000u);
    ui_draw_text(canvas.renderer, "Vantrelle", 10, 10, UI_TEXT_MIN_SIZE, 0xffffffffu, UI_ALIGN_LEFT);
    EXPECT_EQ(small, lit(canvas).ink);
}

// At a fractional size each glyph sits where its advances put it: drawn
// through a 4x render scale, the strokes of "llllllll" stand one scaled
// advance apart to a quarter of a pixel, not at whole-pixel steps.
TEST_F(UiDraw, SmallTextFollowsTheAdvances) {
    for (int32_t size : {13, 17, 21}) {
        SCOPED_TRACE(size);
        canvas.clear(0xff000000u);
        SDL_RenderSetScale(canvas.renderer, 4.0f, 4.0f);
        ui_draw_text(canvas.renderer, "llllllll", 2, 2, size, 0xffffffffu, UI_ALIGN_LEFT);
        SDL_RenderSetScale(canvas.renderer, 1.0f, 1.0f);
        // the left edge of each stroke, where a column first gets ink
        std::vector<int> edges;
        bool inked = false;
        for (int x = 0; x < canvas.width(); ++x) {
            int peak = 0;
            for (int y = 0; y < canvas.height(); ++y)
                peak = std::max(peak, int(canvas.at(x, y) & 0xff));
            if (peak > 96 && !inked)
                edges.push_back(x);
            inked = peak > 96;
        }
        ASSERT_EQ(edges.size(), 8u);
        const double step = 4.0 * glyph('l').advance * size / 44.0;
        for (size_t i = 1; i < edges.size(); ++i)
            EXPECT_NEAR(edges[i] - edges[0], step * double(i), 1.5) << "stroke " << i;
    }
}

TEST(UiText, NoAtlasDrawsNothingButMeasures) {
    test_canvas c(64, 64);
    ASSERT_NE(c.renderer, nullptr);
    ui_font_unload();
    EXPECT_EQ(ui_draw_text(c.renderer, "A", 0, 0, 44, 0xffffffffu, UI_ALIGN_LEFT), 0);
    EXPECT_TRUE(lit(c).empty());
    EXPECT_EQ(ui_text_width("A", 44), table_width({'A'}, 44));
}

// At the design size a glyph is copied one to one: the drawn pixels are the
// atlas's coverage, at the pen plus the table's offset.
TEST_F(UiDraw, GlyphAtDesignSizeIsTheAtlasCell) {
    const std::vector<uint8_t> cov = atlas_coverage();
    const ui_glyph &g = glyph('A');
    const int x = 40, y = 20;
    EXPECT_EQ(ui_draw_text(canvas.renderer, "A", x, y, 44, 0xffffffffu, UI_ALIGN_LEFT), table_width({'A'}, 44));
    int worst = 0;
    for (int j = 0; j < g.h; ++j)
        for (int i = 0; i < g.w; ++i) {
            int want = cov[size_t(g.y + j) * size_t(ui_atlas_width) + size_t(g.x + i)];
            int got = int(canvas.at(x + g.x_offset + i, y + j) & 0xff);
            worst = std::max(worst, std::abs(want - got));
        }
    EXPECT_LE(worst, 2);
    box b = lit(canvas);
    EXPECT_GE(b.x0, x + g.x_offset);
    EXPECT_LT(b.x1, x + g.x_offset + g.w);
    EXPECT_GE(b.y0, y);
    EXPECT_LT(b.y1, y + g.h);
}

TEST_F(UiDraw, ColourModulatesTheGlyphs) {
    ui_draw_text(canvas.renderer, "W", 10, 10, 44, 0xff0000ffu, UI_ALIGN_LEFT);  // red
    box b = lit(canvas);
    ASSERT_FALSE(b.empty());
    bool saw_full_red = false;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) {
            uint32_t p = canvas.at(x, y);
            EXPECT_EQ(p & 0x00ffffu, 0u);
            saw_full_red |= (p >> 16) >= 0xfe;
        }
    EXPECT_TRUE(saw_full_red);
    // Half alpha halves the ink.
    canvas.clear(0xff000000u);
    ui_draw_text(canvas.renderer, "W", 10, 10, 44, 0x80ffffffu, UI_ALIGN_LEFT);
    const long half = lit(canvas).ink;
    canvas.clear(0xff000000u);
    ui_draw_text(canvas.renderer, "W", 10, 10, 44, 0xffffffffu, UI_ALIGN_LEFT);
    const long full = lit(canvas).ink;
    EXPECT_NEAR(double(half) / double(full), 0.5, 0.05);
}

TEST_F(UiDraw, AlignmentMovesThePen) {
    const char *text = "Align";
    const int32_t w = ui_text_width(text, 30);
    int left_x0 = 0;
    for (int32_t align : {UI_ALIGN_LEFT, UI_ALIGN_CENTRE, UI_ALIGN_RIGHT}) {
        canvas.clear(0xff000000u);
        EXPECT_EQ(ui_draw_text(canvas.renderer, text, 160, 40, 30, 0xffffffffu, align), w);
        box b = lit(canvas);
        ASSERT_FALSE(b.empty());
        const int shift = align == UI_ALIGN_LEFT ? 0 : align == UI_ALIGN_CENTRE ? w / 2 : w;
        if (align == UI_ALIGN_LEFT)
            left_x0 = b.x0;
        else
            EXPECT_NEAR(b.x0, left_x0 - shift, 1) << align;
    }
}

// The screen shows a control byte or a byte that is not UTF-8 as its
// escape: the same pixels and width as the escape's own letters, centred
// on the same width.
TEST_F(UiDraw, ControlBytesAreDrawnAsTheirEscapes) {
    struct {
        const char *text, *shown;
    } cases[] = {{"a\nb", "a\\nb"}, {"x\x1b]0", "x\\x1b]0"}, {"my\xe9set", "my\\xe9set"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        canvas.clear(0xff000000u);
        const int32_t w = ui_draw_text(canvas.renderer, c.text, 160, 40, 30, 0xffffffffu, UI_ALIGN_CENTRE);
        const box got = lit(canvas);
        canvas.clear(0xff000000u);
        EXPECT_EQ(w, ui_draw_text(canvas.renderer, c.shown, 160, 40, 30, 0xffffffffu, UI_ALIGN_CENTRE));
        EXPECT_EQ(ui_text_width(c.text, 30), w);
        const box want = lit(canvas);
        EXPECT_EQ(got.x0, want.x0);
        EXPECT_EQ(got.x1, want.x1);
        EXPECT_EQ(got.ink, want.ink);
    }
}

// Text and boxes at two UI scales: everything measured in u(n) shrinks in
// proportion, and the glyphs stay inside the rectangles the table gives.
class UiScale : public UiDraw, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UiScale, TextAndBoxesScale) {
    g_fe.ui_scale = GetParam();
    const int32_t size = ui_u(44), x = ui_u(20), y = ui_u(10);
    const char *text = "Ag";
    const int32_t w = ui_text_width(text, size);
    EXPECT_EQ(w, table_width({'A', 'g'}, size));
    ui_draw_text(canvas.renderer, text, x, y, size, 0xffffffffu, UI_ALIGN_LEFT);
    box b = lit(canvas);
    ASSERT_FALSE(b.empty());
    const double s = size / 44.0;
    // Ink stays within the first cell's left edge, the last cell's right edge
    // and the line box.
    const ui_glyph &a = glyph('A'), &g = glyph('g');
    EXPECT_GE(b.x0, int(a.x_offset * s + x + 0.5));
    EXPECT_LE(b.x1, int(g.x_offset * s + x + a.advance * s + 0.5) + int(g.w * s + 0.99));
    EXPECT_GE(b.y0, y);
    EXPECT_LT(b.y1, y + ui_line_height(size));
    // A descender reaches below the middle of the line box.
    EXPECT_GT(b.y1, y + ui_line_height(size) * 3 / 4);
    // The ink area goes with the square of the scale (against the design size).
    test_canvas ref(320, 160);
    ASSERT_TRUE(ui_font_load(ref.renderer));
    ui_draw_text(ref.renderer, text, 20, 10, 44, 0xffffffffu, UI_ALIGN_LEFT);
    const double ratio = double(b.ink) / double(lit(ref).ink);
    EXPECT_NEAR(ratio, s * s, 0.12 * s * s);
    ui_font_unload();
    ASSERT_TRUE(ui_font_load(canvas.renderer));

    // A rounded box of u(n) sizes fills exactly its rectangle's rows and
    // columns.
    canvas.clear(0xff000000u);
    ui_fill_round_rect(canvas.renderer, ui_u(40), ui_u(30), ui_u(200), ui_u(80), ui_u(12), 0xffffffffu);
    box r = lit(canvas);
    EXPECT_EQ(r.x0, ui_u(40));
    EXPECT_EQ(r.y0, ui_u(30));
    EXPECT_EQ(r.x1, ui_u(40) + ui_u(200) - 1);
    EXPECT_EQ(r.y1, ui_u(30) + ui_u(80) - 1);
    const std::filesystem::path dir = std::filesystem::path(TB77_BINARY_DIR) / "ui_images";
    std::filesystem::create_directories(dir);
    canvas.clear(0xff201810u);
    ui_fill_round_rect(canvas.renderer, ui_u(10), ui_u(10), ui_u(300), ui_u(90), ui_u(20), 0xaa0e0a08u);
    ui_draw_text(canvas.renderer, "Quick brown fox", ui_u(20), ui_u(20), ui_u(30), 0xfff6f2f0u, UI_ALIGN_LEFT);
    ui_draw_text(canvas.renderer, "\xC3\x85ngstr\xC3\xB6m \xE2\x80\x94 \xC2\xBD", ui_u(20), ui_u(60), ui_u(22),
                 0xff2eb0ffu, UI_ALIGN_LEFT);
    EXPECT_TRUE(canvas.save_png((dir / ("text_" + std::to_string(GetParam()) + ".png")).string()));
}

INSTANTIATE_TEST_SUITE_P(Scales, UiScale, ::testing::Values(100, 50));

TEST_F(UiDraw, FillRectBlendsOnlyBelowFullAlpha) {
    canvas.clear(0xff204060u);
    ui_fill_rect(canvas.renderer, 10, 10, 20, 20, 0xff0000ffu);  // opaque red
    EXPECT_EQ(canvas.at(10, 10), 0xff0000u);
    EXPECT_EQ(canvas.at(29, 29), 0xff0000u);
    EXPECT_EQ(canvas.at(30, 30), 0x204060u);
    EXPECT_EQ(canvas.at(9, 10), 0x204060u);
    // An opaque fill with alpha 255 replaces; half alpha mixes.
    ui_fill_rect(canvas.renderer, 50, 10, 10, 10, 0x80ffffffu);
    uint32_t p = canvas.at(55, 15);
    EXPECT_NEAR(int(p >> 16), (0x20 + 0xff) / 2, 2);
    EXPECT_NEAR(int(p >> 8 & 0xff), (0x40 + 0xff) / 2, 2);
    EXPECT_NEAR(int(p & 0xff), (0x60 + 0xff) / 2, 2);
    // Empty and inside-out rectangles draw nothing.
    canvas.clear(0xff000000u);
    ui_fill_rect(canvas.renderer, 100, 100, 0, 10, 0xffffffffu);
    ui_fill_rect(canvas.renderer, 100, 100, -10, 10, 0xffffffffu);
    ui_fill_rect(canvas.renderer, 100, 100, 10, -1, 0xffffffffu);
    EXPECT_TRUE(lit(canvas).empty());
}

// Filled with half alpha, a shape shows every pixel painted twice.
void expect_painted_once(test_canvas &c, uint32_t want) {
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            uint32_t p = c.at(x, y);
            if (p != 0) {
                ASSERT_EQ(p, want) << x << "," << y;
            }
        }
}

TEST_F(UiDraw, RoundRectShape) {
    struct {
        int32_t w, h, radius, same_as;
        const char *about;
    } cases[] = {
        {100, 40, 12, 12, "plain"},
        {100, 20, 50, 10, "radius above half the height uses half the height"},
        {16, 60, 20, 8, "narrower than two radii: half the width"},
        {50, 30, 0, 0, "no radius is a plain rectangle"},
        {7, 7, 3, 3, "odd sizes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.about);
        canvas.clear(0xff000000u);
        ui_fill_round_rect(canvas.renderer, 20, 20, c.w, c.h, c.radius, 0x80ffffffu);
        SDL_RenderFlush(canvas.renderer);
        const uint32_t half = canvas.at(20 + c.w / 2, 20 + c.h / 2);
        EXPECT_NE(half, 0u);
        expect_painted_once(canvas, half);
        std::vector<uint32_t> got;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                got.push_back(canvas.at(x, y));
        // Symmetric both ways, corners cut, edges' middles filled.
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i) {
                uint32_t p = canvas.at(20 + i, 20 + j);
                ASSERT_EQ(p, canvas.at(20 + c.w - 1 - i, 20 + j)) << i << "," << j;
                ASSERT_EQ(p, canvas.at(20 + i, 20 + c.h - 1 - j)) << i << "," << j;
            }
        EXPECT_EQ(canvas.at(20, 20) != 0, c.same_as == 0);
        EXPECT_NE(canvas.at(20 + c.w / 2, 20), 0u);
        EXPECT_NE(canvas.at(20, 20 + c.h / 2), 0u);
        box b = lit(canvas);
        EXPECT_EQ(b.x0, 20);
        EXPECT_EQ(b.x1, 20 + c.w - 1);
        EXPECT_EQ(b.y0, 20);
        EXPECT_EQ(b.y1, 20 + c.h - 1);
        // The clamped radius draws what the effective one draws.
        canvas.clear(0xff000000u);
        ui_fill_round_rect(canvas.renderer, 20, 20, c.w, c.h, c.same_as, 0x80ffffffu);
        size_t k = 0, differ = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                differ += canvas.at(x, y) != got[k++];
        EXPECT_EQ(differ, 0u);
    }
}

TEST_F(UiDraw, RoundRectCornerFollowsTheCircle) {
    // Radius 10: the first row is inset by about r - sqrt(r^2 - 9.5^2).
    ui_fill_round_rect(canvas.renderer, 0, 0, 60, 40, 10, 0xffffffffu);
    for (int row = 0; row < 10; ++row) {
        const int n = 10 - row;
        const double q = std::sqrt(100.0 - (n - 0.5) * (n - 0.5));
        const int inset = int(10 - q + 0.5);
        EXPECT_EQ(canvas.at(inset, row), 0xffffffu) << row;
        if (inset > 0) {
            EXPECT_EQ(canvas.at(inset - 1, row), 0u) << row;
        }
    }
}

TEST_F(UiDraw, OutlinePaintsTheFrameOnce) {
    ui_rect_outline(canvas.renderer, 10, 10, 50, 30, 3, 0x80ffffffu);
    const uint32_t half = canvas.at(10, 10);
    EXPECT_NE(half, 0u);
    expect_painted_once(canvas, half);
    EXPECT_EQ(canvas.at(13, 13), 0u);   // inside
    EXPECT_EQ(canvas.at(12, 12), half); // frame
    EXPECT_EQ(canvas.at(59, 39), half);
    EXPECT_EQ(canvas.at(56, 36), 0u);
    EXPECT_EQ(canvas.at(60, 40), 0u);
}

TEST_F(UiDraw, GradientBands) {
    struct {
        int32_t h;
        int bands;
    } cases[] = {{10, 10}, {200, 64}, {64, 64}, {1, 1}};
    const uint32_t top = 0xff000010u, bottom = 0xff40c8ffu;  // ABGR
    for (auto c : cases) {
        SCOPED_TRACE(c.h);
        canvas.clear(0xff000000u);
        test_canvas tall(8, 220);
        ui_fill_gradient_v(tall.renderer, 0, 5, 8, c.h, top, bottom);
        // Count rows per band and check each band's colour.
        std::vector<int> rows;
        uint32_t prev = 0xffffffffu;
        for (int y = 5; y < 5 + c.h; ++y) {
            uint32_t p = tall.at(3, y);
            if (p != prev)
                rows.push_back(0);
            rows.back()++;
            prev = p;
        }
        ASSERT_EQ(int(rows.size()), c.bands);
        for (int n : rows)
            EXPECT_TRUE(n == c.h / c.bands || n == c.h / c.bands + 1) << n;
        // First band is the top colour; the last stops one step short.
        EXPECT_EQ(tall.at(0, 5), 0x100000u);  // RGB of ABGR 0x000010
        const int i = c.bands - 1;
        const uint32_t r = 0x10 + i * (0xff - 0x10) / c.bands, g = i * 0xc8 / c.bands, b = i * 0x40 / c.bands;
        EXPECT_EQ(tall.at(7, 5 + c.h - 1), r << 16 | g << 8 | b);
        EXPECT_EQ(tall.at(3, 4), 0u);
        EXPECT_EQ(tall.at(3, 5 + c.h), 0u);
    }
    // A falling channel divides toward zero; nothing for h <= 0.
    test_canvas t(4, 4);
    ui_fill_gradient_v(t.renderer, 0, 0, 4, 3, 0xff000009u, 0xff000000u);
    EXPECT_EQ(t.at(0, 1), 0x060000u);  // 9 + 1 * (0 - 9) / 3
    t.clear(0xff000000u);
    ui_fill_gradient_v(t.renderer, 0, 0, 4, 0, 0xffffffffu, 0xffffffffu);
    ui_fill_gradient_v(t.renderer, 0, 0, 4, -3, 0xffffffffu, 0xffffffffu);
    EXPECT_TRUE(lit(t).empty());
}
