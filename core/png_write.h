#pragma once
// The program's one PNG writer: 8-bit RGB, one IDAT of the whole zlib
// stream (level 6), filter type 0 on every row.  Shared by the frontend's
// screenshots, the runner and the tests that write pictures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// RGB24 rows top to bottom (3 bytes R, G, B per pixel) to a whole PNG file
// in memory; false for an empty or oversized image, out of memory, or a
// failed compression.
bool png_encode(std::vector<uint8_t> &out, const uint8_t *rgb, int32_t width, int32_t height);

// Encodes and replaces `path` atomically; false on any failure, with no
// partial file left and the reason in *why where it is given.
bool png_write(const char *path, const uint8_t *rgb, int32_t width, int32_t height, std::string *why = nullptr);

// 0x00RRGGBB pixels (stride in pixels) as RGB24.
void png_rgb24_from_xrgb(std::vector<uint8_t> &out, const uint32_t *pixels, int32_t width, int32_t height,
                         size_t stride);
