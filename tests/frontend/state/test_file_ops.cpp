// A file's identity and size, its cut and its removal, as the movie's
// recording checks them (frontend/platform/fe_file_ops.h), on every system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/safe_file.h"
#include "frontend/platform/fe_file_ops.h"

namespace fs = std::filesystem;

namespace {

// Paths in UTF-8, as the program holds them, on every system.
std::string utf8(const fs::path &p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}
fs::path from_utf8(const std::string &s)
{
    return fs::path(std::u8string(s.begin(), s.end()));
}

// A scratch folder of the test's own, gone after it.
struct scratch {
    fs::path root;
    scratch()
    {
        std::random_device seed;
        root = fs::temp_directory_path() / ("fe_file_ops_" + std::to_string(seed()));
        fs::create_directories(root);
    }
    ~scratch()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string file(const std::string &name, const std::string &bytes) const
    {
        const fs::path p = root / from_utf8(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return utf8(p);
    }
};

} // namespace

// The file held open is the file its name reaches, under any name that
// reaches it, and no other; the size is the bytes in it.
TEST(FileOps, TheFileHeldIsTheFileNamed)
{
    scratch s;
    const std::string path = s.file("take-\xc3\xa9.mov", "12345");
    const std::string other = s.file("other.mov", "12345");
    std::string reason;
    const int fd = sf_open_regular_as(path, O_WRONLY | O_APPEND, reason);
    ASSERT_GE(fd, 0) << reason;
    ASSERT_TRUE(sf_write_all(fd, "678", 3));
    fe_file_id held{}, named{}, elsewhere{}, linked{};
    ASSERT_TRUE(fe_file_id_of(fd, held));
    ASSERT_TRUE(fe_file_id_at(path.c_str(), named));
    ASSERT_TRUE(fe_file_id_at(other.c_str(), elsewhere));
    EXPECT_TRUE(fe_same_file_id(held, named));
    EXPECT_FALSE(fe_same_file_id(held, elsewhere)) << "the same bytes, another file";
    EXPECT_EQ(held.size, 8u);
    EXPECT_EQ(named.size, 8u);
    const std::string link = utf8(s.root / "hard-link.mov");
    fs::create_hard_link(from_utf8(path), from_utf8(link));
    ASSERT_TRUE(fe_file_id_at(link.c_str(), linked));
    EXPECT_TRUE(fe_same_file_id(held, linked)) << "another name of the same file";

    // The recording's mark cut off: the file held and the file named agree.
    ASSERT_TRUE(fe_file_cut(fd, 7));
    ASSERT_TRUE(fe_file_id_of(fd, held));
    ASSERT_TRUE(fe_file_id_at(path.c_str(), named));
    EXPECT_EQ(held.size, 7u);
    EXPECT_EQ(named.size, 7u);
    close(fd);

    errno = 0;
    EXPECT_FALSE(fe_file_id_at(utf8(s.root / "missing.mov").c_str(), named));
    EXPECT_EQ(errno, ENOENT);
}

// Removal by a UTF-8 name; what is not there is no removal.
TEST(FileOps, RemovesByItsName)
{
    scratch s;
    const std::string path = s.file("slot-\xe2\x82\xac.fest", "state");
    EXPECT_TRUE(fe_something_at(path.c_str()));
    ASSERT_TRUE(fe_remove_file(path.c_str()));
    EXPECT_FALSE(fs::exists(from_utf8(path)));
    EXPECT_FALSE(fe_something_at(path.c_str()));
    errno = 0;
    EXPECT_FALSE(fe_remove_file(path.c_str()));
    EXPECT_EQ(errno, ENOENT);
}

// A path through a file names nothing, in the same words on every system
// (Win32 says only that the path was not found).
TEST(FileOps, APathThroughAFileIsNotADirectory)
{
    scratch s;
    const std::string file = s.file("slot.fest", "state");
    fe_file_id id{};
    for (const std::string &path : {file + "/x", file + "/x/y"}) {
        errno = 0;
        EXPECT_FALSE(fe_file_id_at(path.c_str(), id)) << path;
        EXPECT_EQ(errno, ENOTDIR) << path;
        errno = 0;
        EXPECT_FALSE(fe_remove_file(path.c_str())) << path;
        EXPECT_EQ(errno, ENOTDIR) << path;
    }
    errno = 0;
    EXPECT_FALSE(fe_remove_file(utf8(s.root / "missing" / "x").c_str()));
    EXPECT_EQ(errno, ENOENT) << "a folder that is not there is missing";
    std::ifstream in(from_utf8(file), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "state");
}

// What lies at a folder's place: a link that leads nowhere is something,
// and told apart from a file.
TEST(FileOps, ALinkToNothingIsToldApart)
{
    scratch s;
    const std::string file = s.file("nvram", "x");
    const std::string dangling = utf8(s.root / "dangling");
    std::error_code ec;
    fs::create_symlink(s.root / "gone", from_utf8(dangling), ec);
    if (ec)
        GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
    struct row {
        const char *why;
        std::string path;
        bool something, link_to_nothing;
    } const rows[] = {
        {"a file", file, true, false},
        {"a link to nothing", dangling, true, true},
        {"nothing", utf8(s.root / "missing"), false, false},
    };
    for (const row &r : rows) {
        EXPECT_EQ(fe_something_at(r.path.c_str()), r.something) << r.why;
        EXPECT_EQ(fe_link_to_nothing(r.path.c_str()), r.link_to_nothing) << r.why;
    }
}
