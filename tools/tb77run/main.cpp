// tb77run: runs a TB-77 ROM set headless and prints what happened as
// key=value lines.
//
//   tb77run [--interpreter] [--game K] [--frames N] [--inputs WORD]
//           [--frame-out FILE.png] [--audio-out FILE.wav] [--] SET
//
// Exit status: 0 after the run, 1 for an output that cannot be written, 2 on
// bad usage (an output that is the set, one of its files or the other output
// counts as such) or for a set that cannot be verified or loaded, 3
// (CORE_FATAL_STATUS) when the game reaches a state the core cannot handle.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_machine.h"
#include "board/rom_set.h"
#include "core/command_line.h"
#include "core/compress.h"
#include "core/host_args.h"
#include "core/number_text.h"
#include "core/safe_file.h"
#include "core/shown_text.h"
#include "tools/tb77run/image_out.h"

namespace {

void usage(FILE *to = stderr) {
    const char *text = "Usage: tb77run [--interpreter] [--game K] [--frames N] [--inputs WORD]\n"
                       "               [--frame-out FILE.png] [--audio-out FILE.wav] [--] SET\n"
                       "After --, SET is the set's path even when it starts with -.\n";
    if (to == stderr)
        stderr_lines(text);
    else
        std::fputs(text, to);
}

// Upper bound of the samples a run of `frames` frames renders: the audio
// updates that fall inside them, and one more.
uint64_t samples_bound(uint64_t frames) {
    unsigned __int128 t = (unsigned __int128)frames * uint64_t(BOARD_FRAME_PERIOD);
    return uint64_t(t / uint64_t(BOARD_SAMPLE_PERIOD)) + BOARD_SAMPLE_RATE / 50;
}

}  // namespace

int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    host_plain_stdio();
    bool interpreter = false;
    int game = -1;
    uint64_t frames = 600;
    uint32_t inputs = 0;
    std::string frame_out, audio_out, set;
    command_line line(argc, argv);
    while (const char *word = line.next()) {
        std::string a = word;
        // The two differ at a "--" where the value would be (command_line):
        // a number's refusal names it, a file name, which it could be, stops there.
        auto value = [&](uint64_t &out, uint64_t min, uint64_t max, number_form form = number_form::decimal) {
            const char *v = line.number_value();
            if (!v || !parse_number(v, min, max, out, form)) {
                stderr_line("tb77run: %s", number_error(a.c_str(), v ? v : "", min, max, form).c_str());
                std::exit(2);
            }
        };
        auto text = [&](std::string &out) {
            const char *v = line.value();
            if (!v || !v[0]) {
                stderr_line("tb77run: %s needs a file name", a.c_str());
                std::exit(2);
            }
            out = v;
        };
        uint64_t v = 0;
        if (line.operand()) {
            if (!set.empty()) {
                stderr_line("tb77run: more than one ROM set given");
                usage();
                return 2;
            }
            set = a;
        } else if (a == "--interpreter") {
            interpreter = true;
        } else if (a == "--game") {
            value(v, 0, GAME_COUNT - 1);
            game = int(v);
        } else if (a == "--frames") {
            value(v, 1, 100000000); // a run of no frame has no frame to report
            frames = v;
        } else if (a == "--inputs") {
            value(v, 0, 0xFFFFFFFFu, number_form::decimal_or_hex);
            inputs = uint32_t(v);
        } else if (a == "--frame-out") {
            text(frame_out);
        } else if (a == "--audio-out") {
            text(audio_out);
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            stderr_line("tb77run: unknown option %s", a.c_str());
            usage();
            return 2;
        }
    }
    if (set.empty()) {
        stderr_line("tb77run: no ROM set given");
        usage();
        return 2;
    }
    std::string clash = sf_output_clash({{"the ROM set", set, true}},
                                        {{"--frame-out", frame_out}, {"--audio-out", audio_out}}, rom_set_file_name);
    if (!clash.empty()) {
        stderr_line("tb77run: %s", clash.c_str());
        return 2;
    }
    // Output files are checked before the run, not after it.
    if (!audio_out.empty() && samples_bound(frames) > WAV_MAX_SAMPLES) {
        stderr_line("tb77run: %" PRIu64 " frames of sound would pass the 4 GB a WAV file can hold", frames);
        return 1;
    }
    for (const std::string *out : {&frame_out, &audio_out}) {
        std::string reason;
        if (!out->empty() && !sf_check_writable(*out, reason)) {
            stderr_line("tb77run: %s", reason.c_str());
            return 1;
        }
    }

    if (game < 0) {
        const game_def *g = rom_set_identify(set.c_str());
        game = g ? g->index : 0;
    }
    std::string message;
    if (!rom_set_verify(game, set.c_str(), message)) {
        stderr_line("%s", message.c_str());
        return 2;
    }

    auto t0 = std::chrono::steady_clock::now();
    auto machine = std::make_unique<board_machine>();
    machine->use_recompiler = interpreter ? 0 : 1;
    if (!machine->load_rom_set(game, set.c_str(), message)) {
        stderr_line("%s", message.c_str());
        return 2;
    }
    auto t1 = std::chrono::steady_clock::now();
    machine->power_on();
    auto t2 = std::chrono::steady_clock::now();

    std::string translation = "off";
    if (!interpreter)
        translation = machine->recompiler_error.empty() ? "on" : "failed: " + machine->recompiler_error;

    wav_stream wav;
    if (!audio_out.empty() && !wav.begin(audio_out, BOARD_SAMPLE_RATE, message)) {
        stderr_line("tb77run: %s", message.c_str());
        return 1;
    }
    uint64_t audio_samples = 0;
    for (uint64_t f = 0; f < frames; f++) {
        machine->input_bits = inputs;
        machine->run_frame();
        audio_samples += machine->audio_queue.size();
        if (!audio_out.empty() && !wav.add(machine->audio_queue.data(), machine->audio_queue.size(), message)) {
            stderr_line("tb77run: %s", message.c_str());
            return 1;
        }
    }
    auto t3 = std::chrono::steady_clock::now();
    double host = std::chrono::duration<double>(t3 - t2).count();
    // Translation may stop during play; say so.
    if (!interpreter && translation == "on" && !machine->recompiler_error.empty())
        translation = "failed: " + machine->recompiler_error;

    std::printf("game=%s\n", game_info(game)->name);
    std::printf("fingerprint=%08X\n", machine->rom_images.fingerprint);
    std::printf("frames=%" PRIu64 "\n", frames);
    // The compiler's messages are not the program's own text.
    std::printf("translation=%s\n", shown_text(translation).c_str());
    std::printf("native_share=%.4f\n", machine->native_share());
    std::printf("host_seconds=%.3f\n", host);
    std::printf("fps=%.1f\n", host > 0 ? double(frames) / host : 0.0);
    std::printf("frame_crc32=%08X\n", machine->frame_crc32());
    std::printf("audio_samples=%" PRIu64 "\n", audio_samples);
    std::printf("load_seconds=%.3f\n", std::chrono::duration<double>(t1 - t0).count());
    std::printf("power_on_seconds=%.3f\n", std::chrono::duration<double>(t2 - t1).count());
    std::printf("native_cycles=%" PRIu64 "\n", uint64_t(machine->cpu.native_cycles));

    int rc = 0;
    if (!frame_out.empty() &&
        !write_png_rgb(frame_out, machine->frame_buffer.data(), BOARD_SCREEN_WIDTH, BOARD_SCREEN_HEIGHT, message)) {
        stderr_line("tb77run: %s", message.c_str());
        rc = 1;
    }
    if (!audio_out.empty() && !wav.finish(message)) {
        stderr_line("tb77run: %s", message.c_str());
        rc = 1;
    }
    return rc;
}
