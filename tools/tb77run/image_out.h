#pragma once
// The runner's picture and sound files: a PNG of a 0x00RRGGBB frame (the
// program's one PNG writer) and a 16-bit mono WAV of float samples.  Both
// replace their target atomically (core/safe_file.h): nothing is written
// through a link, and a target that is not a regular file is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// `stride` is in pixels; 0 means `width`.
bool write_png_rgb(const std::string &path, const uint32_t *pixels, int width, int height, std::string &reason,
                   size_t stride = 0);
bool write_wav_mono16(const std::string &path, const std::vector<float> &samples, uint32_t rate, std::string &reason);

// A WAV written as the samples come, so a long run holds no sound in memory:
// a temporary file beside the target, the header's sizes filled in by
// finish(), which then renames it over the target.  A WAV cannot pass 4 GB
// (its size fields are 32 bits): add() refuses samples beyond WAV_MAX_SAMPLES.
constexpr uint64_t WAV_MAX_SAMPLES = (0xFFFFFFFFull - 36) / 2;

class wav_stream {
public:
    wav_stream() = default;
    wav_stream(const wav_stream &) = delete;
    wav_stream &operator=(const wav_stream &) = delete;
    ~wav_stream() { abort(); }

    bool begin(const std::string &path, uint32_t rate, std::string &reason);
    bool add(const float *samples, size_t count, std::string &reason);
    bool finish(std::string &reason);
    // Drops the temporary file; the target stays as it was.
    void abort();
    uint64_t samples() const { return written; }

private:
    bool flush(std::string &reason);

    int fd = -1;
    std::string path, tmp;
    uint32_t rate = 0;
    uint64_t written = 0;
    std::vector<uint8_t> buffer;
};
