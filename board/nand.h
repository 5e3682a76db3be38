#pragma once
// The board's 1 Gbit NAND flash (2048 + 64-byte pages, 64 pages a block) as
// the CPU sees it through its data, command and address ports.  Operations
// complete at once.  Blocks the game programs or erases are marked dirty;
// only those are persisted, as the change list (u32 count, then per block in
// ascending order a u32 index and the block's 135168 bytes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/image_bytes.h"

struct state_reader;

enum : uint8_t {
    NAND_IDLE = 0,
    NAND_READ = 1,
    NAND_PROGRAM = 2,
    NAND_ERASE_ADDRESS = 3,
    NAND_STATUS_READ = 4,
    NAND_ID_READ = 5,
    NAND_RANDOM_INPUT = 7,
    NAND_RANDOM_OUTPUT = 8,
};

struct nand_device {
    std::vector<uint8_t> dirty;  // one flag per block
    uint32_t page_data_size = 0;
    uint32_t page_size = 0;
    uint32_t page_count = 0;     // 0: no geometry, every operation does nothing
    uint32_t block_shift = 0;
    // page_size x page_count bytes; loaded from a shared image it shares the
    // image's pages until they are written.
    image_bytes data;
    std::unique_ptr<uint8_t[]> aux_buffer;  // small-page read-out area; never allocated here
    uint8_t state = NAND_IDLE;
    uint8_t read_mode = 0;
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t addr_count = 0;
    uint8_t status = 0;
    uint8_t cache_status = 0;
    std::vector<uint8_t> page_buffer;  // page_size bytes
    uint8_t id_bytes[4] = {};
    uint8_t aux_read = 0;
    uint32_t program_count = 0;
    uint32_t id_length = 0;
    uint32_t column_cycles = 0;
    uint32_t row_cycles = 0;
    uint32_t auto_advance = 0;

    void set_geometry();
    // Copies the image (the rest filled with 0xFF); nothing is dirty after.
    // The flash buffer is kept when it already has the size.
    void load_contents(const uint8_t *image, size_t length);
    // The same from a whole image buffer: an image of the flash's size is
    // taken as a copy-on-write view of its pages, not copied.
    void load_contents(const image_bytes &image);
    void reset();
    // Releases the buffers and returns to the freshly constructed record.
    void clear();

    void command_w(uint8_t command);
    void address_w(uint8_t value);
    void data_w(uint8_t value);
    uint32_t data_r();

    // The command port as the board drives it: passes the command on and,
    // when it confirms a program or an erase of a page on the chip, marks
    // that page's block dirty.  True when a block was marked (the board
    // counts it as an NVRAM change).
    bool bus_command(uint8_t command);

    bool is_busy() const { return !(status & 0x40); }
    bool is_write_protected() const { return !(status & 0x80); }
    bool has_geometry() const { return page_count != 0; }

    uint32_t block_count() const { return page_count ? page_count >> block_shift : 0; }
    size_t block_bytes() const { return size_t(page_size) << block_shift; }

    // The change list of the dirty blocks (the vector is replaced).
    void export_changes(std::vector<uint8_t> &out) const;
    // Applies a change list from NVRAM over the contents, marking each block
    // it restores.  Stops at the first entry that is out of range, out of
    // order or cut short, leaving the blocks before it applied; false with a
    // reason then.  A list shorter than 4 bytes or with count 0 changes
    // nothing and is fine.
    bool apply_changes(const uint8_t *list, size_t length, std::string &reason);

    // Copies every dirty block back from the image and clears its mark
    // (blocks the image is too short to hold keep their contents).
    void revert_dirty_blocks(const uint8_t *image, size_t length);

    void save_state(std::vector<uint8_t> &out) const;
    // Reads what save_state wrote.  Values that cannot be right (unknown
    // command state or read mode, block indexes out of range or order, a
    // count above the number of blocks) set the reader's error flag and are
    // never used as indexes.
    void load_state(state_reader &in);

private:
    // A geometry without contents (never made by the board) is treated as
    // no geometry rather than dereferenced.
    bool usable() const { return page_count && data.size() == page_offset(page_count) && page_buffer.size() == page_size; }
    size_t page_offset(uint32_t page) const { return size_t(page) * page_size; }
};
