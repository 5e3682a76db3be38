/*
 * Tests how a ROM set, a folder or a zip archive, is opened, verified against the game table,
 * identified and loaded into memory images. set_files builds one temporary tree of good, renamed,
 * damaged and unreadable sets, and the RomSetFiles fixture shares it between tests, so a test must
 * not change it. Verifying a zip relies on the names, sizes and CRC-32 values in its directory,
 * while loading also reads the data, so some sets verify and then fail to load. Further tests
 * cover the file reader, the CRC tail helper and the mkromset command.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "board/rom_set.h"
#include "core/compress.h"
#include "tests/board/synthetic_set.h"
#include "tests/core/test_guard.h"

namespace fs = std::filesystem;

namespace {

// A failed read is reported but does not stop the caller, which then works on whatever v holds.
std::vector<uint8_t> file_bytes(const std::string &path) {
    std::vector<uint8_t> v;
    EXPECT_TRUE(read_file_vec(path, v)) << path;
    return v;
}

// An existing file is truncated and written in place, so through a hard link this would change the
// source of the link too.
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The set-up runs in a constructor, where gtest's ASSERT macros cannot be used, so a broken step
// reports its reason and ends the process. abort runs no destructors, so the temporary folder then
// stays on disk for a look at what went wrong.
void must(bool ok, const std::string &reason) {
    if (!ok) {
        ADD_FAILURE() << reason;
        std::abort();
    }
}

// The sets the ROM-set tests look at, made once per process on first use
// and removed at exit: two generated (sparse) folders, variants made of hard
// links to their files, and zips made with the zip command.  Only the two
// full zips deflate a NAND image; the other zips are copies with renamed
// entries or small archives.
class set_files {
public:
    // Built at the first call, so a run that selects no test of this fixture does not spend time
    // on the sets.
    static set_files &get() {
        static set_files s;
        return s;
    }
    std::string root;
    // The bytes of hello.bin, which go into game 0's program file; the load tests compare the
    // loaded image with them.
    std::vector<uint8_t> program;

    std::string at(const std::string &name) const { return root + "/" + name; }
    // base(0) is root/base0, the source of the linked and zipped variants of game 0.
    std::string base(int game) const { return at("base" + std::to_string(game)); }

    ~set_files() {
        std::error_code ec;
        // closed0 has lost all its permissions and remove_all could not list it, so the owner's
        // rights come back first. Both calls take an error_code, so that a failure does not throw
        // out of a destructor.
        fs::permissions(at("closed0"), fs::perms::owner_all, ec);
        if (!root.empty())
            fs::remove_all(root, ec);
    }

private:
    std::string b0(const std::string &file) const { return base(0) + "/" + file; }

    // A folder of links: each pair is {name in the new folder, source path}.
    void link_folder(const std::string &name, const std::vector<std::pair<std::string, std::string>> &files) {
        // A name may contain a sub-folder, such as right/u23, so the parent of each link is made
        // first. A hard link shares bytes and permissions with its source: writing to it or
        // changing its mode would alter the base folder and the other sets linked to the same
        // file.
        for (const auto &[to, from] : files) {
            fs::path dst = at(name) + "/" + to;
            fs::create_directories(dst.parent_path());
            fs::create_hard_link(from, dst);
        }
        // Makes the folder even when files is empty.
        fs::create_directories(at(name));
    }
    void zip_of(const std::string &name, const std::string &dir, const std::vector<std::string> &names,
                int level = 1) {
        std::string reason;
        must(zip_files(dir, names, at(name), level, reason), reason);
    }
    void renamed_copy(const std::string &from, const std::string &to,
                      const std::vector<std::pair<std::string, std::string>> &renames) {
        // Works on a copy, so set0.zip keeps its own entry names for the tests and for the later
        // variants.
        fs::copy_file(at(from), at(to));
        std::string reason;
        must(rename_zip_entries(at(to), renames, reason), reason);
    }

    set_files() {
        root = make_temp_folder("tb77-romset");
        must(!root.empty(), "no temporary folder");
        must(read_file_vec(TB77_SH3PROGS_DIR "/hello.bin", program) && !program.empty(), "no hello.bin");
        std::string reason;
        // The two base folders come first, because the links and zips below take their files from
        // them.
        must(write_synthetic_folder(0, base(0), program, reason), reason);
        must(write_synthetic_folder(1, base(1), {}, reason), reason);

        // Three names differ from the table in case alone and u24 not at all, so the set passes
        // only if matching ignores case.
        link_folder("caps0", {{"VANTRELE_U4", b0("vantrele_u4")},
                              {"Vantrele_U2", b0("vantrele_u2")},
                              {"U23", b0("u23")},
                              {"u24", b0("u24")}});
        // None of these names is in the table, which leaves size and CRC-32 to match by.
        link_folder("renamed0", {{"program.bin", b0("vantrele_u4")},
                                 {"flash.bin", b0("vantrele_u2")},
                                 {"sound_lo", b0("u23")},
                                 {"sound_hi", b0("u24")}});
        // u23 has the wrong size under its own name; its real bytes sit
        // under another name and must not be taken instead.
        link_folder("wrongsize0", {{"vantrele_u4", b0("vantrele_u4")},
                                   {"vantrele_u2", b0("vantrele_u2")},
                                   {"spare", b0("u23")},
                                   {"u24", b0("u24")}});
        // u23 was left out of the links above, so this creates a new file. Written through a link,
        // it would have cut base0/u23 to 1000 bytes as well.
        write_bytes(at("wrongsize0/u23"), std::vector<uint8_t>(1000, 0x5A));
        // the right size but u24's bytes under the name u23
        link_folder("wrongcrc0", {{"vantrele_u4", b0("vantrele_u4")},
                                  {"vantrele_u2", b0("vantrele_u2")},
                                  {"u23", b0("u24")},
                                  {"u24", b0("u24")}});
        link_folder("missing0",
                    {{"vantrele_u4", b0("vantrele_u4")}, {"vantrele_u2", b0("vantrele_u2")}, {"u23", b0("u23")}});
        // a sub-folder named like a set file is not a set file, and is named
        link_folder("subdir0", {{"vantrele_u4", b0("vantrele_u4")},
                                {"vantrele_u2", b0("vantrele_u2")},
                                {"u24", b0("u24")},
                                {"u23/u23", b0("u23")}});
        // folder files above 256 MiB are not offered, and are named (sparse)
        link_folder("huge0", {{"vantrele_u4", b0("vantrele_u4")}, {"u23", b0("u23")}, {"u24", b0("u24")}});
        { std::ofstream(at("huge0/vantrele_u2")); }
        // Resizing sets the length without writing data, so the file takes almost no disk space.
        fs::resize_file(at("huge0/vantrele_u2"), ROM_FOLDER_FILE_LIMIT + 2);
        fs::create_directories(at("empty"));
        write_bytes(at("not_a_zip.zip"), std::vector<uint8_t>(100, 'x'));

        // Special files, which must be skipped or refused, never opened for
        // reading (a FIFO without a writer blocks the open).
        const std::vector<std::pair<std::string, std::string>> all0 = {{"vantrele_u4", b0("vantrele_u4")},
                                                                       {"vantrele_u2", b0("vantrele_u2")},
                                                                       {"u23", b0("u23")},
                                                                       {"u24", b0("u24")}};
        link_folder("fifo0", all0);
        // One name sorts before the set files and the other after them, so a walk in name order
        // meets a FIFO at both ends.
        must(mkfifo(at("fifo0/aaa_unrelated").c_str(), 0644) == 0, "mkfifo");
        must(mkfifo(at("fifo0/zzz_unrelated").c_str(), 0644) == 0, "mkfifo");
        // all0[2] is u23. It is left out here and in several sets below, so that something else
        // can take its name.
        link_folder("fifo_named0", {all0[0], all0[1], all0[3]});
        must(mkfifo(at("fifo_named0/u23").c_str(), 0644) == 0, "mkfifo");
        // u23 unusable under its name, its bytes under another: those count
        link_folder("fifo_and_copy0", {all0[0], all0[1], all0[3], {"sound_lo", b0("u23")}});
        must(mkfifo(at("fifo_and_copy0/u23").c_str(), 0644) == 0, "mkfifo");
        link_folder("socket_named0", {all0[0], all0[1], all0[3]});
        must(bound_socket(at("socket_named0/u23")), "socket");
        link_folder("zero_named0", {all0[0], all0[1], all0[3]});
        // /dev/zero has no end: a reader that followed this link and read to the end of the file
        // would not come back.
        fs::create_symlink("/dev/zero", at("zero_named0/u23"));
        link_folder("sparse_named0", {all0[0], all0[1], all0[3]});
        { std::ofstream(at("sparse_named0/u23")); }
        // Widened before the shift, as 10 << 30 does not fit into a 32-bit int.
        fs::resize_file(at("sparse_named0/u23"), uint64_t(10) << 30);
        must(mkfifo(at("fifo.zip").c_str(), 0644) == 0, "mkfifo");
        fs::create_directories(at("symlinks0"));
        for (const auto &[name, from] : all0)
            fs::create_symlink(from, at("symlinks0/" + name));
        fs::create_symlink("/dev/zero", at("symlinks0/endless"));
        link_folder("loop0", {all0[0], all0[1], all0[3]});
        // The target is relative to the link's own folder, so u23 points to itself and cannot be
        // resolved. loop.zip is made the same way.
        fs::create_symlink("u23", at("loop0/u23"));
        fs::create_symlink("loop.zip", at("loop.zip"));
        // Above the 512 MiB cap: refused from its size, never read (sparse).
        { std::ofstream(at("huge.zip")); }
        fs::resize_file(at("huge.zip"), ROM_READ_LIMIT + 1);
        // Unreadable for anyone but root: checked without root's rights.
        link_folder("noperm0", {all0[0], all0[1], all0[3]});
        // Copied, not linked: taking the permissions from a link would also close base0/u23 and
        // the sets that share it.
        fs::copy_file(b0("u23"), at("noperm0/u23"));
        chmod(at("noperm0/u23").c_str(), 0);
        link_folder("closed0", all0);
        // Done after the links are in place, since an ordinary user could not add files to the
        // folder afterwards.
        chmod(at("closed0").c_str(), 0);
        // What the file holds does not matter, as the missing permission is reported before the
        // contents are judged. It is a copy, so that not_a_zip.zip stays readable.
        fs::copy_file(at("not_a_zip.zip"), at("noperm.zip"));
        chmod(at("noperm.zip").c_str(), 0);

        const std::vector<std::string> set0 = {"vantrele_u4", "vantrele_u2", "u23", "u24"};
        // The variants below copy or read set0.zip, so it has to exist before them.
        zip_of("set0.zip", base(0), set0);
        zip_of("set1.zip", base(1), {"duvess15_u4", "duvess15_u2", "u23", "u24"});
        renamed_copy("set0.zip", "caps0.zip", {{"vantrele_u4", "VANTRELE_U4"}, {"vantrele_u2", "Vantrele_U2"},
                                               {"u23", "U23"}});
        renamed_copy("set0.zip", "nested0.zip", {{"vantrele_u4", "roms/vantrele/vantrele_u4"},
                                                 {"vantrele_u2", "roms/vantrele/vantrele_u2"},
                                                 {"u23", "roms/vantrele/u23"},
                                                 {"u24", "roms/vantrele/u24"}});
        renamed_copy("set0.zip", "backslash0.zip", {{"vantrele_u4", "roms\\vantrele_u4"},
                                                    {"vantrele_u2", "roms\\vantrele_u2"},
                                                    {"u23", "roms\\u23"},
                                                    {"u24", "roms\\u24"}});
        // Two entries end in u23; the first in archive order counts.  These
        // small archives leave the NAND image out.
        link_folder("twice0", {{"vantrele_u4", b0("vantrele_u4")},
                               {"u24", b0("u24")},
                               {"right/u23", b0("u23")},
                               {"wrong/u23", b0("u24")}});
        // The order of the names becomes the order of the entries, which is the one difference
        // between these two archives.
        zip_of("twice_wrong_first.zip", at("twice0"), {"vantrele_u4", "wrong/u23", "right/u23", "u24"});
        zip_of("twice_right_first.zip", at("twice0"), {"vantrele_u4", "right/u23", "wrong/u23", "u24"});

        // Data that no longer matches a correct directory entry: u23 is
        // stored uncompressed, then one of its bytes is flipped in place.
        replaced_member("corrupt0.zip", "u23", "-0");
        std::vector<uint8_t> z = file_bytes(at("corrupt0.zip"));
        // In a stored member a flipped byte leaves the length right and upsets the CRC-32 alone.
        // In a deflated one the same flip could break the stream and lead to a different error.
        z[member_data(z, "u23") + 1000] ^= 0x01;
        write_bytes(at("corrupt0.zip"), z);

        // Members the directory describes rightly but that cannot be read:
        // one under a password, one whose deflate stream starts with the
        // reserved block type, one under a compression method nobody has.
        replaced_member("encrypted0.zip", "vantrele_u4", "-P secret");
        z = file_bytes(at("set0.zip"));
        // In a deflate stream bit 0 of the first byte marks the last block and bits 1 and 2 give
        // the block type. Setting 0x06 makes that type 3, the reserved one, whatever the byte was
        // before.
        z[member_data(z, "u23")] |= 0x06;
        write_bytes(at("bad_deflate0.zip"), z);
        z = file_bytes(at("set0.zip"));
        // z serves for two archives: it is written out with method 77, then u24's method is
        // overwritten with 99 and z is written again.
        set_method(z, "u24", 77);
        write_bytes(at("method77_0.zip"), z);
        // Method 99 promises AES settings in an extra field that is not there.
        set_method(z, "u24", 99);
        write_bytes(at("method99_0.zip"), z);
        write_bytes(at("empty.zip"), {});
        z = file_bytes(at("set0.zip"));
        // The record that closes a zip archive is at least 22 bytes long, so losing 10 bytes
        // breaks it while the entries before it stay whole.
        z.resize(z.size() - 10);
        write_bytes(at("truncated0.zip"), z);
    }

    // A copy of set0.zip with `member` deleted and added again from base(0)
    // with the given zip options.
    void replaced_member(const std::string &name, const std::string &member, const std::string &options) {
        fs::copy_file(at("set0.zip"), at(name));
        must(std::system(("zip -q -d " + at(name) + " " + member).c_str()) == 0, "zip -d");
        // Runs from base(0), so that the entry gets the bare file name. Because of the cd,
        // at(name) has to be an absolute path.
        must(std::system(("cd " + base(0) + " && zip -q " + options + " " + at(name) + " " + member).c_str()) == 0,
             "zip " + options);
    }

    // A Unix socket left at `path` (its descriptor closed, the file stays).
    static bool bound_socket(const std::string &path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path must fit together with its closing zero byte, so one exactly as long as
        // sun_path is refused too.
        if (path.size() >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // bind is what creates the file. Nothing has to listen on it, as the tests need no more
        // than a directory entry of that kind.
        bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        if (fd >= 0)
            close(fd);
        return ok;
    }

    // Zip fields are stored low byte first: the bytes 4D 00 give 77. The caller has to keep at + 1
    // inside z.
    static uint16_t le16(const std::vector<uint8_t> &z, size_t at) { return uint16_t(z[at] | (z[at + 1] << 8)); }

    // Where the data of `member` starts, from its local header.
    static size_t member_data(const std::vector<uint8_t> &z, const std::string &member) {
        // A local header is 30 fixed bytes, with the name length at 26 and the extra field length
        // at 28, then the name, the extra field and the data. For u23 without an extra field the
        // data starts at i + 33. Comparing the length as well as the name keeps a longer name with
        // the same beginning from matching.
        for (size_t i = 0; i + 30 + member.size() <= z.size(); i++)
            if (std::memcmp(&z[i], "PK\x03\x04", 4) == 0 && le16(z, i + 26) == member.size() &&
                std::memcmp(&z[i + 30], member.data(), member.size()) == 0)
                return i + 30 + member.size() + le16(z, i + 28);
        // must ends the process here, so the return after it is there for the function's type
        // alone.
        must(false, "no member " + member);
        return 0;
    }

    // Writes `method` into both the local and the central header of `member`.
    static void set_method(std::vector<uint8_t> &z, const std::string &member, uint16_t method) {
        int changed = 0;
        // The bound uses the 46 bytes of a central header, the longer of the two kinds. No local
        // header is missed by that, since the central directory follows the last member.
        for (size_t i = 0; i + 46 + member.size() <= z.size(); i++) {
            bool local = std::memcmp(&z[i], "PK\x03\x04", 4) == 0, central = std::memcmp(&z[i], "PK\x01\x02", 4) == 0;
            size_t name_at = local ? 30 : 46, len_at = local ? 26 : 28, method_at = local ? 8 : 10;
            if ((local || central) && le16(z, i + len_at) == member.size() &&
                std::memcmp(&z[i + name_at], member.data(), member.size()) == 0) {
                z[i + method_at] = uint8_t(method);
                z[i + method_at + 1] = uint8_t(method >> 8);
                changed++;
            }
        }
        // One local and one central header. With a single one changed the two would contradict
        // each other, which is another kind of damage than the tests want.
        must(changed == 2, "no headers of " + member);
    }
};

class RomSetFiles : public ::testing::Test {
protected:
    // Goes through get, as the other two accessors do, so the first test that asks for a path
    // builds the sets.
    static std::string at(const std::string &name) { return set_files::get().at(name); }
    static std::string base(int game) { return set_files::get().base(game); }
    static const std::vector<uint8_t> &program() { return set_files::get().program; }
};

const char *const title0 = "Vantrelle (ROM set 'vantrele'): ";
// Both games have files called u23 and u24, so these are found and count as wrong. Game 1's other
// two files have names that game 0 does not know, so game 0's own are reported as missing. The
// missing names come first in one list, then the wrong files, parted by semicolons.
const char *const game1_as_game0 =
    "Vantrelle (ROM set 'vantrele'): missing vantrele_u4, vantrele_u2; u23: wrong CRC-32 (expected 138E2050, found "
    "39F1E1F4); u24: wrong CRC-32 (expected E3D05C9F, found C631A766)";
const char *const looks_like_1 = " - this looks like the set for Vantrelle Duvessa Ver 1.5";

TEST_F(RomSetFiles, VerificationMessages) {
    struct row {
        const char *about;
        int game;
        std::string path;  // "(null)" passes a null path
        bool ok;
        std::string message;     // expected when !ok
        int identified;          // -1: none
    };
    // A std::string cannot hold a null pointer, so this text stands for one and is turned back
    // into null in the loop.
    const std::string none = "(null)";
    // A regular file of acceptable length under a table name is judged by that name: in wrongsize0
    // it fails although the right bytes lie beside it. Something that cannot be used at all, such
    // as the FIFO in fifo_and_copy0, lets a copy under another name count instead.
    const row cases[] = {
        {"folder under the table's names", 0, base(0), true, "", -1},
        {"folder names in capitals", 0, at("caps0"), true, "", -1},
        {"renamed files found by size and CRC-32", 0, at("renamed0"), true, "", -1},
        {"wrong size under the right name, right bytes elsewhere", 0, at("wrongsize0"), false,
         std::string(title0) + "u23: wrong size (expected 4194304 bytes, found 1000)", -1},
        {"right size, wrong CRC-32", 0, at("wrongcrc0"), false,
         std::string(title0) + "u23: wrong CRC-32 (expected 138E2050, found E3D05C9F)", -1},
        {"one file missing", 0, at("missing0"), false, std::string(title0) + "missing u24", -1},
        {"sub-folder named like a file", 0, at("subdir0"), false, std::string(title0) + "cannot be read: u23 (a folder)",
         -1},
        {"folder file above 256 MiB left out", 0, at("huge0"), false,
         std::string(title0) + "cannot be read: vantrele_u2 (larger than 268435456 bytes)", -1},
        {"empty folder", 0, at("empty"), false,
         std::string(title0) + "missing vantrele_u4, vantrele_u2, u23, u24", -1},
        {"game 1 folder checked as game 0", 0, base(1), false, std::string(game1_as_game0) + looks_like_1, 1},
        {"game 1 folder checked as game 2 (shared sound files)", 2, base(1), false,
         "Vantrelle Duvessa Ovarene (ROM set 'duvessov'): missing duvessovi_u4, duvessovk_u2" +
             std::string(looks_like_1),
         1},
        {"game 0 folder checked as game 1", 1, base(0), false,
         "Vantrelle Duvessa Ver 1.5 (ROM set 'duvess15'): missing duvess15_u4, duvess15_u2; u23: wrong CRC-32 "
         "(expected 39F1E1F4, found 138E2050); u24: wrong CRC-32 (expected C631A766, found E3D05C9F) - this looks "
         "like the set for Vantrelle",
         0},
        {"zip under the table's names", 0, at("set0.zip"), true, "", -1},
        {"zip names in capitals", 0, at("caps0.zip"), true, "", -1},
        {"zip entries in a sub-folder", 0, at("nested0.zip"), true, "", -1},
        {"zip names with backslashes", 0, at("backslash0.zip"), true, "", -1},
        {"two zip entries with one final name, the wrong one first", 0, at("twice_wrong_first.zip"), false,
         std::string(title0) + "missing vantrele_u2; u23: wrong CRC-32 (expected 138E2050, found E3D05C9F)", -1},
        {"two zip entries with one final name, the right one first", 0, at("twice_right_first.zip"), false,
         std::string(title0) + "missing vantrele_u2", -1},
        {"game 1 zip checked as game 0", 0, at("set1.zip"), false, std::string(game1_as_game0) + looks_like_1, 1},
        {"corrupt data under a correct directory (directory trusted)", 0, at("corrupt0.zip"), true, "", -1},
        {"null path", 0, none, false, "cannot open (none)", -1},
        {"empty path", 0, "", false, "cannot open ", -1},
        {"no such file", 0, at("nothing_here"), false, "cannot open " + at("nothing_here"), -1},
        {"not a zip archive", 0, at("not_a_zip.zip"), false,
         "cannot open " + at("not_a_zip.zip") + ": not a zip archive (a ROM set is a zip archive or a folder)", -1},
        {"an empty file is no zip archive either", 0, at("empty.zip"), false,
         "cannot open " + at("empty.zip") + ": not a zip archive (a ROM set is a zip archive or a folder)", -1},
        {"a zip cut short", 0, at("truncated0.zip"), false,
         "cannot open " + at("truncated0.zip") + ": not a zip archive (a ROM set is a zip archive or a folder)", -1},
        {"a zip libzip finds inconsistent", 0, at("method99_0.zip"), false,
         "cannot open " + at("method99_0.zip") + ": damaged zip archive (Zip archive inconsistent)", -1},
        {"members that cannot be read pass on the directory alone", 0, at("encrypted0.zip"), true, "", -1},
        {"one file of a set folder chosen", 0, base(0) + "/u23", false,
         "cannot open " + base(0) + "/u23: it is one file of a ROM set; choose the folder that holds it, or a zip "
         "archive", -1},
        {"one file of a set folder, named in capitals", 0, at("caps0") + "/U23", false,
         "cannot open " + at("caps0") + "/U23: it is one file of a ROM set; choose the folder that holds it, or a "
         "zip archive", -1},
        {"FIFOs under unrelated names in a folder are skipped", 0, at("fifo0"), true, "", -1},
        {"a FIFO under a set file's name is no set file", 0, at("fifo_named0"), false,
         std::string(title0) + "cannot be read: u23 (not a regular file)", -1},
        {"a socket under a set file's name", 0, at("socket_named0"), false,
         std::string(title0) + "cannot be read: u23 (not a regular file)", -1},
        {"a link to /dev/zero under a set file's name", 0, at("zero_named0"), false,
         std::string(title0) + "cannot be read: u23 (not a regular file)", -1},
        {"a 10 GiB file under a set file's name", 0, at("sparse_named0"), false,
         std::string(title0) + "cannot be read: u23 (larger than 268435456 bytes)", -1},
        {"an unusable file under its name, its bytes under another name", 0, at("fifo_and_copy0"), true, "", -1},
        {"a FIFO as the set", 0, at("fifo.zip"), false,
         "cannot open " + at("fifo.zip") + ": not a regular file or folder", -1},
        {"a device as the set", 0, "/dev/zero", false, "cannot open /dev/zero: not a regular file or folder", -1},
        {"links to set files count, a link to a device does not", 0, at("symlinks0"), true, "", -1},
        {"a set file that is a link loop cannot be read", 0, at("loop0"), false,
         std::string(title0) + "cannot be read: u23 (Too many levels of symbolic links)", -1},
        {"a set path that is a link loop cannot be read", 0, at("loop.zip"), false,
         "cannot open " + at("loop.zip") + ": it cannot be read (Too many levels of symbolic links)", -1},
        {"an archive over 512 MiB", 0, at("huge.zip"), false,
         "cannot open " + at("huge.zip") + ": archive too large (over 512 MiB)", -1},
    };
    // Opening one of the FIFOs or reading an endless device would hang the test; the deadline is
    // there for that case.
    test_deadline deadline(60);
    for (const row &c : cases) {
        SCOPED_TRACE(c.about);
        const char *path = c.path == none ? nullptr : c.path.c_str();
        std::string message = "untouched";
        // Starts as a game that no row expects, so a pointer left unset is noticed. The call has
        // to set it to null when nothing is identified, on success as well.
        const game_def *other = game_info(2);
        bool ok = rom_set_verify(c.game, path, message, &other);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(message, c.ok ? std::string("untouched") : c.message);
        EXPECT_EQ(other, c.identified < 0 ? nullptr : game_info(c.identified));
        // without identification the message stops before the guess
        std::string plain;
        EXPECT_EQ(rom_set_verify(c.game, path, plain), c.ok);
        if (!c.ok) {
            std::string expected = c.message;
            // Rows without a guess are compared whole; in the others the expected text ends where
            // the guess begins.
            size_t cut = expected.find(" - this looks like");
            if (cut != std::string::npos)
                expected.resize(cut);
            EXPECT_EQ(plain, expected);
        }
    }
}

// Files that exist but may not be read say so, and why.
TEST_F(RomSetFiles, UnreadableFilesAndFoldersSayWhy) {
    // Asking for the paths here builds the sets before any rights are dropped, so the set-up runs
    // with the normal rights of the process.
    struct row {
        const char *about;
        std::string path, message;
    } cases[] = {
        {"a set file without read permission", at("noperm0"),
         std::string(title0) + "cannot be read: u23 (Permission denied)"},
        {"a folder without permission", at("closed0"),
         "cannot open " + at("closed0") + ": it cannot be read (Permission denied)"},
        {"a zip without read permission", at("noperm.zip"),
         "cannot open " + at("noperm.zip") + ": it cannot be read (Permission denied)"},
    };
    for (const row &c : cases) {
        std::string path = c.path, expected = c.message;
        // Root can read a file whatever its mode, so the check has to run without root's rights.
        // The lambda prints a wrong message itself and hands back just a yes or no, which is what
        // the EXPECT looks at.
        EXPECT_TRUE(as_unprivileged([&] {
            std::string message;
            bool ok = rom_set_verify(0, path.c_str(), message);
            if (message != expected)
                std::fprintf(stderr, "got: %s\n", message.c_str());
            return !ok && message == expected;
        })) << c.about;
    }
}

TEST_F(RomSetFiles, IdentificationNamesTheFirstGameThatVerifies) {
    EXPECT_EQ(rom_set_identify(base(0).c_str()), game_info(0));
    EXPECT_EQ(rom_set_identify(at("set1.zip").c_str()), game_info(1));
    // Three right files out of four are not enough for a match.
    EXPECT_EQ(rom_set_identify(at("missing0").c_str()), nullptr);
    EXPECT_EQ(rom_set_identify(nullptr), nullptr);
}

// Entry sizes are whole 64-bit values: an entry of 4 GiB + 2 MiB is neither
// the 2 MiB program file by name nor by contents, and is never read.
TEST(RomSetSource, SizesAreComparedIn64Bits) {
    const rom_file &prog = game_info(0)->roms[0];
    // Cut to 32 bits, 4297064448 becomes 2097152, exactly the size the table asks for, so a
    // narrowed comparison would accept this entry.
    const uint64_t huge = (uint64_t(1) << 32) + prog.size;
    // The first name is found in the table, so the entry is reported with a wrong size. The second
    // could match only by size and CRC-32, so the program file is reported as missing.
    for (const char *name : {"vantrele_u4", "other"}) {
        SCOPED_TRACE(name);
        // Filled by hand with no archive behind it, so the answer has to come from the fields of
        // the entry.
        rom_source src;
        src.opened = true;
        rom_source_entry e;
        e.name = name;
        e.size = huge;
        e.crc32 = prog.crc32;
        e.crc_known = true;
        e.zip_index = 0;
        src.entries.push_back(e);
        std::string message;
        EXPECT_FALSE(rom_set_verify_source(0, src, message));
        EXPECT_NE(message.find(std::string(name) == "other" ? "missing vantrele_u4" : "vantrele_u4: wrong size (expected 2097152 bytes, found 4297064448)"),
                  std::string::npos)
            << message;
        std::vector<uint8_t> out;
        bool crc_mismatch = false;
        // The limit is prog.size, and the full 64-bit size of the entry is above it, so the read
        // is refused and out stays empty.
        EXPECT_FALSE(src.read_entry(0, out, prog.size, crc_mismatch));
        EXPECT_TRUE(out.empty());
    }
}

TEST(RomSetFile, ReadLimitIsInclusive) {
    std::string dir = make_temp_folder("tb77-readlimit");
    for (size_t size : {size_t(0), size_t(1), size_t(0x100000), size_t(0x100001), size_t(0x200000)}) {
        SCOPED_TRACE(size);
        std::string path = dir + "/f";
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; i++)
            bytes[i] = uint8_t(i * 7);
        write_bytes(path, bytes);
        // Old bytes that the read must replace, for the empty file too.
        std::vector<uint8_t> got = {1, 2, 3};
        EXPECT_TRUE(read_file_vec(path, got, size));
        EXPECT_EQ(got, bytes);
        // For size 0 the limit size - 1 would wrap to the largest size_t and refuse nothing.
        if (size) {
            EXPECT_FALSE(read_file_vec(path, got, size - 1));
            EXPECT_TRUE(got.empty());
        }
    }
    // A file that does not exist leaves the vector alone, unlike one over the limit, which empties
    // it.
    std::vector<uint8_t> keep = {9};
    EXPECT_FALSE(read_file_vec(dir + "/absent", keep));
    EXPECT_EQ(keep, std::vector<uint8_t>{9});
    fs::remove_all(dir);
}

// Generated files can pass verification only with the CRC-32 values the table lists, so the helper
// has to reach any given value by changing the end of the data. The list includes 0 and all ones
// as the extremes.
TEST(SyntheticSet, TailBytesForceTheCrc) {
    for (uint32_t crc : {0u, 1u, 0xFFFFFFFFu, 0x15321B30u, 0xDEADBEEFu}) {
        // 37 is no multiple of 4 or 8, so the helper cannot count on an aligned length.
        std::vector<uint8_t> data(37, 0xA5);
        crc_force_tail(data.data(), data.size(), crc);
        EXPECT_EQ(tb_crc32(data.data(), data.size()), crc);
    }
}

class RomSetLoad : public RomSetFiles {};

// Checks a loaded game-0 set against the files it came from.
void expect_loaded_from(const rom_images &img, const std::string &folder, const std::vector<uint8_t> &program) {
    EXPECT_EQ(img.game, 0);
    EXPECT_EQ(img.fingerprint, 0x15321B30u);
    // 0x80000 words of 8 bytes are the 4 MB region. A failed ASSERT leaves this function but not
    // the calling test; it keeps the loops below from reading past the end of a short image.
    ASSERT_EQ(img.program_words.size(), 0x80000u);
    ASSERT_EQ(img.nand_image.size(), size_t(0x8400000));
    ASSERT_EQ(img.sound_rom.size(), size_t(0x800000));

    // the 2 MB chip appears twice in the 4 MB region
    for (size_t w = 0; w < 0x40000; w++)
        if (img.program_words[w] != img.program_words[w + 0x40000])
            FAIL() << "mirror differs at word " << w;
    // SH-3 byte a is host byte a XOR 7 of the word array, and equals the image
    auto host = reinterpret_cast<const uint8_t *>(img.program_words.data());
    std::vector<uint8_t> prog_file = file_bytes(folder + "/vantrele_u4");
    // Two swaps meet here. The file keeps each pair of bytes swapped, so address a comes from file
    // byte a ^ 1. In memory the first of each 8 bytes is the top byte of a 64-bit word, which a
    // little-endian host stores last, so address a is host byte a ^ 7. Address 5, for example, is
    // file byte 4 and host byte 2.
    for (size_t a = 0; a < 0x200000; a++) {
        uint8_t expected = prog_file[a ^ 1];  // the file holds swapped pairs
        // Stops at the first difference, where an EXPECT could report two million of them.
        if (host[a ^ 7] != expected || host[(a + 0x200000) ^ 7] != expected)
            FAIL() << "program byte " << a;
    }
    // The loop above ties the memory to the file; this one ties it to the program the file was
    // made from.
    for (size_t a = 0; a < program.size(); a++)
        EXPECT_EQ(host[a ^ 7], program[a]) << a;
    // Builds the first word by hand with byte 0 on top: the bytes 01 02 03 04 05 06 07 08 give
    // 0x0102030405060708. The program has to be at least 8 bytes long for this.
    uint64_t w0 = 0;
    for (int b = 0; b < 8; b++)
        w0 = (w0 << 8) | program[size_t(b)];
    EXPECT_EQ(img.program_words[0], w0);

    // the NAND image is taken as it is, so it has the file's CRC-32
    EXPECT_EQ(tb_crc32(img.nand_image.data(), img.nand_image.size()), game_info(0)->roms[1].crc32);
    std::vector<uint8_t> u23 = file_bytes(folder + "/u23"), u24 = file_bytes(folder + "/u24");
    // u23 fills the lower 4 MB and u24 the upper 4 MB, each with its byte pairs swapped back, so
    // sound byte 0 is byte 1 of u23.
    for (size_t j = 0; j < 0x400000; j++)
        if (img.sound_rom[j] != u23[j ^ 1] || img.sound_rom[0x400000 + j] != u24[j ^ 1])
            FAIL() << "sound byte " << j;
    // Ties one loaded byte of each sound chip to the generator, independently of the files read
    // back above.
    EXPECT_EQ(img.sound_rom[0], synthetic_pattern(0, 2, 0));
    EXPECT_EQ(img.sound_rom[0x400001], synthetic_pattern(0, 3, 1));
}

TEST_F(RomSetLoad, FolderAndZipLoadTheSameImages) {
    rom_images from_folder, from_zip, from_caps;
    std::string message = "untouched";
    ASSERT_TRUE(rom_set_load(0, base(0).c_str(), from_folder, message));
    EXPECT_EQ(message, "untouched");
    expect_loaded_from(from_folder, base(0), program());
    ASSERT_TRUE(rom_set_load(0, at("set0.zip").c_str(), from_zip, message)) << message;
    ASSERT_TRUE(rom_set_load(0, at("caps0").c_str(), from_caps, message)) << message;
    // Only the folder load is checked against the source files byte by byte; the other two then
    // just have to equal it.
    for (const rom_images *other : {&from_zip, &from_caps}) {
        EXPECT_EQ(other->fingerprint, from_folder.fingerprint);
        EXPECT_TRUE(other->program_words == from_folder.program_words);
        EXPECT_TRUE(other->nand_image == from_folder.nand_image);
        EXPECT_TRUE(other->sound_rom == from_folder.sound_rom);
    }
}

TEST_F(RomSetLoad, FailuresLeaveTheImagesAsTheyWere) {
    struct row {
        const char *about;
        std::string path;
        std::string message;
    } cases[] = {
        {"corrupt zip data", at("corrupt0.zip"), "cannot read u23: its data does not match its CRC-32"},
        {"encrypted member", at("encrypted0.zip"), "cannot read vantrele_u4: it is encrypted"},
        {"damaged deflate stream", at("bad_deflate0.zip"), "cannot read u23: its compressed data is damaged"},
        {"unknown compression method", at("method77_0.zip"),
         "cannot read u24: it is compressed with a method this program cannot read (method 77)"},
        {"set of another game", base(1), game1_as_game0},
        {"missing file", at("missing0"), std::string(title0) + "missing u24"},
        {"null path", "(null)", "cannot open (none)"},
    };
    // The first four rows have a directory that describes their files rightly, so they fail when
    // the data is read. The others fail at opening or verification. Neither kind may leave a
    // partly replaced set behind.
    rom_images loaded;
    std::string message;
    ASSERT_TRUE(rom_set_load(0, at("set0.zip").c_str(), loaded, message));
    // Checksums take the place of copies, so that no second NAND image of 132 MiB has to be held.
    // The length is in bytes, 8 for each word.
    const uint32_t crc_words = tb_crc32(loaded.program_words.data(), loaded.program_words.size() * 8);
    const uint32_t crc_nand = tb_crc32(loaded.nand_image.data(), loaded.nand_image.size());
    for (const row &c : cases) {
        SCOPED_TRACE(c.about);
        const char *path = c.path == "(null)" ? nullptr : c.path.c_str();
        // into images already holding a set: nothing changes
        EXPECT_FALSE(rom_set_load(0, path, loaded, message));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(loaded.fingerprint, 0x15321B30u);
        EXPECT_EQ(tb_crc32(loaded.program_words.data(), loaded.program_words.size() * 8), crc_words);
        EXPECT_EQ(tb_crc32(loaded.nand_image.data(), loaded.nand_image.size()), crc_nand);
        // into empty images: they stay empty, fingerprint 0
        rom_images fresh;
        EXPECT_FALSE(rom_set_load(0, path, fresh, message));
        EXPECT_EQ(fresh.fingerprint, 0u);
        EXPECT_TRUE(fresh.program_words.empty() && fresh.nand_image.empty() && fresh.sound_rom.empty());
    }
}

}  // namespace

namespace {

// The mkromset command writes sets that verify, identify and load.
TEST(MkRomSet, WritesZipAndFolderSets) {
    // The two runs cover both ways to name a game, by set name and by number, and both kinds of
    // output, a zip archive and a folder.
    const std::string tool = TB77_BINARY_DIR "/tools/mkromset/mkromset";
    temp_folder scratch("tb77-mkromset");
    const std::string &dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    std::string zip_cmd = tool + " --zip duvess15 " + dir + "/duvess15.zip > /dev/null";
    ASSERT_EQ(std::system(zip_cmd.c_str()), 0) << zip_cmd;
    EXPECT_EQ(rom_set_identify((dir + "/duvess15.zip").c_str()), game_info(1));
    EXPECT_FALSE(fs::exists(dir + "/duvess15.zip.files"));  // its scratch folder is gone

    std::string folder_cmd =
        tool + " --program " TB77_SH3PROGS_DIR "/hello.bin 2 " + dir + "/duvessov > /dev/null";
    ASSERT_EQ(std::system(folder_cmd.c_str()), 0) << folder_cmd;
    rom_images img;
    std::string message;
    // Game 2 is loaded, not just identified, so the data of its files is read as well.
    ASSERT_TRUE(rom_set_load(2, (dir + "/duvessov").c_str(), img, message)) << message;
    EXPECT_EQ(img.fingerprint, 0x1971DD16u);
    std::vector<uint8_t> hello = file_bytes(TB77_SH3PROGS_DIR "/hello.bin");
    auto host = reinterpret_cast<const uint8_t *>(img.program_words.data());
    // The same order as in expect_loaded_from: address a is host byte a ^ 7.
    for (size_t a = 0; a < hello.size(); a++)
        ASSERT_EQ(host[a ^ 7], hello[a]) << a;

    // An unknown game must end in a failing exit status. Both output streams are dropped, because
    // an error text is expected here and would only clutter the test log.
    EXPECT_NE(std::system((tool + " nosuchgame " + dir + "/x > /dev/null 2>&1").c_str()), 0);
}

}  // namespace
