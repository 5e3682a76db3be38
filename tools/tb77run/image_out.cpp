#include "tools/tb77run/image_out.h"

#include <cmath>
#include <cstdio>

#include "core/compress.h"

namespace {

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_le(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

void chunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &data) {
    put_be32(png, uint32_t(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_be32(png, tb_crc32(png.data() + start, png.size() - start));
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes, std::string &reason) {
    std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        reason = "cannot create " + tmp;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        reason = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool write_png_rgb(const std::string &path, const uint32_t *pixels, int width, int height, std::string &reason,
                   size_t stride) {
    if (stride == 0)
        stride = size_t(width);
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; y++) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[size_t(y) * stride + size_t(x)];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    std::vector<uint8_t> packed;
    if (!tb_compress(packed, raw.data(), raw.size(), 6)) {
        reason = "cannot compress the picture";
        return false;
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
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
