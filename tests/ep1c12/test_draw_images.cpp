// Small pictures drawn by the routines, written as PNG into the build folder
// (ep1c12_images/) for a look by eye, and pinned by the CRC-32 of their pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/compress.h"
#include "tests/ep1c12/helper_draw_ref.h"
#include "tools/tb77run/image_out.h"

namespace {

// The low 24 bits of each pixel as RGB, every pixel scale x scale.
bool write_png(const std::string &path, const bitmap32 &bm, int scale) {
    const int w = bm.width * scale, h = bm.height * scale;
    std::vector<uint32_t> scaled(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            scaled[size_t(y) * size_t(w) + size_t(x)] = bm.pixels[size_t(y / scale) * bm.stride + size_t(x / scale)];
    std::string reason;
    return write_png_rgb(path, scaled.data(), w, h, reason);
}

std::string image_path(const char *name) {
    const std::filesystem::path dir = std::filesystem::path(TB77_BINARY_DIR) / "ep1c12_images";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// A region of VRAM viewed as a bitmap of its own.
bitmap32 view(ref_vram &v, int32_t x, int32_t y, int32_t w, int32_t h) {
    bitmap32 b;
    b.pixels = &v.at(x, y);
    b.width = w;
    b.height = h;
    b.stride = 8192;
    return b;
}

uint32_t crc_of(const bitmap32 &b) {
    uint32_t crc = 0;
    for (int32_t y = 0; y < b.height; ++y)
        crc = tb_crc32(crc, &b.pixels[size_t(y) * b.stride], size_t(b.width) * 4);
    return crc;
}

void fill(ref_vram &v, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t p) {
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
            v.at(x, y) = p;
}

constexpr clip_rect WHOLE{0, 8191, 0, 4095};
const uint8_t NEUTRAL[3] = {32, 32, 32};

void check_image(const char *name, const bitmap32 &b, int scale, uint32_t want_crc) {
    const std::string path = image_path(name);
    EXPECT_TRUE(write_png(path, b, scale)) << path;
    const uint32_t crc = crc_of(b);
    char msg[80];
    std::snprintf(msg, sizeof msg, "%s: pixels CRC-32 0x%08X", name, crc);
    std::printf("%s, written to %s\n", msg, path.c_str());
    EXPECT_EQ(crc, want_crc) << msg;
}

// An asymmetric sprite (a red "F" with a yellow dot at its top right and a
// see-through notch) in the four flips.
TEST(Ep1c12Images, SpriteInEachFlip) {
    ep1c12_build_tables();
    ref_vram v;
    const uint32_t red = ref_make_pixel(31, 4, 4, true), yellow = ref_make_pixel(31, 31, 0, true),
                   blue = ref_make_pixel(4, 8, 28, true);
    fill(v, 0, 0, 16, 16, blue);
    fill(v, 2, 2, 3, 12, red);     // stem
    fill(v, 2, 2, 11, 3, red);     // top bar
    fill(v, 2, 7, 7, 2, red);      // middle bar
    fill(v, 13, 1, 2, 2, yellow);  // dot
    fill(v, 6, 11, 6, 3, 0);       // see-through notch (flag 0)

    const int32_t ox = 100, oy = 100;
    fill(v, ox, oy, 40, 40, ref_make_pixel(10, 10, 10, true));
    routine_in_use("ep1c12_copy_fwd_trans_raw")(v.bm, WHOLE, v.bm.pixels, 0, 0, ox + 2, oy + 2, 16, 16, false, 0, 0, NEUTRAL);
    routine_in_use("ep1c12_copy_flipx_trans_raw")(v.bm, WHOLE, v.bm.pixels, 0, 0, ox + 22, oy + 2, 16, 16, false, 0, 0, NEUTRAL);
    routine_in_use("ep1c12_copy_fwd_trans_raw")(v.bm, WHOLE, v.bm.pixels, 0, 0, ox + 2, oy + 22, 16, 16, true, 0, 0, NEUTRAL);
    routine_in_use("ep1c12_copy_flipx_trans_raw")(v.bm, WHOLE, v.bm.pixels, 0, 0, ox + 22, oy + 22, 16, 16, true, 0, 0, NEUTRAL);
    // Corners of the four copies pin the flips without the picture.
    EXPECT_EQ(v.at(ox + 2 + 13, oy + 2 + 1), yellow);
    EXPECT_EQ(v.at(ox + 22 + 2, oy + 2 + 1), yellow);
    EXPECT_EQ(v.at(ox + 2 + 13, oy + 22 + 14), yellow);
    EXPECT_EQ(v.at(ox + 22 + 2, oy + 22 + 14), yellow);
    check_image("flips.png", view(v, ox, oy, 40, 40), 8, 0x1B41B2D7);
}

// Every (s_mode, d_mode) pair 0 to 6: a red-to-white ramp across, drawn over a
// blue ramp downwards, alphas 20 and 12.
TEST(Ep1c12Images, BlendGradients) {
    ep1c12_build_tables();
    ref_vram v;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            v.at(x, y) = ref_make_pixel(31, uint32_t(x), uint32_t(x), true);
    const int32_t ox = 200, oy = 200, tile = 36;
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 7; ++s) {
            const int32_t tx = ox + s * tile + 2, ty = oy + d * tile + 2;
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 32; ++x)
                    v.at(tx + x, ty + y) = ref_make_pixel(uint32_t(y / 2), uint32_t(y / 2), uint32_t(y), true);
            ep1c12_active_path().draw[ep1c12_table_index(false, true, false, s, d)](v.bm, WHOLE, v.bm.pixels, 0, 0, tx, ty, 32, 32, false, 20, 12,
                                                   NEUTRAL);
        }
    check_image("blend_gradients.png", view(v, ox, oy, 7 * tile, 7 * tile), 2, 0xF150F021);
}

// A grey ramp tinted by every tint 0 to 63: rows of red, green and blue tints,
// then all three together.
TEST(Ep1c12Images, TintRamp) {
    ep1c12_build_tables();
    ref_vram v;
    for (int32_t x = 0; x < 32; ++x)
        v.at(x, 0) = ref_make_pixel(uint32_t(x), uint32_t(x), uint32_t(x), true);
    const int32_t ox = 300, oy = 300;
    for (int band = 0; band < 4; ++band)
        for (int t = 0; t < 64; ++t) {
            uint8_t tint[3] = {32, 32, 32};  // b, g, r
            if (band == 3)
                tint[0] = tint[1] = tint[2] = uint8_t(t);
            else
                tint[2 - band] = uint8_t(t);
            routine_in_use("ep1c12_copy_fwd_opaque_tinted")(v.bm, WHOLE, v.bm.pixels, 0, 0, ox, oy + band * 68 + t, 32, 1, false, 0, 0,
                                          tint);
        }
    check_image("tint_ramp.png", view(v, ox, oy, 32, 4 * 68), 4, 0x51ED9E4B);
}

}  // namespace
