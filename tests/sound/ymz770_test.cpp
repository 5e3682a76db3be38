// The YMZ770 as the game sees it: register window, slot control, sequencer
// scripts, the mixer with exact floats, phrase playback against the decoder,
// state save and load, and hostile states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/state_io.h"
#include "sound/state_fields.h"
#include "sound/ymz770.h"
#include "sound_rom.h"

namespace {

// One device over its own ROM, wired so that a test can watch it call for a stream update. The
// callback gets this object's address through user, so a chip has to stay where it was built;
// moving one would leave the device pointing at the old object.
struct chip {
    sound_rom rom;
    std::unique_ptr<ymz770_device> dev = std::make_unique<ymz770_device>();
    int updates = 0;
    // No register write can store -1 as a volume, so it marks that the callback has not run yet.
    int volume_at_update = -1;

    explicit chip(sound_rom r) : rom(std::move(r)) {
        dev->rate = 16000;
        // The lambda captures nothing, which lets it become a plain function pointer; the chip
        // comes back through user. It notes slot 0's volume at the moment of the call, which tells
        // whether a write had already been applied.
        dev->stream_update.func = [](void *user) {
            chip *c = static_cast<chip *>(user);
            ++c->updates;
            c->volume_at_update = c->dev->channels[0].volume;
        };
        dev->stream_update.user = this;
        dev->stream_update_in_use = &dev->stream_update;
        dev->set_rom(rom.bytes.data(), rom.bytes.size());
        dev->reset();
    }
    // A register write takes two steps: offset 0 selects the register, offset 1 carries its value.
    // The selection stays behind in the device and is saved with its state.
    void reg(uint8_t r, uint8_t d) {
        dev->write(0, r);
        dev->write(1, d);
    }
    // Output 1 and 2 of n samples.
    std::pair<std::vector<float>, std::vector<float>> render(int n) {
        // Each call goes on from where the last one ended, so a test can split a stretch of sound
        // and look at the slots between the pieces.
        std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        dev->render(a.data(), b.data(), n);
        return {a, b};
    }
    // Slot c plays through out1 unchanged: volume 128, pan 0, master 128.
    void identity(int c = 0) {
        // Both 128s are unity: a sample of 1000 comes out as 1000 * 128 / 128 * 128 / 128 = 1000.
        // The volume write also sets the slot's gain. Only slots 0 to 7 have registers, so c must
        // stay below 8.
        reg(0x01, 128);
        reg(uint8_t(0x41 + 4 * c), 128);
        reg(uint8_t(0x42 + 4 * c), 0);
    }
    std::vector<uint8_t> state() const {
        std::vector<uint8_t> s;
        dev->save_state(s);
        return s;
    }
};

TEST(ymz770_registers, window_and_switch) {
    sound_rom rom;
    rom.phrase(3, 0x1234, 5);
    rom.phrase(0x45, 0x2000);
    rom.sequence(9, 0x3456);
    // The writes are applied in order to a fresh chip, then check looks at the resulting fields.
    // The checks capture nothing, so plain function pointers hold them.
    struct reg_case {
        const char *what;
        std::vector<std::pair<uint8_t, uint8_t>> writes;
        bool (*check)(const ymz770_device &);
    };
    // Slot registers lie four apart from 0x40, so 0x5C = 0x40 + 4 * 7 is slot 7's phrase.
    // Sequencer registers lie 0x10 apart from 0x80. A pan write is stored times 8 in eight bits:
    // 16 gives 128, while 32 gives 256, which wraps to 0. In 0xF5 the low bits give shift 5 and
    // bits 4 to 6 give clip mode 7.
    const reg_case cases[] = {
        {"mute and flag from register 0", {{0x00, 3}},
         [](const ymz770_device &d) { return d.mute == 1 && d.reg0_flag == 1; }},
        {"master volume", {{0x01, 200}}, [](const ymz770_device &d) { return d.master_volume == 200; }},
        {"shift and clip mode", {{0x02, 0xF5}},
         [](const ymz770_device &d) { return d.shift == 5 && d.clip_mode == 7; }},
        {"volume write sets the register gain", {{0x41, 77}},
         [](const ymz770_device &d) { return d.channels[0].volume == 77 && d.channels[0].gain == 0x1000000; }},
        {"pan 16 is 128", {{0x46, 16}}, [](const ymz770_device &d) { return d.channels[1].pan == 128; }},
        {"pan 32 is 0", {{0x46, 32}}, [](const ymz770_device &d) { return d.channels[1].pan == 0; }},
        {"slot 7 phrase", {{0x5C, 0x45}}, [](const ymz770_device &d) { return d.channels[7].phrase == 0x45; }},
        {"control 4 only clears loop", {{0x43, 1}, {0x43, 4}},
         [](const ymz770_device &d) { return d.channels[0].loop == 0 && !d.channels[0].playing; }},
        {"control 5 loops for ever and starts nothing", {{0x43, 5}},
         [](const ymz770_device &d) { return d.channels[0].loop == 0xFF && !d.channels[0].playing; }},
        {"control 2 starts at the phrase entry", {{0x40, 3}, {0x43, 2}},
         [](const ymz770_device &d) {
             // The phrase table holds a byte address and the slot counts bits, so 0x1234 (4660)
             // becomes position 37280.
             const auto &c = d.channels[0];
             return c.playing && !c.done && c.bit_position == 0x1234 * 8 && c.entry_bits == 5 && c.loop == 0;
         }},
        {"control 3 starts and loops", {{0x40, 3}, {0x43, 3}},
         [](const ymz770_device &d) { return d.channels[0].playing && d.channels[0].loop == 0xFF; }},
        {"control 6 leaves a playing slot where it is", {{0x40, 3}, {0x43, 2}, {0x40, 0x45}, {0x43, 6}},
         [](const ymz770_device &d) { return d.channels[0].bit_position == 0x1234 * 8; }},
        {"control 6 starts a stopped slot", {{0x40, 0x45}, {0x43, 6}},
         [](const ymz770_device &d) { return d.channels[0].playing && d.channels[0].bit_position == 0x2000 * 8; }},
        {"control 0 stops", {{0x43, 2}, {0x43, 0}}, [](const ymz770_device &d) { return !d.channels[0].playing; }},
        {"sequencer number, tempo and mask", {{0x90, 9}, {0x92, 0x12}, {0x93, 0x34}, {0x96, 0xA5}},
         [](const ymz770_device &d) {
             // The tempo is split over two registers, high byte first: 0x12 then 0x34 make 0x1234.
             const auto &s = d.sequencers[1];
             return s.sequence == 9 && s.tempo == 0x1234 && s.mask == 0xA5;
         }},
        {"sequencer start", {{0xF0, 9}, {0xF1, 3}},
         [](const ymz770_device &d) {
             // Control 3 both starts and loops. The offset is the script's byte address, not a bit
             // position as in a slot, and a zero delay lets the first pair run at once.
             const auto &s = d.sequencers[7];
             return s.running && s.offset == 0x3456 && s.delay == 0 && s.loop == 1;
         }},
    };
    // A new chip for each case keeps the writes of one from showing up in the next.
    for (const auto &c : cases) {
        chip ch(rom);
        for (const auto &w : c.writes)
            ch.reg(w.first, w.second);
        EXPECT_TRUE(c.check(*ch.dev)) << c.what;
    }
}

TEST(ymz770_registers, ignored_registers_change_nothing) {
    sound_rom rom;
    chip ch(rom);
    // Comparing the whole saved state catches a change in any saved field, not just in those a
    // test would think to name.
    const std::vector<uint8_t> before = ch.state();
    for (int r : {0x03, 0x0E, 0x3F, 0x60, 0x7F, 0x84, 0x85, 0x87, 0x8F}) {
        ch.reg(uint8_t(r), 0xFF);
        // Without this the selected register number alone would make the two states differ.
        ch.dev->write(0, 0);  // the select register is part of the state
    }
    EXPECT_EQ(ch.state(), before);
}

// The stream has to be brought up to date before a register changes, or sound due before the write
// would be mixed with the new value. The callback therefore has to see the old volume 10 while the
// field holds 99 afterwards.
TEST(ymz770_registers, odd_write_renders_with_the_old_settings_first) {
    sound_rom rom;
    chip ch(rom);
    ch.reg(0x41, 10);
    // The write above has already called the callback once, so the count starts again here.
    ch.updates = 0;
    ch.dev->write(0, 0x41);
    EXPECT_EQ(ch.updates, 0) << "selecting a register renders nothing";
    ch.dev->write(1, 99);
    EXPECT_EQ(ch.updates, 1);
    EXPECT_EQ(ch.volume_at_update, 10);
    EXPECT_EQ(ch.dev->channels[0].volume, 99);
    ch.dev->stream_update.func = nullptr;
    ch.dev->write(1, 5);  // no callback: the write still applies
    EXPECT_EQ(ch.dev->channels[0].volume, 5);
}

// Known samples put straight into slot buffers (a stopped slot still plays
// out its buffer), mixed with exact integer arithmetic.
TEST(ymz770_mixer, exact_floats) {
    // pan_write is the value written to the pan register, before it is multiplied by 8; 16 here
    // means a stored pan of 128.
    struct slot_setup {
        int slot;
        int16_t sample;
        uint8_t volume, pan_write;
    };
    // The outputs are kept as integers so that the expected values can be worked out by hand. All
    // are below 2^24 in size and the divisor is a power of two, so the floats made from them are
    // exact.
    struct mix_case {
        const char *what;
        std::vector<slot_setup> slots;
        uint8_t master, reg2;
        int32_t out1, out2;  // in 1/32768
    };
    // The first output takes 128 - pan and the second takes pan, each over 128 and rounded down.
    // With pan 248, 1000 * -120 / 128 = -937.5 becomes -938 and 1000 * 248 / 128 = 1937.5 becomes
    // 1937. The master product is shifted right by 7 less the shift setting: 1000 * 64 >> 6 = 1000
    // for shift 1, and 1000 * 255 >> 0 = 255000 for shift 7. The clip modes then limit to 32767,
    // 28672 or 24576, or not at all.
    const mix_case cases[] = {
        {"pan 0 feeds only the first output", {{0, 1000, 64, 0}}, 128, 0x00, 500, 0},
        {"pan 128 feeds only the second", {{0, 1000, 128, 16}}, 128, 0x00, 0, 1000},
        {"centre pan halves with a floor", {{0, 1001, 128, 8}}, 128, 0x00, 500, 500},
        {"negative samples shift arithmetically", {{0, -1001, 128, 8}}, 128, 0x00, -501, -501},
        {"pan 248 makes the first term negative", {{0, 1000, 128, 31}}, 128, 0x00, -938, 1937},
        {"slots add up, slot 15 included", {{0, 1000, 128, 0}, {15, 3000, 128, 0}}, 128, 0x00, 4000, 0},
        {"master 64 with shift 1", {{0, 1000, 128, 0}}, 64, 0x01, 1000, 0},
        {"shift 7 is no shift, no clipping", {{0, 1000, 128, 0}}, 255, 0x07, 255000, 0},
        {"clip mode 1", {{0, 1000, 128, 0}, {1, -2000, 128, 16}}, 255, 0x17, 32767, -32768},
        {"clip mode 2 with 30000", {{0, 30000, 128, 0}}, 128, 0x20, 28672, 0},
        {"clip mode 2 negative", {{0, -30000, 128, 16}}, 128, 0x20, 0, -28672},
        {"clip mode 3", {{0, 30000, 128, 0}}, 128, 0x30, 24576, 0},
        {"clip modes 4 to 7 do not clip", {{0, 30000, 128, 0}}, 255, 0x57, 7650000, 0},
        {"master 0 silences", {{0, 30000, 128, 0}}, 0, 0x00, 0, 0},
    };
    sound_rom rom;
    for (const auto &c : cases) {
        chip ch(rom);
        // The master section goes in first, but the order does not matter to the result: nothing
        // is rendered until all slots are set up.
        ch.reg(0x01, c.master);
        ch.reg(0x02, c.reg2);
        for (const auto &s : c.slots) {
            ymz770_channel &slot = ch.dev->channels[s.slot];
            if (s.slot < 8) {
                ch.reg(uint8_t(0x41 + 4 * s.slot), s.volume);
                ch.reg(uint8_t(0x42 + 4 * s.slot), s.pan_write);
            } else {  // no register reaches slots 8 to 15
                // These three lines leave the slot as the two register writes would, including the
                // gain that a volume write sets; without a gain the slot would not be heard at the
                // level the table expects.
                slot.volume = s.volume;
                slot.gain = 0x1000000;
                slot.pan = uint8_t(s.pan_write << 3);
            }
            // The slot is never started, so this one sample is all it has to give, and the second
            // rendered sample must be silent.
            slot.samples[0] = s.sample;
            slot.remaining = 1;
            slot.read_index = 0;
        }
        auto out = ch.render(2);
        // Exact comparison is intended: a tolerance would hide a wrong rounding direction, such as
        // -500 in place of -501.
        EXPECT_EQ(out.first[0], float(c.out1) / 32768.0f) << c.what;
        EXPECT_EQ(out.second[0], float(c.out2) / 32768.0f) << c.what;
        EXPECT_EQ(out.first[1], 0.0f) << c.what;
    }
}

// Muting must act on the output only. If it froze the slots, sound after unmuting would resume
// where it was cut instead of where it would have been by then.
TEST(ymz770_mixer, mute_silences_while_slots_advance) {
    sound_rom rom;
    chip ch(rom);
    ch.identity();
    ch.reg(0x00, 1);
    ymz770_channel &s = ch.dev->channels[0];
    for (int i = 0; i < 10; ++i)
        s.samples[i] = int16_t(100 * (i + 1));
    s.remaining = 10;
    auto out = ch.render(4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.first[i], 0.0f);
        EXPECT_EQ(out.second[i], 0.0f);
    }
    // Four muted samples used up entries 0 to 3, so the next one heard is entry 4, which holds 100
    // * 5 = 500.
    EXPECT_EQ(s.read_index, 4);
    ch.reg(0x00, 0);
    out = ch.render(1);
    EXPECT_EQ(out.first[0], 500.0f / 32768.0f);
}

// A reset clears the slots but leaves master volume, shift and clip mode as written: 0x23 still
// reads as clip mode 2 and shift 3. Slot volume and gain fall to 0 and pan goes to the centre,
// 0x40.
TEST(ymz770_mixer, reset_keeps_the_master_section) {
    sound_rom rom;
    chip ch(rom);
    ch.reg(0x01, 90);
    ch.reg(0x02, 0x23);
    ch.reg(0x41, 50);
    ch.dev->reset();
    EXPECT_EQ(ch.dev->master_volume, 90);
    EXPECT_EQ(ch.dev->shift, 3);
    EXPECT_EQ(ch.dev->clip_mode, 2);
    EXPECT_EQ(ch.dev->channels[0].volume, 0);
    EXPECT_EQ(ch.dev->channels[0].gain, 0);
    EXPECT_EQ(ch.dev->channels[0].pan, 0x40);
}

// Undoes the mixer's division by 32768. It fits only output within the 16-bit range, as identity
// settings give with a single slot.
std::vector<int16_t> as_pcm(const std::vector<float> &out) {
    std::vector<int16_t> pcm;
    for (float f : out)
        pcm.push_back(int16_t(std::lrint(f * 32768.0f)));
    return pcm;
}

// Four frames: three of 36 blocks and one of 15 (480 samples).
struct phrase_rom {
    // A block gives 32 samples, so a full frame has 36 * 32 = 1152 and the whole phrase 3 * 1152 +
    // 480 = 3936. The tests below rely on these lengths.
    sound_rom rom;
    uint32_t start = 0x1000;
    phrase_rom() {
        rom.phrase(1, start);
        rom.frames(start, {36, 36, 36, 15}, 42);
    }
};

// With identity settings the mixer adds nothing of its own, so the output must be the reference
// decoder's samples one for one. That checks the slot's refills at each frame boundary as well as
// the decoding.
TEST(ymz770_slots, identity_output_equals_decoder_pcm) {
    phrase_rom p;
    chip ch(p.rom);
    ch.identity();
    ch.reg(0x40, 1);
    ch.reg(0x43, 2);
    const std::vector<int16_t> want = p.rom.decode(p.start, 4);
    ASSERT_EQ(want.size(), 3936u);
    // 64 samples more than the phrase holds, to see that silence follows its end.
    auto out = ch.render(4000);
    for (size_t i = 0; i < out.first.size(); ++i) {
        const float expect = i < want.size() ? float(want[i]) : 0.0f;
        ASSERT_EQ(out.first[i] * 32768.0f, expect) << "sample " << i;
        ASSERT_EQ(out.second[i], 0.0f) << "sample " << i;
    }
    EXPECT_FALSE(ch.dev->channels[0].playing) << "the short frame ends the phrase";
}

// The filter history runs on from the end of one pass into the start of the next, so the reference
// decodes three passes in one go; three separate decodes would differ at each join.
TEST(ymz770_slots, endless_loop_follows_without_a_gap) {
    phrase_rom p;
    chip ch(p.rom);
    ch.identity();
    ch.reg(0x40, 1);
    ch.reg(0x43, 3);
    const std::vector<int16_t> want = p.rom.decode(p.start, 4, 3);  // history carried over
    // Exactly 3 * 3936 = 11808 samples: a gap at a join would push the rest out of step with the
    // reference.
    auto out = ch.render(int(want.size()));
    EXPECT_EQ(as_pcm(out.first), want);
    EXPECT_TRUE(ch.dev->channels[0].playing);
}

// The count holds the passes still to come after the current one, so 2 gives three in all. Control
// writes set only 0 or 0xFF, hence the direct write to the field.
TEST(ymz770_slots, counted_loop_from_a_state_plays_that_many_more_times) {
    phrase_rom p;
    chip ch(p.rom);
    ch.identity();
    ch.reg(0x40, 1);
    ch.reg(0x43, 2);
    ch.dev->channels[0].loop = 2;  // only a loaded state holds such a count
    const std::vector<int16_t> want = p.rom.decode(p.start, 4, 3);
    // The 100 samples beyond the third pass must be silent, which shows that the count ran out and
    // did not turn into an endless loop.
    auto out = ch.render(int(want.size()) + 100);
    std::vector<int16_t> got = as_pcm(out.first);
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + long(want.size())), want);
    for (size_t i = want.size(); i < got.size(); ++i)
        ASSERT_EQ(got[i], 0) << i;
    EXPECT_FALSE(ch.dev->channels[0].playing);
}

TEST(ymz770_slots, stopped_slot_plays_out_its_buffer_then_clears) {
    phrase_rom p;
    chip ch(p.rom);
    ch.identity();
    ch.reg(0x40, 1);
    ch.reg(0x43, 2);
    // A frame has 1152 samples, and 1152 - 652 = 500.
    ch.render(652);  // 500 samples of the first frame left
    ymz770_channel &s = ch.dev->channels[0];
    ASSERT_EQ(s.remaining, 500);
    // Stopping only keeps further frames from being decoded; the 500 samples already in the buffer
    // are still due.
    ch.reg(0x43, 0);
    s.decoder->fifo[0][700] = 1.0;  // marks whether the clear happens
    // One sample short of the end, so that the marker can be seen still in place just before the
    // clear.
    ch.render(499);
    EXPECT_EQ(s.remaining, 1);
    EXPECT_EQ(s.decoder->fifo[0][700], 1.0);
    // The first of these two is the last buffered sample. The second finds the buffer empty, which
    // is when the history is cleared.
    auto last = ch.render(2);
    EXPECT_NE(last.first[0], 0.0f);
    EXPECT_EQ(last.first[1], 0.0f);
    EXPECT_EQ(s.decoder->fifo[0][700], 0.0) << "history cleared after the last sample";
}

// The frame search must give up at the end of the ROM. Zero bytes hold no frame sync at all, while
// 0xFF bytes are nothing but set bits and look like one at every place, so both kinds of fill are
// tried.
TEST(ymz770_slots, phrase_into_fill_stops_with_no_frame) {
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
        sound_rom rom(0x800000, fill);
        // Clears the start of the ROM of the 0xFF fill. It has to come before the phrase is
        // entered, or it could wipe that entry.
        std::memset(rom.bytes.data(), 0, 0x800);
        rom.phrase(5, 0x100000);
        chip ch(rom);
        ch.identity();
        ch.reg(0x40, 5);
        ch.reg(0x43, 3);  // looping: two scans in one sample
        auto out = ch.render(3);
        // Looping must not keep the slot alive when the start of the phrase has no frame either;
        // otherwise it would search again for every sample.
        EXPECT_FALSE(ch.dev->channels[0].playing) << int(fill);
        EXPECT_EQ(out.first[0], 0.0f) << int(fill);
    }
}

// Script at 0x800 for sequencer s: writes register pairs one per sample.
TEST(ymz770_sequencers, waits_and_script_end) {
    // In the script, register 0x0E is a wait and 0x0F the end. The last pair, which would set the
    // master volume to 30, lies behind the end and must never run.
    struct seq_case {
        const char *what;
        bool loop;
        uint16_t tempo;
    };
    const seq_case cases[] = {
        {"wait with tempo 0, end without loop", false, 0},
        {"wait with tempo 2, end with loop", true, 2},
    };
    for (const auto &c : cases) {
        phrase_rom p;
        p.rom.sequence(4, 0x800);
        p.rom.script(0x800, {{0x01, 10}, {0x0E, 0}, {0x01, 20}, {0x0F, 0}, {0x01, 30}});
        chip ch(p.rom);
        ch.reg(0x40, 1);
        ch.reg(0x43, 2);  // a slot that the script end stops through the mask
        // Registers 0x80 to 0x86 belong to sequencer 0. The mask 0x01 names slot 0, and control 2
        // starts without looping where 3 loops. Everything is set before the control write, which
        // starts the script.
        ch.reg(0x80, 4);
        ch.reg(0x82, uint8_t(c.tempo >> 8));
        ch.reg(0x83, uint8_t(c.tempo));
        ch.reg(0x86, 0x01);
        ch.reg(0x81, c.loop ? 3 : 2);
        // One entry for each sample, so that an index into the list is the time at which a pair
        // took effect.
        std::vector<int> master;
        for (int i = 0; i < 200; ++i) {
            ch.render(1);
            master.push_back(ch.dev->master_volume);
        }
        // With tempo 0 the gap is 32 samples. Sample 0 sets 10, sample 1 reads the wait, sample 33
        // sets 20 and sample 34 reads the end. With tempo 2 the gap is 96, which moves those last
        // two to samples 97 and 98.
        const int gap = (c.tempo + 1) * 32;
        EXPECT_EQ(master[0], 10) << c.what;
        EXPECT_EQ(master[1 + gap - 1], 10) << c.what << ": the pair after a wait came early";
        EXPECT_EQ(master[1 + gap], 20) << c.what;
        const int end = 2 + gap;
        // The phrase lasts 3936 samples and only 200 were rendered, so it cannot have ended by
        // itself.
        EXPECT_FALSE(ch.dev->channels[0].playing) << c.what << ": masked slot not stopped";
        if (c.loop) {
            // The end takes a sample of its own, so the first pair runs again one sample after it.
            EXPECT_EQ(master[end + 1], 10) << c.what << ": script did not restart";
            EXPECT_TRUE(ch.dev->sequencers[0].running) << c.what;
        } else {
            // A volume of 30 here would mean that the pair behind the end was read.
            EXPECT_EQ(master[end + 1], 20) << c.what << ": ran past the end";
            EXPECT_FALSE(ch.dev->sequencers[0].running) << c.what;
        }
    }
}

// Checks that script writes reach the same registers as writes from outside, those of other
// sequencers included, and that sequencers run in the order of their numbers within a sample.
TEST(ymz770_sequencers, script_drives_another_sequencer_and_slots) {
    sound_rom rom;
    rom.phrase(2, 0x2000);
    rom.frames(0x2000, {36}, 1);
    rom.sequence(0, 0x800);
    rom.sequence(1, 0x900);
    // Sequencer 0 points sequencer 3 at script 1 and starts it; sequencer 3
    // then starts slot 2 in the same sample, since it runs after 0.
    rom.script(0x800, {{0xB0, 1}, {0xB1, 2}});
    // 0x48 and 0x4B are the phrase and control registers of slot 2, at 0x40 + 4 * 2 and three
    // above.
    rom.script(0x900, {{0x48, 2}, {0x4B, 2}, {0x0E, 0}});
    chip ch(rom);
    ch.reg(0x81, 2);
    ch.render(1);
    EXPECT_EQ(ch.dev->sequencers[3].sequence, 1);
    EXPECT_FALSE(ch.dev->sequencers[3].running);
    // Sequencer 0's second pair starts sequencer 3, whose turn comes later in the same sample. In
    // the opposite order the offset would still be 0x900.
    ch.render(1);
    EXPECT_TRUE(ch.dev->sequencers[3].running);
    EXPECT_EQ(ch.dev->sequencers[3].offset, 0x902u) << "first pair read in the same sample";
    EXPECT_EQ(ch.dev->channels[2].phrase, 2);
    ch.render(1);
    EXPECT_TRUE(ch.dev->channels[2].playing);
    // The frame gave 1152 samples and one of them has just been played.
    EXPECT_EQ(ch.dev->channels[2].remaining, 1151) << "the phrase's first frame was decoded";
}

TEST(ymz770_sequencers, stop_touches_masked_slots_only_when_running) {
    phrase_rom p;
    p.rom.sequence(0, 0x800);
    // A long wait keeps the sequencer running without further writes while the test works on it.
    p.rom.script(0x800, {{0x0E, 0xFF}});
    chip ch(p.rom);
    ch.reg(0x40, 1);
    ch.reg(0x43, 2);
    ch.reg(0x86, 0x01);
    ch.reg(0x81, 0);  // not running: slot 0 keeps playing
    EXPECT_TRUE(ch.dev->channels[0].playing);
    ch.reg(0x81, 2);
    ch.render(1);
    ch.reg(0x81, 6);  // already running: nothing restarts
    // A restart would have put the offset back to 0x800.
    EXPECT_EQ(ch.dev->sequencers[0].offset, 0x802u);
    // The same write that did nothing to slot 0 before now stops it, since the sequencer was
    // running and its mask names the slot.
    ch.reg(0x81, 0);
    EXPECT_FALSE(ch.dev->sequencers[0].running);
    EXPECT_FALSE(ch.dev->channels[0].playing);
}

TEST(ymz770_sequencers, script_reads_wrap_around_the_rom) {
    // The size is not a power of two, so masking the address would not wrap it correctly; it takes
    // a true remainder or a compare.
    sound_rom rom(0x48000);
    rom.sequence(0, 0x47FFF);  // the pair straddles the end
    rom.bytes[0x47FFF] = 0x01;
    rom.bytes[0] = 77;
    chip ch(rom);
    ch.reg(0x81, 2);
    ch.render(1);
    // The register number 0x01 came from the last byte and the value 77 from address 0.
    EXPECT_EQ(ch.dev->master_volume, 77);
}

// A device mid-phrase, mid-wait and with a buffer half played, saved and
// loaded into a fresh device, renders the same samples from then on.
TEST(ymz770_state, save_mid_phrase_and_load_into_a_fresh_device) {
    phrase_rom p;
    p.rom.phrase(2, 0x6000);
    p.rom.frames(0x6000, {36, 36, 36, 36, 20}, 7);
    p.rom.sequence(0, 0x800);
    p.rom.script(0x800, {{0x0E, 3}, {0x45, 2}, {0x47, 3}, {0x0E, 1}, {0x0F, 0}});
    chip a(p.rom);
    a.identity(0);
    a.reg(0x45, 100);
    a.reg(0x46, 12);
    a.reg(0x40, 1);
    a.reg(0x43, 3);
    a.reg(0x81, 3);
    // The second frame starts at sample 1152, so slot 0 stands 548 samples into it with 604 still
    // in its buffer.
    a.render(1700);
    const std::vector<uint8_t> saved = a.state();
    ASSERT_EQ(saved.size(), ymz770_device::state_size);

    chip b(p.rom);
    state_reader r(saved);
    std::string why;
    ASSERT_TRUE(b.dev->load_state(r, why)) << why;
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.at_end());
    // Saving again straight after loading must give the same bytes, which shows a lost or altered
    // field before any sound is made.
    EXPECT_EQ(b.state(), saved);
    // Longer than the 3936 samples of slot 0's phrase, so the comparison also covers decoding new
    // frames and going round the loop.
    auto oa = a.render(6000);
    auto ob = b.render(6000);
    EXPECT_EQ(oa.first, ob.first);
    EXPECT_EQ(oa.second, ob.second);
    // Catches a difference in inner state that has not yet reached the output.
    EXPECT_EQ(a.state(), b.state());
}

// Pins the byte offsets of the saved section, so that a field added, moved or resized shows up
// here rather than as old states that no longer load.
TEST(ymz770_state, section_layout) {
    sound_rom rom;
    chip ch(rom);
    ch.reg(0x01, 0x5A);
    ch.reg(0x44, 0x33);
    ch.reg(0x90, 0x77);
    ch.dev->channels[1].bit_position = 0x11223344;
    const std::vector<uint8_t> s = ch.state();
    // A slot is 24 bytes of settings, then 4096 samples of two bytes and four 4-byte values (8192
    // + 16 = 8208), then its decoder. The slots start after a 7-byte master section.
    const size_t slot = 24 + 8208 + mpeg_audio::state_size;
    EXPECT_EQ(s[3], 0x5A);
    EXPECT_EQ(s[7 + slot], 0x33) << "slot 1 phrase";
    // The low byte of 0x11223344 comes first in the file.
    EXPECT_EQ(s[7 + slot + 24 + 8204], 0x44) << "slot 1 bit position, little-endian";
    // The sequencers follow the sixteenth slot, 20 bytes each, with the number in byte 4.
    EXPECT_EQ(s[7 + 16 * slot + 20 + 4], 0x77) << "sequencer 1 number";
}

// Each case starts from a good state and damages one field beyond its range. Loading must return
// false, set the reader's error flag and give a reason, and the device must still survive
// rendering.
TEST(ymz770_state, hostile_sections_are_refused_and_stay_safe) {
    phrase_rom p;
    const size_t slot_size = 24 + 8208 + mpeg_audio::state_size;
    auto slot_at = [&](int n) { return 7 + size_t(n) * slot_size; };
    struct hostile_case {
        const char *what;
        size_t offset;
        uint32_t value;
        int width;
    };
    // The limits are tested close by where that tells most: the ROM has 0x48000 * 8 = 2359296 bits
    // and one more is refused; the buffer holds 4096 samples and 4097 is refused. Negative values
    // are given as their 32-bit pattern, so -5 is 0xFFFFFFFB.
    const hostile_case cases[] = {
        {"bit position of 2^31", slot_at(0) + 24 + 8204, 0x80000000u, 4},
        {"bit position just past the ROM", slot_at(3) + 24 + 8204, 0x48000u * 8 + 1, 4},
        {"bit position 0xFFFFFFFF", slot_at(9) + 24 + 8204, 0xFFFFFFFFu, 4},
        {"buffer index past the buffer", slot_at(1) + 24 + 8196, 5000, 4},
        {"remaining past the buffer", slot_at(2) + 24 + 8192, 4097, 4},
        {"negative remaining", slot_at(2) + 24 + 8192, uint32_t(-5), 4},
        {"negative buffer index", slot_at(2) + 24 + 8196, uint32_t(-1), 4},
        {"history position past the history", slot_at(4) + 24 + 8208 + 21280, 4096, 4},
        {"shift 9", 5, 9, 1},
        {"clip mode 8", 6, 8, 1},
    };
    for (const auto &c : cases) {
        chip a(p.rom);
        a.identity(0);
        a.reg(0x40, 1);
        a.reg(0x43, 3);
        // Rendering a little first puts a real decoded frame in slot 0, so the state is not merely
        // that of an idle device.
        a.render(100);
        std::vector<uint8_t> s = a.state();
        // Writes the value low byte first, as the state stores it, over just the field's width.
        for (int i = 0; i < c.width; ++i)
            s[c.offset + size_t(i)] = uint8_t(c.value >> (8 * i));
        // Make the damaged slot one that plays.
        for (int n = 0; n < 16; ++n)
            s[slot_at(n) + 18] = 1;
        chip b(p.rom);
        state_reader r(s);
        std::string why;
        EXPECT_FALSE(b.dev->load_state(r, why)) << c.what;
        EXPECT_TRUE(r.error) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // More than two frames of 1152 samples, so a slot left playing has to use its position
        // again and not only its buffer.
        b.render(3000);  // must stay inside the ROM and buffers
    }
}

// A position at or past 2^31 bits never reaches the decoder as a negative
// position, however it got into the slot.
TEST(ymz770_slots, position_past_the_rom_gives_no_frame) {
    // The first value is the smallest that turns negative as a signed 32-bit number, the second
    // would become -8, and the third lies one byte past the ROM while still positive.
    for (uint32_t position : {0x80000000u, 0xFFFFFFF8u, 0x48000u * 8 + 8}) {
        phrase_rom p;
        chip ch(p.rom);
        ch.identity();
        ymz770_channel &s = ch.dev->channels[0];
        // Set directly in the slot, which goes round the range check that loading makes.
        s.bit_position = position;
        s.playing = 1;
        auto out = ch.render(2);
        // A single failed fetch has to end the slot, so that it does not try again with the same
        // position.
        EXPECT_FALSE(s.playing) << position;
        EXPECT_EQ(out.first[0], 0.0f) << position;
    }
}

// NaN spreads through every sum it enters, and converting it to an integer is undefined in C++.
// Loading therefore replaces it with 0 and accepts the state, unlike the out-of-range indices
// above, which are refused.
TEST(ymz770_state, nan_in_history_renders_silence_not_garbage) {
    phrase_rom p;
    chip a(p.rom);
    a.identity(0);
    a.reg(0x40, 1);
    a.reg(0x43, 3);
    a.render(1000);
    std::vector<uint8_t> s = a.state();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Past the 7-byte master section, slot 0's 24 bytes of settings and its 8208-byte buffer part,
    // then 4896 bytes into its decoder.
    const size_t fifo = 7 + 24 + 8208 + 4896;
    for (int i = 0; i < 1024; ++i)
        std::memcpy(&s[fifo + 8 * size_t(i)], &nan, 8);
    chip b(p.rom);
    state_reader r(s);
    std::string why;
    EXPECT_TRUE(b.dev->load_state(r, why)) << why;
    for (double v : b.dev->channels[0].decoder->fifo[0])
        ASSERT_EQ(v, 0.0);
    auto out = b.render(3000);
    for (float f : out.first)
        ASSERT_TRUE(std::isfinite(f));
}

// A section one byte short must raise the reader's error flag. The return value is left unchecked,
// so the flag is what a caller can rely on here, and rendering afterwards must still work.
TEST(ymz770_state, short_section_flags_the_reader) {
    sound_rom rom;
    chip a(rom);
    std::vector<uint8_t> s = a.state();
    s.resize(s.size() - 1);
    chip b(rom);
    state_reader r(s);
    std::string why;
    b.dev->load_state(r, why);
    EXPECT_TRUE(r.error);
    b.render(10);
}

}  // namespace

// Arrays are copied whole on little-endian hosts; the bytes must stay those
// of the element-by-element form that earlier states were written in.
TEST(state_fields, arrays_keep_the_element_by_element_bytes) {
    // The values include both ends of the 16-bit range, negative numbers and a very large double,
    // so that a lost sign, swapped bytes or a narrowed type would change the result.
    struct fields {
        int16_t pcm[2][3] = {{-2, 300, -32768}, {1, 0, 32767}};
        double history[2] = {-0.5, 1e300};
        uint8_t flags[3] = {0, 1, 255};
        int32_t single = -7;
    } a;
    std::vector<uint8_t> bulk;
    state_writer bw(bulk);
    state_save_io save{bw};
    save.field(a.pcm);
    save.field(a.history);
    save.field(a.flags);
    save.field(a.single);

    // The reference form, written one element at a time with the last array index running fastest,
    // as the array lies in memory.
    std::vector<uint8_t> manual;
    state_writer mw(manual);
    for (auto &row : a.pcm)
        for (int16_t v : row)
            mw.write_u16(uint16_t(v));
    for (double v : a.history)
        mw.write_f64(v);
    for (uint8_t v : a.flags)
        mw.write_u8(v);
    mw.write_u32(uint32_t(a.single));
    EXPECT_EQ(bulk, manual);

    // b starts with the same initial values as a, so a load that did nothing would pass unnoticed;
    // the fields checked below are changed first.
    fields b;
    std::memset(b.pcm, 0, sizeof b.pcm);
    b.history[1] = 0;
    b.flags[2] = 0;
    b.single = 0;
    state_reader r(bulk);
    state_load_io load{r};
    load.field(b.pcm);
    load.field(b.history);
    load.field(b.flags);
    load.field(b.single);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(std::memcmp(b.pcm, a.pcm, sizeof a.pcm), 0);
    EXPECT_EQ(b.history[1], 1e300);
    EXPECT_EQ(b.flags[2], 255);
    EXPECT_EQ(b.single, -7);

    // Cut short: the error flag is set, as element by element.
    state_reader cut(bulk.data(), 5);
    // Five bytes hold only two and a half of the six 16-bit elements, so the copy cannot be
    // filled.
    state_load_io short_load{cut};
    short_load.field(b.pcm);
    EXPECT_TRUE(cut.error);
}
