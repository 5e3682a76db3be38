// mpa_fixture IN.mp2 OUT.bin: rewrites a standard Layer II stream into the
// sound chip's compact-header frames and prints one line per frame.
#include <cstdio>
#include <cstring>

#include "core/host_args.h"
#include "core/safe_file.h"
#include "core/shown_text.h"
#include "tools/mpa_fixture/mpa_fixture.h"

// Options are screened before the argument count, so a help flag works beside any number of names,
// unless an unknown option comes first. Status 2 means bad usage, 1 a stream or file that failed.
int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    host_plain_stdio();
    const char *usage = "Usage: mpa_fixture IN.mp2 OUT.bin\n";
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        // A lone "-" passes as a file name; any longer word starting with "-" is refused.
        if (argv[i][0] == '-' && argv[i][1]) {
            stderr_line("mpa_fixture: unknown option %s", argv[i]);
            stderr_lines(usage);
            return 2;
        }
    }
    if (argc != 3) {
        stderr_lines(usage);
        return 2;
    }
    std::vector<uint8_t> in;
    std::vector<mpa_frame_info> frames;
    std::string reason;
    // The || stops at the first failure, so reason belongs to the step that failed. The read is
    // capped at 1 GiB.
    if (!sf_read_file(argv[1], in, UINT64_C(1) << 30, reason) || !mpa_parse_stream(in, frames, reason)) {
        stderr_line("mpa_fixture: %s: %s", argv[1], reason.c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    std::vector<mpa_compact_frame> layout;
    // The empty block list keeps all 36 blocks of each frame. layout gains one entry per frame, so
    // index i below pairs it with frames[i].
    mpa_make_compact(in, frames, {}, out, layout);
    if (!sf_write_atomic(argv[2], out.data(), out.size(), reason)) {
        stderr_line("mpa_fixture: %s: %s", argv[2], reason.c_str());
        return 1;
    }
    for (size_t i = 0; i < layout.size(); ++i)
        std::printf("frame %zu: bits %llu..%llu, table %d, %d channel(s)\n", i,
                    (unsigned long long)layout[i].start_bit, (unsigned long long)layout[i].end_bit,
                    frames[i].alloc_table, frames[i].channels);
    return 0;
}
