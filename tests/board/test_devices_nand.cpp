/*
 * Drives the NAND flash model through its bus calls (command, address, data) and compares the
 * stored bytes, the per-block dirty flags and the command state with what each sequence should
 * leave. Most tests start from fresh_nand, which hands out one shared device, so a second call
 * within a test re-images the object that the first call returned. A sequence opens with a
 * command, takes its address cycles low byte first and, for programs and erases, ends with a
 * confirm command. Later tests save and restore the changed blocks and registers, with good data
 * and with damaged data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <initializer_list>
#include <random>

#include "board/nand.h"
#include "core/state_io.h"

namespace {

constexpr uint32_t PAGE = 2112;
// A block is 64 pages: 64 * 2112 = 135168 bytes. The 0x8400000 bytes of the chip are then 1024
// blocks, or 65536 pages.
constexpr size_t BLOCK = 135168;

// The second term changes every 2048 bytes. Without it the pattern would repeat every 256 bytes,
// and as 2112 is 8 * 256 + 64, page n + 4 would equal page n and hide a read from the wrong page.
// Byte 2112, the first of page 1, is (27456 + 1) & 0xFF = 0x41.
uint8_t image_byte(size_t i) { return uint8_t((i * 13 + (i >> 11)) & 0xFF); }

// The image used by every test: a pattern over the first 256 pages (four
// blocks), the rest left to the device's 0xFF fill.
const std::vector<uint8_t> &test_image() {
    static const std::vector<uint8_t> image = [] {
        // 256 pages fill blocks 0 to 3, so page 256 is the first one past the image.
        std::vector<uint8_t> v(size_t(PAGE) * 256);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = image_byte(i);
        return v;
    }();
    return image;
}

// One flash per test process, re-imaged for each test: allocating 132 MiB
// afresh every time would be the slowest thing in these tests.
nand_device &fresh_nand() {
    static nand_device d;
    // The geometry comes first, as the contents need a chip to go into. The reset comes last, so
    // that a command sequence left open by an earlier test does not carry over.
    d.set_geometry();
    d.load_contents(test_image().data(), test_image().size());
    d.reset();
    return d;
}

// Four cycles are column low, column high, row low, row high; an erase takes the two row cycles
// alone. {0x00, 0x00, 0x2C, 0x01} is column 0 of row 0x012C, which is page 300.
void address(nand_device &d, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        d.address_w(b);
}

// In a page or ID read each data_r call moves on by one byte, so a second call continues where the
// first stopped.
std::vector<uint8_t> read_n(nand_device &d, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(d.data_r());
    return v;
}

// Looks straight at the stored bytes without bus traffic, so the command state stays as it is. The
// pointer shows later programs and erases too, so a test that needs the old bytes has to copy them
// first.
const uint8_t *page_at(const nand_device &d, uint32_t page) { return d.data.data() + size_t(page) * PAGE; }

// The flags hold 0 or 1, so their sum is the number of changed blocks.
uint32_t dirty_count(const nand_device &d) {
    uint32_t n = 0;
    for (uint8_t f : d.dirty)
        n += f;
    return n;
}

TEST(Nand, GeometryAndFreshContents) {
    nand_device &d = fresh_nand();
    EXPECT_EQ(d.data.size(), size_t(0x8400000));
    EXPECT_EQ(d.dirty.size(), 1024u);
    EXPECT_EQ(d.status, 0xC0);
    EXPECT_FALSE(d.is_busy());
    EXPECT_EQ(d.data[5], image_byte(5));
    EXPECT_EQ(d.data[test_image().size()], 0xFF);  // past the image
    EXPECT_EQ(dirty_count(d), 0u);
    // With nothing changed the list is just its 32-bit count of zero.
    std::vector<uint8_t> list;
    d.export_changes(list);
    EXPECT_EQ(list, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Contents loaded from a whole shared image: programs and erases change the
// contents only, and loading the image again brings back every byte of it
// (data and spare areas, the erased 0xFF blocks too) without a full copy.
TEST(Nand, ContentsFromASharedImageComeBackWhole) {
    image_bytes image;
    image.create(size_t(0x8400000));
    const size_t last = image.size() - 1;
    // A few marked pages, two erased blocks and the very last spare byte.
    for (size_t page : {size_t(0), size_t(7), size_t(64 * 5 + 3), size_t(65535)})
        for (size_t i = 0; i < PAGE; i++)
            image[page * PAGE + i] = image_byte(page * PAGE + i);
    std::memset(&image[2 * BLOCK], 0xFF, BLOCK);
    // Block 1023 contains page 65535, marked just above. This fill has to come before the 0x5A
    // below, so that the block ends as 0xFF with only its last byte different.
    std::memset(&image[1023 * BLOCK], 0xFF, BLOCK);
    image[last] = 0x5A;
    // The blocks looked at below, as the image holds them (a copy of all
    // 132 MiB would cost more than the rest of the test).
    const size_t watched[] = {0, 2, 5, 1023};
    // Copies of four blocks: 0 with pages 0 and 7, 2 erased, 5 with page 323, and 1023 with the
    // odd last byte.
    std::vector<std::vector<uint8_t>> want;
    for (size_t block : watched)
        want.emplace_back(image.data() + block * BLOCK, image.data() + (block + 1) * BLOCK);
    auto same_blocks = [&](const uint8_t *data) {
        for (size_t k = 0; k < want.size(); k++)
            if (std::memcmp(data + watched[k] * BLOCK, want[k].data(), BLOCK) != 0)
                return false;
        return true;
    };

    // Declared after the image, so it is destroyed before the image whose bytes it may be viewing.
    nand_device d;
    d.set_geometry();
    // Rounds 1 and 2 load over the changes of the round before, which is where a reload that
    // missed a block would show.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        d.load_contents(image);
        d.reset();
#if defined(__linux__)
        // The view is required on Linux alone; elsewhere a plain copy passes too.
        EXPECT_TRUE(d.data.is_view_of(image));
#endif
        ASSERT_EQ(d.data.size(), image.size());
        EXPECT_EQ(dirty_count(d), 0u);
        ASSERT_TRUE(same_blocks(d.data.data()));
        // Program page 7 to zero, erase block 5, then the last block.
        d.bus_command(0x80);
        address(d, {0x00, 0x00, 0x07, 0x00});
        for (uint32_t i = 0; i < PAGE; i++)
            d.data_w(0);
        EXPECT_TRUE(d.bus_command(0x10));
        // High byte 0x01 goes with 0x40: row 0x0140 = 320 = 5 * 64, block 5. High byte 0xFF goes
        // with 0xC0: row 0xFFC0 = 65472 = 1023 * 64, block 1023.
        for (uint8_t row_high : {uint8_t(0x01), uint8_t(0xFF)}) {
            d.bus_command(0x60);
            address(d, {uint8_t(row_high == 0x01 ? 0x40 : 0xC0), row_high});
            EXPECT_TRUE(d.bus_command(0xD0));
        }
        EXPECT_EQ(page_at(d, 7)[1], 0);
        EXPECT_EQ(page_at(d, 64 * 5 + 3)[1], 0xFF);
        EXPECT_EQ(d.data[last - 1], 0xFF);
        // Block 0 through page 7, then blocks 5 and 1023.
        EXPECT_EQ(dirty_count(d), 3u);
        EXPECT_FALSE(same_blocks(d.data.data()));
        ASSERT_TRUE(same_blocks(image.data())) << "the image itself is untouched";
    }

    // An image shorter than the flash is copied, the rest erased.
    image_bytes short_image;
    short_image.create(3 * BLOCK);
    std::memcpy(short_image.data() + 2 * BLOCK, want[1].data(), BLOCK);
    short_image[0] = 0x11;
    d.load_contents(short_image);
    EXPECT_FALSE(d.data.is_view_of(short_image));
    ASSERT_EQ(d.data.size(), image.size());
    EXPECT_EQ(d.data[0], 0x11);
    EXPECT_EQ(std::memcmp(d.data.data() + 2 * BLOCK, want[1].data(), BLOCK), 0);
    EXPECT_EQ(d.data[3 * BLOCK], 0xFF);
    EXPECT_EQ(d.data[last], 0xFF);
}

TEST(Nand, ReadPage) {
    nand_device &d = fresh_nand();
    d.bus_command(0x00);
    address(d, {0x00, 0x00, 0x05, 0x00});
    d.bus_command(0x30);
    // One byte more than the page holds, so that the last read falls past its end.
    std::vector<uint8_t> got = read_n(d, PAGE + 1);
    for (uint32_t c = 0; c < PAGE; c++)
        ASSERT_EQ(got[c], image_byte(5 * PAGE + c)) << c;
    EXPECT_EQ(got[PAGE], 0xFF);  // past the page end: no move to the next page
    EXPECT_EQ(d.data_r(), 0xFFu);

    // a column inside the page, and random data output moving it
    d.bus_command(0x00);
    address(d, {0x10, 0x00, 0x05, 0x00});
    d.bus_command(0x30);
    EXPECT_EQ(d.data_r(), image_byte(5 * PAGE + 0x10));
    // 0x05 and 0xE0 with two cycles change the column alone; the row stays 5 from the read before.
    d.bus_command(0x05);
    address(d, {0x00, 0x08});  // column 0x800: first spare byte
    d.bus_command(0xE0);
    EXPECT_EQ(d.data_r(), image_byte(5 * PAGE + 0x800));
    EXPECT_EQ(d.state, NAND_RANDOM_OUTPUT);
}

TEST(Nand, CommandsInTheWrongStateGoIdle) {
    struct row {
        const char *about;
        // The arrays behind these lists live as long as cases, because the rows are filled by
        // plain brace initialization. If row got a constructor taking the list, they would dangle.
        std::initializer_list<uint8_t> commands_before;  // each followed by no address
        uint8_t command;
    } cases[] = {
        {"read confirm with too few address cycles", {0x00}, 0x30},
        {"random output outside a read", {}, 0x05},
        {"random output confirm outside random output", {0x00}, 0xE0},
        {"random input outside a program", {}, 0x85},
        {"program confirm outside a program", {0x00}, 0x10},
        {"small-page read", {}, 0x01},
        {"small-page read of the spare area", {}, 0x50},
        {"unknown command", {0x00}, 0x42},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(c.about);
        nand_device &d = fresh_nand();
        for (uint8_t b : c.commands_before)
            d.bus_command(b);
        // Two cycles are fewer than the four a page read takes, so 0x30 in the first row comes too
        // early.
        d.address_w(0);
        d.address_w(0);
        EXPECT_FALSE(d.bus_command(c.command));
        // A refused command also ends the sequence that was open, and data reads then give 0.
        EXPECT_EQ(d.state, NAND_IDLE);
        EXPECT_EQ(d.data_r(), 0u);
        EXPECT_EQ(dirty_count(d), 0u);
    }
}

TEST(Nand, ProgramClearsBitsAndMarksTheBlock) {
    nand_device &d = fresh_nand();
    // Copied before programming, as page_at shows the live bytes.
    std::vector<uint8_t> old(page_at(d, 7), page_at(d, 7) + PAGE);
    d.bus_command(0x80);
    address(d, {0x00, 0x00, 0x07, 0x00});
    for (uint32_t i = 0; i < PAGE; i++)
        d.data_w(uint8_t(0xF0 ^ i));
    EXPECT_TRUE(d.bus_command(0x10));
    // Programming can turn a 1 into a 0 but not back, so the result is old AND new. Byte 0 of page
    // 7 was 0xC7 and 0xF0 is written, which leaves 0xC0.
    for (uint32_t i = 0; i < PAGE; i++)
        ASSERT_EQ(page_at(d, 7)[i], uint8_t(old[i] & (0xF0 ^ i))) << i;
    EXPECT_EQ(d.dirty[0], 1);
    EXPECT_EQ(dirty_count(d), 1u);
    d.bus_command(0x70);
    EXPECT_EQ(d.data_r(), 0xC0u);
    EXPECT_EQ(page_at(d, 6)[0], image_byte(6 * PAGE));  // neighbours untouched
    EXPECT_EQ(page_at(d, 8)[0], image_byte(8 * PAGE));
}

TEST(Nand, ProgramTakesAtMostOnePage) {
    nand_device &d = fresh_nand();
    d.bus_command(0x80);
    address(d, {0x00, 0x00, 0x2C, 0x01});  // page 300: past the image (0xFF)
    for (uint32_t i = 0; i < PAGE + 100; i++)
        d.data_w(i < PAGE ? uint8_t(i) : 0x00);  // the extra bytes would clear everything
    EXPECT_TRUE(d.bus_command(0x10));
    for (uint32_t i = 0; i < PAGE; i++)
        ASSERT_EQ(page_at(d, 300)[i], uint8_t(i)) << i;
    // 300 / 64 = 4, the first block past the image.
    EXPECT_EQ(d.dirty[4], 1);
}

TEST(Nand, RandomDataInputMovesTheColumn) {
    nand_device &d = fresh_nand();
    d.bus_command(0x80);
    address(d, {0x00, 0x00, 0x2D, 0x01});  // page 301, past the image
    d.data_w(0x11);
    // 0x85 takes two column cycles and keeps the row, and the 0x11 already entered stays part of
    // the same program. Columns that get no data keep their 0xFF.
    d.bus_command(0x85);
    address(d, {0x40, 0x00});
    d.data_w(0x22);
    d.data_w(0x33);
    EXPECT_TRUE(d.bus_command(0x15));  // cache program confirms too
    const uint8_t *p = page_at(d, 301);
    EXPECT_EQ(p[0], 0x11);
    EXPECT_EQ(p[0x40], 0x22);
    EXPECT_EQ(p[0x41], 0x33);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(d.dirty[4], 1);
}

TEST(Nand, EraseFillsTheBlock) {
    nand_device &d = fresh_nand();
    d.bus_command(0x60);
    address(d, {0x40, 0x00});  // row 64
    EXPECT_TRUE(d.bus_command(0xD0));
    // The pages of a block lie back to back, so the pointer to page 64 can be walked through all
    // 64 pages.
    for (size_t i = 0; i < BLOCK; i++)
        ASSERT_EQ(page_at(d, 64)[i], 0xFF) << i;
    EXPECT_EQ(page_at(d, 63)[PAGE - 1], image_byte(64 * PAGE - 1));
    EXPECT_EQ(page_at(d, 128)[0], image_byte(128 * PAGE));
    EXPECT_EQ(d.dirty[1], 1);
    EXPECT_EQ(dirty_count(d), 1u);
    d.bus_command(0x70);
    EXPECT_EQ(d.data_r(), 0xC0u);

    // a row inside the block erases the whole block
    d.bus_command(0x60);
    // Row 5 lies in block 0 (5 / 64 = 0). The check looks at page 0, which comes before the given
    // row.
    address(d, {0x05, 0x00});
    EXPECT_TRUE(d.bus_command(0xD0));
    EXPECT_EQ(page_at(d, 0)[0], 0xFF);
    EXPECT_EQ(d.dirty[0], 1);
}

TEST(Nand, EraseConfirmWithoutSetupDoesNothing) {
    nand_device &d = fresh_nand();
    d.bus_command(0x00);
    // This is a read address for row 64. The erase confirm must not pick that row up and wipe
    // block 1.
    address(d, {0x00, 0x00, 0x40, 0x00});
    EXPECT_FALSE(d.bus_command(0xD0));
    EXPECT_EQ(d.state, NAND_IDLE);
    EXPECT_EQ(page_at(d, 64)[0], image_byte(64 * PAGE));
    EXPECT_EQ(dirty_count(d), 0u);
}

TEST(Nand, IdAndStatusReads) {
    nand_device &d = fresh_nand();
    d.bus_command(0x90);
    d.address_w(0x00);
    EXPECT_EQ(read_n(d, 5), (std::vector<uint8_t>{0xEC, 0xF1, 0x00, 0x15, 0x00}));
    d.bus_command(0x90);
    // The address cycle picks the byte to start at: 2 gives the third and fourth bytes of the list
    // above.
    d.address_w(0x02);
    EXPECT_EQ(d.data_r(), 0x00u);
    EXPECT_EQ(d.data_r(), 0x15u);
    d.bus_command(0x70);
    EXPECT_EQ(d.data_r(), 0xC0u);
    EXPECT_EQ(d.data_r(), 0xC0u);  // status reads repeat
    d.bus_command(0xFF);
    EXPECT_EQ(d.state, NAND_IDLE);
    EXPECT_EQ(d.status, 0xC0);
}

TEST(Nand, NoGeometryDoesNothing) {
    nand_device d;
    d.command_w(0x00);
    d.address_w(0x00);
    EXPECT_EQ(d.data_r(), 0u);
    EXPECT_FALSE(d.bus_command(0x80));
    d.data_w(0x12);
    EXPECT_FALSE(d.bus_command(0x10));
    EXPECT_FALSE(d.has_geometry());
    // Starts with stray bytes to show that export_changes replaces the contents instead of
    // appending.
    std::vector<uint8_t> list = {1, 2, 3};
    d.export_changes(list);
    EXPECT_EQ(list, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Builds a change list by hand: entries of {block index, fill byte}.
std::vector<uint8_t> change_list(uint32_t count, std::initializer_list<std::pair<uint32_t, uint8_t>> blocks) {
    // The layout is a 32-bit count, then for each block a 32-bit index and its 135168 bytes. The
    // count is written as passed, not taken from blocks, so a test can make the two disagree.
    std::vector<uint8_t> v;
    state_writer w(v);
    w.write_u32(count);
    for (auto [index, fill] : blocks) {
        w.write_u32(index);
        v.resize(v.size() + BLOCK, fill);
    }
    return v;
}

TEST(Nand, ChangeListRoundTrip) {
    nand_device &d = fresh_nand();
    d.bus_command(0x60);
    address(d, {0x00, 0xF0});  // row 0xF000: block 960
    d.bus_command(0xD0);
    d.bus_command(0x80);
    address(d, {0x00, 0x00, 0xC3, 0x00});  // page 195 in block 3
    for (uint32_t i = 0; i < 16; i++)
        d.data_w(0x0F);
    d.bus_command(0x10);
    // Block 960 was changed before block 3, yet the list must come out in rising order, since
    // apply_changes refuses blocks out of order.
    std::vector<uint8_t> list;
    d.export_changes(list);
    ASSERT_EQ(list.size(), 4 + 2 * (4 + BLOCK));
    // A copy, because the next call re-images the same device.
    std::vector<uint8_t> saved_block3(page_at(d, 192), page_at(d, 192) + BLOCK);

    nand_device &e = fresh_nand();  // the same flash, re-imaged
    // Shows that block 3 is back to the image; otherwise the comparison below could pass without
    // apply_changes doing anything.
    ASSERT_EQ(page_at(e, 195)[0], image_byte(195 * PAGE));
    std::string reason;
    EXPECT_TRUE(e.apply_changes(list.data(), list.size(), reason)) << reason;
    EXPECT_EQ(e.dirty[3], 1);
    EXPECT_EQ(e.dirty[960], 1);
    EXPECT_EQ(dirty_count(e), 2u);
    EXPECT_EQ(std::memcmp(page_at(e, 192), saved_block3.data(), BLOCK), 0);
    EXPECT_EQ(page_at(e, 960 * 64)[0], 0xFF);
    std::vector<uint8_t> again;
    e.export_changes(again);
    EXPECT_TRUE(again == list);
}

std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t length) {
    v.resize(length);
    return v;
}

TEST(Nand, ChangeListsFromNvramAreChecked) {
    struct row {
        const char *about;
        std::vector<uint8_t> list;
        bool ok;
        std::vector<uint32_t> applied;  // blocks that end up marked
    } cases[] = {
        {"empty", {}, true, {}},
        {"shorter than the count itself", {1, 0}, true, {}},
        {"cut inside the only block's bytes", cut(change_list(1, {{0, 0x11}}), 10), false, {}},
        {"cut inside the second index", cut(change_list(2, {{4, 0x11}, {6, 0x22}}), 4 + 4 + BLOCK + 2), false, {4}},
        {"count 0", change_list(0, {}), true, {}},
        {"two blocks", change_list(2, {{1, 0x11}, {1023, 0x22}}), true, {1, 1023}},
        {"second index past the last block", change_list(2, {{1, 0x11}, {1024, 0x22}}), false, {1}},
        {"index far out of range", change_list(1, {{0xFFFFFFFF, 0x11}}), false, {}},
        {"blocks out of order", change_list(2, {{5, 0x11}, {3, 0x22}}), false, {5}},
        {"the same block twice", change_list(2, {{5, 0x11}, {5, 0x22}}), false, {5}},
        {"count above the entries", change_list(3, {{2, 0x11}}), false, {2}},
        {"count far above the number of blocks", change_list(0x7FFFFFFF, {{2, 0x11}}), false, {2}},
    };
    // Entries before a bad one stay applied and marked, though the call reports failure. The cut
    // to 10 bytes leaves the count, the index and 2 bytes of data, so block 0 is not applied.
    for (const row &c : cases) {
        SCOPED_TRACE(c.about);
        nand_device &d = fresh_nand();
        std::string reason;
        // For the empty list data() may be null, with a length of 0.
        EXPECT_EQ(d.apply_changes(c.list.data(), c.list.size(), reason), c.ok);
        EXPECT_EQ(reason.empty(), c.ok) << reason;
        EXPECT_EQ(dirty_count(d), c.applied.size());
        for (uint32_t b : c.applied)
            EXPECT_EQ(d.dirty[b], 1) << b;
        if (!c.applied.empty()) {
            // The first entry of each list is filled with 0x11. In the row with block 5 twice,
            // 0x22 here would mean that the refused second entry had overwritten the first.
            EXPECT_EQ(page_at(d, c.applied[0] * 64)[100], 0x11);
        }
    }
}

void save(const nand_device &d, std::vector<uint8_t> &out) {
    out.clear();
    d.save_state(out);
}

TEST(Nand, StateRoundTripMidProgram) {
    nand_device &d = fresh_nand();
    d.bus_command(0x60);
    address(d, {0x00, 0x01});  // block 4
    d.bus_command(0xD0);
    d.bus_command(0x80);
    address(d, {0x04, 0x00, 0x09, 0x00});
    d.data_w(0x12);
    d.data_w(0x34);
    std::vector<uint8_t> state;
    save(d, state);
    // The registers take 1 + 1 + 16 + 3 = 21 bytes, the page buffer 2112, and the change list 4 +
    // 4 + 135168 for its one block: 137309 in all.
    EXPECT_EQ(state.size(), size_t(1 + 1 + 4 * 4 + 3 + PAGE + 4 + 4 + BLOCK));

    nand_device &e = fresh_nand();
    state_reader in(state);
    e.load_state(in);
    EXPECT_FALSE(in.error);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(e.state, NAND_PROGRAM);
    EXPECT_EQ(e.row, 9u);
    // The program started at column 4 and took two bytes, so the next one would go to column 6.
    EXPECT_EQ(e.column, 6u);
    EXPECT_EQ(e.program_count, 2u);
    EXPECT_EQ(e.dirty[4], 1);
    EXPECT_EQ(page_at(e, 256)[0], 0xFF);
    // the restored sequence goes on where it stopped
    EXPECT_TRUE(e.bus_command(0x10));
    // Byte 4 of page 9 is 0x7D in the image, and 0x7D & 0x12 = 0x10.
    EXPECT_EQ(page_at(e, 9)[4], uint8_t(image_byte(9 * PAGE + 4) & 0x12));
    EXPECT_EQ(page_at(e, 9)[5], uint8_t(image_byte(9 * PAGE + 5) & 0x34));
    EXPECT_EQ(page_at(e, 9)[6], image_byte(9 * PAGE + 6));
}

TEST(Nand, StateWithBadValuesIsRefused) {
    // registers of a valid idle state, then the given change list
    auto section = [](uint8_t state, uint8_t read_mode, uint32_t row, const std::vector<uint8_t> &list) {
        std::vector<uint8_t> v;
        state_writer w(v);
        w.write_u8(state);
        w.write_u8(read_mode);
        w.write_u32(row);
        w.write_u32(0);
        w.write_u32(0);
        w.write_u32(0);
        w.write_u8(0xC0);
        w.write_u8(0);
        w.write_u8(7);  // aux_read: any non-zero byte reads as 1
        v.resize(v.size() + PAGE, 0xFF);
        v.insert(v.end(), list.begin(), list.end());
        return v;
    };
    // A count of 0 in four bytes. A state that ends without any count is an error, whereas
    // apply_changes accepts an empty list.
    const std::vector<uint8_t> none = change_list(0, {});
    struct row {
        const char *about;
        std::vector<uint8_t> bytes;
        bool error;
        std::vector<uint32_t> applied;
    } cases[] = {
        {"valid", section(NAND_READ, 0, 3, none), false, {}},
        {"one block", section(NAND_IDLE, 0, 0, change_list(1, {{7, 0x11}})), false, {7}},
        {"claims 3 blocks, holds 1", section(NAND_IDLE, 0, 0, change_list(3, {{7, 0x11}})), true, {7}},
        {"block index past the end", section(NAND_IDLE, 0, 0, change_list(1, {{1024, 0x11}})), true, {}},
        {"blocks out of order", section(NAND_IDLE, 0, 0, change_list(2, {{9, 0x11}, {8, 0x22}})), true, {9}},
        {"count above the number of blocks", section(NAND_IDLE, 0, 0, change_list(1025, {{1, 0x11}})), true, {}},
        {"command state 6", section(6, 0, 0, none), true, {}},
        {"command state 200", section(200, 0, 0, none), true, {}},
        {"read mode 3", section(NAND_IDLE, 3, 0, none), true, {}},
        {"cut inside the registers", std::vector<uint8_t>(10, 0), true, {}},
        {"no change list", section(NAND_IDLE, 0, 0, {}), true, {}},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(c.about);
        nand_device &d = fresh_nand();
        // A count above 1024 is refused here before any block is applied, whereas apply_changes
        // takes the good entries first and then fails.
        state_reader in(c.bytes);
        d.load_state(in);
        EXPECT_EQ(in.error, c.error);
        // Holds after refused loads too: an out-of-range value must not stay in the registers, as
        // later bus calls act on them.
        EXPECT_TRUE(d.state == NAND_IDLE || d.state == NAND_READ);
        EXPECT_LE(d.read_mode, 2);
        EXPECT_LE(d.aux_read, 1);
        EXPECT_EQ(dirty_count(d), c.applied.size());
        for (uint32_t b : c.applied)
            EXPECT_EQ(page_at(d, b * 64)[0], 0x11) << b;
        // nothing past the change list was touched
        EXPECT_EQ(page_at(d, 0)[1], image_byte(1));
    }
}

TEST(Nand, RowsOutsideTheChipFromAStateAreNotUsed) {
    nand_device &d = fresh_nand();
    std::vector<uint8_t> state;
    save(d, state);
    for (uint8_t s : {NAND_PROGRAM, NAND_ERASE_ADDRESS, NAND_READ}) {
        SCOPED_TRACE(int(s));
        state[0] = s;
        // Byte 0 of a state is the command state and bytes 2 to 5 are the row. This row is far
        // above 65535, the last page of the chip.
        const uint32_t row = 0x7FFFFFF0;
        std::memcpy(&state[2], &row, 4);
        state_reader in(state);
        d.load_state(in);
        // The load accepts the row; it is turned down when a command or a read comes to use it.
        ASSERT_FALSE(in.error);
        EXPECT_FALSE(d.bus_command(s == NAND_ERASE_ADDRESS ? 0xD0 : 0x10));
        EXPECT_EQ(dirty_count(d), 0u);
        d.state = s;  // reads past the chip give 0xFF
        if (s == NAND_READ) {
            EXPECT_EQ(d.data_r(), 0xFFu);
        }
    }
}

}  // namespace

namespace {

// Damaged states (random bytes over the registers, the count and the first
// index, random cuts) load without touching memory outside the flash, and
// the bus keeps working on whatever was restored (run under the sanitizers).
TEST(Nand, DamagedStatesAndRandomBusTraffic) {
    const uint32_t seed = 77;
    std::printf("seed %u\n", seed);
    // The standard fixes the values mt19937 gives, and taking them with a plain % avoids the
    // distributions, which differ between libraries. A failing run can therefore be repeated from
    // its seed.
    std::mt19937 rng(seed);
    nand_device &d = fresh_nand();
    // Erasing block 1 gives the saved state one change entry, so that there is a count and a first
    // index to damage.
    d.bus_command(0x60);
    address(d, {0x40, 0x00});
    d.bus_command(0xD0);
    std::vector<uint8_t> good;
    d.save_state(good);
    // The registers and the page buffer put the count at byte 2133 and the first index at byte
    // 2137.
    const size_t count_at = 1 + 1 + 16 + 3 + PAGE;
    // The flash is not re-imaged between rounds, so each round works on what the earlier ones
    // left.
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> v = good;
        for (int k = 0; k < 4; k++) {
            size_t at = rng() % 2;
            if (at == 0)
                at = rng() % 21;  // the registers
            else
                at = count_at + rng() % 8;  // the count and the first index
            v[at] = uint8_t(rng());
        }
        if (rng() % 4 == 0)
            v.resize(rng() % v.size());
        state_reader in(v);
        d.load_state(in);
        for (int op = 0; op < 200; op++) {
            uint8_t b = uint8_t(rng());
            switch (rng() % 4) {
            case 0:
                // Two times in three one of the 13 commands in the string is sent, otherwise the
                // random byte b. The string starts with a zero byte, so its length is written as
                // 13; strlen would give 0.
                d.bus_command(uint8_t(rng() % 3 ? "\x00\x05\x10\x15\x30\x60\x70\x80\x85\x90\xD0\xE0\xFF"[rng() % 13] : b));
                break;
            case 1:
                d.address_w(b);
                break;
            case 2:
                d.data_w(b);
                break;
            default:
                d.data_r();
                break;
            }
        }
        ASSERT_EQ(d.dirty.size(), 1024u);
        ASSERT_EQ(d.data.size(), size_t(0x8400000));
    }
}

}  // namespace
