// YMZ770 state section: one field list for save and load, then the checks
// that keep a loaded section from steering reads outside the ROM or buffers.
#include "core/state_io.h"
#include "sound/state_fields.h"
#include "sound/ymz770.h"

// Saves the chip as a flat run of bytes and restores it through one ordered walk over its fields.
// The io object decides the direction: field copies plain values, and decoder, added by the two
// structs below, handles each slot's decoder image. The order and width of the fields are the
// format, so a change here alters what older sections mean. The ROM, rate and stream callback are
// not part of it, and load_state checks positions against the ROM already set.
template <class self_t, class io_t>
void ymz770_device::visit_state(self_t &d, io_t &io) {
    io.field(d.reg_select);
    io.field(d.mute);
    io.field(d.reg0_flag);
    io.field(d.master_volume);
    io.field(d.spare);
    io.field(d.shift);
    io.field(d.clip_mode);
    for (auto &c : d.channels) {
        io.field(c.phrase);
        io.field(c.pan);
        io.field(c.spare_a);
        // The pads are stored too: they bring the fields ahead of samples to 24 bytes, with gain
        // at byte 8.
        io.field(c.pad_a);
        io.field(c.gain);
        io.field(c.spare_b);
        io.field(c.volume);
        io.field(c.loop);
        io.field(c.playing);
        io.field(c.done);
        io.field(c.hold);
        io.field(c.pad_b);
        io.field(c.samples);
        io.field(c.remaining);
        io.field(c.read_index);
        io.field(c.entry_bits);
        io.field(c.bit_position);
        io.decoder(c);
    }
    for (auto &s : d.sequencers) {
        io.field(s.delay);
        io.field(s.sequence);
        io.field(s.tempo);
        io.field(s.mask);
        io.field(s.loop);
        io.field(s.pad_a);
        io.field(s.offset);
        io.field(s.spare_a);
        io.field(s.running);
        io.field(s.spare_b);
        io.field(s.pad_b);
    }
    io.field(d.spare_records);
}

namespace {

// A slot without a decoder (a device never given a ROM) still has its image
// in the section; a scratch decoder stands in for it.
struct ymz_save_io : state_save_io {
    void decoder(const ymz770_channel &c) {
        if (c.decoder)
            c.decoder->save_state(w);
        else
            mpeg_audio(nullptr, mpeg_audio::type_compact, 0, 0).save_state(w);
    }
};

// The walk continues after a refused image and keeps only the first reason. slot counts images, so
// the third is reported as slot 2.
struct ymz_load_io : state_load_io {
    std::string first_reason;
    int slot = 0;
    void decoder(ymz770_channel &c) {
        std::string why;
        bool ok;
        if (c.decoder) {
            ok = c.decoder->load_state(r, why);
        } else {
            // The image is read into a decoder that is then dropped, which moves the reader on to
            // the next slot's fields.
            mpeg_audio scratch(nullptr, mpeg_audio::type_compact, 0, 0);
            ok = scratch.load_state(r, why);
        }
        if (!ok && first_reason.empty())
            first_reason = why + " (slot " + std::to_string(slot) + ")";
        ++slot;
    }
};

}  // namespace

void ymz770_device::save_state(std::vector<uint8_t> &out) const {
    state_writer w(out);
    ymz_save_io io{{w}};
    visit_state(*this, io);
}

// Fields are overwritten before they are checked, so a refusal does not bring back the previous
// state. The ROM has to be set beforehand, since positions are compared with its size.
bool ymz770_device::load_state(state_reader &r, std::string &reason) {
    ymz_load_io io{{r}, {}, 0};
    visit_state(*this, io);
    // A decoder's reason takes precedence over those found below.
    std::string bad = io.first_reason;
    auto refuse = [&](const std::string &why) {
        if (bad.empty())
            bad = why;
    };
    if (shift > 7 || clip_mode > 7) {
        refuse("sound: shift or clip mode out of range");
        shift &= 7;
        clip_mode &= 7;
    }
    const uint64_t rom_bits = rom_size * 8;
    for (int i = 0; i < slot_count; ++i) {
        ymz770_channel &c = channels[i];
        const std::string slot = " (slot " + std::to_string(i) + ")";
        // The sum is 64-bit because two large loaded values could overflow an int. Index 4000 with
        // 96 left is accepted, with 97 it is refused.
        if (c.remaining < 0 || c.read_index < 0 ||
            int64_t(c.read_index) + int64_t(c.remaining) > ymz770_channel::buffer_samples) {
            refuse("sound: sample buffer position out of range" + slot);
            c.remaining = 0;
            c.read_index = 0;
        }
        // A position exactly at the end is valid, as start_slot can produce it: for 1000 bytes,
        // 8000 passes and 8001 does not.
        if (uint64_t(c.bit_position) > rom_bits) {
            refuse("sound: phrase position past the end of the sound ROM" + slot);
            c.bit_position = 0;
            c.playing = 0;
            c.done = 1;
        }
    }
    if (bad.empty())
        return true;
    reason = bad;
    r.error = true;
    return false;
}
