// libFuzzer target: the movie reader on any bytes: the framing, the
// embedded state image and playback of every input word to the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/compress.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_state.h"

namespace {

uint32_t fingerprint() { return 0x1234ABCD; }
bool accept(const void *, size_t, char *, size_t) { return true; }

void install() {
    static fe_adapter a{};
    a.id = "fuzz";
    a.title = "Fuzz Game";
    a.rom_fingerprint = fingerprint;
    a.check_state = accept;
    g_fe.adapter_copy = a;
    g_fe.adapter = &g_fe.adapter_copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (install(), true);
    (void)ready;
    uint8_t *file = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (size) __builtin_memcpy(file, data, size);
    size_t state_length = 0;
    if (fe_movie_check(file, size, &state_length)) {
        std::free(file);
        return 0;
    }
    // The embedded image with its checksum made right, so that the
    // container's later checks are reached.
    if (state_length >= 8) {
        uint32_t crc = tb_crc32(file + 12, state_length - 4);
        for (int i = 0; i < 4; i++) file[12 + state_length - 4 + i] = uint8_t(crc >> (8 * i));
    }
    char err[200];
    size_t payload_length = 0;
    fe_state_open(file + 12, state_length, nullptr, &payload_length, err, sizeof err);
    // Playback takes the buffer over and releases it at the end.
    g_fe.movie.play_buffer = file;
    g_fe.movie.play_size = size;
    g_fe.movie.play_pos = 12 + state_length;
    uint32_t word;
    size_t steps = 0;
    while (fe_movie_next_word(&word))
        if (++steps > size / 4 + 2) std::abort();
    fe_movie_stop();
    return 0;
}
