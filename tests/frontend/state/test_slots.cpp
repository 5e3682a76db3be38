// Slot files with the fake game: save with backup, a kill between writing
// and renaming, load, scan, and a load that ends a running movie.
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
#include <optional>
#include <string>

#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "tests/core/test_guard.h"
#include "tests/frontend/state/fake_session.h"
#include "tests/frontend/support/fake_adapter.h"

// The process dies at the n-th rename it makes (0: never): the moment after
// a replacement file was written and before it took the target's place.
static int g_kill_at_rename = 0;
extern "C" int rename(const char *from, const char *to) {
    if (g_kill_at_rename > 0 && --g_kill_at_rename == 0) raise(SIGKILL);
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

class SlotTest : public ::testing::Test {
protected:
    fake_session s;
    void SetUp() override { s.open(); }
    void TearDown() override { s.close(); }

    std::string slot_file(int slot) {
        char p[FE_PATH_MAX];
        EXPECT_TRUE(fe_slot_path(slot, p, sizeof p));
        return p;
    }
    void run(int frames) {
        for (int i = 0; i < frames; i++) s.step(0);
    }
    // The fake game's frame counter stored in a slot image.
    uint64_t frames_in(const std::vector<uint8_t> &img) {
        char err[200] = "";
        size_t len = 0;
        const uint8_t *p = static_cast<const uint8_t *>(fe_state_open(img.data(), img.size(), nullptr, &len, err, sizeof err));
        EXPECT_NE(p, nullptr) << err;
        return p ? uint64_t(p[8] | p[9] << 8 | p[10] << 16 | uint32_t(p[11]) << 24) : ~0ull;
    }
};

TEST_F(SlotTest, PathsNameVersionAndRevision) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "fake-%08X", g_fe.adapter->rom_fingerprint());
    EXPECT_EQ(slot_file(3), std::string(g_fe.states_dir) + "/" + folder + "/slot03.fest");
    EXPECT_EQ(slot_file(0).substr(slot_file(0).rfind('/') + 1), "autosave.fest");
    EXPECT_EQ(slot_file(10).substr(slot_file(10).rfind('/') + 1), "slot10.fest");
    char p[FE_PATH_MAX];
    EXPECT_FALSE(fe_slot_path(11, p, sizeof p));
    EXPECT_FALSE(fe_slot_path(-1, p, sizeof p));
}

TEST_F(SlotTest, SavingTwiceKeepsTheFirstInBackup) {
    run(10);
    fe_save_slot(3);
    EXPECT_EQ(last_toast(), "Saved to slot 3");
    std::vector<uint8_t> first = read_bytes(slot_file(3));
    EXPECT_EQ(frames_in(first), 10u);
    EXPECT_TRUE(read_bytes(slot_file(3) + ".bak").empty());

    run(5);
    fe_save_slot(3);
    std::vector<uint8_t> second = read_bytes(slot_file(3));
    EXPECT_EQ(frames_in(second), 15u);
    EXPECT_EQ(read_bytes(slot_file(3) + ".bak"), first);
    EXPECT_TRUE(g_fe.slots_changed);
}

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

TEST_F(SlotTest, SaveFailureLeavesTheSlotAlone) {
    run(2);
    fe_save_slot(4);
    std::vector<uint8_t> kept = read_bytes(slot_file(4));
    fake_get_probe().fail_save_state = true;
    fe_save_slot(4);
    EXPECT_EQ(last_toast(), "Save failed: could not serialize the game state");
    EXPECT_EQ(read_bytes(slot_file(4)), kept);
}

TEST_F(SlotTest, AutosaveOnlyLogs) {
    run(2);
    fe_save_slot(0);
    EXPECT_EQ(last_toast(), "");
    EXPECT_EQ(frames_in(read_bytes(slot_file(0))), 2u);
}

TEST_F(SlotTest, LoadingEmptySlotsToasts) {
    EXPECT_FALSE(fe_load_slot(7));
    EXPECT_EQ(last_toast(), "Slot 7 is empty");
    EXPECT_FALSE(fe_load_slot(0));
    EXPECT_EQ(last_toast(), "No autosave yet");
}

TEST_F(SlotTest, LoadRestoresTheGame) {
    run(20);
    fe_save_slot(2);
    uint32_t next = s.step(0x3);
    run(30);
    g_fe.game_started = false;
    g_fe.release_wait = false;
    ASSERT_TRUE(fe_load_slot(2));
    EXPECT_EQ(last_toast(), "Loaded slot 2");
    EXPECT_EQ(fake_frame_counter(), 20u);
    EXPECT_TRUE(g_fe.game_started);
    EXPECT_TRUE(g_fe.release_wait);
    EXPECT_EQ(g_fe.input_word, 0u);
    EXPECT_EQ(fake_get_probe().last_inputs, 0u);
    // The game runs on from the saved frame exactly as before.
    EXPECT_EQ(s.step(0x3), next);

    fe_save_slot(0);
    ASSERT_TRUE(fe_load_slot(0));
    EXPECT_EQ(last_toast(), "Continued from autosave");
}

TEST_F(SlotTest, DamagedSlotShowsWhyAndLeavesTheGame) {
    run(5);
    fe_save_slot(3);
    std::vector<uint8_t> img = read_bytes(slot_file(3));
    img[200] ^= 1;
    write_bytes(slot_file(3), img);
    run(5);
    EXPECT_FALSE(fe_load_slot(3));
    EXPECT_EQ(fake_frame_counter(), 10u);
    EXPECT_EQ(last_error_title(), "Cannot load state");
    EXPECT_EQ(last_error_text(),
              "Slot 3 could not be loaded:\nfile is damaged (checksum mismatch)\n\nThe running game was not changed.");

    write_bytes(slot_file(0), {'x'});
    EXPECT_FALSE(fe_load_slot(0));
    EXPECT_EQ(last_error_text(),
              "The autosave could not be loaded:\nfile is truncated\n\nThe running game was not changed.");
}

TEST_F(SlotTest, ScanReadsEverySlot) {
    run(7);
    g_fe.frame_counter = 77;
    fe_save_slot(0);
    fe_save_slot(5);
    write_bytes(slot_file(6), {'n', 'o', 'p', 'e'});
    g_fe.slots_changed = true;
    fe_scan_slots();
    EXPECT_FALSE(g_fe.slots_changed);
    for (int i = 0; i < FE_SLOT_INFO_COUNT; i++) {
        const fe_slot_info &info = g_fe.slots[i];
        bool saved = i == 0 || i == 5;
        EXPECT_EQ(info.present, saved || i == 6) << i;
        EXPECT_EQ(info.valid, saved) << i;
        if (saved) {
            EXPECT_EQ(info.frame_counter, 77u);
            EXPECT_EQ(info.thumb_width, 160);
            EXPECT_EQ(info.thumb_height, 120);
            EXPECT_GT(info.time, 1600000000);
        }
    }
    EXPECT_STREQ(g_fe.slots[6].error, "file is truncated");
    // Another ROM revision: the same slots are other files.
    fe_save_slot(9);
    write_bytes(s.path("rom.bin"), {'O', 'T', 'H', 'E', 'R'});
    char err[300];
    ASSERT_TRUE(g_fe.adapter->load_rom(s.path("rom.bin").c_str(), err, sizeof err));
    fe_scan_slots();
    for (int i = 0; i < FE_SLOT_INFO_COUNT; i++) EXPECT_EQ(g_fe.slots[i].present, 0) << i;
}

TEST_F(SlotTest, LoadEndsARunningMovie) {
    run(4);
    fe_save_slot(1);
    fe_movie_record();
    ASSERT_TRUE(fe_movie_recording());
    run(8);
    ASSERT_TRUE(fe_load_slot(1));
    EXPECT_FALSE(fe_movie_recording());
    EXPECT_STREQ(g_fe.movie.label, "");
    EXPECT_EQ(last_toast(), "Loaded slot 1 (movie recording stopped and saved)");

    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    s.step(0);
    ASSERT_TRUE(fe_load_slot(1));
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_EQ(last_toast(), "Loaded slot 1 (movie playback stopped)");
}

TEST_F(SlotTest, LoadResetsAnAdapterRing) {
    g_fe.settings.rewind = 1;
    g_fe.feature_on[FE_FEATURE_REWIND] = 1; // as a game without a profile has it
    g_fe.settings.rewind_mb = 16;
    fe_rewind_reset();
    run(40);
    EXPECT_EQ(g_fe.rewind_ring.count, 10);
    fe_save_slot(1);
    ASSERT_TRUE(fe_load_slot(1));
    EXPECT_EQ(g_fe.rewind_ring.count, 0);
    EXPECT_EQ(g_fe.rewind_ring.capacity, FE_REWIND_CAPACITY);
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

ino_t inode_of(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The tests run as root, for whom no mode bit makes a file unreadable: a
// folder, a FIFO and a file over the size limit stand in the slot's place.
// With no backup yet, saving keeps such a thing beside the backup's name,
// which a state that loads takes.
TEST_F(SlotTest, UnreadableSlotIsReportedAndKeptBesideTheBackup) {
    struct {
        int slot;
        const char *what;
        const char *why;
    } rows[] = {
        {4, "folder", "file cannot be read (not a regular file)"},
        {5, "fifo", "file cannot be read (not a regular file)"},
        {6, "huge", "file cannot be read (larger than 256 MB)"},
    };
    run(3);
    for (const auto &r : rows) {
        std::string path = slot_file(r.slot), what = r.what;
        if (what == "folder") {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            write_bytes(path + "/inside", {'x'});
        } else if (what == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else {
            write_bytes(path, {'F', 'E', 'S', 'T', 'A', 'T', 'E', '1'});
            ASSERT_EQ(truncate(path.c_str(), off_t(300) << 20), 0);
        }
    }
    fe_scan_slots();
    for (const auto &r : rows) {
        EXPECT_EQ(g_fe.slots[r.slot].present, 1) << r.what << ": not empty";
        EXPECT_EQ(g_fe.slots[r.slot].valid, 0) << r.what;
        EXPECT_STREQ(g_fe.slots[r.slot].error, r.why) << r.what;
    }
    for (const auto &r : rows) {
        std::string path = slot_file(r.slot);
        EXPECT_FALSE(fe_load_slot(r.slot)) << r.what;
        EXPECT_EQ(last_error_text(), "Slot " + std::to_string(r.slot) + " could not be loaded:\n" + r.why +
                                         "\n\nThe running game was not changed.");
        EXPECT_EQ(fake_frame_counter(), 3u);

        ino_t before = inode_of(path);
        fe_save_slot(r.slot);
        EXPECT_EQ(last_toast(), "Saved to slot " + std::to_string(r.slot)) << r.what;
        EXPECT_EQ(inode_of(path + ".bak-2"), before) << r.what << ": the unreadable file is kept";
        EXPECT_EQ(inode_of(path + ".bak"), ino_t(0)) << r.what << ": and is not the backup";
        EXPECT_EQ(frames_in(read_bytes(path)), 3u) << r.what;
    }
    EXPECT_EQ(read_bytes(slot_file(4) + ".bak-2/inside"), std::vector<uint8_t>{'x'});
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

// Something else at a backup's place (or at the slot's own) is moved aside
// once, to a free name; every save after it lands and keeps its backup.
TEST_F(SlotTest, AnOddThingAtABackupsPlaceIsMovedAsideOnce) {
    struct {
        int slot;
        const char *what;
        const char *at;    // the slot's own place, or its backup's
        const char *kept;  // where the thing is after the saves
    } rows[] = {
        {1, "folder", ".bak", ".bak-2"},
        {1, "fifo", ".bak", ".bak-2"},
        {0, "folder", ".bak", ".bak-2"},
        {0, "fifo", ".bak", ".bak-2"},
        // The first save moves it aside.
        {1, "folder", "", ".bak-2"},
        {0, "folder", "", ".bak-2"},
    };
    for (const auto &r : rows) {
        std::filesystem::remove_all(s.path("states"));
        const std::string path = slot_file(r.slot), what = r.what;
        const std::string row = std::to_string(r.slot) + " " + what + " at " + (r.at[0] ? r.at : "the slot");
        std::vector<uint8_t> previous;
        if (r.at[0]) {
            run(3);
            fe_save_slot(r.slot);
            previous = read_bytes(path);
            ASSERT_FALSE(previous.empty()) << row;
        }
        const std::string odd = path + r.at;
        if (what == "folder") {
            ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
            write_bytes(odd + "/inside", {'x'});
        } else {
            ASSERT_EQ(mkfifo(odd.c_str(), 0644), 0);
        }
        const ino_t planted = inode_of(odd);
        for (int save = 0; save < 3; save++) {
            run(3);
            testing::internal::CaptureStderr();
            {
                test_deadline deadline(60);
                fe_save_slot(r.slot);
            }
            const std::string log = testing::internal::GetCapturedStderr();
            if (r.slot > 0)
                EXPECT_EQ(last_toast(), "Saved to slot 1") << row << " save " << save;
            else
                EXPECT_NE(log.find("autosaved to " + path), std::string::npos) << row << " save " << save << log;
            const std::vector<uint8_t> now = read_bytes(path);
            EXPECT_EQ(frames_in(now), uint64_t(fake_frame_counter())) << row << " save " << save;
            if (!previous.empty()) {
                EXPECT_EQ(read_bytes(path + ".bak"), previous) << row << " save " << save;
            }
            previous = now;
        }
        EXPECT_EQ(inode_of(path + r.kept), planted) << row << ": the thing is kept";
        EXPECT_EQ(inode_of(path + ".bak-3"), ino_t(0)) << row << ": and moved once";
        if (what == "folder") {
            EXPECT_EQ(read_bytes(path + r.kept + "/inside"), std::vector<uint8_t>{'x'}) << row;
        }
    }
}

// A file or FIFO where the game's slot folder belongs goes aside once too.
TEST_F(SlotTest, AnOddThingAtTheSlotFoldersPlaceIsMovedAsideOnce) {
    for (const char *kind : {"file", "fifo"}) {
        const std::string what = kind;
        std::filesystem::remove_all(s.path("states"));
        const std::string path = slot_file(1), folder = path.substr(0, path.rfind('/'));
        std::filesystem::remove_all(folder);
        if (what == "file") {
            write_bytes(folder, {'x'});
        } else {
            ASSERT_EQ(mkfifo(folder.c_str(), 0644), 0);
        }
        const ino_t planted = inode_of(folder);
        for (int save = 0; save < 3; save++) {
            run(2);
            fe_save_slot(1);
            EXPECT_EQ(last_toast(), "Saved to slot 1") << what << " save " << save;
            EXPECT_EQ(frames_in(read_bytes(path)), uint64_t(fake_frame_counter())) << what << " save " << save;
        }
        EXPECT_EQ(inode_of(folder + "-2"), planted) << what << ": the thing is kept";
        EXPECT_EQ(inode_of(folder + "-3"), ino_t(0)) << what << ": and moved once";
    }
}

// A slot that does not load beside a backup that does: the backup stays,
// and the slot's file moves to a free name after it, the log saying where.
// A slot file cut short or damaged is read whole, yet is no state.
TEST_F(SlotTest, ASlotThatDoesNotLoadNeverReplacesTheBackup) {
    struct {
        const char *what;
        const char *why; // what the log gives for it
    } rows[] = {
        {"fifo", "not a regular file"},
        {"unreadable file", "cannot read: Permission denied"},
        {"cut to 50 bytes", "file is truncated"},
        {"cut to 100 bytes", "file is damaged (checksum mismatch)"},
    };
    for (const auto &r : rows) {
        std::string path = slot_file(8), what = r.what;
        std::filesystem::remove_all(s.path("states"));
        run(2);
        fe_save_slot(8);
        run(2);
        fe_save_slot(8);
        std::vector<uint8_t> backup = read_bytes(path + ".bak");
        ASSERT_FALSE(backup.empty());
        std::vector<uint8_t> damaged; // the file's bytes, for a regular one that is read
        if (what.rfind("cut to ", 0) == 0) {
            damaged = read_bytes(path);
            damaged.resize(std::stoul(what.substr(7)));
        }
        std::filesystem::remove(path);
        if (what == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else if (what == "unreadable file")
            write_bytes(path, {'s', 'e', 'c', 'r', 'e', 't'});
        else
            write_bytes(path, damaged);
        ino_t unreadable = inode_of(path);
        {
            std::optional<unreadable_file> guard;
            if (what == "unreadable file") {
                guard.emplace(path);
                if (!guard->works()) GTEST_SKIP() << "this process reads any file";
            }
            testing::internal::CaptureStderr();
            fe_save_slot(8);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("unusable " + path + " (" + r.why + ") kept as " + path + ".bak-2"), std::string::npos)
            << what << log;
        EXPECT_EQ(last_toast(), "Saved to slot 8") << what;
        struct stat st;
        ASSERT_EQ(lstat((path + ".bak").c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode)) << what << ": the backup was replaced";
        EXPECT_EQ(read_bytes(path + ".bak"), backup) << what;
        EXPECT_EQ(inode_of(path + ".bak-2"), unreadable) << what;
        if (!damaged.empty()) {
            EXPECT_EQ(read_bytes(path + ".bak-2"), damaged) << what;
        }
        EXPECT_EQ(frames_in(read_bytes(path)), uint64_t(fake_frame_counter())) << what;
    }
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
