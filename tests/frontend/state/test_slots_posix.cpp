// Slot files' cases only POSIX systems have: a process killed between
// writing and renaming, FIFOs and permissions in a slot's place, and the
// bytes a process read (/proc).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/core/test_guard.h"
#include "tests/frontend/state/slots_fixture.h"

// The process dies at the n-th rename it makes (0: never): the moment after
// a replacement file was written and before it took the target's place.
static int g_kill_at_rename = 0;
extern "C" int rename(const char *from, const char *to) {
    if (g_kill_at_rename > 0 && --g_kill_at_rename == 0) raise(SIGKILL);
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

TEST_F(SlotTest, AKillBetweenWriteAndRenameLosesNeitherFile) {
    // A first save, and a second one that became the backup's source.
    run(3);
    fe_save_slot(3);
    run(3);
    fe_save_slot(3);
    std::vector<uint8_t> older = read_bytes(slot_file(3) + ".bak");
    std::vector<uint8_t> current = read_bytes(slot_file(3));
    run(3);
    // Rename 1 puts the backup in place, rename 2 the new slot file.
    for (int kill_at : {1, 2}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_kill_at_rename = kill_at;
            fe_save_slot(3);
            _exit(0); // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << kill_at;
        EXPECT_EQ(read_bytes(slot_file(3)), current) << kill_at;
        // The backup is either the one before or the slot's last contents.
        std::vector<uint8_t> bak = read_bytes(slot_file(3) + ".bak");
        EXPECT_TRUE(bak == older || bak == current) << kill_at;
        EXPECT_EQ(frames_in(read_bytes(slot_file(3))), 6u);
    }
    // The next save succeeds over whatever the kills left behind.
    fe_save_slot(3);
    EXPECT_EQ(frames_in(read_bytes(slot_file(3))), 9u);
    EXPECT_EQ(read_bytes(slot_file(3) + ".bak"), current);
}

TEST_F(SlotTest, TheNextRunRemovesWhatAKilledSaveLeft) {
    std::string folder = slot_file(3).substr(0, slot_file(3).rfind('/'));
    run(3);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        g_kill_at_rename = 1;
        fe_save_slot(3);
        _exit(0); // not reached
    }
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    std::string left = folder + "/.slot03.fest.tmp" + std::to_string(pid) + "-0";
    ASSERT_EQ(read_bytes(left).empty(), false) << "the kill left its temporary file";
    // This process stands for the next run: it holds the data folder, then
    // saves in the folder for the first time.
    std::string why;
    ASSERT_EQ(fe_hold_data_folder(g_fe.data_dir, why), 0) << why;
    fe_save_slot(3);
    fe_release_data_folder();
    EXPECT_EQ(last_toast(), "Saved to slot 3");
    struct stat st;
    EXPECT_NE(lstat(left.c_str(), &st), 0);
}

// Bytes this process has read through read(2) and its kin so far.
uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

bool plant_fifo(const std::string &path) { return mkfifo(path.c_str(), 0644) == 0; }

// A FIFO in the slot's place.
TEST_F(SlotTest, AFifoSlotIsReportedAndKeptBesideTheBackup) {
    expect_unreadable_slots_kept(*this, {{5, "fifo", "file cannot be read (not a regular file)", plant_fifo}});
}

// A slot folder this process cannot write: the unreadable FIFO cannot move
// aside, and the save does not go ahead without it.
TEST_F(SlotTest, UnreadableSlotIsNotReplacedWithoutItsBackup) {
    std::string path = slot_file(7);
    std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    run(2);
    {
        unreadable_file locked(folder);
        if (!locked.works()) GTEST_SKIP() << "this process reads any folder";
        testing::internal::CaptureStderr();
        fe_save_slot(7);
    }
    chmod(folder.c_str(), 0755);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("state backup failed: " + path + " ("), std::string::npos) << log;
    EXPECT_NE(log.find("Permission denied"), std::string::npos) << log;
    EXPECT_EQ(last_toast(), "Save failed: slot07.fest: it does not load and cannot be moved aside: Permission denied");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SlotTest, AFifoAtABackupsPlaceIsMovedAsideOnce) {
    expect_moved_aside_from_the_backup(*this, 1, "fifo", ".bak", ".bak-2", plant_fifo);
    expect_moved_aside_from_the_backup(*this, 0, "fifo", ".bak", ".bak-2", plant_fifo);
}

TEST_F(SlotTest, AFifoAtTheSlotFoldersPlaceIsMovedAsideOnce) {
    expect_moved_aside_from_the_slot_folder(*this, "fifo", plant_fifo);
}

// A FIFO, and a file this process cannot read, in the place of a slot
// beside a backup that loads.
TEST_F(SlotTest, AFifoOrUnreadableSlotNeverReplacesTheBackup) {
    expect_unusable_slot_kept_beside_the_backup(*this, "fifo", "not a regular file",
                                                [](const std::string &path, std::vector<uint8_t>) { return plant_fifo(path); });
    expect_unusable_slot_kept_beside_the_backup(
        *this, "unreadable file", "cannot read: Permission denied",
        [](const std::string &path, std::vector<uint8_t>) {
            write_bytes(path, {'s', 'e', 'c', 'r', 'e', 't'});
            return true;
        },
        [this](const std::function<void()> &save) {
            unreadable_file guard(slot_file(8));
            if (!guard.works()) GTEST_SKIP() << "this process reads any file";
            save();
        });
}

TEST_F(SlotTest, ScanRefusesAHugeSlotFileUnread) {
    // Two gigabytes of nothing on disk, under the limit of a plain read.
    std::string path = slot_file(2);
    write_bytes(path, {'F', 'E', 'S', 'T', 'A', 'T', 'E', '1'});
    ASSERT_EQ(truncate(path.c_str(), off_t(2000000000)), 0);
    uint64_t before = bytes_read_so_far();
    fe_scan_slots();
    uint64_t read = bytes_read_so_far() - before;
    EXPECT_LT(read, 1u << 20) << "bytes the scan read";
    EXPECT_EQ(g_fe.slots[2].present, 1);
    EXPECT_STREQ(g_fe.slots[2].error, "file cannot be read (larger than 256 MB)");
}

} // namespace
