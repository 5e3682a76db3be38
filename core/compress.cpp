/*
 * Wraps zlib's one-call functions and a libzip archive held in memory. A zip_reader keeps a source
 * and an archive handle: open sets both or leaves both null, and close releases both through the
 * archive. The other methods work on that open archive. extract checks the entry's size against
 * the limit and makes room, then extract_to does the reading and compares what came out with the
 * directory.
 */
#include "core/compress.h"

#include <zip.h>
#include <zlib.h>

#include <climits>

// zlib's crc32 takes its length as a uInt, so a larger buffer goes in as pieces of at most
// UINT_MAX bytes, with the running value carried from one to the next. Size 0 skips the loop and
// gives crc back unchanged.
uint32_t tb_crc32(uint32_t crc, const void *data, size_t size) {
    const Bytef *p = static_cast<const Bytef *>(data);
    uLong c = crc;
    while (size > 0) {
        uInt n = size > UINT_MAX ? UINT_MAX : uInt(size);
        c = crc32(c, p, n);
        p += n;
        size -= n;
    }
    return uint32_t(c);
}

size_t tb_compress_bound(size_t size) { return compressBound(uLong(size)); }

bool tb_compress(std::vector<uint8_t> &out, const void *data, size_t size, int level) {
    uLongf len = compressBound(uLong(size));
    // Sized for the worst case first, so compress2 cannot run out of room. len goes in as the room
    // available and comes back as the bytes used, which the second resize cuts to.
    out.resize(len);
    if (compress2(out.data(), &len, static_cast<const Bytef *>(data), uLong(size), level) != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(len);
    return true;
}

bool tb_uncompress(std::vector<uint8_t> &out, const void *data, size_t size, size_t expected_size) {
    out.resize(expected_size);
    uLongf len = uLongf(expected_size);
    // uncompress wants a non-null destination even for an empty result
    uint8_t dummy = 0;
    int rc = uncompress(expected_size ? out.data() : &dummy, &len, static_cast<const Bytef *>(data), uLong(size));
    // A stream that ends early still returns Z_OK with a smaller len, so the length is compared as
    // well. One that holds more than expected_size fails in uncompress for lack of room.
    if (rc != Z_OK || len != expected_size) {
        out.clear();
        return false;
    }
    return true;
}

struct zip_reader::impl {
    zip_source_t *src = nullptr;
    zip_t *archive = nullptr;
};

zip_reader::zip_reader() : p(std::make_unique<impl>()) {}
zip_reader::~zip_reader() { close(); }

bool zip_reader::open(const void *data, size_t size, std::string &reason, bool *not_zip) {
    // Lets one reader be opened again: the earlier archive is released before its handles are
    // overwritten.
    close();
    if (not_zip)
        *not_zip = false;
    // libzip takes no bytes at all for an empty archive; no zip file is empty.
    if (size == 0) {
        reason = "the file is empty";
        if (not_zip)
            *not_zip = true;
        return false;
    }
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    p->src = zip_source_buffer_create(data, size, 0, &err);
    if (!p->src) {
        reason = zip_error_strerror(&err);
        zip_error_fini(&err);
        return false;
    }
    // On success the archive owns the source, so from here on only the archive may be released.
    p->archive = zip_open_from_source(p->src, ZIP_RDONLY, &err);
    if (!p->archive) {
        reason = zip_error_strerror(&err);
        if (not_zip)
            *not_zip = zip_error_code_zip(&err) == ZIP_ER_NOZIP;
        zip_error_fini(&err);
        // A failed open does not take over the source, so it is freed here. The texts and codes
        // above are read out of err before zip_error_fini.
        zip_source_free(p->src);
        p->src = nullptr;
        return false;
    }
    zip_error_fini(&err);
    return true;
}

// Does nothing on a reader that is not open, so the destructor and open can call it in any state.
void zip_reader::close() {
    if (p && p->archive) {
        // Discarding closes the archive without trying to write anything back.
        zip_discard(p->archive);  // also frees the source
        p->archive = nullptr;
        p->src = nullptr;
    }
}

size_t zip_reader::entry_count() const {
    if (!p->archive)
        return 0;
    zip_int64_t n = zip_get_num_entries(p->archive, 0);
    // The count is signed and negative on error; the cast alone would turn -1 into a huge number
    // of entries.
    return n < 0 ? 0 : size_t(n);
}

bool zip_reader::stat(size_t index, zip_entry_info &info) const {
    if (!p->archive)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(p->archive, zip_uint64_t(index), 0, &st) != 0)
        return false;
    // st.valid says which fields libzip filled in. One it could not supply becomes an empty name
    // or 0, so a size of 0 may also mean unknown.
    info.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    info.size = (st.valid & ZIP_STAT_SIZE) ? uint64_t(st.size) : 0;
    info.crc32 = (st.valid & ZIP_STAT_CRC) ? uint32_t(st.crc) : 0;
    // Zip has no separate directory record: "a/" is a directory, "a/b" is a file.
    info.is_directory = !info.name.empty() && info.name.back() == '/';
    return true;
}

bool zip_reader::extract(size_t index, std::vector<uint8_t> &out, uint64_t max_size, std::string &reason,
                         bool *crc_mismatch) {
    if (crc_mismatch)
        *crc_mismatch = false;
    zip_entry_info info;
    if (!stat(index, info)) {
        reason = "cannot read the archive directory";
        return false;
    }
    // Tested before the resize, so a huge size claimed by the directory never leads to an
    // allocation. With max_size 1000, an entry of 1000 bytes passes and one of 1001 is refused.
    if (info.size > max_size) {
        reason = "entry too large";
        return false;
    }
    out.resize(size_t(info.size));
    if (!extract_to(index, out.data(), info.size, reason, crc_mismatch)) {
        out.clear();
        return false;
    }
    return true;
}

// dst must have room for size bytes. When the data turns out bad, dst may already hold part of it;
// extract clears its vector for that reason.
bool zip_reader::extract_to(size_t index, uint8_t *dst, uint64_t size, std::string &reason, bool *crc_mismatch) {
    if (crc_mismatch)
        *crc_mismatch = false;
    zip_entry_info info;
    if (!stat(index, info)) {
        reason = "cannot read the archive directory";
        return false;
    }
    if (info.size != size) {
        reason = "entry has another size";
        return false;
    }
    zip_file_t *f = zip_fopen_index(p->archive, zip_uint64_t(index), 0);
    if (!f) {
        // No file handle exists yet, so the error is taken from the archive.
        switch (zip_error_code_zip(zip_get_error(p->archive))) {
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_ENCRNOTSUPP:
            reason = "it is encrypted";
            break;
        case ZIP_ER_COMPNOTSUPP: {
            zip_stat_t st;
            zip_stat_init(&st);
            reason = "it is compressed with a method this program cannot read";
            // Asks for the entry again because zip_entry_info does not carry the compression
            // method.
            if (zip_stat_index(p->archive, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD))
                reason += " (method " + std::to_string(st.comp_method) + ")";
            break;
        }
        default:
            reason = zip_strerror(p->archive);
        }
        return false;
    }
    zip_uint64_t done = 0;
    while (done < size) {
        // zip_fread may give fewer bytes than asked, so it is called until the entry is full. 0 is
        // the end of the data and a negative value an error; both leave done short.
        zip_int64_t n = zip_fread(f, dst + done, size - done);
        if (n <= 0)
            break;
        done += zip_uint64_t(n);
    }
    // A short read, or bytes left over, means the data does not match the
    // directory; libzip's own CRC check is reported through fread/fclose.
    uint8_t extra;
    // Asking for one more byte finds data longer than the directory says, and also takes libzip to
    // the end of the entry, where it compares the CRC. For an empty entry this is the only read.
    bool overlong = done == size && zip_fread(f, &extra, 1) > 0;
    // Must come before zip_fclose, which frees f and its error with it.
    int code = zip_error_code_zip(zip_file_get_error(f));
    bool bad_crc = code == ZIP_ER_CRC;
    int close_rc = zip_fclose(f);
    if (done != size || overlong || close_rc != 0 || bad_crc) {
        if (bad_crc)
            reason = "its data does not match its CRC-32";
        else if (code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA)
            reason = "its compressed data is damaged";
        else
            reason = "its data does not match its directory entry";
        if (crc_mismatch)
            *crc_mismatch = bad_crc;
        return false;
    }
    return true;
}
