/*
 * Emulates the flash as a command state machine over one large byte image. A command picks the
 * state, address bytes fill column and row, and data reads or writes then step through the
 * columns; programming gathers bytes in a page buffer and merges them into the image on the
 * confirm command. Dirty marks per block let NVRAM and saved states carry just the changed blocks.
 * Geometry must be set and contents loaded first, as port accesses do nothing until both are
 * there.
 */
#include "board/nand.h"

#include <algorithm>
#include <cstring>

#include "core/state_io.h"

namespace {

// One page is 2048 data bytes plus 64 spare, so a block is 2112 x 64 = 135168 bytes and the chip
// 2112 x 65536 = 0x8400000 bytes, the size of the NAND ROM files.
constexpr uint32_t NAND_PAGE_DATA = 2048;
constexpr uint32_t NAND_PAGE_SIZE = 2112;
constexpr uint32_t NAND_PAGES = 65536;
constexpr uint32_t NAND_BLOCK_SHIFT = 6;

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put_le32(std::vector<uint8_t> &out, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

// Replaces byte `index` of the word, counted from the lowest: 0x1234 with index 1 and value 0xAB
// becomes 0xAB34. The index must stay below 4, or the shift would reach the word's width.
void set_byte(uint32_t &word, uint32_t index, uint8_t value) {
    uint32_t shift = index * 8;
    word = (word & ~(0xFFu << shift)) | (uint32_t(value) << shift);
}

// The value 6 is a gap in the enum, so a plain upper bound would let it through.
bool known_state(uint8_t s) {
    return s <= NAND_ID_READ || s == NAND_RANDOM_INPUT || s == NAND_RANDOM_OUTPUT;
}

// The scalar fields of the state section, in their stored order; one list
// serves the writer and the reader.
template <typename D, typename F>
void visit_registers(D &d, F &&field) {
    field(d.state);
    field(d.read_mode);
    field(d.row);
    field(d.column);
    field(d.addr_count);
    field(d.program_count);
    field(d.status);
    field(d.cache_status);
    field(d.aux_read);
}

}  // namespace

void nand_device::set_geometry() {
    page_data_size = NAND_PAGE_DATA;
    page_size = NAND_PAGE_SIZE;
    page_count = NAND_PAGES;
    block_shift = NAND_BLOCK_SHIFT;
    id_bytes[0] = 0xEC;
    id_bytes[1] = 0xF1;
    id_bytes[2] = 0x00;
    id_bytes[3] = 0x15;
    id_length = 4;
    column_cycles = 2;
    row_cycles = 2;
    auto_advance = 0;
}

void nand_device::load_contents(const uint8_t *image, size_t length) {
    aux_buffer.reset();
    // A plain buffer of the right size is reused; a copy-on-write view is replaced, as overwriting
    // it would duplicate every page.
    size_t total = size_t(page_size) * page_count;
    // Every byte is written once: the image's, then 0xFF for the rest.
    if (!data.plain() || data.size() != total)
        data.allocate(total);
    page_buffer.assign(page_size, 0);
    dirty.assign(block_count(), 0);
    size_t n = image ? std::min(length, total) : 0;
    if (n)
        std::memcpy(data.data(), image, n);
    std::memset(data.data() + n, 0xFF, total - n);
}

void nand_device::load_contents(const image_bytes &image) {
    size_t total = size_t(page_size) * page_count;
    if (total == 0 || image.size() != total) {
        load_contents(image.data(), image.size());
        return;
    }
    aux_buffer.reset();
    data.copy_of(image);
    page_buffer.assign(page_size, 0);
    dirty.assign(block_count(), 0);
}

// Contents, dirty marks and geometry survive. Status 0xC0 sets both the ready bit 0x40 and the
// not-protected bit 0x80.
void nand_device::reset() {
    state = NAND_IDLE;
    read_mode = 0;
    row = 0;
    column = 0;
    aux_read = 0;
    status = 0xC0;
    cache_status = 0;
    std::fill(page_buffer.begin(), page_buffer.end(), 0);
}

void nand_device::clear() { *this = nand_device(); }

void nand_device::command_w(uint8_t command) {
    if (!usable())
        return;
    switch (command) {
    case 0x00:
        state = NAND_READ;
        read_mode = 0;
        addr_count = 0;
        break;
    case 0x05:
        // Column change during a read: the row stays, so just a new column is sent. Outside a read
        // the command drops to idle.
        if (state == NAND_READ || state == NAND_RANDOM_OUTPUT) {
            state = NAND_RANDOM_OUTPUT;
            addr_count = 0;
        } else {
            state = NAND_IDLE;
        }
        break;
    case 0x10:
    case 0x15:
        if (state == NAND_PROGRAM || state == NAND_RANDOM_INPUT) {
            status = uint8_t((status & 0x80) | cache_status);
            // Two address bytes cannot reach past the last page, but a restored state can hold any
            // row, so the bound is checked before the image is touched.
            if (row < page_count) {
                uint8_t *page = data.data() + page_offset(row);
                for (uint32_t i = 0; i < page_size; i++)
                    page[i] &= page_buffer[i];  // programming only clears bits
            }
            state = NAND_IDLE;
            status |= 0x40;
            cache_status = command == 0x15 ? uint8_t(status & 0x1F) : 0;
        } else {
            state = NAND_IDLE;
        }
        break;
    case 0x30:
        // The read state already serves data, so the confirm has nothing to fetch; it just cancels
        // a read that got fewer than 2 + 2 address bytes.
        if (!(state == NAND_READ && addr_count >= column_cycles + row_cycles))
            state = NAND_IDLE;
        break;
    case 0x60:
        state = NAND_ERASE_ADDRESS;
        row = 0;
        addr_count = 0;
        break;
    case 0x70:
        state = NAND_STATUS_READ;
        break;
    case 0x80:
        addr_count = 0;
        program_count = 0;
        state = NAND_PROGRAM;
        // Bytes the game does not send stay 0xFF, and the AND at the confirm then leaves those
        // flash bytes unchanged.
        std::memset(page_buffer.data(), 0xFF, page_size);
        break;
    case 0x85:
        if (state == NAND_PROGRAM || state == NAND_RANDOM_INPUT) {
            state = NAND_RANDOM_INPUT;
            addr_count = 0;
            program_count = 0;
        } else {
            state = NAND_IDLE;
        }
        break;
    case 0x90:
        state = NAND_ID_READ;
        addr_count = 0;
        break;
    case 0xD0:
        if (state == NAND_ERASE_ADDRESS) {
            status &= 0x80;
            if (row < page_count) {
                // Clearing the low six bits gives the block's first page: row 130 becomes 128, so
                // pages 128 to 191 are erased.
                uint32_t first = row & ~((1u << block_shift) - 1);
                std::memset(data.data() + page_offset(first), 0xFF, block_bytes());
            }
            status |= 0x40;
            state = NAND_IDLE;
            if (read_mode == 1)
                read_mode = 0;
        } else {
            state = NAND_IDLE;
        }
        break;
    case 0xE0:
        if (state != NAND_RANDOM_OUTPUT)
            state = NAND_IDLE;
        break;
    case 0xFF:
        cache_status = 0;
        state = NAND_IDLE;
        read_mode = 0;
        aux_read = 0;
        status = uint8_t((status & 0x80) | 0x40);
        break;
    default:  // includes the small-page commands 01h, 50h and 65h
        state = NAND_IDLE;
        break;
    }
}

// Address bytes arrive low byte first, column before row. Reading row 130 from column 2048 takes
// the hex bytes 00 08 82 00: column 0x0800, row 0x0082. Surplus bytes are counted but change no
// address.
void nand_device::address_w(uint8_t value) {
    if (!usable())
        return;
    uint32_t c = addr_count;
    switch (state) {
    case NAND_READ:
    case NAND_PROGRAM:
        if (c == 0)
            row = 0;
        if (c < 2)
            set_byte(column, c, value);
        else if (c < 4)
            set_byte(row, c - 2, value);
        addr_count++;
        break;
    case NAND_ERASE_ADDRESS:
        if (c < 2)
            set_byte(row, c, value);
        addr_count++;
        break;
    case NAND_ID_READ:
        if (c == 0)
            column = value;
        addr_count++;
        break;
    case NAND_RANDOM_INPUT:
    case NAND_RANDOM_OUTPUT:
        if (c < 2)
            set_byte(column, c, value);
        addr_count++;
        break;
    default:
        break;
    }
}

uint32_t nand_device::data_r() {
    if (!usable())
        return 0;
    switch (state) {
    case NAND_READ:
    case NAND_RANDOM_OUTPUT: {
        uint32_t v = 0xFF;
        // Reading past the page end gives 0xFF and does not run on into the next page; the row
        // stays until a new address is sent.
        if (column < page_size && row < page_count)
            v = data[page_offset(row) + column];
        column++;
        return v;
    }
    case NAND_STATUS_READ:
        return status & 0xC1;
    case NAND_ID_READ: {
        uint32_t v = column < id_length && column < 4 ? id_bytes[column] : 0;
        column++;
        return v;
    }
    default:
        return 0;
    }
}

void nand_device::data_w(uint8_t value) {
    if (!usable() || (state != NAND_PROGRAM && state != NAND_RANDOM_INPUT))
        return;
    // Counts bytes since the last 0x80 or 0x85, because the column wraps at the page end: with
    // read mode 0 and a start at 2048, the 65th byte lands at column 0. After 2112 bytes further
    // ones are dropped, so the first ones are not overwritten.
    uint32_t before = program_count++;
    if (before < page_size && column < page_size)
        page_buffer[column] = value;
    column++;
    if (column == page_size)
        column = read_mode == 2 ? page_data_size : 0;
}

bool nand_device::bus_command(uint8_t command) {
    uint32_t noted_row = row;
    bool confirms = false;
    // Decided before the command runs, since command_w leaves the confirming state behind.
    if (command == 0x10 || command == 0x15)
        confirms = state == NAND_PROGRAM || state == NAND_RANDOM_INPUT;
    else if (command == 0xD0)
        confirms = state == NAND_ERASE_ADDRESS;
    command_w(command);
    if (!confirms || !usable() || noted_row >= page_count)
        return false;
    dirty[noted_row >> block_shift] = 1;
    return true;
}

void nand_device::export_changes(std::vector<uint8_t> &out) const {
    std::vector<uint8_t> list;
    uint32_t count = 0;
    for (uint8_t d : dirty)
        count += d ? 1 : 0;
    // Two dirty blocks give 4 + 2 x (4 + 135168) = 270348 bytes; none gives four zero bytes.
    list.reserve(4 + size_t(count) * (4 + block_bytes()));
    put_le32(list, count);
    for (uint32_t b = 0; b < dirty.size(); b++) {
        if (!dirty[b])
            continue;
        put_le32(list, b);
        const uint8_t *p = data.data() + size_t(b) * block_bytes();
        list.insert(list.end(), p, p + block_bytes());
    }
    out.swap(list);
}

bool nand_device::apply_changes(const uint8_t *list, size_t length, std::string &reason) {
    if (!list || length < 4)
        return true;
    uint32_t count = le32(list);
    if (count == 0)
        return true;
    if (!usable()) {
        reason = "NAND change list given to a flash without contents";
        return false;
    }
    size_t pos = 4;
    // Starting at -1 in a signed 64-bit value lets block 0 come first, while each later index must
    // be higher, which also rejects duplicates.
    int64_t previous = -1;
    for (uint32_t k = 0; k < count; k++) {
        // `pos` never passes `length`, as an entry is checked before it is stepped over, so these
        // unsigned subtractions cannot wrap.
        if (length - pos < 4) {
            reason = "NAND change list ends inside entry " + std::to_string(k);
            return false;
        }
        uint32_t index = le32(list + pos);
        if (index >= block_count()) {
            reason = "NAND change list names block " + std::to_string(index) + " of " +
                     std::to_string(block_count());
            return false;
        }
        if (int64_t(index) <= previous) {
            reason = "NAND change list blocks out of order at block " + std::to_string(index);
            return false;
        }
        if (length - pos - 4 < block_bytes()) {
            reason = "NAND change list ends inside block " + std::to_string(index);
            return false;
        }
        std::memcpy(data.data() + size_t(index) * block_bytes(), list + pos + 4, block_bytes());
        dirty[index] = 1;
        previous = index;
        pos += 4 + block_bytes();
    }
    return true;
}

// Works on the marked blocks alone, so the result equals the image only if that image is the one
// the contents were loaded from.
void nand_device::revert_dirty_blocks(const uint8_t *image, size_t length) {
    for (uint32_t b = 0; b < dirty.size(); b++) {
        if (!dirty[b])
            continue;
        size_t at = size_t(b) * block_bytes();
        if (image && usable() && length >= at + block_bytes())
            std::memcpy(data.data() + at, image + at, block_bytes());
        dirty[b] = 0;
    }
}

void nand_device::save_state(std::vector<uint8_t> &out) const {
    state_writer w(out);
    // Field size picks the width: five one-byte and four 32-bit fields take 21 bytes, followed by
    // the page buffer and the change list.
    visit_registers(*this, [&](const auto &v) {
        if constexpr (sizeof(v) == 1)
            w.write_u8(v);
        else
            w.write_u32(v);
    });
    if (page_buffer.size() == page_size)
        w.write_bytes(page_buffer.data(), page_size);
    else
        out.resize(out.size() + page_size, 0);
    std::vector<uint8_t> changes;
    export_changes(changes);
    w.write_bytes(changes.data(), changes.size());
}

// Listed blocks are laid over the current contents; blocks already dirty but not listed stay as
// they are, so an exact restore needs revert_dirty_blocks first. Row and column are taken
// unchecked, as the code that indexes with them compares them with the geometry.
void nand_device::load_state(state_reader &in) {
    visit_registers(*this, [&](auto &v) {
        if constexpr (sizeof(v) == 1)
            v = in.read_u8();
        else
            v = in.read_u32();
    });
    if (!known_state(state)) {
        state = NAND_IDLE;
        in.error = true;
    }
    if (read_mode > 2) {
        read_mode = 0;
        in.error = true;
    }
    aux_read = aux_read ? 1 : 0;
    if (page_buffer.size() == page_size)
        in.read_bytes(page_buffer.data(), page_size);
    else
        in.take(page_size);

    uint32_t count = in.read_u32();
    if (count == 0)
        return;
    if (count > block_count() || !usable()) {
        in.error = true;
        return;
    }
    int64_t previous = -1;
    for (uint32_t k = 0; k < count; k++) {
        if (in.remaining() < 4) {
            in.error = true;
            return;
        }
        uint32_t index = in.read_u32();
        if (index >= block_count() || int64_t(index) <= previous) {
            in.error = true;
            return;
        }
        const uint8_t *bytes = in.take(block_bytes());
        if (!bytes)
            return;
        std::memcpy(data.data() + size_t(index) * block_bytes(), bytes, block_bytes());
        dirty[index] = 1;
        previous = index;
    }
}
