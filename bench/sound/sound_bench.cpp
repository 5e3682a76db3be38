// Decoder speed and chip rendering speed.  "x_realtime" is seconds of audio
// produced per second of host time.
#include <benchmark/benchmark.h>

#include <memory>

#include "sound/ymz770.h"
#include "sound_rom.h"

namespace {

constexpr int frames_in_phrase = 40;

// A phrase of busy 16 kHz mono frames at 0x1000, as phrase 1.
sound_rom busy_rom() {
    sound_rom rom(0x80000);
    std::vector<int> blocks(frames_in_phrase, 36);
    rom.phrase(1, 0x1000);
    rom.frames(0x1000, blocks, 5, true);
    return rom;
}

void decoder_speed(benchmark::State &state) {
    const sound_rom rom = busy_rom();
    mpeg_audio dec(rom.bytes.data(), mpeg_audio::type_compact, 0, 0);
    int16_t out[4096];
    int64_t samples = 0;
    for (auto _ : state) {
        int pos = 0x1000 * 8;
        for (int i = 0; i < frames_in_phrase; ++i) {
            int count = 0, rate = 0, ch = 0;
            if (!dec.decode_frame(&pos, int(rom.bytes.size() * 8), out, &count, &rate, &ch)) {
                state.SkipWithError("frame did not decode");
                return;
            }
            samples += count;
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["x_realtime"] = benchmark::Counter(double(samples) / 16000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(decoder_speed)->Unit(benchmark::kMillisecond);

// One second of output (16000 samples) with N slots looping the phrase.
void chip_render_1s(benchmark::State &state) {
    const int slots = int(state.range(0));
    const sound_rom rom = busy_rom();
    auto dev = std::make_unique<ymz770_device>();
    dev->rate = 16000;
    dev->set_rom(rom.bytes.data(), rom.bytes.size());
    dev->reset();
    auto reg = [&](int r, int d) {
        dev->write(0, uint8_t(r));
        dev->write(1, uint8_t(d));
    };
    reg(0x01, 64);
    reg(0x02, 0x10);
    for (int c = 0; c < slots; ++c) {
        ymz770_channel &ch = dev->channels[c];
        if (c < 8) {
            reg(0x40 + 4 * c, 1);
            reg(0x41 + 4 * c, 100);
            reg(0x42 + 4 * c, 8);
            reg(0x43 + 4 * c, 3);
        } else {  // slots 8 to 15 play only from a state; set them up the same way
            ch.phrase = 1;
            ch.volume = 100;
            ch.gain = 0x1000000;
            ch.pan = 64;
            ch.loop = 0xFF;
            ch.playing = 1;
            ch.done = 0;
            ch.bit_position = 0x1000 * 8;
        }
    }
    std::vector<float> a(16000), b(16000);
    for (auto _ : state) {
        dev->render(a.data(), b.data(), 16000);
        benchmark::DoNotOptimize(a.data());
    }
    for (int c = 0; c < slots; ++c)
        if (!dev->channels[c].playing)
            state.SkipWithError("a slot stopped");
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(chip_render_1s)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
