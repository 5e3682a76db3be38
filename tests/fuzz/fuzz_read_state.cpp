// libFuzzer target for the machine-state reader.  The first input byte picks
// the form: raw bytes after a valid header, or a list of byte edits and a cut
// applied to a real full payload or a real rewind payload (which reaches the
// deep sections far more often than random bytes do).  Accepted states must
// also run a frame.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/board/test_machine_fixture.h"

namespace {

struct fuzz_world {
    std::unique_ptr<board_machine> machine;
    std::vector<uint8_t> full, rewind;
};

fuzz_world &world() {
    static fuzz_world w = [] {
        fuzz_world f;
        machine_options o;
        o.sprites = 8;
        o.mode = 1;
        f.machine = make_machine(o);
        for (int i = 0; i < 4; i++)
            f.machine->run_frame();
        f.machine->write32(0xF0000010, 0x12345678);
        f.machine->cpu_exec.set_input_line(1, 1);
        f.machine->save_state_to(f.full);
        f.machine->save_state(f.rewind, true);
        return f;
    }();
    return w;
}

uint32_t take_u32(const uint8_t *&p, size_t &n) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && n; i++, n--)
        v |= uint32_t(*p++) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_world &w = world();
    board_machine &m = *w.machine;
    board_machine_current = &m;
    if (size == 0)
        return 0;
    uint8_t form = data[0] % 3;
    const uint8_t *p = data + 1;
    size_t n = size - 1;
    std::vector<uint8_t> payload;
    bool rewind = false;
    if (form == 0) {
        payload.assign(w.full.begin(), w.full.begin() + BOARD_STATE_HEADER_BYTES);
        payload.insert(payload.end(), p, p + n);
    } else {
        rewind = form == 2;
        payload = rewind ? w.rewind : w.full;
        uint32_t cut = take_u32(p, n);
        // Edits: u32 offset (modulo the payload), then the byte to store.
        while (n >= 5) {
            uint32_t at = take_u32(p, n) % uint32_t(payload.size());
            payload[at] = *p++;
            n--;
        }
        if (cut & 0x80000000u)
            payload.resize(cut % (payload.size() + 1));
    }
    state_reader in(payload.data(), payload.size());
    if (m.read_state(in, rewind)) {
        m.run_frame();
    } else {
        // Back to a machine that runs for the next input (the short form:
        // RAM and VRAM contents do not matter here).
        state_reader back(w.rewind);
        if (!m.read_state(back, true))
            __builtin_trap();
    }
    return 0;
}
