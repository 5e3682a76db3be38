#pragma once
// The built-in font atlas: one coverage image (8 bits per pixel, rows top to
// bottom) packed as a zlib stream, and one table row per glyph.  The data
// file is written by tools/fontgen/fontgen.py.
#include <cstdint>

struct ui_glyph {
    int16_t x, y;      // the cell's top left in the atlas
    int16_t w, h;      // cell size; h is the line height at the design size
    float advance;     // pen advance at the design size
    int16_t x_offset;  // cell's left edge relative to the pen
    int16_t reserved;
};
static_assert(sizeof(ui_glyph) == 16);

enum {
    UI_GLYPH_COUNT = 191,   // code points 32..126, then 160..255
    UI_FONT_DESIGN_SIZE = 44,
    UI_FONT_CELL_HEIGHT = 58,
    UI_GLYPH_FALLBACK = 31, // "?"
};

extern const int32_t ui_atlas_width;
extern const int32_t ui_atlas_height;
extern const int32_t ui_atlas_packed_size;
extern const ui_glyph ui_glyphs[UI_GLYPH_COUNT];
extern const uint8_t ui_atlas_packed[];

// Table index of a code point: its own glyph for 32..126 and 160..255, else
// the fallback.
inline int ui_glyph_index(uint32_t cp) {
    if (cp >= 32 && cp <= 126)
        return int(cp - 32);
    if (cp >= 160 && cp <= 255)
        return int(cp - 65);
    return UI_GLYPH_FALLBACK;
}
