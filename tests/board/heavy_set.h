#pragma once
// The sets of the heavy-frame benchmark and of the test that pins its frames
// and sound: a board program built at build time, its defaults patched into
// the image, on a synthetic set whose sound ROM holds a phrase that plays.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board_machine.h"

// Replaces the words after the program's "PRGD" tag (big-endian, in order)
// with `words`; false when the tag is missing or the image ends first.
bool patch_prog_defaults(std::vector<uint8_t> &image, const std::vector<uint32_t> &words, std::string &reason);

struct bench_set {
    const char *name;
    int game;             // vantrele (idle skip works) or duvess15 (its idle pc is not the program's)
    const char *image;    // SH-3 image under the build's tests/board/
    std::vector<uint32_t> defaults;
};

// heavy: 2,000 blended 16 x 16 sprites and four layers on vantrele.
// heavy_no_idle: the same on duvess15, whose CPU never idles.
// heavy_mixed: every draw routine, edge clipping and a wrapping scroll.
// cpu_bound: the board test program with 1,000 sprites and 150,000 work
// rounds a frame.
const std::vector<bench_set> &bench_sets();
const bench_set *find_bench_set(const std::string &name);

// The set's folder under the build tree (written on first use, shared by
// concurrent processes: made aside and renamed into place).  Empty with a
// reason when it cannot be made.
std::string bench_set_path(const bench_set &set, std::string &reason);

// A machine with the set loaded and powered on (fixed RTC time), translated
// or interpreted; null with a reason on failure.
std::unique_ptr<board_machine> make_bench_machine(const bench_set &set, bool translate, std::string &reason);
