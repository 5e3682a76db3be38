// What the rewind ring costs a frame on the board test program: frames with
// 1000 sprites and CPU work, a capture every 4th frame through the
// frontend's ring, in the adapter's form (board deltas) and in the
// frontend's own form (compressed full payloads); the first capture after a
// reset (the board's keyframe) apart.  Prints key=value lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/state/fe_rewind.h"
#include "tests/board/test_machine_fixture.h"

namespace {

using clock_type = std::chrono::steady_clock;
double ms_since(clock_type::time_point t) { return std::chrono::duration<double, std::milli>(clock_type::now() - t).count(); }

// The adapter callbacks take no context argument, so they reach the machine through this pointer.
// It does not own the machine: run sets it before the first capture and clears it before its
// unique_ptr goes.
board_machine *g_machine = nullptr;

void *copy_out(const std::vector<uint8_t> &v, size_t *size) {
    // Asks for at least one byte, so an empty vector does not depend on what malloc(0) returns.
    // The block passes to the caller, and nothing here frees it.
    void *p = std::malloc(v.empty() ? 1 : v.size());
    if (p && !v.empty()) std::memcpy(p, v.data(), v.size());
    *size = v.size();
    return p;
}
void *snapshot(size_t *size) {
    static std::vector<uint8_t> d;  // reused, as the game glue does
    g_machine->capture_rewind_delta(d);
    // An empty delta gives null and leaves *size untouched.
    return d.empty() ? nullptr : copy_out(d, size);
}
bool restore(const void *e, size_t n, bool apply) { return g_machine->rewind_apply(static_cast<const uint8_t *>(e), n, apply); }
// Only drops the valid flag; the next delta capture then has to make a new keyframe.
void keyframe_reset() { g_machine->keyframe_valid = 0; }
void *save(size_t *size) {
    std::vector<uint8_t> s;
    g_machine->save_state_to(s);
    return copy_out(s, size);
}
bool load(const void *p, size_t n, char *, size_t) { return g_machine->load_state(static_cast<const uint8_t *>(p), n); }

struct figures {
    double frame_mean = 0, first_capture = 0, capture_mean = 0, capture_p99 = 0, capture_max = 0;
    double worst_frame_with_capture = 0, entry_bytes = 0;
};

figures run(bool adapter_form, int frames) {
    machine_options o;
    o.sprites = 1000;
    o.work = 20000;
    o.translate = true;
    auto m = make_machine(o);
    g_machine = m.get();
    // Static, so it keeps its values between the two calls of run. The snapshot and restore hooks
    // are therefore set to null explicitly for the packed form.
    static fe_adapter a{};
    a.id = "bench";
    a.width = 320;
    a.height = 240;
    a.save_state = save;
    a.load_state = load;
    a.rewind_snapshot = adapter_form ? snapshot : nullptr;
    a.rewind_restore = adapter_form ? restore : nullptr;
    a.rewind_reset = keyframe_reset;
    g_fe.adapter = &a;
    g_fe.rom_loaded = true;
    fe_rewind_init(true, 512);
    for (int i = 0; i < 30; i++) m->run_frame(); // translation and first blits

    figures f;
    double frame_sum = 0;
    std::vector<double> caps;
    for (int i = 1; i <= frames; i++) {
        auto t = clock_type::now();
        m->run_frame();
        double frame_ms = ms_since(t);
        frame_sum += frame_ms;
        // With an interval of 4 and 600 frames this lets 150 captures through: the first is kept
        // apart and 149 go into caps. The frame time is added before this test, so frame_mean
        // covers all frames and no capture time.
        if (i % FE_REWIND_INTERVAL != 0) continue;
        auto c = clock_type::now();
        fe_rewind_capture();
        double cap = ms_since(c);
        // The first capture after a reset makes the board's keyframe.
        if (i == FE_REWIND_INTERVAL) {
            f.first_capture = cap;
            continue;
        }
        caps.push_back(cap);
        f.worst_frame_with_capture = std::max(f.worst_frame_with_capture, frame_ms + cap);
    }
    f.frame_mean = frame_sum / frames;
    double sum = 0;
    for (double c : caps) sum += c;
    f.capture_mean = sum / double(caps.size());
    std::sort(caps.begin(), caps.end());
    // Needs the sorted order. For 149 values the index is 149 * 99 / 100 = 147, the second
    // largest; for the 9 values of a 40-frame run it is 8, the maximum.
    f.capture_p99 = caps[caps.size() * 99 / 100];
    f.capture_max = caps.back();
    // Read before fe_rewind_free releases the ring; the max avoids dividing by zero when it holds
    // no entries.
    f.entry_bytes = double(g_fe.rewind_ring.total) / std::max(1, g_fe.rewind_ring.count);
    fe_rewind_free();
    g_fe.adapter = nullptr;
    g_machine = nullptr;
    return f;
}

} // namespace

int main(int argc, char **argv) {
    // atoi gives 0 for text that is not a number, which becomes 40 frames. That minimum leaves
    // captures in caps after the first is set aside, as the mean, back() and the percentile need.
    int frames = argc > 1 ? std::max(40, std::atoi(argv[1])) : 600;
    test_roms();
    for (bool adapter_form : {true, false}) {
        figures f = run(adapter_form, frames);
        const char *n = adapter_form ? "delta" : "packed";
        std::printf("frame_ms_mean=%.3f\n", f.frame_mean);
        std::printf("capture_%s_ms_mean=%.3f\n", n, f.capture_mean);
        std::printf("capture_%s_first_ms=%.3f\n", n, f.first_capture);
        std::printf("capture_%s_ms_p99=%.3f\n", n, f.capture_p99);
        std::printf("capture_%s_ms_max=%.3f\n", n, f.capture_max);
        // Spreads one capture over the frames between captures: a mean of 2 ms at an interval of 4
        // is 0.5 ms per frame.
        std::printf("capture_%s_ms_per_frame=%.3f\n", n, f.capture_mean / double(FE_REWIND_INTERVAL));
        std::printf("frame_with_capture_%s_ms_max=%.3f\n", n, f.worst_frame_with_capture);
        std::printf("entry_%s_bytes_mean=%.0f\n", n, f.entry_bytes);
    }
    return 0;
}
