// NVRAM files and ROM loading over the stand-in game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/rom/fe_nvram.h"
#include "tests/frontend/support/fake_adapter.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

class NvramFiles : public testing::Test {
protected:
    std::string root, nvram, rom1, rom2, bad;

    void SetUp() override {
        char tmpl[] = "/tmp/fe_nvram_XXXXXX";
        root = mkdtemp(tmpl);
        nvram = root + "/nvram";
        mkdir(nvram.c_str(), 0755);
        rom1 = root + "/fake.zip";
        rom2 = root + "/fake-rev2.zip";
        bad = root + "/bad.zip";
        std::ofstream(rom1) << "revision one";
        std::ofstream(rom2) << "revision two";
        std::ofstream(bad) << "BAD set";
        fake_reset_all();
        memset(&g_fe, 0, sizeof g_fe);
        use(fake_adapter());
        snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s", nvram.c_str());
    }
    void TearDown() override {
        if (g_fe.rom_loaded && g_fe.adapter->unload) g_fe.adapter->unload();
        std::system(("rm -rf '" + root + "'").c_str());
    }
    void use(const fe_adapter &a) {
        g_fe.adapter_copy = a;
        g_fe.adapter = &g_fe.adapter_copy;
    }
    std::string nv_path() {
        char p[FE_PATH_MAX];
        EXPECT_TRUE(fe_nvram_path(p, sizeof p));
        return p;
    }
    // Runs fe_load_rom and returns what it logged.
    std::string load(const std::string &path, bool expect) {
        testing::internal::CaptureStderr();
        bool ok = fe_load_rom(path.c_str());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, expect) << path << "\n" << log;
        return log;
    }
};

TEST_F(NvramFiles, NamedByVersionAndFingerprint) {
    std::string log = load(rom1, true);
    EXPECT_TRUE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.rom_path, rom1.c_str());
    EXPECT_TRUE(g_fe.slots_changed);
    char want[64];
    snprintf(want, sizeof want, "fake-%08X.nv", g_fe.adapter->rom_fingerprint());
    EXPECT_EQ(nv_path(), nvram + "/" + want);
    char line[64];
    snprintf(line, sizeof line, " (fingerprint %08X)", g_fe.adapter->rom_fingerprint());
    EXPECT_NE(log.find("ROM loaded: " + rom1 + line), std::string::npos) << log;
    EXPECT_EQ(log.find("NVRAM restored"), std::string::npos) << "no file yet";
}

TEST_F(NvramFiles, WrittenWhenMissingOrChangedOnly) {
    load(rom1, true);
    std::string p = nv_path();
    fe_nvram_save();
    std::string first = slurp(p);
    ASSERT_EQ(first.size(), FAKE_NVRAM_SIZE);
    EXPECT_EQ(first.substr(0, 4), "FKNV");
    // Present and unchanged: the periodic save writes nothing (a marker
    // put in its place stays).
    std::string marker = first;
    marker[10] = 'M';
    std::ofstream(p, std::ios::binary) << marker;
    fe_nvram_save();
    EXPECT_EQ(slurp(p), marker);
    // Changed: written whole, with no temporary left behind.
    fake_touch_nvram();
    fe_nvram_save();
    std::string second = slurp(p);
    EXPECT_EQ(second.size(), FAKE_NVRAM_SIZE);
    EXPECT_NE(second, first);
    EXPECT_NE(second, marker);
    EXPECT_EQ(names_in(nvram).size(), 1u);
}

TEST_F(NvramFiles, RestoredAfterLoadingAndKeptPerRevision) {
    load(rom1, true);
    fake_touch_nvram();
    fake_touch_nvram();
    std::string p1 = nv_path();
    // Switching ROM saves the game being left first.
    load(rom2, true);
    std::string saved = slurp(p1);
    ASSERT_EQ(saved.size(), FAKE_NVRAM_SIZE);
    std::string p2 = nv_path();
    EXPECT_NE(p1, p2);
    fe_nvram_save();
    EXPECT_NE(slurp(p2), saved) << "the other revision starts fresh";
    EXPECT_EQ(names_in(nvram).size(), 2u);
    // Back to the first revision: its file is read back.
    std::string log = load(rom1, true);
    EXPECT_NE(log.find("NVRAM restored from " + p1), std::string::npos) << log;
    EXPECT_FALSE(g_fe.adapter->nvram_changed());
    std::vector<uint8_t> now(FAKE_NVRAM_SIZE);
    ASSERT_EQ(g_fe.adapter->nvram_save(now.data(), now.size()), FAKE_NVRAM_SIZE);
    EXPECT_EQ(std::string(now.begin(), now.end()), saved);
}

TEST_F(NvramFiles, RefusedFileIsLoggedAndLeftOnDisk) {
    load(rom1, true);
    std::string p = nv_path();
    std::ofstream(p, std::ios::binary) << "FKNV short";
    std::string log = load(rom1, true);
    EXPECT_NE(log.find("NVRAM file " + p + " refused: not a fake NVRAM (10 bytes)"), std::string::npos) << log;
    EXPECT_EQ(slurp(p), "FKNV short");
    EXPECT_TRUE(g_fe.rom_loaded);
}

// Only a real change replaces the refused file, and then it moves to a free
// name beside the new one: an earlier refused file is never overwritten.
TEST_F(NvramFiles, RefusedFileMovedAsideToAFreeName) {
    load(rom1, true);
    std::string p = nv_path();
    std::ofstream(p, std::ios::binary) << "FKNV short";
    std::ofstream(p + ".refused", std::ios::binary) << "earlier";
    load(rom1, true);
    fe_nvram_save();
    EXPECT_EQ(slurp(p), "FKNV short") << "unchanged: not written";
    fake_touch_nvram();
    testing::internal::CaptureStderr();
    fe_nvram_save();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(p + ".refused"), "earlier");
    EXPECT_EQ(slurp(p + ".refused-2"), "FKNV short");
    EXPECT_EQ(slurp(p).size(), FAKE_NVRAM_SIZE);
    EXPECT_NE(log.find(p + " was not used (not a fake NVRAM (10 bytes)); moved to " + p + ".refused-2"),
              std::string::npos)
        << log;
    // Moved once: the next change simply replaces the new file.
    fake_touch_nvram();
    fe_nvram_save();
    EXPECT_EQ(names_in(nvram).size(), 3u);
}

TEST_F(NvramFiles, EmptyPathUnloadsAfterSaving) {
    load(rom1, true);
    g_fe.game_started = true;
    std::string p = nv_path();
    load("", false);
    EXPECT_STREQ(g_fe.rom_status_text, "No ROM selected.");
    EXPECT_FALSE(g_fe.rom_loaded);
    EXPECT_FALSE(g_fe.game_started);
    EXPECT_EQ(fake_get_probe().unload_calls, 2) << "once before each load";
    EXPECT_EQ(slurp(p).size(), FAKE_NVRAM_SIZE) << "saved before the unload";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fe_load_rom(nullptr));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(g_fe.rom_status_text, "No ROM selected.");
}

TEST_F(NvramFiles, RefusedRomLeavesThePreviousGameUnloaded) {
    load(rom1, true);
    std::string p = nv_path();
    std::string log = load(bad, false);
    EXPECT_STREQ(g_fe.rom_status_text, "Not a fake ROM set.");
    EXPECT_NE(log.find("ROM " + bad + " rejected: Not a fake ROM set."), std::string::npos) << log;
    EXPECT_FALSE(g_fe.rom_loaded);
    EXPECT_FALSE(fake_get_probe().loaded);
    EXPECT_EQ(slurp(p).size(), FAKE_NVRAM_SIZE);
    // A path longer than a path buffer is refused, never cut.
    std::string longer = root + "/" + std::string(FE_PATH_MAX, 'x');
    log = load(longer, false);
    EXPECT_STREQ(g_fe.rom_status_text, "The ROM path is too long.");
    EXPECT_NE(log.find("] ROM " + longer + " rejected: The ROM path is too long.\n"), std::string::npos) << log;
    EXPECT_EQ(fake_get_probe().load_calls, 2);
}

TEST_F(NvramFiles, AdapterWithoutChangeReportWritesOnce) {
    fe_adapter a = fake_adapter();
    a.nvram_changed = nullptr;
    use(a);
    load(rom1, true);
    fe_nvram_save();
    std::string p = nv_path();
    std::string first = slurp(p);
    ASSERT_EQ(first.size(), FAKE_NVRAM_SIZE);
    fake_touch_nvram();
    fe_nvram_save();
    EXPECT_EQ(slurp(p), first);
}

TEST_F(NvramFiles, NothingStoredWithoutTheOperationsOrTheFolder) {
    fe_adapter a = fake_adapter();
    a.nvram_save = nullptr;
    use(a);
    load(rom1, true);
    fe_nvram_save();
    EXPECT_TRUE(names_in(nvram).empty());
    // No nvram folder known: nothing is written anywhere.
    use(fake_adapter());
    g_fe.nvram_dir[0] = 0;
    char p[FE_PATH_MAX];
    EXPECT_FALSE(fe_nvram_path(p, sizeof p));
    testing::internal::CaptureStderr();
    fe_nvram_save();
    testing::internal::GetCapturedStderr();
    // Where the folder's own parent is a file, the write fails and the log
    // says why.
    std::string blocker = root + "/blocker";
    std::ofstream(blocker) << "x";
    snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s/nvram", blocker.c_str());
    testing::internal::CaptureStderr();
    fe_nvram_save();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("NVRAM save failed: " + nv_path() + " (the nvram folder " + blocker +
                       "/nvram cannot be made: Not a directory)"),
              std::string::npos)
        << log;
    EXPECT_EQ(slurp(blocker), "x");
    EXPECT_TRUE(names_in(nvram).empty());
}

// Something else in the nvram folder's place, or in the file's, is moved
// aside once, to a free name; every save after it lands.
TEST_F(NvramFiles, AnOddThingInTheWayIsMovedAsideOnce) {
    struct {
        const char *what;
        bool at_file; // the file's place, else the folder's
    } rows[] = {
        {"file", false}, {"fifo", false}, {"dangling link", false}, {"folder", true}, {"fifo", true},
    };
    load(rom1, true);
    for (const auto &r : rows) {
        const std::string what = r.what, row = what + (r.at_file ? " at the file" : " at the folder");
        ASSERT_EQ(std::system(("rm -rf '" + nvram + "'*").c_str()), 0);
        if (r.at_file) mkdir(nvram.c_str(), 0755);
        const std::string odd = r.at_file ? nv_path() : nvram;
        if (what == "file") std::ofstream(odd) << "x";
        if (what == "folder") mkdir(odd.c_str(), 0755);
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(odd.c_str(), 0644), 0);
        }
        if (what == "dangling link") {
            ASSERT_EQ(symlink((root + "/nowhere").c_str(), odd.c_str()), 0);
        }
        struct stat planted{};
        ASSERT_EQ(lstat(odd.c_str(), &planted), 0);
        for (int save = 0; save < 3; save++) {
            fake_touch_nvram();
            testing::internal::CaptureStderr();
            fe_nvram_save();
            std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(log.find("NVRAM save failed"), std::string::npos) << row << " save " << save << log;
            EXPECT_EQ(slurp(nv_path()).size(), FAKE_NVRAM_SIZE) << row << " save " << save;
        }
        struct stat kept{};
        ASSERT_EQ(lstat((odd + "-2").c_str(), &kept), 0) << row;
        EXPECT_EQ(kept.st_ino, planted.st_ino) << row << ": the thing is kept";
        EXPECT_NE(lstat((odd + "-3").c_str(), &kept), 0) << row << ": and moved once";
    }
    struct stat st;
    EXPECT_NE(lstat((root + "/nowhere").c_str(), &st), 0);
}

TEST_F(NvramFiles, FolderRemovedWhileRunningIsMadeAgain) {
    load(rom1, true);
    std::string p = nv_path();
    fe_nvram_save();
    ASSERT_EQ(std::system(("rm -rf '" + nvram + "'").c_str()), 0);
    fake_touch_nvram();
    fe_nvram_save();
    EXPECT_EQ(slurp(p).size(), FAKE_NVRAM_SIZE);
    // Gone again with nothing changed: the missing file is written.
    ASSERT_EQ(std::system(("rm -rf '" + nvram + "'").c_str()), 0);
    fe_nvram_save();
    EXPECT_EQ(slurp(p).size(), FAKE_NVRAM_SIZE);
}

} // namespace
