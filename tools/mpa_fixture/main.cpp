// mpa_fixture IN.mp2 OUT.bin: rewrites a standard Layer II stream into the
// sound chip's compact-header frames and prints one line per frame.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/mpa_fixture/mpa_fixture.h"

int main(int argc, char **argv) {
    const char *usage = "Usage: mpa_fixture IN.mp2 OUT.bin\n";
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "mpa_fixture: unknown option %s\n%s", argv[i], usage);
            return 2;
        }
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    std::vector<uint8_t> in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<mpa_frame_info> frames;
    std::string reason;
    if (!f.is_open() || !mpa_parse_stream(in, frames, reason)) {
        std::fprintf(stderr, "mpa_fixture: %s: %s\n", argv[1], f.is_open() ? reason.c_str() : "cannot open");
        return 1;
    }
    std::vector<uint8_t> out;
    std::vector<mpa_compact_frame> layout;
    mpa_make_compact(in, frames, {}, out, layout);
    std::ofstream o(argv[2], std::ios::binary);
    o.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
    if (!o) {
        std::fprintf(stderr, "mpa_fixture: cannot write %s\n", argv[2]);
        return 1;
    }
    for (size_t i = 0; i < layout.size(); ++i)
        std::printf("frame %zu: bits %llu..%llu, table %d, %d channel(s)\n", i,
                    (unsigned long long)layout[i].start_bit, (unsigned long long)layout[i].end_bit,
                    frames[i].alloc_table, frames[i].channels);
    return 0;
}
