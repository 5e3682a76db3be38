#include "frontend/ui/ui_draw.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/compress.h"
#include "core/shown_text.h"
#include "frontend/ui/font_atlas.h"

namespace {

void set_colour(SDL_Renderer *renderer, uint32_t colour) {
    const uint8_t a = uint8_t(colour >> 24);
    SDL_SetRenderDrawBlendMode(renderer, a < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), a);
}

// An empty or inside-out rectangle draws nothing (SDL would flip it).
void fill(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return;
    const SDL_Rect r{x, y, w, h};
    SDL_RenderFillRect(renderer, &r);
}

// Reduced copies of the atlas for small text: the linear filter alone
// reads only 2 x 2 texels per pixel, so a glyph shrunk more than twofold
// loses strokes and its letters seem to drift apart.  Level k holds every
// cell box-filtered by 2^k, repacked with a blank texel around each so
// that no neighbour bleeds in.
struct atlas_level {
    SDL_Texture *texture = nullptr;
    SDL_Rect cells[UI_GLYPH_COUNT] = {};
};
constexpr int k_levels = 2;
atlas_level g_levels[k_levels];  // 1/2 and 1/4

void free_levels() {
    for (atlas_level &l : g_levels)
        ui_destroy_texture(l.texture);
}

SDL_Texture *upload_coverage(SDL_Renderer *renderer, const std::vector<uint8_t> &coverage, int w, int h) {
    std::vector<uint32_t> argb(coverage.size());
    for (size_t i = 0; i < coverage.size(); ++i)
        argb[i] = uint32_t(coverage[i]) << 24 | 0x00FFFFFFu;
    SDL_Texture *t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t)
        return nullptr;
    if (SDL_UpdateTexture(t, nullptr, argb.data(), w * 4) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

// Level `shift` of the atlas; a level that cannot be made is left out and
// the larger one serves.
void build_level(SDL_Renderer *renderer, const std::vector<uint8_t> &coverage, int shift, atlas_level &level) {
    const int f = 1 << shift, width = ui_atlas_width;
    const int cell_h = (UI_FONT_CELL_HEIGHT + f - 1) / f + 1;
    int x = 0, y = 0;
    for (int i = 0; i < UI_GLYPH_COUNT; ++i) {
        // A glyph taller than a cell or wider than the atlas would spill into
        // its neighbours' cells or past the image.
        const ui_glyph &g = ui_glyphs[i];
        if (g.h < 0 || g.h > UI_FONT_CELL_HEIGHT || g.w < 0 || (g.w + f - 1) / f + 1 > width)
            return;
        const int w = (g.w + f - 1) / f + 1;
        if (x + w > width)
            x = 0, y += cell_h;
        level.cells[i] = {x, y, w, cell_h};
        x += w;
    }
    const int height = y + cell_h;
    std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
    for (int i = 0; i < UI_GLYPH_COUNT; ++i) {
        const ui_glyph &g = ui_glyphs[i];
        const SDL_Rect &c = level.cells[i];
        for (int j = 0; j * f < g.h; ++j)
            for (int k = 0; k * f < g.w; ++k) {
                int sum = 0;
                for (int b = j * f; b < j * f + f && b < g.h; ++b)
                    for (int a = k * f; a < k * f + f && a < g.w; ++a)
                        sum += coverage[size_t(g.y + b) * size_t(ui_atlas_width) + size_t(g.x + a)];
                out[size_t(c.y + j) * size_t(width) + size_t(c.x + k)] = uint8_t(sum / (f * f));
            }
    }
    level.texture = upload_coverage(renderer, out, width, height);
}

double text_advance(const char *text) {
    double sum = 0.0;
    for (const char *p = text; *p;)
        sum += ui_glyphs[ui_glyph_index(uint32_t(ui_next_code_point(p)))].advance;
    return sum;
}

// What the screen shows of a text: its control bytes, and bytes that are
// not UTF-8, as escapes.  Measuring and drawing both go through here, so a
// text is laid out as wide as it is drawn.  Only a text that needs escapes
// is copied, into the scratch.
const char *drawn_text(const char *text, std::string &scratch) {
    const size_t n = std::strlen(text);
    if (shown_as_is(text, n))
        return text;
    scratch = shown_text(text, n);
    return scratch.c_str();
}

int32_t drawn_width(const char *drawn, int32_t size) {
    return int32_t(ui_text_size(size) / double(UI_FONT_DESIGN_SIZE) * text_advance(drawn) + 0.5);
}

}  // namespace

void (*ui_text_trace)(const char *text, int32_t x, int32_t y, int32_t size, int32_t width) = nullptr;

int32_t ui_next_code_point(const char *&p) {
    const uint8_t b = uint8_t(*p);
    int more;
    uint32_t cp;
    if (b < 0x80) {
        ++p;
        return b;
    } else if (ui_utf8_continuation(*p)) {  // no lead byte before it
        ++p;
        return -1;
    } else if (b < 0xE0) {
        more = 1;
        cp = b & 0x1Fu;
    } else if (b < 0xF0) {
        more = 2;
        cp = b & 0x0Fu;
    } else {
        more = 3;
        cp = b & 0x07u;
    }
    ++p;
    for (int i = 0; i < more; ++i) {
        if (!ui_utf8_continuation(*p))
            return -1;  // the offending byte (maybe the NUL) starts the next step
        cp = (cp << 6) | (uint8_t(*p) & 0x3Fu);
        ++p;
    }
    return int32_t(cp);
}

bool ui_font_load(SDL_Renderer *renderer) {
    ui_font_unload();
    const size_t pixels = size_t(ui_atlas_width) * size_t(ui_atlas_height);
    std::vector<uint8_t> coverage;
    if (!tb_uncompress(coverage, ui_atlas_packed, size_t(ui_atlas_packed_size), pixels))
        return false;
    g_fe.font_atlas = upload_coverage(renderer, coverage, ui_atlas_width, ui_atlas_height);
    if (!g_fe.font_atlas)
        return false;
    for (int k = 0; k < k_levels; ++k)
        build_level(renderer, coverage, k + 1, g_levels[k]);
    return true;
}

void ui_font_unload() {
    ui_destroy_texture(g_fe.font_atlas);
    free_levels();
}

void ui_destroy_texture(SDL_Texture *&texture) {
    if (texture)
        SDL_DestroyTexture(texture);
    texture = nullptr;
}

void ui_fill_rect(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    set_colour(renderer, colour);
    fill(renderer, x, y, w, h);
}

void ui_rect_outline(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t,
                     uint32_t colour) {
    set_colour(renderer, colour);
    fill(renderer, x, y, w, t);
    fill(renderer, x, y + h - t, w, t);
    fill(renderer, x, y + t, t, h - 2 * t);
    fill(renderer, x + w - t, y + t, t, h - 2 * t);
}

void ui_fill_round_rect(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius,
                        uint32_t colour) {
    int32_t r = 2 * radius <= h ? radius : h / 2;
    if (w < 2 * r)
        r = w / 2;
    set_colour(renderer, colour);
    fill(renderer, x + r, y, w - 2 * r, h);
    for (int32_t n = r; n >= 1; --n) {
        const double q = std::sqrt(double(r) * r - (n - 0.5) * (n - 0.5));
        const int32_t v = int32_t(r - q + 0.5);
        const int32_t k = r - v;
        fill(renderer, x + v, y + r - n, k, 1);
        fill(renderer, x + w - r, y + r - n, k, 1);
        fill(renderer, x + v, y + h - r - 1 + n, k, 1);
        fill(renderer, x + w - r, y + h - r - 1 + n, k, 1);
    }
    fill(renderer, x, y + r, r, h - 2 * r);
    fill(renderer, x + w - r, y + r, r, h - 2 * r);
}

void ui_fill_gradient_v(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t top,
                        uint32_t bottom) {
    if (h <= 0)
        return;
    const int32_t n = h < 64 ? h : 64;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t colour = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t a = int32_t((top >> shift) & 0xFFu), b = int32_t((bottom >> shift) & 0xFFu);
            colour |= uint32_t(a + i * (b - a) / n) << shift;
        }
        const int32_t y0 = h * i / n, y1 = h * (i + 1) / n;
        ui_fill_rect(renderer, x, y + y0, w, y1 - y0, colour);
    }
}

int32_t ui_text_size(int32_t size) { return size > 0 && size < UI_TEXT_MIN_SIZE ? UI_TEXT_MIN_SIZE : size; }

int32_t ui_line_height(int32_t size) {
    return int32_t(ui_text_size(size) / double(UI_FONT_DESIGN_SIZE) * double(UI_FONT_CELL_HEIGHT) + 0.5);
}

int32_t ui_text_width(const char *text, int32_t size) {
    if (!text)
        return 0;
    static std::string scratch;
    return drawn_width(drawn_text(text, scratch), size);
}

int32_t ui_draw_text(SDL_Renderer *renderer, const char *text, int32_t x, int32_t y, int32_t size, uint32_t colour,
                     int32_t align) {
    SDL_Texture *atlas = g_fe.font_atlas;
    if (!atlas || !text)
        return 0;
    static std::string scratch;
    text = drawn_text(text, scratch);
    size = ui_text_size(size);
    const int32_t width = drawn_width(text, size);
    double pen = align == UI_ALIGN_CENTRE ? x - width / 2 : align == UI_ALIGN_RIGHT ? x - width : x;
    if (ui_text_trace)
        ui_text_trace(text, int32_t(pen), y, size, width);
    const double s = size / double(UI_FONT_DESIGN_SIZE);
    // The smallest level still at least as large as the text.
    const atlas_level *level = nullptr;
    int f = 1;
    for (int k = 0; k < k_levels && s * (2 << k) <= 1.0; ++k)
        if (g_levels[k].texture)
            level = &g_levels[k], f = 2 << k;
    SDL_Texture *t = level ? level->texture : atlas;
    SDL_SetTextureColorMod(t, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
    SDL_SetTextureAlphaMod(t, uint8_t(colour >> 24));
    for (const char *p = text; *p;) {
        const int32_t cp = ui_next_code_point(p);
        const int index = ui_glyph_index(uint32_t(cp));
        const ui_glyph &g = ui_glyphs[index];
        if (cp != ' ') {
            // Fractional rectangles: every glyph sits at its own pen position
            // and scale, so the spacing follows the advances at any size.
            const SDL_Rect src = level ? level->cells[index] : SDL_Rect{g.x, g.y, g.w, g.h};
            const SDL_FRect dst{float(g.x_offset * s + pen), float(y), float(src.w * f * s), float(src.h * f * s)};
            SDL_RenderCopyF(renderer, t, &src, &dst);
        }
        pen += g.advance * s;
    }
    return width;
}
