#include "tools/tb77run/image_out.h"

#include <cmath>
#include <cstdio>

#include "core/png_write.h"
#include "core/safe_file.h"

namespace {

void put_le(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes, std::string &reason) {
    std::string why;
    if (sf_write_atomic(path, bytes.data(), bytes.size(), why))
        return true;
    reason = "cannot write " + path + ": " + why;
    return false;
}

}  // namespace

bool write_png_rgb(const std::string &path, const uint32_t *pixels, int width, int height, std::string &reason,
                   size_t stride) {
    std::vector<uint8_t> rgb, png;
    png_rgb24_from_xrgb(rgb, pixels, width, height, stride ? stride : size_t(width));
    if (!png_encode(png, rgb.data(), width, height)) {
        reason = "cannot encode the picture";
        return false;
    }
    return write_file(path, png, reason);
}

bool write_wav_mono16(const std::string &path, const std::vector<float> &samples, uint32_t rate, std::string &reason) {
    uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> wav;
    wav.reserve(44 + data_bytes);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put_le(wav, 36 + data_bytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(wav, 16, 4);
    put_le(wav, 1, 2);  // PCM
    put_le(wav, 1, 2);  // mono
    put_le(wav, rate, 4);
    put_le(wav, rate * 2, 4);
    put_le(wav, 2, 2);
    put_le(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put_le(wav, data_bytes, 4);
    for (float s : samples) {
        float v = s * 32768.0f;
        int32_t i = std::isnan(v) ? 0 : v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int32_t(v);
        put_le(wav, uint32_t(uint16_t(int16_t(i))), 2);
    }
    return write_file(path, wav, reason);
}
