#include "frontend/ui/ui_draw.h"

#include <cmath>
#include <vector>

#include "core/compress.h"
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

double text_advance(const char *text) {
    double sum = 0.0;
    for (const char *p = text; *p;)
        sum += ui_glyphs[ui_glyph_index(uint32_t(ui_next_code_point(p)))].advance;
    return sum;
}

}  // namespace

int32_t ui_next_code_point(const char *&p) {
    const uint8_t b = uint8_t(*p);
    int more;
    uint32_t cp;
    if (b < 0x80) {
        ++p;
        return b;
    } else if (b < 0xC0) {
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
        const uint8_t c = uint8_t(*p);
        if ((c & 0xC0u) != 0x80u)
            return -1;  // the offending byte (maybe the NUL) starts the next step
        cp = (cp << 6) | (c & 0x3Fu);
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
    std::vector<uint32_t> argb(pixels);
    for (size_t i = 0; i < pixels; ++i)
        argb[i] = uint32_t(coverage[i]) << 24 | 0x00FFFFFFu;
    SDL_Texture *t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ui_atlas_width,
                                       ui_atlas_height);
    if (!t)
        return false;
    if (SDL_UpdateTexture(t, nullptr, argb.data(), ui_atlas_width * 4) != 0) {
        SDL_DestroyTexture(t);
        return false;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    g_fe.font_atlas = t;
    return true;
}

void ui_font_unload() { ui_destroy_texture(g_fe.font_atlas); }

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

int32_t ui_line_height(int32_t size) {
    return int32_t(size / double(UI_FONT_DESIGN_SIZE) * double(UI_FONT_CELL_HEIGHT) + 0.5);
}

int32_t ui_text_width(const char *text, int32_t size) {
    if (!text)
        return 0;
    return int32_t(size / double(UI_FONT_DESIGN_SIZE) * text_advance(text) + 0.5);
}

int32_t ui_draw_text(SDL_Renderer *renderer, const char *text, int32_t x, int32_t y, int32_t size, uint32_t colour,
                     int32_t align) {
    SDL_Texture *atlas = g_fe.font_atlas;
    if (!atlas || !text)
        return 0;
    const int32_t width = ui_text_width(text, size);
    double pen = align == UI_ALIGN_CENTRE ? x - width / 2 : align == UI_ALIGN_RIGHT ? x - width : x;
    SDL_SetTextureColorMod(atlas, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
    SDL_SetTextureAlphaMod(atlas, uint8_t(colour >> 24));
    const double s = size / double(UI_FONT_DESIGN_SIZE);
    for (const char *p = text; *p;) {
        const int32_t cp = ui_next_code_point(p);
        const ui_glyph &g = ui_glyphs[ui_glyph_index(uint32_t(cp))];
        if (cp != ' ') {
            const SDL_Rect src{g.x, g.y, g.w, g.h};
            const SDL_Rect dst{int32_t(g.x_offset * s + pen + 0.5), y, int32_t(g.w * s + 0.99),
                               int32_t(g.h * s + 0.99)};
            SDL_RenderCopy(renderer, atlas, &src, &dst);
        }
        pen += g.advance * s;
    }
    return width;
}
