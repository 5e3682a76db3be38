/*
 * Encodes pictures as PNG and float samples as 16-bit WAV, committing each file only once it is
 * complete. wav_stream runs begin(), add() any number of times, then finish(); samples collect in
 * buffer behind a provisional header and go to the temporary file in chunks. After a failed add()
 * the stream stays open until abort(), another begin() or the destructor drops it.
 */
#include "tools/tb77run/image_out.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/png_write.h"
#include "core/safe_file.h"

namespace {

void put_le(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The length is 44 bytes whatever the count, so finish() can overwrite the first header in place.
// The 36 is what follows the RIFF size field before the samples. The count must not exceed
// WAV_MAX_SAMPLES, or the 32-bit sizes wrap.
std::vector<uint8_t> wav_header(uint32_t rate, uint64_t samples) {
    uint32_t data_bytes = uint32_t(samples * 2);
    std::vector<uint8_t> wav;
    wav.reserve(44);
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
    return wav;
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
    return sf_write_atomic(path, png.data(), png.size(), reason);
}

bool wav_stream::begin(const std::string &target, uint32_t sample_rate, std::string &reason) {
    // Drops an unfinished earlier recording, so one object can be used again.
    abort();
    fd = sf_begin_atomic(target, tmp, reason);
    if (fd < 0)
        return false;
    path = target;
    rate = sample_rate;
    written = 0;
    buffer = wav_header(rate, 0);
    return true;
}

bool wav_stream::flush(std::string &reason) {
    if (!sf_write_all(fd, buffer.data(), buffer.size())) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    buffer.clear();
    return true;
}

bool wav_stream::add(const float *samples, size_t count, std::string &reason) {
    if (fd < 0) {
        reason = "no WAV file open";
        return false;
    }
    // Subtracting avoids overflow in the sum; written never exceeds the limit.
    if (count > WAV_MAX_SAMPLES - written) {
        reason = path + " would pass the 4 GB a WAV file can hold";
        return false;
    }
    for (size_t k = 0; k < count; k++) {
        float v = samples[k] * 32768.0f;
        // Full scale 1.0 becomes 32768 and is clamped to 32767, while 0.5 gives 16384. NaN and
        // out-of-range values are caught first because converting them to an integer is undefined.
        int32_t i = std::isnan(v) ? 0 : v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int32_t(v);
        put_le(buffer, uint32_t(uint16_t(int16_t(i))), 2);
    }
    written += count;
    // Writes to the file once 64 KiB have collected.
    return buffer.size() < 0x10000 || flush(reason);
}

bool wav_stream::finish(std::string &reason) {
    if (fd < 0) {
        reason = "no WAV file open";
        return false;
    }
    bool ok = flush(reason);
    if (ok) {
        std::vector<uint8_t> header = wav_header(rate, written);
        // The real sizes are known only now, so the header at offset 0 is replaced before the
        // commit.
        if (!sf_write_all_at(fd, header.data(), header.size(), 0)) {
            reason = "cannot write " + path + ": " + std::strerror(errno);
            ok = false;
        }
    }
    if (!ok) {
        abort();
        return false;
    }
    ok = sf_commit_atomic(fd, tmp, path, reason);
    // Cleared whether or not the commit succeeded, so the destructor's abort() does not touch the
    // descriptor again.
    fd = -1;
    tmp.clear();
    return ok;
}

void wav_stream::abort() {
    if (fd >= 0)
        sf_abort_atomic(fd, tmp);
    fd = -1;
    tmp.clear();
    buffer.clear();
}

bool write_wav_mono16(const std::string &path, const std::vector<float> &samples, uint32_t rate, std::string &reason) {
    wav_stream wav;
    // If a step fails the rest are skipped, and the local stream's destructor discards the
    // temporary file.
    return wav.begin(path, rate, reason) && wav.add(samples.data(), samples.size(), reason) && wav.finish(reason);
}
