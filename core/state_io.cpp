#include "core/state_io.h"

// Out of line: inlined into every caller, the vector growth draws false
// bounds warnings from the compiler.
void state_writer::write_bytes(const void *p, size_t n) {
    if (!n)
        return;
    size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
}
