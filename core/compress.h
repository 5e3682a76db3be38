#pragma once
// The one place that knows the compression libraries: zlib for deflate,
// inflate and CRC-32, libzip for reading zip archives held in memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

uint32_t tb_crc32(uint32_t crc, const void *data, size_t size);
inline uint32_t tb_crc32(const void *data, size_t size) { return tb_crc32(0, data, size); }

size_t tb_compress_bound(size_t size);
// zlib stream at `level` (1 fast, 6 default); false on failure.
bool tb_compress(std::vector<uint8_t> &out, const void *data, size_t size, int level);
// Inflates exactly `expected_size` bytes; false unless the stream is whole and
// gives exactly that many.
bool tb_uncompress(std::vector<uint8_t> &out, const void *data, size_t size, size_t expected_size);

struct zip_entry_info {
    std::string name;     // as stored in the archive (may hold '/' or '\\')
    uint64_t size = 0;    // uncompressed size, 64 bits
    uint32_t crc32 = 0;   // CRC-32 from the central directory
    bool is_directory = false;
};

// A zip archive read from a buffer in memory; the buffer must outlive it.
class zip_reader {
public:
    zip_reader();
    ~zip_reader();
    zip_reader(const zip_reader &) = delete;
    zip_reader &operator=(const zip_reader &) = delete;

    // On failure *not_zip (if given) tells bytes that are no zip archive at
    // all (empty, cut short, anything else) from an archive libzip finds
    // damaged.
    bool open(const void *data, size_t size, std::string &reason, bool *not_zip = nullptr);
    void close();
    size_t entry_count() const;
    bool stat(size_t index, zip_entry_info &info) const;
    // Extracts one entry whole; refuses entries larger than max_size.  The
    // reason names what keeps an entry from being read (encrypted, an
    // unknown method, damaged compressed data, a CRC-32 mismatch).  When
    // the data does not match the directory's CRC-32, *crc_mismatch (if
    // given) is set.
    bool extract(size_t index, std::vector<uint8_t> &out, uint64_t max_size, std::string &reason,
                 bool *crc_mismatch = nullptr);
    // Extracts one entry of exactly `size` bytes into `dst` (no allocation:
    // large entries go straight where they belong).
    bool extract_to(size_t index, uint8_t *dst, uint64_t size, std::string &reason, bool *crc_mismatch = nullptr);

private:
    struct impl;
    std::unique_ptr<impl> p;
};
