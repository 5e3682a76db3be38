/*
 * Encodes an RGB picture as a PNG in memory and can write it to a file. png_encode copies the rows
 * with a filter byte before each, compresses them into one zlib stream and wraps that in chunks
 * through put_chunk. png_write hands the finished bytes to sf_write_atomic. png_rgb24_from_xrgb
 * makes the tightly packed rows that png_encode reads.
 */
#include "core/png_write.h"

#include <new>
#include <string>

#include "core/compress.h"
#include "core/safe_file.h"

namespace {

// Rows of filtered data above this are refused (a picture of about 16k x
// 16k pixels); it keeps every size below well inside 32 and 64 bits.
constexpr uint64_t MAX_RAW_BYTES = uint64_t(768) << 20;

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_chunk(std::vector<uint8_t> &png, const char *type, const uint8_t *data, size_t size) {
    put_be32(png, uint32_t(size));
    // Taken after the length is written: the CRC covers the type and the data but not the length.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    put_be32(png, tb_crc32(png.data() + start, png.size() - start));
}

}  // namespace

bool png_encode(std::vector<uint8_t> &out, const uint8_t *rgb, int32_t width, int32_t height) {
    out.clear();
    if (!rgb || width <= 0 || height <= 0)
        return false;
    const uint64_t row = uint64_t(width) * 3;
    // The sides are below 2^31, so the product fits in 64 bits. A 320 x 240 picture has rows of
    // 960 bytes and needs 961 * 240 = 230640.
    if ((row + 1) * uint64_t(height) > MAX_RAW_BYTES)
        return false;
    try {
        std::vector<uint8_t> raw;
        raw.reserve(size_t((row + 1) * uint64_t(height)));
        for (int32_t y = 0; y < height; ++y) {
            // PNG wants this byte before each row; type 0 means the row's bytes are stored
            // unchanged.
            raw.push_back(0);  // filter type 0
            const uint8_t *src = rgb + size_t(y) * size_t(row);
            raw.insert(raw.end(), src, src + row);
        }
        std::vector<uint8_t> packed;
        if (!tb_compress(packed, raw.data(), raw.size(), 6))
            return false;
        // 57 is the 8-byte signature, 12 bytes of length, type and CRC for each of three chunks,
        // and 13 bytes of IHDR data.
        out.reserve(57 + packed.size());
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out.insert(out.end(), signature, signature + 8);
        std::vector<uint8_t> ihdr;
        put_be32(ihdr, uint32_t(width));
        put_be32(ihdr, uint32_t(height));
        ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, filter 0, no interlace
        put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
        put_chunk(out, "IDAT", packed.data(), packed.size());
        put_chunk(out, "IEND", nullptr, 0);
        return true;
    } catch (const std::bad_alloc &) {
        // Memory may run out with the PNG half built, so the partial bytes are dropped.
        out.clear();
        return false;
    }
}

bool png_write(const char *path, const uint8_t *rgb, int32_t width, int32_t height, std::string *why) {
    // Holds the reason for a null path from the start; a later step that fails replaces it.
    std::string reason = "no file name";
    std::vector<uint8_t> png;
    bool ok = path != nullptr;
    if (ok && !png_encode(png, rgb, width, height)) {
        reason = "cannot encode the picture";
        ok = false;
    }
    ok = ok && sf_write_atomic(path, png.data(), png.size(), reason);
    if (why)
        *why = ok ? std::string() : reason;
    return ok;
}

void png_rgb24_from_xrgb(std::vector<uint8_t> &out, const uint32_t *pixels, int32_t width, int32_t height,
                         size_t stride) {
    // A negative side counts as 0, giving an empty result, and the loops below do not run.
    out.resize(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 3);
    uint8_t *d = out.data();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // stride counts pixels, not bytes: with width 320 and stride 512 the last 192 of each
            // row are skipped. The top byte is dropped, so 0x00112233 becomes 0x11, 0x22, 0x33.
            const uint32_t p = pixels[size_t(y) * stride + size_t(x)];
            *d++ = uint8_t(p >> 16);
            *d++ = uint8_t(p >> 8);
            *d++ = uint8_t(p);
        }
}
