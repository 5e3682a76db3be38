// Slot files with the fake game: save with backup, load, scan, a load that
// ends a running movie, and what stands in a slot's place.  (Kills, FIFOs,
// permissions and the bytes a process read: test_slots_posix.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "tests/frontend/state/slots_fixture.h"

namespace {

TEST_F(SlotTest, PathsNameVersionAndRevision) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "fake-%08X", g_fe.adapter->rom_fingerprint());
    EXPECT_EQ(slot_file(3), test_join(test_join(g_fe.states_dir, folder), "slot03.fest"));
    EXPECT_EQ(slot_file(0).substr(slot_file(0).rfind(test_separator()) + 1), "autosave.fest");
    EXPECT_EQ(slot_file(10).substr(slot_file(10).rfind(test_separator()) + 1), "slot10.fest");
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

// The tests run as root, for whom no mode bit makes a file unreadable: a
// folder and a file over the size limit stand in the slot's place.  (A
// FIFO: test_slots_posix.cpp.)
TEST_F(SlotTest, UnreadableSlotIsReportedAndKeptBesideTheBackup) {
    expect_unreadable_slots_kept(*this, {
        {4, "folder", "file cannot be read (not a regular file)", plant_folder},
        {6, "huge", "file cannot be read (larger than 256 MB)", [](const std::string &path) {
             write_bytes(path, {'F', 'E', 'S', 'T', 'A', 'T', 'E', '1'});
             std::error_code ec;
             std::filesystem::resize_file(test_fs_path(path), uintmax_t(300) << 20, ec);
             return !ec;
         }},
    });
    EXPECT_EQ(read_bytes(test_join(slot_file(4) + ".bak-2", "inside")), std::vector<uint8_t>{'x'});
}

// Something else at a backup's place (or at the slot's own) is moved aside
// once, to a free name; every save after it lands and keeps its backup.
TEST_F(SlotTest, AnOddThingAtABackupsPlaceIsMovedAsideOnce) {
    expect_moved_aside_from_the_backup(*this, 1, "folder", ".bak", ".bak-2", plant_folder);
    expect_moved_aside_from_the_backup(*this, 0, "folder", ".bak", ".bak-2", plant_folder);
    // The first save moves it aside.
    expect_moved_aside_from_the_backup(*this, 1, "folder", "", ".bak-2", plant_folder);
    expect_moved_aside_from_the_backup(*this, 0, "folder", "", ".bak-2", plant_folder);
}

// A file where the game's slot folder belongs goes aside once too.
TEST_F(SlotTest, AnOddThingAtTheSlotFoldersPlaceIsMovedAsideOnce) {
    expect_moved_aside_from_the_slot_folder(*this, "file", [](const std::string &folder) {
        write_bytes(folder, {'x'});
        return true;
    });
}

// A slot file cut short or damaged is read whole, yet is no state: the
// backup stays, and the slot's file moves to a free name after it.
TEST_F(SlotTest, ASlotThatDoesNotLoadNeverReplacesTheBackup) {
    const struct {
        size_t size;
        const char *why; // what the log gives for it
    } rows[] = {{50, "file is truncated"}, {100, "file is damaged (checksum mismatch)"}};
    for (const auto &r : rows) {
        const std::string what = "cut to " + std::to_string(r.size) + " bytes";
        std::vector<uint8_t> damaged;
        expect_unusable_slot_kept_beside_the_backup(*this, what, r.why,
                                                    [&](const std::string &path, std::vector<uint8_t> bytes) {
                                                        bytes.resize(r.size);
                                                        damaged = bytes;
                                                        write_bytes(path, bytes);
                                                        return true;
                                                    });
        EXPECT_EQ(read_bytes(slot_file(8) + ".bak-2"), damaged) << what;
    }
}

} // namespace
