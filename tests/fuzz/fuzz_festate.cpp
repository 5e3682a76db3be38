// libFuzzer target: the FESTATE1 reader on any bytes, with a slot record so
// that the header fields are stored too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/compress.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_state.h"

namespace {

uint32_t fingerprint() { return 0x1234ABCD; }
bool accept(const void *, size_t, char *, size_t) { return true; }

void install() {
    static fe_adapter versions[2]{};
    static fe_app app{};
    versions[0].id = "fuzz";
    versions[0].title = "Fuzz Game";
    versions[0].rom_fingerprint = fingerprint;
    versions[0].check_state = accept;
    versions[1] = versions[0];
    versions[1].id = "fuzz2";
    versions[1].title = "Fuzz Game Two";
    app.adapters = versions;
    app.count = 2;
    g_fe.adapter_copy = versions[0];
    g_fe.adapter = &g_fe.adapter_copy;
    g_fe.app = &app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (install(), true);
    (void)ready;
    // A copy of exactly `size` bytes, so any read past the end is caught.
    uint8_t *image = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (size) __builtin_memcpy(image, data, size);
    // As given, then with the checksum made right so that the later checks
    // are reached too.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            if (size < 8) break;
            uint32_t crc = tb_crc32(image, size - 4);
            for (int i = 0; i < 4; i++) image[size - 4 + i] = uint8_t(crc >> (8 * i));
        }
        fe_slot_info info{};
        char err[160];
        size_t payload_length = 0;
        const uint8_t *payload =
            static_cast<const uint8_t *>(fe_state_open(image, size, &info, &payload_length, err, sizeof err));
        if (payload && (payload < image || payload + payload_length > image + size)) std::abort();
    }
    std::free(image);
    return 0;
}
