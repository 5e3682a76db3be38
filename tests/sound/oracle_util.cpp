/*
 * Builds encoded streams and their reference PCM by running command-line tools over a computed
 * signal. make_fixture writes the signal as raw samples, encodes that file, decodes the result
 * with whichever reference decoder is found, and reads both outputs back into memory. The steps
 * pass data through files named after the case, so two cases with the same name overwrite each
 * other. missing_tools is meant to be asked first, because make_fixture reports an absent tool
 * only as a failed command.
 */
#include "oracle_util.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace oracle {

std::string fixture_dir() {
    std::string d = std::string(TB77_BINARY_DIR) + "/tests/sound/fixtures";
    std::filesystem::create_directories(d);
    return d;
}

bool have_tool(const char *name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string missing_tools() {
    if (!have_tool("twolame"))
        return "twolame is not installed (tools/deps.sh installs it)";
    if (!have_tool("mpg123") && !have_tool("ffmpeg"))
        return "neither mpg123 nor ffmpeg is installed (tools/deps.sh installs them)";
    return "";
}

std::vector<int16_t> test_signal(int rate, int channels, int frames) {
    std::vector<int16_t> s;
    const int n = frames * 1152;
    uint32_t seed = 0x1234567u;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        for (int ch = 0; ch < channels; ++ch) {
            // Unsigned arithmetic wraps, so the sequence repeats exactly on each run. Only the
            // upper 16 bits are used, giving noise within 1500 either way; both channels draw from
            // the one sequence and so differ.
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 16) / 65536.0 - 0.5) * 3000.0;
            // A sweep, a fixed tone per channel, and a loud passage in the
            // middle that drives the output towards the clip points.
            double v = 9000.0 * std::sin(2 * std::numbers::pi * (200.0 + 1500.0 * t) * t) +
                       5000.0 * std::sin(2 * std::numbers::pi * (ch ? 660.0 : 440.0) * t) + noise;
            if (i > n / 2 && i < n / 2 + 2000)
                v *= 2.2;
            // The parts can add up to 15500, and 2.2 times that is 34100, so the value must be
            // clamped before it is narrowed to 16 bits.
            v = std::max(-32768.0, std::min(32767.0, v));
            s.push_back(int16_t(std::lrint(v)));
        }
    }
    return s;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool make_fixture(const encode_case &c, int frames, std::vector<uint8_t> &mp2, std::vector<int16_t> &reference,
                  std::string &reason) {
    const std::string base = fixture_dir() + "/" + c.name;
    const std::string raw = base + ".in.raw", enc = base + ".mp2", ref = base + ".ref.raw";
    {
        std::vector<int16_t> sig = test_signal(c.rate, c.channels, frames);
        // The enclosing braces close this stream, which flushes the samples to disk before the
        // encoder opens the file.
        std::ofstream f(raw, std::ios::binary);
        for (int16_t v : sig) {
            const char b[2] = {char(uint16_t(v) & 0xFF), char(uint16_t(v) >> 8)};
            f.write(b, 2);
        }
    }
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, "twolame --quiet -r -s %d -N %d -m %c -b %d %s '%s' '%s' 2>&1", c.rate,
                  c.channels, c.mode, c.kbps, c.crc ? "-p" : "", raw.c_str(), enc.c_str());
    if (std::system(cmd) != 0) {
        reason = std::string("twolame failed: ") + cmd;
        return false;
    }
    if (have_tool("mpg123"))
        std::snprintf(cmd, sizeof cmd, "mpg123 -q -s '%s' > '%s' 2>/dev/null", enc.c_str(), ref.c_str());
    else
        std::snprintf(cmd, sizeof cmd, "ffmpeg -v error -y -c:a mp2float -i '%s' -f s16le '%s'", enc.c_str(),
                      ref.c_str());
    if (std::system(cmd) != 0) {
        reason = std::string("reference decoder failed: ") + cmd;
        return false;
    }
    mp2 = read_file(enc);
    std::vector<uint8_t> r = read_file(ref);
    // An odd last byte is dropped, since it makes no whole sample.
    reference.resize(r.size() / 2);
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = int16_t(uint16_t(r[2 * i] | r[2 * i + 1] << 8));
    return true;
}

}  // namespace oracle
