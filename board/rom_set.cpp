#include "board/rom_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path utf8_path(const std::string &s) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(s.data()), s.size()));
}

std::string utf8_name(const fs::path &p) {
    std::u8string u = p.filename().u8string();
    return std::string(reinterpret_cast<const char *>(u.data()), u.size());
}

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

void append_list(std::string &list, const char *name) {
    if (!list.empty())
        list += ", ";
    list += name;
}

}  // namespace

bool read_file_vec(const std::string &path, std::vector<uint8_t> &out, size_t limit) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in)
        return false;
    out.clear();
    std::error_code ec;
    uintmax_t hint = fs::file_size(utf8_path(path), ec);
    if (!ec && hint <= limit)
        out.reserve(size_t(hint) + 1);
    const size_t chunk = 0x100000;
    for (;;) {
        size_t old = out.size();
        out.resize(old + chunk);
        in.read(reinterpret_cast<char *>(out.data() + old), std::streamsize(chunk));
        size_t got = size_t(in.gcount());
        out.resize(old + got);
        if (out.size() > limit || in.bad()) {
            out.clear();
            out.shrink_to_fit();
            return false;
        }
        if (got < chunk)
            break;
    }
    return true;
}

bool rom_source::open(const char *path) {
    opened = false;
    is_zip = false;
    zip.close();
    entries.clear();
    zip_data.clear();
    folder.clear();
    if (!path || !*path)
        return false;
    std::string p = path;
    std::error_code ec;
    if (fs::is_directory(utf8_path(p), ec)) {
        folder = p;
        std::vector<std::string> names;
        for (fs::directory_iterator it(utf8_path(p), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code dec;
            if (it->is_directory(dec))
                continue;
            names.push_back(utf8_name(it->path()));
        }
        // Listing order differs between file systems; sorting keeps the
        // choice among same-content files the same everywhere.
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            std::ifstream f(utf8_path(folder + "/" + name), std::ios::binary | std::ios::ate);
            if (!f)
                continue;
            std::streamoff end = f.tellg();
            if (end < 0 || uint64_t(end) > ROM_FOLDER_FILE_LIMIT)
                continue;
            rom_source_entry e;
            e.name = name;
            e.size = uint64_t(end);
            entries.push_back(std::move(e));
        }
        opened = true;
        return true;
    }
    if (!read_file_vec(p, zip_data))
        return false;
    std::string reason;
    if (!zip.open(zip_data.data(), zip_data.size(), reason)) {
        zip_data.clear();
        zip_data.shrink_to_fit();
        return false;
    }
    is_zip = true;
    size_t n = zip.entry_count();
    for (size_t i = 0; i < n; i++) {
        zip_entry_info info;
        if (!zip.stat(i, info) || info.is_directory)
            continue;
        rom_source_entry e;
        e.name = base_name(info.name);
        e.size = info.size;
        e.crc32 = info.crc32;
        e.zip_index = int32_t(i);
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
    if (e.size > limit)
        return false;
    if (e.zip_index >= 0) {
        std::string reason;
        return zip.extract(size_t(e.zip_index), out, limit, reason, &crc_mismatch);
    }
    return read_file_vec(folder + "/" + e.name, out, size_t(std::min<uint64_t>(limit, ROM_READ_LIMIT)));
}

bool rom_source::read_entry_into(size_t index, uint8_t *dst, uint64_t size, bool &crc_mismatch) {
    crc_mismatch = false;
    if (index >= entries.size() || entries[index].size != size)
        return false;
    const rom_source_entry &e = entries[index];
    if (e.zip_index >= 0) {
        std::string reason;
        return zip.extract_to(size_t(e.zip_index), dst, size, reason, &crc_mismatch);
    }
    std::ifstream in(utf8_path(folder + "/" + e.name), std::ios::binary);
    if (!in)
        return false;
    in.read(reinterpret_cast<char *>(dst), std::streamsize(size));
    if (uint64_t(in.gcount()) != size)
        return false;
    // the file must end here, not have grown since it was listed
    return in.peek() == std::ifstream::traits_type::eof();
}

uint32_t rom_source::entry_crc(size_t index) {
    rom_source_entry &e = entries[index];
    if (!e.crc_known) {
        // Folder files are checked in pieces; nothing the size of a whole
        // file is held for it.
        std::ifstream in(utf8_path(folder + "/" + e.name), std::ios::binary);
        if (in) {
            std::vector<uint8_t> chunk(0x100000);
            uint32_t crc = 0;
            uint64_t total = 0;
            while (in) {
                in.read(reinterpret_cast<char *>(chunk.data()), std::streamsize(chunk.size()));
                size_t got = size_t(in.gcount());
                crc = tb_crc32(crc, chunk.data(), got);
                total += got;
                if (total > ROM_FOLDER_FILE_LIMIT)
                    break;
            }
            if (!in.bad() && total <= ROM_FOLDER_FILE_LIMIT)
                e.crc32 = crc;
        }
        e.crc_known = true;
    }
    return e.crc32;
}

int rom_source::find(const rom_file &file, bool *by_name) {
    if (by_name)
        *by_name = false;
    for (size_t i = 0; i < entries.size(); i++) {
        if (same_name(entries[i].name, file.name)) {
            if (by_name)
                *by_name = true;
            return int(i);
        }
    }
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i].size == file.size && entry_crc(i) == file.crc32)
            return int(i);
    return -1;
}

void rom_images::clear() {
    game = 0;
    std::vector<uint64_t>().swap(program_words);
    std::vector<uint8_t>().swap(nand_image);
    std::vector<uint8_t>().swap(sound_rom);
    fingerprint = 0;
}

bool rom_set_verify_source(int game, rom_source &source, std::string &message, const game_def **identified) {
    if (identified)
        *identified = nullptr;
    const game_def *def = game_info(game);
    if (!def) {
        message = "unknown game " + std::to_string(game);
        return false;
    }
    std::string missing, wrong;
    for (const rom_file *f = def->roms; f->name; f++) {
        bool by_name = false;
        int i = source.find(*f, &by_name);
        if (i < 0) {
            append_list(missing, f->name);
        } else if (by_name) {
            // sizes compared whole: a 4 GiB + 2 MiB entry is not a 2 MiB file
            bool good = source.entries[size_t(i)].size == f->size && source.entry_crc(size_t(i)) == f->crc32;
            if (!good)
                append_list(wrong, f->name);
        }
    }
    if (missing.empty() && wrong.empty())
        return true;
    const game_def *other = nullptr;
    if (identified) {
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
        m += "wrong size or CRC: " + wrong;
    }
    if (other)
        m += std::string(" - this looks like the set for ") + other->title;
    message = std::move(m);
    return false;
}

bool rom_set_verify(int game, const char *path, std::string &message, const game_def **identified) {
    if (identified)
        *identified = nullptr;
    rom_source source;
    if (!source.open(path)) {
        message = path ? std::string("cannot open ") + path : std::string("cannot open (none)");
        return false;
    }
    return rom_set_verify_source(game, source, message, identified);
}

const game_def *rom_set_identify(const char *path) {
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

bool rom_set_load(int game, const char *path, rom_images &images, std::string &message) {
    rom_source source;
    if (!source.open(path)) {
        message = path ? std::string("cannot open ") + path : std::string("cannot open (none)");
        return false;
    }
    if (!rom_set_verify_source(game, source, message))
        return false;
    const game_def *def = game_info(game);

    // Everything is built aside and only moved into the images once every
    // file has been read and checked, so a failure leaves them as they were.
    std::vector<uint8_t> program(ROM_PROGRAM_REGION_SIZE, 0xFF);
    std::vector<uint8_t> nand(ROM_NAND_REGION_SIZE, 0xFF);
    std::vector<uint8_t> sound(ROM_SOUND_REGION_SIZE, 0xFF);
    uint32_t fingerprint = 0;
    for (const rom_file *f = def->roms; f->name; f++) {
        std::vector<uint8_t> &region = f->region == ROM_REGION_PROGRAM ? program
                                       : f->region == ROM_REGION_NAND  ? nand
                                                                       : sound;
        uint8_t *dst = region.data() + f->offset;
        int i = source.find(*f);
        bool crc_mismatch = false;
        bool ok = i >= 0 && source.read_entry_into(size_t(i), dst, f->size, crc_mismatch);
        // The directory (or the file read during verification) may not match
        // the data actually read now: check what is about to be loaded.
        uint32_t crc = ok ? tb_crc32(dst, f->size) : 0;
        if (ok && crc != f->crc32) {
            ok = false;
            crc_mismatch = true;
        }
        if (!ok) {
            message = std::string("cannot read ") + f->name;
            if (crc_mismatch)
                message += ": its data does not match its CRC-32";
            return false;
        }
        if (f->swap16)
            for (size_t j = 0; j + 1 < f->size; j += 2)
                std::swap(dst[j], dst[j + 1]);
        if (f->region == ROM_REGION_PROGRAM) {
            fingerprint = crc;
            for (uint64_t at = uint64_t(f->offset) + f->size; f->size && at + f->size <= ROM_PROGRAM_REGION_SIZE;
                 at += f->size)
                std::copy_n(program.begin() + f->offset, f->size, program.begin() + ptrdiff_t(at));
        }
    }
    std::vector<uint64_t> words(ROM_PROGRAM_WORDS);
    for (size_t w = 0; w < ROM_PROGRAM_WORDS; w++) {
        uint64_t v = 0;
        for (int b = 0; b < 8; b++)
            v = (v << 8) | program[w * 8 + size_t(b)];
        words[w] = v;
    }
    images.game = game;
    images.program_words = std::move(words);
    images.nand_image = std::move(nand);
    images.sound_rom = std::move(sound);
    images.fingerprint = fingerprint;
    return true;
}
