// libFuzzer target for machine states, through the doors a state file goes:
// the guarded load (header check, snapshot, restore on failure) and the
// reader itself, for full and rewind payloads.  The first input byte picks
// the form (modulo 32):
//   0-27  byte edits and a cut applied to a real rewind payload (reader);
//   28-29 the same on a real full payload, the edits kept to the part before
//         the VRAM and RAM blocks unless an offset asks for more (reader);
//   30    edits of a real full payload, through the guarded load;
//   31    the input is the whole state, header included (guarded load).
// Edits of real payloads reach the deep sections far more often than random
// bytes do.  One machine serves every input.  A full payload unpacks 8 MB
// of RAM and a guarded load adds a snapshot (RAM stored, a copy), so these
// forms get an eighth of the inputs between them.  A refused guarded load
// puts the machine back by itself.  The reader overwrites every part of the
// machine a state holds, so a reader form needs no machine put back first;
// only before a guarded load (whose snapshot must load again) is a half-read
// machine put back from the rewind payload (everything but RAM and VRAM,
// which any program may hold).  Every accepted state must also run a frame.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/board/test_machine_fixture.h"

namespace {

struct fuzz_world {
    std::unique_ptr<board_machine> machine;
    std::vector<uint8_t> full, rewind;
    size_t device_part = 0;  // bytes of the full payload before the VRAM tile map
    std::vector<uint8_t> payload;  // reused: no fresh megabytes per input
    bool half_read = false;        // a reader form was refused halfway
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
        // Both payloads are the same up to the blitter's registers; the tail
        // after the RAM blocks is short.
        size_t tail = 0;
        while (tail < f.rewind.size() && f.full[f.full.size() - 1 - tail] == f.rewind[f.rewind.size() - 1 - tail])
            tail++;
        f.device_part = f.rewind.size() - std::min(tail, f.rewind.size());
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

// Edits: a u32 cut (used when its top bit is set), then {u32 offset, byte}
// pairs; an offset lands in the first `focus` bytes unless its top bit is
// set, then anywhere.
void edit(std::vector<uint8_t> &payload, size_t focus, const uint8_t *p, size_t n) {
    uint32_t cut = take_u32(p, n);
    while (n >= 5) {
        uint32_t at = take_u32(p, n);
        size_t span = (at & 0x80000000u) || focus == 0 ? payload.size() : focus;
        payload[(at & 0x7FFFFFFFu) % span] = *p++;
        n--;
    }
    if (cut & 0x80000000u)
        payload.resize(cut % (payload.size() + 1));
}

void restore(fuzz_world &w) {
    state_reader back(w.rewind);
    if (!w.machine->read_state(back, true))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_world &w = world();
    board_machine &m = *w.machine;
    board_machine_current = &m;
    if (size == 0)
        return 0;
    const uint8_t form = data[0] % 32;
    const uint8_t *p = data + 1;
    size_t n = size - 1;
    std::vector<uint8_t> &payload = w.payload;
    if (form <= 29) {
        bool rewind = form <= 27;
        payload = rewind ? w.rewind : w.full;
        edit(payload, rewind ? 0 : w.device_part, p, n);
        state_reader in(payload.data(), payload.size());
        w.half_read = !m.read_state(in, rewind);
        if (!w.half_read)
            m.run_frame();
        return 0;
    }
    if (w.half_read) {
        restore(w);
        w.half_read = false;
    }
    if (form == 30) {
        payload = w.full;
        edit(payload, 0, p, n);
    } else {
        payload.assign(p, p + n);
    }
    switch (m.load_state_checked(payload.data(), payload.size())) {
    case state_load_result::ok:
        m.run_frame();
        break;
    case state_load_result::rejected:
        break;
    case state_load_result::restore_failed:
        // The snapshot of a machine that ran must always load again.
        __builtin_trap();
    }
    return 0;
}
