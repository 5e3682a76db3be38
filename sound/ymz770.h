#pragma once
// YMZ770 sound chip: a two-byte register window, eight ROM-script sequencers
// and sixteen slots that each play a phrase of compressed frames from the
// sound ROM through their own decoder, mixed with integer volume, gain and
// pan into two outputs at the board's sample rate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/mpeg_audio.h"

struct state_writer;
struct state_reader;

// Called before every odd-offset register write so that the owner renders
// every sample due so far with the old settings; render() may be re-entered
// from inside write() this way.
struct ymz770_stream_update {
    void (*func)(void *user) = nullptr;
    void *user = nullptr;
};

struct ymz770_channel {
    static constexpr int buffer_samples = 4096;

    uint16_t phrase = 0;
    uint8_t pan = 0;
    uint8_t spare_a[3] = {};
    uint8_t pad_a[2] = {};
    int32_t gain = 0;
    uint8_t spare_b[2] = {};
    uint8_t volume = 0;
    uint8_t loop = 0;  // 0 once, 0xFF for ever, else restarts left
    uint8_t playing = 0;
    uint8_t done = 0;  // the phrase's last frame has been decoded
    uint8_t hold = 0;
    uint8_t pad_b[5] = {};
    std::unique_ptr<mpeg_audio> decoder;
    int16_t samples[buffer_samples] = {};
    int32_t remaining = 0;
    int32_t read_index = 0;
    uint32_t entry_bits = 0;
    uint32_t bit_position = 0;  // next frame, in bits from the ROM start
};

struct ymz770_sequencer {
    int32_t delay = 0;
    uint16_t sequence = 0;
    uint16_t tempo = 0;
    uint16_t mask = 0;
    uint8_t loop = 0;
    uint8_t pad_a = 0;
    uint32_t offset = 0;  // next script pair in the ROM
    uint8_t spare_a = 0;
    uint8_t running = 0;
    uint8_t spare_b = 0;
    uint8_t pad_b = 0;
};

// A default-constructed device is the zero-cleared chip; the owner fills
// stream_update, points stream_update_in_use at it (after any move), sets
// rate and calls set_rom, then reset.
class ymz770_device {
public:
    static constexpr int slot_count = 16;
    static constexpr int sequencer_count = 8;
    static constexpr size_t state_size = 603783;

    ymz770_device() = default;
    ymz770_device(const ymz770_device &) = delete;
    ymz770_device &operator=(const ymz770_device &) = delete;
    ymz770_device(ymz770_device &&) = default;
    ymz770_device &operator=(ymz770_device &&) = default;

    void set_rom(const uint8_t *rom, uint64_t size);
    void reset();
    void write(uint32_t offset, uint8_t data);
    void internal_reg_w(uint8_t reg, uint8_t data);
    void render(float *out1, float *out2, int n);
    void save_state(std::vector<uint8_t> &out) const;
    // Reads the section back.  Values that running the chip cannot produce
    // (positions past the ROM, buffer indexes outside the buffer, shifts
    // past 7, damaged decoder images) are refused: false with the reason,
    // the reader's error flag set, and the offending slot left silent and safe.
    bool load_state(state_reader &r, std::string &reason);
    void free_decoders();

    void sequencer_tick();
    void mix(float *out1, float *out2, int i);

    template <class self_t, class io_t>
    static void visit_state(self_t &self, io_t &io);

    ymz770_stream_update stream_update;
    ymz770_stream_update *stream_update_in_use = nullptr;
    uint32_t rate = 0;
    uint8_t reg_select = 0;
    uint8_t mute = 0;
    uint8_t reg0_flag = 0;
    uint8_t master_volume = 0;
    uint8_t spare = 0;
    uint8_t shift = 0;
    uint8_t clip_mode = 0;
    const uint8_t *rom = nullptr;
    uint64_t rom_size = 0;
    ymz770_channel channels[slot_count];
    ymz770_sequencer sequencers[sequencer_count];
    uint8_t spare_records[8][12] = {};

private:
    uint8_t rom_byte(uint64_t offset) const;
    uint32_t table_offset(uint64_t entry) const;  // 24-bit big-endian in bytes 1..3
    void start_slot(ymz770_channel &c, uint16_t phrase);
    void slot_control(int slot, uint8_t d);
    void sequencer_control(int s, uint8_t d);
    void stop_masked(const ymz770_sequencer &s);
    void frame_step(ymz770_channel &c, int64_t &acc1, int64_t &acc2);
    void mix_sample(const ymz770_channel &c, int32_t s, int64_t &acc1, int64_t &acc2) const;
};
