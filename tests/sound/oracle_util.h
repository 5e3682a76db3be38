#pragma once
// Fixture generation for the decoder's oracle tests: test signals, the
// twolame encoder and a reference decoder (mpg123, else ffmpeg), all run as
// command-line tools into the build folder.
#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// Folder under the build tree that receives generated fixtures.
std::string fixture_dir();

bool have_tool(const char *name);
// "" when the encoder and a reference decoder are installed, else what is missing.
std::string missing_tools();

// Tones and noise, deterministic, interleaved s16 (little-endian file).
std::vector<int16_t> test_signal(int rate, int channels, int frames);

struct encode_case {
    const char *name;
    int rate;
    int channels;
    char mode;  // twolame's m, s, j, d
    int kbps;
    bool crc;
    int expect_table;
};

// Encodes the test signal and decodes it with the reference decoder.
// False with a reason when a tool fails.
bool make_fixture(const encode_case &c, int frames, std::vector<uint8_t> &mp2, std::vector<int16_t> &reference,
                  std::string &reason);

std::vector<uint8_t> read_file(const std::string &path);

}  // namespace oracle
