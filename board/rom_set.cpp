/*
 * Opens a folder or zip archive as a list of ROM files, checks it against a game's table and
 * builds the memory images from it. rom_source hides where the bytes come from; verification finds
 * a table row's file by name, else by size and CRC-32, and loading verifies first, then reads the
 * files and checks them again. Checksums of folder files are computed on demand and kept in the
 * entry, so one open source can be tested against several games without rehashing. Failures are
 * reported as message text.
 */
#include "board/rom_set.h"

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/host_file.h"
#include "core/safe_file.h"

namespace fs = std::filesystem;

namespace {

// char8_t text makes the path library read the bytes as UTF-8; with a plain char string the result
// would depend on the system's narrow encoding.
fs::path utf8_path(const std::string &s) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(s.data()), s.size()));
}

std::string utf8_name(const fs::path &p) {
    std::u8string u = p.filename().u8string();
    return std::string(reinterpret_cast<const char *>(u.data()), u.size());
}

// Folds just the letters A to Z, so the result does not depend on the locale. "U23" equals "u23";
// "u23.bin" fails because `b` ends first, and "u2" fails at the last test because `b` goes on.
bool same_name(const std::string &a, const char *b) {
    size_t n = a.size();
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (y == 0)
            return false;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return b[n] == 0;
}

// The part of an archive name after its folders: after the last '/', or
// when there is none after the last '\'.
std::string base_name(const std::string &name) {
    size_t cut = name.rfind('/');
    if (cut == std::string::npos)
        cut = name.rfind('\\');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// `source.error` stays empty for a path that does not exist, and the message is then just "cannot
// open" and the path.
std::string open_failure(const char *path, const rom_source &source) {
    if (!path)
        return "cannot open (none)";
    std::string m = std::string("cannot open ") + path;
    // A member of an unzipped set picked on its own: the set is its folder.
    if (source.not_zip && rom_set_file_name(base_name(path)))
        return m + ": it is one file of a ROM set; choose the folder that holds it, or a zip archive";
    if (!source.error.empty())
        m += ": " + source.error;
    return m;
}

std::string hex32(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

void append_list(std::string &list, const char *name) {
    if (!list.empty())
        list += ", ";
    list += name;
}

// "u23: wrong CRC-32 (expected 1A2B3C4D, found 00000000)"; entries apart by
// "; " as their texts hold commas.
void append_wrong(std::string &list, const char *name, const char *what, const std::string &expected,
                  const std::string &found) {
    if (!list.empty())
        list += "; ";
    list += std::string(name) + ": wrong " + what + " (expected " + expected + ", found " + found + ")";
}

// Why a folder file could not be opened, from sf_open_regular's errno
// (EINVAL: it is no regular file).
std::string open_failure(int err) {
    return err == EINVAL ? "not a regular file" : std::strerror(err);
}

}  // namespace

bool rom_set_file_name(const std::string &name) {
    for (int g = 0; g < GAME_COUNT; g++)
        for (const rom_file *f = game_info(g)->roms; f->name; f++)
            if (same_name(name, f->name))
                return true;
    return false;
}

bool read_file_vec(const std::string &path, std::vector<uint8_t> &out, size_t limit) {
    std::string reason;
    if (sf_read_file(path, out, limit, reason))
        return true;
    if (reason == "too large")
        out.clear();
    return false;
}

// Resets every field first, so the same object can be opened again. Folders are listed with sizes
// alone, while an archive is read whole into memory, because later extraction works from those
// bytes. On failure `error` holds the cause, or stays empty when the path is null, empty or
// missing.
bool rom_source::open(const char *path) {
    opened = false;
    is_zip = false;
    // The zip reader was opened over `zip_data`, so it is closed before those bytes go.
    zip.close();
    entries.clear();
    zip_data.clear();
    folder.clear();
    error.clear();
    not_zip = false;
    if (!path || !*path)
        return false;
    std::string p = path;
    file_kind kind = sf_file_kind(p);
    if (kind == file_kind::missing)
        return false;
    if (kind == file_kind::directory) {
        std::error_code ec;
        fs::directory_iterator it(utf8_path(p), ec);
        if (ec) {
            error = "it cannot be read (" + ec.message() + ")";
            return false;
        }
        folder = p;
        std::vector<std::string> names;
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
            names.push_back(utf8_name(it->path()));
        // Listing order differs between file systems; sorting keeps the
        // choice among same-content files the same everywhere.
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            // Sub-folders, FIFOs, devices, sockets and oversized files are
            // no set members, but are kept with what they are, so that a
            // set file in such a place is not called missing.  Only regular
            // files are opened: opening a FIFO would block.
            std::string file = folder + "/" + name;
            file_kind k = sf_file_kind(file);
            if (k == file_kind::missing)
                continue;
            rom_source_entry e;
            e.name = name;
            if (k != file_kind::regular && k != file_kind::unreadable) {
                e.unreadable = sf_kind_text(k);
            } else {
                std::string reason;
                int fd = sf_open_regular(file, reason);
                if (fd < 0 && errno == ENOENT)
                    continue;
                if (fd < 0) {
                    e.unreadable = open_failure(errno);
                } else if (!host_file_size(fd, e.size)) {
                    e.unreadable = std::strerror(errno);
                } else {
                    if (e.size > ROM_FOLDER_FILE_LIMIT)
                        e.unreadable = "larger than " + std::to_string(ROM_FOLDER_FILE_LIMIT) + " bytes";
                }
                if (fd >= 0)
                    host_close(fd);
            }
            // An unusable entry has no CRC-32 to compute.
            e.crc_known = !e.unreadable.empty();
            // A readable entry is stored without its CRC-32; entry_crc reads the file when a check
            // first asks for it.
            entries.push_back(std::move(e));
        }
        opened = true;
        return true;
    }
    std::string reason;
    int fd = sf_open_regular(p, reason);
    if (fd < 0) {
        error = errno == EINVAL ? "not a regular file or folder"
                                : std::string("it cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    // Told from the size first: an archive over the cap is not read at all.
    uint64_t size = 0;
    if (host_file_size(fd, size) && size > ROM_READ_LIMIT) {
        host_close(fd);
        error = "archive too large (over 512 MiB)";
        return false;
    }
    bool read = sf_read_fd(fd, zip_data, ROM_READ_LIMIT, reason);
    host_close(fd);
    if (!read) {
        zip_data.clear();
        error = reason == "too large" ? std::string("archive too large (over 512 MiB)")
                                      : "it cannot be read (" + reason + ")";
        return false;
    }
    if (!zip.open(zip_data.data(), zip_data.size(), reason, &not_zip)) {
        zip_data.clear();
        zip_data.shrink_to_fit();
        error = not_zip ? "not a zip archive (a ROM set is a zip archive or a folder)"
                        : "damaged zip archive (" + reason + ")";
        return false;
    }
    is_zip = true;
    size_t n = zip.entry_count();
    for (size_t i = 0; i < n; i++) {
        zip_entry_info info;
        if (!zip.stat(i, info) || info.is_directory)
            continue;
        rom_source_entry e;
        // Folders inside the archive are dropped, so "set/u23" is matched as "u23"; of two usable
        // entries left with the same name, find takes the first.
        e.name = base_name(info.name);
        e.size = info.size;
        e.crc32 = info.crc32;
        // Directories and records that cannot be described are skipped, so the archive's own index
        // is kept: with a folder record at 0, u23 at archive index 1 becomes entries[0].
        e.zip_index = int32_t(i);
        // This CRC-32 comes from the archive's directory, not from the data, which is why
        // rom_set_load computes it again.
        e.crc_known = true;
        entries.push_back(std::move(e));
    }
    opened = true;
    return true;
}

bool rom_source::read_entry(size_t index, std::vector<uint8_t> &out, uint64_t limit, bool &crc_mismatch) {
    crc_mismatch = false;
    if (index >= entries.size())
        return false;
    const rom_source_entry &e = entries[index];
    if (e.size > limit || !e.unreadable.empty())
        return false;
    if (e.zip_index >= 0) {
        std::string reason;
        return zip.extract(size_t(e.zip_index), out, limit, reason, &crc_mismatch);
    }
    return read_file_vec(folder + "/" + e.name, out, size_t(std::min<uint64_t>(limit, ROM_READ_LIMIT)));
}

// Reads a file straight into the caller's memory, which must hold `size` bytes, and `size` must
// equal the listed one. After a failure `dst` may be partly written, so the caller must discard
// it.
bool rom_source::read_entry_into(size_t index, uint8_t *dst, uint64_t size, std::string &reason) {
    if (index >= entries.size() || entries[index].size != size || !entries[index].unreadable.empty()) {
        reason = index < entries.size() && !entries[index].unreadable.empty() ? entries[index].unreadable
                                                                               : "it has another size";
        return false;
    }
    const rom_source_entry &e = entries[index];
    if (e.zip_index >= 0)
        return zip.extract_to(size_t(e.zip_index), dst, size, reason);
    int fd = sf_open_regular(folder + "/" + e.name, reason);
    if (fd < 0) {
        reason = open_failure(errno);
        return false;
    }
    uint64_t got = 0;
    bool ok = true;
    // Set ahead for the two cases that have no errno: the file ends early, or a byte remains after
    // `size`.
    reason = "it changed size since the set was opened";
    while (ok && got < size) {
        // A read may return less than asked, so the loop continues from `got`; pieces are capped
        // at 16 MiB, which splits a 132 MiB NAND file into at least nine reads.
        int64_t n = host_read(fd, dst + got, size_t(std::min<uint64_t>(size - got, 0x1000000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            reason = std::strerror(errno);
        if (n <= 0)
            ok = false;
        else
            got += uint64_t(n);
    }
    // the file must end here, not have grown since it was listed
    uint8_t extra;
    ok = ok && host_read(fd, &extra, 1) == 0;
    host_close(fd);
    return ok;
}

// Returns the entry's CRC-32, computing it once for a folder file. A failed read marks the entry
// unreadable and still returns a number, so callers must look at `unreadable` afterwards. The
// index must be in range.
uint32_t rom_source::entry_crc(size_t index) {
    rom_source_entry &e = entries[index];
    if (!e.crc_known) {
        // Folder files are checked in pieces; nothing the size of a whole
        // file is held for it.
        std::string reason;
        int fd = sf_open_regular(folder + "/" + e.name, reason);
        if (fd >= 0) {
            std::vector<uint8_t> chunk(0x100000);
            uint32_t crc = 0;
            uint64_t total = 0;
            bool failed = false;
            for (;;) {
                int64_t n = host_read(fd, chunk.data(), chunk.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    failed = true;
                if (n <= 0)
                    break;
                crc = tb_crc32(crc, chunk.data(), size_t(n));
                total += uint64_t(n);
                if (total > ROM_FOLDER_FILE_LIMIT)
                    break;
            }
            // errno is used before host_close, which could change it.
            if (failed)
                e.unreadable = std::strerror(errno);
            else if (total <= ROM_FOLDER_FILE_LIMIT)
                e.crc32 = crc;
            host_close(fd);
        } else {
            e.unreadable = open_failure(errno);
        }
        e.crc_known = true;
    }
    return e.crc32;
}

// A name match wins whatever the contents, so that verification can report a wrong size or
// checksum for that file. Without one, the same size and CRC-32 will do: a renamed 0x200000-byte
// file with CRC 0x15321B30 is still taken as vantrele_u4. `by_name` tells the caller which it was.
int rom_source::find(const rom_file &file, bool *by_name) {
    if (by_name)
        *by_name = false;
    for (size_t i = 0; i < entries.size(); i++) {
        if (entries[i].unreadable.empty() && same_name(entries[i].name, file.name)) {
            if (by_name)
                *by_name = true;
            return int(i);
        }
    }
    // The size is compared first, so files that cannot match are not read for their checksum.
    for (size_t i = 0; i < entries.size(); i++)
        // Unusable ones are never read; reading may find one unreadable.
        if (entries[i].size == file.size && entries[i].unreadable.empty() && entry_crc(i) == file.crc32 &&
            entries[i].unreadable.empty())
            return int(i);
    return -1;
}

// find passes over such entries, so this tells a file that is present but unusable from one that
// is absent.
const rom_source_entry *rom_source::unusable(const rom_file &file) const {
    for (const rom_source_entry &e : entries)
        if (!e.unreadable.empty() && same_name(e.name, file.name))
            return &e;
    return nullptr;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. Game
// 0 is also a real game, so `game` alone does not show that the images are empty.
void rom_images::clear() {
    game = 0;
    std::vector<uint64_t>().swap(program_words);
    nand_image.release();
    std::vector<uint8_t>().swap(sound_rom);
    fingerprint = 0;
}

// Goes through the game's whole list and gathers the problems before answering, so one message
// covers the set. A file found by content needs no more checks, as its size and CRC-32 already
// matched. `message` is left alone on success.
bool rom_set_verify_source(int game, rom_source &source, std::string &message, const game_def **identified) {
    if (identified)
        *identified = nullptr;
    const game_def *def = game_info(game);
    if (!def) {
        message = "unknown game " + std::to_string(game);
        return false;
    }
    std::string missing, wrong, unreadable;
    for (const rom_file *f = def->roms; f->name; f++) {
        bool by_name = false;
        int i = source.find(*f, &by_name);
        if (i < 0) {
            // There under its name but unusable: say what it is, not "missing".
            const rom_source_entry *there = source.unusable(*f);
            if (there)
                append_list(unreadable, (std::string(f->name) + " (" + there->unreadable + ")").c_str());
            else
                append_list(missing, f->name);
        } else if (by_name) {
            rom_source_entry &e = source.entries[size_t(i)];
            // sizes compared whole: a 4 GiB + 2 MiB entry is not a 2 MiB file
            if (e.size != f->size) {
                append_wrong(wrong, f->name, "size", std::to_string(f->size) + " bytes", std::to_string(e.size));
            } else {
                // Computing the checksum may itself find the file unreadable, so that is asked
                // before the values are compared.
                uint32_t crc = source.entry_crc(size_t(i));
                if (!e.unreadable.empty())
                    append_list(unreadable, (std::string(f->name) + " (" + e.unreadable + ")").c_str());
                else if (crc != f->crc32)
                    append_wrong(wrong, f->name, "CRC-32", hex32(f->crc32), hex32(crc));
            }
        }
    }
    if (missing.empty() && wrong.empty() && unreadable.empty())
        return true;
    const game_def *other = nullptr;
    if (identified) {
        // The inner calls pass no `identified`, so they do not search in turn and the recursion
        // stops at one level.
        for (int g = 0; g < GAME_COUNT && !other; g++) {
            std::string scratch;
            if (g != game && rom_set_verify_source(g, source, scratch))
                other = game_info(g);
        }
        *identified = other;
    }
    std::string m = std::string(def->title) + " (ROM set '" + def->set_name + "'): ";
    if (!missing.empty())
        m += "missing " + missing;
    if (!wrong.empty()) {
        if (!missing.empty())
            m += "; ";
        m += wrong;
    }
    if (!unreadable.empty()) {
        if (!missing.empty() || !wrong.empty())
            m += "; ";
        m += "cannot be read: " + unreadable;
    }
    if (other)
        m += std::string(" - this looks like the set for ") + other->title;
    message = std::move(m);
    return false;
}

bool rom_set_verify(int game, const char *path, std::string &message, const game_def **identified) {
    // Cleared here as well, because a source that fails to open returns before
    // rom_set_verify_source can do it.
    if (identified)
        *identified = nullptr;
    rom_source source;
    if (!source.open(path)) {
        message = open_failure(path, source);
        return false;
    }
    return rom_set_verify_source(game, source, message, identified);
}

const game_def *rom_set_identify(const char *path) {
    // One source serves all games, so a folder file's checksum is computed at most once. duvess15
    // and duvessov list the same u23 and u24; their program and NAND files tell them apart.
    rom_source source;
    if (!source.open(path))
        return nullptr;
    for (int g = 0; g < GAME_COUNT; g++) {
        std::string scratch;
        if (rom_set_verify_source(g, source, scratch))
            return game_info(g);
    }
    return nullptr;
}

namespace {

// Fills with 0xFF the bytes of the NAND region that none of the game's NAND
// files covers.
void fill_uncovered_nand(uint8_t *region, size_t size, const game_def *def) {
    std::vector<std::pair<size_t, size_t>> spans;
    for (const rom_file *f = def->roms; f->name; f++) {
        if (f->region == ROM_REGION_NAND && f->offset < size)
            spans.emplace_back(f->offset, std::min(size, size_t(f->offset) + f->size));
    }
    std::sort(spans.begin(), spans.end());
    size_t at = 0;
    // `at` is the end of what is covered so far. Spans (0, 4) and (6, 8) in a region of 10 bytes
    // fill bytes 4 to 5 and 8 to 9; taking the maximum keeps a span that lies inside an earlier
    // one from moving `at` back.
    for (const auto &s : spans) {
        if (s.first > at)
            std::memset(region + at, 0xFF, s.first - at);
        at = std::max(at, s.second);
    }
    if (at < size)
        std::memset(region + at, 0xFF, size - at);
}

}  // namespace

bool rom_set_load(int game, const char *path, rom_images &images, std::string &message) {
    rom_source source;
    if (!source.open(path)) {
        message = open_failure(path, source);
        return false;
    }
    if (!rom_set_verify_source(game, source, message))
        return false;
    const game_def *def = game_info(game);

    // Everything is built aside and only moved into the images once every
    // file has been read and checked, so a failure leaves them as they were.
    std::vector<uint8_t> program(ROM_PROGRAM_REGION_SIZE, 0xFF);
    // The NAND region is written once: 0xFF only where no file goes, then
    // the files (its buffer is shared with the NAND contents at power-on).
    image_bytes nand;
    // A buffer from `create` can be mapped copy-on-write by the NAND device, which one from
    // `allocate` cannot.
    nand.create(ROM_NAND_REGION_SIZE);
    fill_uncovered_nand(nand.data(), nand.size(), def);
    std::vector<uint8_t> sound(ROM_SOUND_REGION_SIZE, 0xFF);
    uint32_t fingerprint = 0;
    for (const rom_file *f = def->roms; f->name; f++) {
        uint8_t *base = f->region == ROM_REGION_PROGRAM ? program.data()
                        : f->region == ROM_REGION_NAND  ? nand.data()
                                                        : sound.data();
        // Offset plus size of a table row must fit its region, as with u24: 0x400000 + 0x400000 =
        // 0x800000, exactly the sound region's end.
        uint8_t *dst = base + f->offset;
        int i = source.find(*f);
        std::string reason = "it is not in the set";
        bool ok = i >= 0 && source.read_entry_into(size_t(i), dst, f->size, reason);
        // The directory (or the file read during verification) may not match
        // the data actually read now: check what is about to be loaded.
        uint32_t crc = ok ? tb_crc32(dst, f->size) : 0;
        if (ok && crc != f->crc32) {
            ok = false;
            reason = "its data does not match its CRC-32";
        }
        if (!ok) {
            message = std::string("cannot read ") + f->name + ": " + reason;
            return false;
        }
        // The swap comes after the checksum, which covers the bytes as stored. Stored bytes 12 34
        // 56 78 become 34 12 78 56.
        if (f->swap16)
            for (size_t j = 0; j + 1 < f->size; j += 2)
                std::swap(dst[j], dst[j + 1]);
        if (f->region == ROM_REGION_PROGRAM) {
            fingerprint = crc;
            // Repeats the file through the rest of the region: a 0x200000-byte program at offset 0
            // is copied once, to 0x200000, and the next copy would pass 0x400000. The size test
            // keeps an empty file from looping forever.
            for (uint64_t at = uint64_t(f->offset) + f->size; f->size && at + f->size <= ROM_PROGRAM_REGION_SIZE;
                 at += f->size)
                std::copy_n(program.begin() + f->offset, f->size, program.begin() + ptrdiff_t(at));
        }
    }
    std::vector<uint64_t> words(ROM_PROGRAM_WORDS);
    for (size_t w = 0; w < ROM_PROGRAM_WORDS; w++) {
        // The first byte becomes the highest: 01 02 03 04 05 06 07 08 gives 0x0102030405060708.
        uint64_t v = 0;
        for (int b = 0; b < 8; b++)
            v = (v << 8) | program[w * 8 + size_t(b)];
        words[w] = v;
    }
    // Just moves and plain assignments remain, so nothing can fail halfway. Moving the NAND buffer
    // also keeps it shareable, where a copy would be plain.
    images.game = game;
    images.program_words = std::move(words);
    images.nand_image = std::move(nand);
    images.sound_rom = std::move(sound);
    images.fingerprint = fingerprint;
    return true;
}
