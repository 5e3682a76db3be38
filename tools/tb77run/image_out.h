#pragma once
// The runner's picture and sound files: a PNG of a 0x00RRGGBB frame (the
// program's one PNG writer) and a 16-bit mono WAV of float samples.
#include <cstdint>
#include <string>
#include <vector>

// `stride` is in pixels; 0 means `width`.
bool write_png_rgb(const std::string &path, const uint32_t *pixels, int width, int height, std::string &reason,
                   size_t stride = 0);
bool write_wav_mono16(const std::string &path, const std::vector<float> &samples, uint32_t rate, std::string &reason);
