#pragma once
// Slot files with the fake game in a throw-away data folder, and the cases
// of files that cannot be used in a slot's place, for every system
// (test_slots.cpp) and for what only POSIX systems have
// (test_slots_posix.cpp): each takes the thing to put there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/state/fe_state.h"
#include "tests/core/test_deadline.h"
#include "tests/frontend/state/fake_session.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/support/test_host.h"

class SlotTest : public ::testing::Test {
public:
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

// Something a test puts at a path: true when it is there.
using plant_fn = std::function<bool(const std::string &)>;

// A folder with a file inside.
inline bool plant_folder(const std::string &path) {
    if (!std::filesystem::create_directory(test_fs_path(path))) return false;
    write_bytes(test_join(path, "inside"), {'x'});
    return true;
}

struct unreadable_slot {
    int slot;
    const char *what;
    const char *why;
    plant_fn plant;
};

// Slot files that cannot be read stand in the slots' places: reported as
// there and not valid; with no backup yet, saving keeps each beside the
// backup's name, which a state that loads takes.
inline void expect_unreadable_slots_kept(SlotTest &t, const std::vector<unreadable_slot> &rows) {
    t.run(3);
    for (const auto &r : rows) ASSERT_TRUE(r.plant(t.slot_file(r.slot))) << r.what;
    fe_scan_slots();
    for (const auto &r : rows) {
        EXPECT_EQ(g_fe.slots[r.slot].present, 1) << r.what << ": not empty";
        EXPECT_EQ(g_fe.slots[r.slot].valid, 0) << r.what;
        EXPECT_STREQ(g_fe.slots[r.slot].error, r.why) << r.what;
    }
    for (const auto &r : rows) {
        std::string path = t.slot_file(r.slot);
        EXPECT_FALSE(fe_load_slot(r.slot)) << r.what;
        EXPECT_EQ(last_error_text(), "Slot " + std::to_string(r.slot) + " could not be loaded:\n" + r.why +
                                         "\n\nThe running game was not changed.");
        EXPECT_EQ(fake_frame_counter(), 3u);

        const std::string before = test_file_identity(path);
        fe_save_slot(r.slot);
        EXPECT_EQ(last_toast(), "Saved to slot " + std::to_string(r.slot)) << r.what;
        EXPECT_EQ(test_file_identity(path + ".bak-2"), before) << r.what << ": the unreadable file is kept";
        EXPECT_EQ(test_file_identity(path + ".bak"), "") << r.what << ": and is not the backup";
        EXPECT_EQ(t.frames_in(read_bytes(path)), 3u) << r.what;
    }
}

// Something else (`what`) at a backup's place, or at the slot's own (`at`
// empty), is moved aside once, to `kept` after the slot's name; every save
// after it lands and keeps its backup.
inline void expect_moved_aside_from_the_backup(SlotTest &t, int slot, const std::string &what, const char *at,
                                               const char *kept, const plant_fn &plant) {
    std::filesystem::remove_all(test_fs_path(t.s.path("states")));
    const std::string path = t.slot_file(slot);
    const std::string row = std::to_string(slot) + " " + what + " at " + (at[0] ? at : "the slot");
    std::vector<uint8_t> previous;
    if (at[0]) {
        t.run(3);
        fe_save_slot(slot);
        previous = read_bytes(path);
        ASSERT_FALSE(previous.empty()) << row;
    }
    const std::string odd = path + at;
    ASSERT_TRUE(plant(odd)) << row;
    const std::string planted = test_file_identity(odd);
    for (int save = 0; save < 3; save++) {
        t.run(3);
        testing::internal::CaptureStderr();
        {
            test_deadline deadline(60);
            fe_save_slot(slot);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        if (slot > 0)
            EXPECT_EQ(last_toast(), "Saved to slot 1") << row << " save " << save;
        else
            EXPECT_NE(log.find("autosaved to " + path), std::string::npos) << row << " save " << save << log;
        const std::vector<uint8_t> now = read_bytes(path);
        EXPECT_EQ(t.frames_in(now), uint64_t(fake_frame_counter())) << row << " save " << save;
        if (!previous.empty()) {
            EXPECT_EQ(read_bytes(path + ".bak"), previous) << row << " save " << save;
        }
        previous = now;
    }
    EXPECT_EQ(test_file_identity(path + kept), planted) << row << ": the thing is kept";
    EXPECT_EQ(test_file_identity(path + ".bak-3"), "") << row << ": and moved once";
    if (what == "folder") {
        EXPECT_EQ(read_bytes(test_join(path + kept, "inside")), std::vector<uint8_t>{'x'}) << row;
    }
}

// Something else (`what`) where the game's slot folder belongs goes aside
// once too.
inline void expect_moved_aside_from_the_slot_folder(SlotTest &t, const std::string &what, const plant_fn &plant) {
    std::filesystem::remove_all(test_fs_path(t.s.path("states")));
    const std::string path = t.slot_file(1), folder = path.substr(0, path.rfind(test_separator()));
    std::filesystem::remove_all(test_fs_path(folder));
    ASSERT_TRUE(plant(folder)) << what;
    const std::string planted = test_file_identity(folder);
    for (int save = 0; save < 3; save++) {
        t.run(2);
        fe_save_slot(1);
        EXPECT_EQ(last_toast(), "Saved to slot 1") << what << " save " << save;
        EXPECT_EQ(t.frames_in(read_bytes(path)), uint64_t(fake_frame_counter())) << what << " save " << save;
    }
    EXPECT_EQ(test_file_identity(folder + "-2"), planted) << what << ": the thing is kept";
    EXPECT_EQ(test_file_identity(folder + "-3"), "") << what << ": and moved once";
}

// A slot that does not load beside a backup that does: the backup stays,
// and the slot's file moves to a free name after it, the log saying where
// (`why`).  `plant` puts `what` in the place of the slot's file, given its
// bytes; `while_saving`, when given, runs the save.
inline void expect_unusable_slot_kept_beside_the_backup(
    SlotTest &t, const std::string &what, const std::string &why,
    const std::function<bool(const std::string &, std::vector<uint8_t>)> &plant,
    const std::function<void(const std::function<void()> &)> &while_saving = nullptr) {
    std::string path = t.slot_file(8);
    std::filesystem::remove_all(test_fs_path(t.s.path("states")));
    t.run(2);
    fe_save_slot(8);
    t.run(2);
    fe_save_slot(8);
    std::vector<uint8_t> backup = read_bytes(path + ".bak");
    ASSERT_FALSE(backup.empty());
    const std::vector<uint8_t> saved = read_bytes(path);
    std::filesystem::remove(test_fs_path(path));
    ASSERT_TRUE(plant(path, saved)) << what;
    const std::string unreadable = test_file_identity(path);
    const auto save = [] {
        testing::internal::CaptureStderr();
        fe_save_slot(8);
    };
    if (while_saving)
        while_saving(save);
    else
        save();
    if (testing::Test::IsSkipped()) return;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("unusable " + path + " (" + why + ") kept as " + path + ".bak-2"), std::string::npos)
        << what << log;
    EXPECT_EQ(last_toast(), "Saved to slot 8") << what;
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(test_fs_path(path + ".bak"))))
        << what << ": the backup was replaced";
    EXPECT_EQ(read_bytes(path + ".bak"), backup) << what;
    EXPECT_EQ(test_file_identity(path + ".bak-2"), unreadable) << what;
    EXPECT_EQ(t.frames_in(read_bytes(path)), uint64_t(fake_frame_counter())) << what;
}
