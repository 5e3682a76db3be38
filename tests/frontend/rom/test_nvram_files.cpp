// NVRAM files and ROM loading over the stand-in game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/frontend/rom/nvram_fixture.h"

namespace {

TEST_F(NvramFiles, NamedByVersionAndFingerprint) {
    std::string log = load(rom1, true);
    EXPECT_TRUE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.rom_path, rom1.c_str());
    EXPECT_TRUE(g_fe.slots_changed);
    char want[64];
    snprintf(want, sizeof want, "fake-%08X.nv", g_fe.adapter->rom_fingerprint());
    EXPECT_EQ(nv_path(), test_join(nvram, want));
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
    std::ofstream(test_fs_path(p), std::ios::binary) << marker;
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
    std::ofstream(test_fs_path(p), std::ios::binary) << "FKNV short";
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
    std::ofstream(test_fs_path(p), std::ios::binary) << "FKNV short";
    std::ofstream(test_fs_path(p + ".refused"), std::ios::binary) << "earlier";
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
    std::string longer = test_join(root, std::string(FE_PATH_MAX, 'x'));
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
    std::string blocker = test_join(root, "blocker");
    std::ofstream(test_fs_path(blocker)) << "x";
    snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s", test_join(blocker, "nvram").c_str());
    testing::internal::CaptureStderr();
    fe_nvram_save();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("NVRAM save failed: " + nv_path() + " (the nvram folder " + test_join(blocker, "nvram") +
                       " cannot be made: Not a directory)"),
              std::string::npos)
        << log;
    EXPECT_EQ(slurp(blocker), "x");
    EXPECT_TRUE(names_in(nvram).empty());
}

// Something else in the nvram folder's place, or in the file's, is moved
// aside once, to a free name; every save after it lands.  (FIFOs and links:
// test_nvram_files_posix.cpp.)
TEST_F(NvramFiles, AnOddThingInTheWayIsMovedAsideOnce) {
    load(rom1, true);
    expect_moved_aside_once("file at the folder", false, [](const std::string &odd) {
        std::ofstream(test_fs_path(odd)) << "x";
        return true;
    });
    expect_moved_aside_once("folder at the file", true, [](const std::string &odd) {
        return std::filesystem::create_directory(test_fs_path(odd));
    });
}

TEST_F(NvramFiles, FolderRemovedWhileRunningIsMadeAgain) {
    load(rom1, true);
    std::string p = nv_path();
    fe_nvram_save();
    test_remove_tree(nvram);
    fake_touch_nvram();
    fe_nvram_save();
    EXPECT_EQ(slurp(p).size(), FAKE_NVRAM_SIZE);
    // Gone again with nothing changed: the missing file is written.
    test_remove_tree(nvram);
    fe_nvram_save();
    EXPECT_EQ(slurp(p).size(), FAKE_NVRAM_SIZE);
}

} // namespace
