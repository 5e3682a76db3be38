// YMZ770 registers, sequencers and mixer.
#include "sound/ymz770.h"

#include <algorithm>
#include <climits>

namespace {

// Turns register writes and ROM scripts into two streams of float samples. render calls mix once
// per output sample; mix runs one sequencer tick, then adds a sample from each slot that has one.
// Register writes from the host and from scripts meet in internal_reg_w, which starts and stops
// slots through slot_control. A slot drains its sample buffer and calls frame_step once that is
// empty. set_rom has to come before playback, because it builds the decoders and supplies the
// phrase and script tables.
constexpr int frame_samples = 1152;

// Frames are read with 32-bit bit positions.
int frame_limit(uint64_t rom_size) {
    // A ROM of 300,000,000 bytes has 2,400,000,000 bits, more than an int holds, so the limit
    // becomes INT_MAX.
    return int(std::min<uint64_t>(rom_size * 8, uint64_t(INT_MAX)));
}

}  // namespace

// Keeps the pointer without copying the bytes, so the ROM must stay valid while the device plays.
// Slots and scripts stop because their positions belong to the previous ROM; buffered samples stay
// until reset.
void ymz770_device::set_rom(const uint8_t *r, uint64_t size) {
    rom = r;
    rom_size = size;
    for (auto &c : channels) {
        c.playing = 0;
        c.decoder = std::make_unique<mpeg_audio>(rom, mpeg_audio::type_compact, 0, 0);
    }
    for (auto &s : sequencers)
        s.running = 0;
    for (auto &rec : spare_records)
        rec[8] = 0;
}

// A slot left playing without a decoder fails its next decode in frame_step and stops.
void ymz770_device::free_decoders() {
    for (auto &c : channels)
        c.decoder.reset();
}

// Pan 0x40 gives both outputs equal weight. done, read_index and bit_position are left alone: with
// nothing playing or buffered, a start or a decoded frame sets them before they are read.
void ymz770_device::reset() {
    for (auto &c : channels) {
        c.phrase = 0;
        c.pan = 0x40;
        c.spare_a[0] = 0;
        c.spare_a[1] = 0x40;
        c.spare_a[2] = 0;
        c.gain = 0;
        c.spare_b[0] = c.spare_b[1] = 0;
        c.volume = 0;
        c.loop = 0;
        c.playing = 0;
        c.hold = 0;
        c.remaining = 0;
        if (c.decoder)
            c.decoder->clear();
    }
    for (auto &s : sequencers) {
        s.delay = 0;
        s.sequence = 0;
        s.tempo = 0;
        s.mask = 0;
        s.loop = 0;
        s.running = 0;
        s.spare_a = s.spare_b = 0;
    }
    for (auto &rec : spare_records)
        rec[1] = rec[8] = 0;
}

// Table entries of a short ROM read as zeros rather than past its end.
uint8_t ymz770_device::rom_byte(uint64_t offset) const {
    return offset < rom_size ? rom[offset] : 0;
}

// Byte 0 of the entry is not part of the offset: 12 01 02 03 gives 0x010203.
uint32_t ymz770_device::table_offset(uint64_t entry) const {
    return uint32_t(rom_byte(entry + 1)) << 16 | uint32_t(rom_byte(entry + 2)) << 8 | rom_byte(entry + 3);
}

// Moves only the read position. Samples still buffered from before play out first, because mix
// empties the buffer before it asks for a frame.
void ymz770_device::start_slot(ymz770_channel &c, uint16_t phrase) {
    const uint64_t entry = uint64_t(phrase) * 4;
    c.entry_bits = (rom_byte(entry) >> 4) & 7;
    // A phrase table entry past the ROM plays nothing; held at the ROM's end
    // the position stays one that a saved state may carry.
    c.bit_position = uint32_t(std::min<uint64_t>(uint64_t(table_offset(entry)) * 8, rom_size * 8));
}

// Bits 1 and 2 are the command: 2 restarts even a playing slot, 6 starts only an idle one, 0 stops
// and 4 leaves playback as it is. A stop prevents further decoding, but samples already decoded
// still play.
void ymz770_device::slot_control(int slot, uint8_t d) {
    ymz770_channel &c = channels[slot];
    switch (d & 6) {
    case 2:
        start_slot(c, c.phrase & 0xFF);
        c.playing = 1;
        c.done = 0;
        break;
    case 6:
        if (!c.playing) {
            start_slot(c, c.phrase & 0xFF);
            c.playing = 1;
            c.done = 0;
        }
        break;
    case 0:
        c.playing = 0;
        break;
    default:
        break;
    }
    // Bit 0 applies with every command, so writing 5 turns looping on without restarting the
    // phrase.
    c.loop = (d & 1) ? 0xFF : 0;
}

void ymz770_device::stop_masked(const ymz770_sequencer &s) {
    for (int i = 0; i < 8; ++i)
        if (s.mask & (1u << i))
            channels[i].playing = 0;
}

// Uses the same command bits as slot_control. Stopping a running script also stops the slots in
// its mask; stopping an idle one leaves them alone.
void ymz770_device::sequencer_control(int n, uint8_t d) {
    ymz770_sequencer &s = sequencers[n];
    const bool start = (d & 6) == 2 || ((d & 6) == 6 && !s.running);
    if (start) {
        // The script table follows 256 phrase entries of four bytes, hence 0x400.
        s.offset = table_offset(0x400 + uint64_t(s.sequence) * 4);
        s.running = 1;
        s.delay = 0;
    } else if ((d & 6) == 0 && s.running) {
        s.running = 0;
        stop_masked(s);
    }
    s.loop = d & 1;
}

void ymz770_device::internal_reg_w(uint8_t reg, uint8_t d) {
    if (reg < 0x40) {
        switch (reg) {
        case 0x00:
            mute = d & 1;
            reg0_flag = (d >> 1) & 1;
            break;
        case 0x01:
            master_volume = d;
            break;
        case 0x02:
            shift = d & 7;
            clip_mode = (d >> 4) & 7;
            break;
        default:
            break;
        }
    } else if (reg < 0x60) {
        // Register 0x47 gives slot 1 and function 3, its control. This range reaches slots 0 to 7.
        ymz770_channel &c = channels[(reg - 0x40) >> 2];
        switch (reg & 3) {
        case 0:
            c.phrase = d;
            break;
        case 1:
            c.volume = d;
            // mix_sample shifts this down to 128, which its next shift by 7 cancels, so volume
            // alone sets the level. After reset the gain is 0 until a volume write.
            c.gain = 0x1000000;
            break;
        case 2:
            // Writing 8 gives 0x40, the centre; 16 gives 0x80, which sends everything to the
            // second output.
            c.pan = uint8_t(d << 3);
            break;
        case 3:
            slot_control((reg - 0x40) >> 2, d);
            break;
        }
    } else if (reg >= 0x80) {
        const int n = (reg - 0x80) >> 4;
        ymz770_sequencer &s = sequencers[n];
        switch (reg & 15) {
        case 0:
            s.sequence = d;
            break;
        case 1:
            sequencer_control(n, d);
            break;
        case 2:
            s.tempo = uint16_t((s.tempo & 0x00FF) | (d << 8));
            break;
        case 3:
            s.tempo = uint16_t((s.tempo & 0xFF00) | d);
            break;
        case 6:
            s.mask = d;
            break;
        default:
            break;
        }
    }
}

void ymz770_device::write(uint32_t offset, uint8_t data) {
    if ((offset & 1) == 0) {
        reg_select = data;
        return;
    }
    // Samples due so far are rendered with the old settings first.
    if (stream_update_in_use && stream_update_in_use->func)
        stream_update_in_use->func(stream_update_in_use->user);
    internal_reg_w(reg_select, data);
}

void ymz770_device::sequencer_tick() {
    for (auto &s : sequencers) {
        if (!s.running)
            continue;
        if (s.delay > 0) {
            --s.delay;
            continue;
        }
        if (rom_size == 0)
            continue;
        // Scripts are pairs of register and value. The modulo keeps both reads inside the ROM when
        // a script runs off its end.
        const uint8_t r = rom[s.offset % rom_size];
        const uint8_t d = rom[uint32_t(s.offset + 1) % rom_size];
        // Advance before acting: the pair may restart this very sequencer, and a later step would
        // skip the first pair of the new script.
        s.offset += 2;
        if (r == 0x0E) {
            // With tempo 0 the next pair is read 32 ticks from now: 31 that count down and the one
            // that reads.
            s.delay = int32_t(s.tempo) * 32 + 31;
        } else if (r == 0x0F) {
            stop_masked(s);
            if (s.loop)
                s.offset = table_offset(0x400 + uint64_t(s.sequence) * 4);
            else
                s.running = 0;
        } else if (r <= 0x02 || (r >= 0x40 && r < 0x60) || r >= 0x80) {
            // Bypasses write, so the host's selected register survives and no stream update is
            // called from within rendering.
            internal_reg_w(r, d);
        }
    }
}

void ymz770_device::mix_sample(const ymz770_channel &c, int32_t s, int64_t &acc1, int64_t &acc2) const {
    // 64-bit so that gains from a loaded state cannot overflow; for every gain
    // a register can set the result is the 32-bit one.
    const int64_t v = ((((int64_t(c.gain) >> 17) * s) >> 7) * c.volume) >> 7;
    acc1 += ((128 - int64_t(c.pan)) * v) >> 7;
    acc2 += (int64_t(c.pan) * v) >> 7;
}

// Called with an empty buffer. It decodes the next frame and mixes its first sample, or, at the
// phrase's end, stops or restarts within the same output sample.
void ymz770_device::frame_step(ymz770_channel &c, int64_t &acc1, int64_t &acc2) {
    bool f = true;
    bool decode = c.done == 0;
    const int limit = frame_limit(rom_size);
    for (;;) {
        if (decode) {
            const bool was_done = c.done != 0;
            int pos = int(std::min<uint64_t>(c.bit_position, uint64_t(INT_MAX)));
            int rate = 0, chans = 0;
            const bool ok = c.decoder && c.bit_position <= uint64_t(limit) &&
                            c.decoder->decode_frame(&pos, limit, c.samples, &c.remaining, &rate, &chans);
            if (ok)
                c.bit_position = uint32_t(pos);
            if (ok && c.remaining > 0) {
                // A frame shorter than 1152 samples marks the end of the phrase. A full one leaves
                // 1151 to play from index 1.
                c.done = c.remaining < frame_samples;
                c.read_index = 1;
                c.remaining -= 1;
                mix_sample(c, c.samples[0], acc1, acc2);
                return;
            }
            // After a restart done is already 1, so a second failure clears f and ends the slot
            // instead of looping for ever on a phrase that yields nothing.
            f = !was_done;
            c.remaining = 0;
            c.done = 1;
            c.playing = f;
        }
        if (c.loop == 0) {
            c.playing = 0;
            c.remaining = 0;
            if (c.decoder)
                c.decoder->clear();
            return;
        }
        if (c.loop != 0xFF)
            --c.loop;
        // Reads the phrase register again, so a new number takes effect at the loop point.
        start_slot(c, c.phrase);
        if (!f)
            return;
        decode = true;
    }
}

void ymz770_device::mix(float *out1, float *out2, int i) {
    sequencer_tick();
    int64_t acc1 = 0, acc2 = 0;
    for (auto &c : channels) {
        // Buffered samples come first, whatever playing and hold say; hold only delays the next
        // frame.
        if (c.remaining > 0) {
            const int32_t s = c.samples[c.read_index];
            c.read_index += 1;
            c.remaining -= 1;
            if (c.remaining == 0 && !c.playing && c.decoder)
                c.decoder->clear();
            mix_sample(c, s, acc1, acc2);
        } else if (c.playing && c.hold == 0) {
            frame_step(c, acc1, acc2);
        }
    }
    // With shift 0, master volume 128 is unity; each step of shift doubles the output.
    const int sh = 7 - (shift & 7);
    int64_t o1 = (acc1 * master_volume) >> sh;
    int64_t o2 = (acc2 * master_volume) >> sh;
    int64_t lim_lo = 0, lim_hi = 0;
    switch (clip_mode) {
    case 1:
        lim_lo = -32768;
        lim_hi = 32767;
        break;
    case 2:
        lim_lo = -0x7000;
        lim_hi = 0x7000;
        break;
    case 3:
        lim_lo = -0x6000;
        lim_hi = 0x6000;
        break;
    default:
        break;
    }
    // Other clip modes leave the limits at 0, which means no clamping.
    if (lim_hi) {
        o1 = std::clamp(o1, lim_lo, lim_hi);
        o2 = std::clamp(o2, lim_lo, lim_hi);
    }
    // Muting silences only the output; scripts and slots have already advanced.
    if (mute) {
        out1[i] = out2[i] = 0.0f;
    } else {
        out1[i] = float(o1) * (1.0f / 32768.0f);
        out2[i] = float(o2) * (1.0f / 32768.0f);
    }
}

void ymz770_device::render(float *out1, float *out2, int n) {
    for (int i = 0; i < n; ++i)
        mix(out1, out2, i);
}
