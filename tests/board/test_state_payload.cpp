// Machine states: round trips, continuing after a load, and a table of
// hostile payloads that must each be refused with the machine untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/compress.h"
#include "test_machine_fixture.h"

namespace {

// One load shared by the tests that need a machine in the middle of work. Only the translate flag
// varies, so the translated and interpreted runs see the same program.
machine_options busy_options(bool translate) {
    machine_options o;
    o.translate = translate;
    o.sprites = 12;
    o.mode = 1;
    o.work = 300;
    return o;
}

// Runs the program a while and leaves every kind of state in it: dirty NAND
// blocks, a 16 MB RAM page, VRAM tiles and a pending input-line event.
void prepare(board_machine &m, int frames = 6) {
    // The frames come first: the writes and the line event below must stay the last things that
    // happen, or the program or the event's drain timer would run before the state is saved.
    for (int i = 0; i < frames; i++)
        m.run_frame();
    // These two writes touch different 64 KB pages of the 16 MB RAM: offset 0x012340 lies in page
    // 0x01 and 0xFFFFF8 in page 0xFF. The second one ends on the RAM's very last byte. The
    // round-trip test counts on exactly two pages.
    m.write32(0xF0012340, 0xCAFEF00D);
    m.write64(0xF0FFFFF8, 0x0123456789ABCDEFull);
    // Raised after the last frame, so nothing has drained it yet. It shows up in the payload as
    // the one temporary entry of the active timer list.
    m.cpu_exec.set_input_line(1, 1);
}

// Fingerprint of a stretch of frames: picture and sound cover every frame of the run, RAM only its
// end.
struct hashes {
    uint32_t frame = 0, ram = 0, audio = 0;
    bool operator==(const hashes &o) const { return frame == o.frame && ram == o.ram && audio == o.audio; }
};

hashes run_hashed(board_machine &m, int frames) {
    hashes h;
    for (int i = 0; i < frames; i++) {
        m.run_frame();
        // Each CRC continues from the previous frame's value, so a difference in a middle frame
        // still shows when the last frames look alike. The factor 4 turns pixels, and samples
        // below, into bytes.
        h.frame = tb_crc32(h.frame, m.frame_buffer.data(), m.frame_buffer.size() * 4);
        h.audio = tb_crc32(h.audio, m.audio_queue.data(), m.audio_queue.size() * 4);
    }
    h.ram = ram_crc(m);
    return h;
}

// Payload integers are read low byte first: bytes 78 56 34 12 give 0x12345678. There is no bounds
// check, so the caller must pass an offset with four bytes left.
uint32_t rd32(const std::vector<uint8_t> &v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}
// Overwrites in place and never grows the payload, so later sections keep their offsets.
void wr32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++)
        v[at + size_t(i)] = uint8_t(x >> (8 * i));
}
void wr64(std::vector<uint8_t> &v, size_t at, uint64_t x) {
    // Low word first, to match the byte order of wr32. Negative values are passed as their two's
    // complement, so uint64_t(-5) stores FB followed by seven FF bytes.
    wr32(v, at, uint32_t(x));
    wr32(v, at + 4, uint32_t(x >> 32));
}

// Where each section of a full payload starts.
struct payload_layout {
    // The scheduler section begins after a fixed 20-byte header, which holds the build at 8, the
    // game at 12 and the ROM revision at 16. The other offsets depend on counts in the payload and
    // are filled in by layout_of.
    size_t sched = 20, exec, spin, timers, active, cpu, rtc, nand, ymz, blitter, ram, ram16, latches, end;
    std::vector<size_t> named;      // offsets of active entries naming a timer
    std::vector<size_t> temporary;  // offsets of temporary entries
};

// Walks a payload section by section, taking counts from its bytes and device sizes from the
// machine. The machine must still be in the state that was saved, since a device's section can
// change size once it runs on. Callers compare end with the payload size before using the offsets.
payload_layout layout_of(board_machine &m, const std::vector<uint8_t> &p) {
    payload_layout l;
    uint32_t quanta = rd32(p, l.sched + 21);
    // Quantum records take 28 bytes each after 25 bytes of scheduler fields. With a single quantum
    // exec would start at 20 + 25 + 28 = 73.
    l.exec = l.sched + 25 + quanta * 28;
    l.spin = l.exec + 42 + 35 * 141;
    l.timers = l.spin + 4;
    // A count, then 41 bytes per timer: 16 timers take 4 + 656 bytes.
    l.active = l.timers + 4 + rd32(p, l.timers) * 41;
    size_t at = l.active + 4;
    // Active entries differ in length, so the list has to be walked to find where the CPU section
    // starts.
    for (uint32_t i = 0, n = rd32(p, l.active); i < n; i++) {
        // The sign of the first word tells the kinds apart: zero or more is an index into the
        // timer table and the whole entry, a negative value marks a temporary timer whose own
        // fields follow, 37 bytes with the marker.
        if (int32_t(rd32(p, at)) >= 0) {
            l.named.push_back(at);
            at += 4;
        } else {
            l.temporary.push_back(at);
            at += 37;
        }
    }
    l.cpu = at;
    // Device sections are measured by saving each device alone, in payload order. The scratch
    // vector is cleared in between so that its size is that of one device.
    std::vector<uint8_t> s;
    m.cpu.save_state(s);
    l.rtc = l.cpu + s.size();
    s.clear();
    m.rtc.save_state(s);
    l.nand = l.rtc + s.size();
    s.clear();
    m.nand.save_state(s);
    l.ymz = l.nand + s.size();
    s.clear();
    m.ymz.save_state(s);
    l.blitter = l.ymz + s.size();
    s.clear();
    ep1c12_save_state(m.blitter, s, true);
    l.ram = l.blitter + s.size();
    l.ram16 = l.ram + 4 + rd32(p, l.ram);
    // Each stored page is a 4-byte index and 65536 bytes of data. The cast keeps the product from
    // being computed in 32 bits.
    l.latches = l.ram16 + 4 + size_t(rd32(p, l.ram16)) * 65540;
    l.end = l.latches + 76;
    return l;
}

// The parameter is the translate option, so each TEST_P below runs once interpreted and once
// translated.
class StateTest : public ::testing::TestWithParam<bool> {};

}  // namespace

// Saves, loads into a second machine and saves there: any field that a load drops or changes shows
// up as a differing byte.
TEST_P(StateTest, SaveLoadSaveIsByteIdentical) {
    auto m = make_machine(busy_options(GetParam()));
    prepare(*m);
    std::vector<uint8_t> a;
    m->save_state_to(a);
    payload_layout l = layout_of(*m, a);
    // Ties the hand-written offsets to the real format. If a section changes size, this fails
    // first, before the checks below read the wrong bytes.
    ASSERT_EQ(l.end, a.size());
    EXPECT_EQ(l.temporary.size(), 1u);        // the pending line event
    EXPECT_EQ(rd32(a, l.ram16), 2u);          // two 16 MB RAM pages
    // The NAND section's count of changed blocks sits behind 21 + 2112 bytes; the first block
    // index follows it.
    EXPECT_GT(rd32(a, l.nand + 21 + 2112), 0u);  // dirty NAND blocks

    auto fresh = make_machine(busy_options(GetParam()));
    ASSERT_TRUE(fresh->load_state(a.data(), a.size()));
    std::vector<uint8_t> b;
    fresh->save_state_to(b);
    EXPECT_TRUE(a == b);
    std::vector<uint8_t> c;
    m->save_state_to(c);
    EXPECT_TRUE(a == c);  // saving twice gives the same bytes
}

// Runs eight frames, goes back and runs them again, then does the same on a new machine. The
// second run catches state that a load leaves behind, the third catches state that never got into
// the payload.
TEST_P(StateTest, LoadedMachineContinuesIdentically) {
    auto m = make_machine(busy_options(GetParam()));
    prepare(*m);
    std::vector<uint8_t> saved;
    m->save_state_to(saved);
    hashes first = run_hashed(*m, 8);
    ASSERT_TRUE(m->load_state(saved.data(), saved.size()));
    hashes second = run_hashed(*m, 8);
    EXPECT_TRUE(first == second);

    auto fresh = make_machine(busy_options(GetParam()));
    ASSERT_TRUE(fresh->load_state(saved.data(), saved.size()));
    hashes third = run_hashed(*fresh, 8);
    EXPECT_TRUE(first == third);
}

INSTANTIATE_TEST_SUITE_P(Modes, StateTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Translated" : "Interpreted"; });

// Every row spoils a copy of one good payload and loads it into the same machine. Saving again
// afterwards and comparing with the good bytes proves that a refused load left nothing behind.
TEST(StatePayload, HostilePayloadsAreRefusedAndChangeNothing) {
    auto m = make_machine(busy_options(false));
    prepare(*m);
    std::vector<uint8_t> good;
    m->save_state_to(good);
    const payload_layout l = layout_of(*m, good);
    ASSERT_EQ(l.end, good.size());
    // The edits index into these lists without checking, so the test stops here if the entries
    // they need are absent.
    ASSERT_GE(l.named.size(), 5u);
    ASSERT_EQ(l.temporary.size(), 1u);
    const size_t timer0 = l.timers + 4;  // audio timer's fields
    // Takes a position in the timer table, not a timer id. Within a record, byte 0 is the enabled
    // flag, the period starts at 5, the start time at 17 and the expiry at 29; each time is 4
    // bytes of seconds and 8 of attoseconds.
    auto timer_at = [&](int i) { return timer0 + size_t(i) * 41; };
    // Active entry that names timer `index`.
    auto entry_of = [&](uint32_t index) {
        for (size_t at : l.named)
            if (rd32(good, at) == index)
                return at;
        // No real entry can be at 0, because the list lies behind the 20-byte header. The explicit
        // type also matches the other return, as the lambda's deduced type requires.
        return size_t(0);
    };

    using edit = std::function<void(std::vector<uint8_t> &)>;
    // The offset is captured by value because the edit runs later, after the loop variable it may
    // come from is gone.
    auto cut = [](size_t at) { return edit([at](std::vector<uint8_t> &p) { p.resize(at); }); };
    struct row {
        const char *what;
        edit change;
    };
    // Many rows sit just past a limit, to pin the limit itself. 10^18 attoseconds is a full
    // second, which belongs in the seconds field; 62500000000001 is one attosecond more than a
    // sample lasts at 16000 Hz; sample index 16000 would already be in the next second.
    std::vector<row> rows = {
        {"19 bytes", cut(19)},
        {"other game", [](auto &p) { wr32(p, 12, 1); }},
        {"other ROM revision", [](auto &p) { wr32(p, 16, rd32(p, 16) ^ 1); }},
        {"other build", [](auto &p) { wr32(p, 8, 0); }},
        {"one extra byte", [](auto &p) { p.push_back(0); }},
        {"quantum count 0", [&](auto &p) { wr32(p, l.sched + 21, 0); }},
        {"quantum count 65", [&](auto &p) { wr32(p, l.sched + 21, 65); }},
        {"quantum 0", [&](auto &p) { wr64(p, l.sched + 25, 0); wr64(p, l.sched + 33, 0); }},
        {"quantum negative", [&](auto &p) { wr64(p, l.sched + 25, uint64_t(-5)); }},
        {"quantum minimum 0", [&](auto &p) { wr64(p, l.sched + 13, 0); }},
        {"base time attoseconds 10^18", [&](auto &p) { wr64(p, l.sched + 4, 1000000000000000000ull); }},
        {"base time attoseconds negative", [&](auto &p) { wr64(p, l.sched + 4, uint64_t(-1)); }},
        {"local time attoseconds 10^18", [&](auto &p) { wr64(p, l.exec + 22, 1000000000000000000ull); }},
        {"input queue index 33", [&](auto &p) { wr32(p, l.exec + 42 + 9, 33); }},
        {"timer count 15", [&](auto &p) { wr32(p, l.timers, 15); }},
        {"timer count 17", [&](auto &p) { wr32(p, l.timers, 17); }},
        {"audio period 0", [&](auto &p) { std::memset(&p[timer_at(0) + 5], 0, 12); }},
        {"audio period negative", [&](auto &p) { wr64(p, timer_at(0) + 9, uint64_t(-1)); }},
        {"vblank expiry attoseconds 10^18", [&](auto &p) { wr64(p, timer_at(12) + 33, 1000000000000000000ull); }},
        {"vblank start attoseconds negative", [&](auto &p) { wr64(p, timer_at(12) + 21, uint64_t(-7)); }},
        {"vblank disabled", [&](auto &p) { p[timer_at(12)] = 0; }},
        {"audio timer disabled", [&](auto &p) { p[timer_at(0)] = 0; }},
        {"vblank not active", [&](auto &p) {
             // Takes out the 4-byte entry and lowers the count with it, so the following sections
             // still parse and the missing timer is the only thing wrong. The two rows after this
             // one do the same for other timers.
             size_t at = entry_of(12);
             p.erase(p.begin() + ptrdiff_t(at), p.begin() + ptrdiff_t(at) + 4);
             wr32(p, l.active, rd32(p, l.active) - 1);
         }},
        {"RTC tick not active", [&](auto &p) {
             size_t at = entry_of(11);
             p.erase(p.begin() + ptrdiff_t(at), p.begin() + ptrdiff_t(at) + 4);
             wr32(p, l.active, rd32(p, l.active) - 1);
         }},
        {"line 272 timer not active", [&](auto &p) {
             size_t at = entry_of(14);
             p.erase(p.begin() + ptrdiff_t(at), p.begin() + ptrdiff_t(at) + 4);
             wr32(p, l.active, rd32(p, l.active) - 1);
         }},
        {"active count 4097", [&](auto &p) { wr32(p, l.active, 4097); }},
        {"active index 16", [&](auto &p) { wr32(p, l.named[0], 16); }},
        {"active index listed twice", [&](auto &p) { wr32(p, l.named[1], rd32(p, l.named[0])); }},
        {"active list unsorted", [&](auto &p) {
             // Swaps the last two named entries. Each index is still listed once and the count
             // holds, so only the order is wrong.
             uint32_t a = rd32(p, l.named.back()), b = rd32(p, l.named[l.named.size() - 2]);
             wr32(p, l.named.back(), b);
             wr32(p, l.named[l.named.size() - 2], a);
         }},
        {"temporary timer id 2", [&](auto &p) { wr32(p, l.temporary[0] + 4, 2); }},
        {"temporary timer line 35", [&](auto &p) { wr32(p, l.temporary[0] + 8, 35); }},
        {"temporary timer line -1", [&](auto &p) { wr32(p, l.temporary[0] + 8, uint32_t(-1)); }},
        {"temporary timer for the NMI line", [&](auto &p) { wr32(p, l.temporary[0] + 8, 32); }},
        {"event queued on the NMI line", [&](auto &p) { wr32(p, l.exec + 42 + 32 * 141 + 9, 1); }},
        {"temporary expiry attoseconds 10^18", [&](auto &p) { wr64(p, l.temporary[0] + 28, 1000000000000000000ull); }},
        {"NAND change count 1025", [&](auto &p) { wr32(p, l.nand + 21 + 2112, 1025); }},
        {"NAND block index 1024", [&](auto &p) { wr32(p, l.nand + 21 + 2112 + 4, 1024); }},
        {"FPGA count negative", [&](auto &p) { wr32(p, l.blitter + 62, uint32_t(-1)); }},
        {"tile data raw length 0x8000001", [&](auto &p) { wr64(p, l.blitter + 290476 + 4096, 0x8000001); }},
        {"tile data packed length past the end", [&](auto &p) { wr64(p, l.blitter + 290476 + 4104, 1ull << 40); }},
        {"tile map names one tile more", [&](auto &p) { p[l.blitter + 290476] ^= 1; }},
        {"main RAM length past the end", [&](auto &p) { wr32(p, l.ram, 0xFFFFFFF0u); }},
        {"main RAM length 0", [&](auto &p) { wr32(p, l.ram, 0); }},
        {"main RAM stream damaged", [&](auto &p) { p[l.ram + 40] ^= 0x55; }},
        {"16 MB RAM page count 257", [&](auto &p) { wr32(p, l.ram16, 257); }},
        {"16 MB RAM page index 256", [&](auto &p) { wr32(p, l.ram16 + 4, 256); }},
        {"sample rate 8000", [&](auto &p) { wr32(p, l.latches + 16, 8000); }},
        {"sample period changed", [&](auto &p) { wr64(p, l.latches + 20, 62500000000001ull); }},
        {"sample index 16000", [&](auto &p) { wr32(p, l.latches + 32, 16000); }},
        {"sample second far behind", [&](auto &p) { wr32(p, l.latches + 28, uint32_t(-100000)); }},
        {"vblank start attoseconds 10^18", [&](auto &p) { wr64(p, l.latches + 48, 1000000000000000000ull); }},
    };
    // Truncation at every section boundary, and inside the last section.
    for (size_t at : {l.sched, l.exec, l.spin, l.timers, l.active, l.cpu, l.rtc, l.nand, l.ymz, l.blitter, l.ram,
                      l.ram16, l.latches, l.end - 1, l.ram + 100})
        rows.push_back({"truncated", cut(at)});

    // Each row starts from the untouched payload, so edits never add up. The machine is shared,
    // though: if one row altered it, the rows after that would fail too.
    for (const row &r : rows) {
        std::vector<uint8_t> bad = good;
        r.change(bad);
        SCOPED_TRACE(r.what);
        std::string reason;
        // Expects rejected and not merely a failure: restore_failed would mean that the machine
        // could not be put back.
        EXPECT_EQ(m->load_state_checked(bad.data(), bad.size(), &reason), state_load_result::rejected);
        EXPECT_FALSE(reason.empty());
        std::vector<uint8_t> after;
        m->save_state_to(after);
        EXPECT_TRUE(after == good);
    }
    // The machine still runs a frame after all of them, and loads the good
    // payload.
    uint64_t frames = m->frame_count;
    m->run_frame();
    EXPECT_EQ(m->frame_count, frames + 1);
    EXPECT_TRUE(m->load_state(good.data(), good.size()));
}

// An event that is queued but not delivered must survive the trip through the payload.
TEST(StatePayload, PendingLineEventDrainsAfterLoad) {
    auto m = make_machine();
    prepare(*m, 3);
    std::vector<uint8_t> saved;
    m->save_state_to(saved);
    auto fresh = make_machine();
    ASSERT_TRUE(fresh->load_state(saved.data(), saved.size()));
    // Still 0 here: the load itself must not deliver the event, only the frame that follows.
    EXPECT_EQ(fresh->cpu.exception_requested[SH3_SRC_IRQ0 + 1], 0);
    fresh->run_frame();
    // The restored drain timer delivered IRQ1 (nothing takes it: level 0).
    EXPECT_EQ(fresh->cpu.exception_requested[SH3_SRC_IRQ0 + 1], 1);
}

// The smallest payload, from a machine that has run no frame: no RAM pages and no tiles.
TEST(StatePayload, EmptyVramAndRam16) {
    auto m = make_machine();
    std::vector<uint8_t> saved;
    m->save_state_to(saved);
    payload_layout l = layout_of(*m, saved);
    ASSERT_EQ(l.end, saved.size());
    EXPECT_EQ(rd32(saved, l.ram16), 0u);
    // The tile map is 4096 bytes at 290476 within the blitter section, followed by the raw and the
    // packed length of the tile data, 8 bytes each.
    for (size_t i = 0; i < 4096; i++)
        ASSERT_EQ(saved[l.blitter + 290476 + i], 0);
    EXPECT_EQ(rd32(saved, l.blitter + 290476 + 4096), 0u);  // raw length
    // Loads the empty state over a machine with tiles, RAM pages and a pending event. Equal bytes
    // afterwards show that the load clears what the payload does not mention.
    auto other = make_machine(busy_options(false));
    prepare(*other);
    ASSERT_TRUE(other->load_state(saved.data(), saved.size()));
    std::vector<uint8_t> again;
    other->save_state_to(again);
    EXPECT_TRUE(again == saved);
}

TEST(StatePayload, FailedRestoreIsToldApart) {
    auto m = make_machine();
    m->run_frame();
    std::vector<uint8_t> good;
    m->save_state_to(good);
    std::vector<uint8_t> bad = good;
    // One trailing byte is enough to have the load refused, as the table above also checks.
    bad.push_back(0);
    // A machine whose own state cannot be read back (a busy flag no device
    // sets): the snapshot taken before the failed load does not restore.
    m->blitter.busy = 5;
    std::string reason;
    // The payload is refused, and then the snapshot cannot be put back either, so the result is
    // restore_failed and not rejected.
    EXPECT_EQ(m->load_state_checked(bad.data(), bad.size(), &reason), state_load_result::restore_failed);
    EXPECT_FALSE(reason.empty());
    // A good payload still gets the machine out of that condition.
    EXPECT_EQ(m->load_state_checked(good.data(), good.size()), state_load_result::ok);
    m->run_frame();
    // The good payload was saved after frame 1, so one more frame makes 2.
    EXPECT_EQ(m->frame_count, 2u);
}
