// Timed figures of the board machine on the board test program: frames per
// second (busy: CPU work and 1000 sprites a frame; idle), interpreted and
// translated; power-on time beside a copy of the NAND image; machine-state
// save and load; rewind capture and apply; peak memory.  Prints key=value
// lines.  `bench_machine interpreter` gives the interpreter's figure on the
// CPU-bound set alone, against the accessor-only path in the same run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/board/bench_frames.h"
#include "core/host_args.h"
#include "tests/board/test_machine_fixture.h"

namespace {

using clock_type = bench_clock;

void fps(const char *name, machine_options opt, int frames) {
    auto m = make_machine(opt);
    std::printf("fps_%s=%.1f\n", name, frame_rate(*m, frames));
    if (opt.translate)
        std::printf("native_share_%s=%.3f\n", name, m->native_share());
}

// The interpreter on the CPU-bound set with the CPU reading ROM and main RAM
// in place, and with every access through the accessor block, in alternate
// rounds of `frames` frames on two machines: the ratio is measured in one
// run, side by side.
void interpreter_direct(int frames, int rounds) {
    machine_options opt;
    opt.sprites = 1000;
    opt.work = 150000;
    auto direct = make_machine(opt);
    auto plain = make_machine(opt);
    plain->clear_direct_regions();
    double s_direct = 0, s_plain = 0;
    for (int i = 0; i < 10; i++) {
        direct->run_frame();
        plain->run_frame();
    }
    for (int r = 0; r < rounds; r++) {
        for (board_machine *m : {direct.get(), plain.get()}) {
            auto t = clock_type::now();
            for (int i = 0; i < frames; i++)
                m->run_frame();
            (m == direct.get() ? s_direct : s_plain) += seconds_since(t);
        }
    }
    double n = double(frames) * rounds;
    std::printf("fps_cpu_bound_interpreted=%.1f\n", n / s_direct);
    std::printf("fps_cpu_bound_interpreted_accessors=%.1f\n", n / s_plain);
    std::printf("direct_over_accessors=%.3f\n", s_plain / s_direct);
    std::printf("frame_crc32=%08X\n", direct->frame_crc32());
    std::printf("frames_equal=%d\n", frame_crc(*direct) == frame_crc(*plain) && ram_crc(*direct) == ram_crc(*plain));
}

}  // namespace

int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    host_plain_stdio();
    // "interpreter [FRAMES [ROUNDS]]": only the interpreter's figure above.
    if (argc > 1 && std::string(argv[1]) == "interpreter") {
        test_roms();
        interpreter_direct(argc > 2 ? std::max(10, std::atoi(argv[2])) : 60, argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
        return 0;
    }
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    test_roms();  // the set is written and verified once, outside the timings

    machine_options busy;
    busy.sprites = 1000;
    busy.work = 20000;
    machine_options idle;
    // Nearly the whole CPU budget of a frame in the program's work loop.
    machine_options cpu_bound = busy;
    cpu_bound.work = 150000;
    for (bool translate : {false, true}) {
        busy.translate = idle.translate = cpu_bound.translate = translate;
        fps(translate ? "busy_translated" : "busy_interpreted", busy, frames);
        fps(translate ? "idle_translated" : "idle_interpreted", idle, frames);
        fps(translate ? "cpu_bound_translated" : "cpu_bound_interpreted", cpu_bound, frames / 2);
    }

    {
        // The first power-on of a machine, as a boot makes it.
        auto m = std::make_unique<board_machine>();
        std::string message;
        if (!m->load_rom_set(TEST_GAME, test_set_path().c_str(), message)) {
            std::fprintf(stderr, "bench_machine: %s\n", message.c_str());
            return 1;
        }
        auto t = clock_type::now();
        m->power_on(nullptr, 0, nullptr, 0);
        std::printf("power_on_first_ms=%.2f\n", seconds_since(t) * 1000);
        // The baseline: a copy of the NAND image into fresh memory, which a
        // power-on that did not share the image's pages would make.
        t = clock_type::now();
        std::vector<uint8_t> nand_copy(m->rom_images.nand_image.data(),
                                       m->rom_images.nand_image.data() + m->rom_images.nand_image.size());
        std::printf("nand_copy_ms=%.2f\n", seconds_since(t) * 1000);
        // The vblank's picture copy (the window, then the frame buffer).
        for (int i = 0; i < 10; i++)
            m->screen_update();
        const int copies = 2000;
        t = clock_type::now();
        for (int i = 0; i < copies; i++)
            m->screen_update();
        std::printf("screen_update_ms=%.4f\n", seconds_since(t) * 1000 / copies);
    }
    {
        auto m = make_machine();
        auto t = clock_type::now();
        const int n = 10;
        for (int i = 0; i < n; i++)
            power_on_with(*m, {});
        std::printf("power_on_ms=%.2f\n", seconds_since(t) * 1000 / n);
        machine_options tr;
        tr.translate = true;
        t = clock_type::now();
        for (int i = 0; i < n; i++)
            power_on_with(*m, tr);
        std::printf("power_on_translated_ms=%.2f\n", seconds_since(t) * 1000 / n);
    }

    {
        machine_options o = busy;
        o.translate = false;
        o.sprites = 200;
        o.mode = 1;
        auto m = make_machine(o);
        for (int i = 0; i < 60; i++)
            m->run_frame();
        std::vector<uint8_t> state;
        const int n = 10;
        auto t = clock_type::now();
        for (int i = 0; i < n; i++)
            m->save_state_to(state);
        std::printf("state_save_ms=%.2f\n", seconds_since(t) * 1000 / n);
        std::printf("state_bytes=%zu\n", state.size());
        t = clock_type::now();
        for (int i = 0; i < n; i++)
            m->load_state(state.data(), state.size());
        std::printf("state_load_ms=%.2f\n", seconds_since(t) * 1000 / n);

        // A capture every 4th frame, as the frontend makes them.
        std::vector<std::vector<uint8_t>> deltas;
        std::vector<double> times;
        // The first keyframe allocates its buffers; later ones reuse them.
        t = clock_type::now();
        m->rewind_keyframe();
        std::printf("rewind_keyframe_first_ms=%.3f\n", seconds_since(t) * 1000);
        t = clock_type::now();
        m->rewind_keyframe();
        std::printf("rewind_keyframe_ms=%.3f\n", seconds_since(t) * 1000);
        for (int i = 0; i < 120; i++) {
            m->run_frame();
            if (i % 4 != 3)
                continue;
            deltas.emplace_back();
            auto c = clock_type::now();
            m->capture_rewind_delta(deltas.back());
            times.push_back(seconds_since(c) * 1000);
        }
        double sum = 0, worst = 0;
        size_t bytes = 0;
        for (size_t i = 0; i < times.size(); i++) {
            sum += times[i];
            worst = std::max(worst, times[i]);
            bytes += deltas[i].size();
        }
        std::printf("rewind_capture_mean_ms=%.3f\n", sum / double(times.size()));
        std::printf("rewind_capture_max_ms=%.3f\n", worst);
        std::printf("rewind_delta_mean_bytes=%zu\n", bytes / deltas.size());
        t = clock_type::now();
        size_t applied = 0;
        for (size_t i = deltas.size(); i-- > 0;)
            applied += m->rewind_apply(deltas[i].data(), deltas[i].size(), true) ? 1 : 0;
        std::printf("rewind_apply_ms=%.3f\n", seconds_since(t) * 1000 / double(deltas.size()));
        std::printf("rewind_applied=%zu/%zu\n", applied, deltas.size());
    }

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak_rss_mb=%.1f\n", double(ru.ru_maxrss) / 1024.0);
    return 0;
}
