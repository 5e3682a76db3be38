#pragma once
// Whole runs of the frontend on the stand-in application, headless, pass by
// pass on a clock that moves only when the loop sleeps: the run and its
// helpers, for the cases of every system (test_startup_run.cpp) and those
// only POSIX systems have (test_startup_run_posix.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_version.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/rom/fe_rom_status.h"
#include "frontend/settings/ini_store.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_rewind.h"
#include "frontend/state/fe_state.h"
#include "frontend/video/fe_screenshot.h"
#include "tests/frontend/settings/fe_test_env.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/fe_test_release.h"
#include "tests/frontend/support/user_folders.h"
#include "tests/support/test_host.h"

namespace {

namespace fs = std::filesystem;

// Each look at the clock finds it a millisecond later (with vsync on the
// loop does not sleep).
uint64_t ticks;
inline uint64_t clock_now() { return ticks += SDL_GetPerformanceFrequency() / 1000; }
inline void clock_sleep(uint32_t ms) { ticks += SDL_GetPerformanceFrequency() * ms / 1000; }

// One run: a fresh data folder (kept across the runs of one test), the
// program started with some words, passes, and the shutdown.  The home
// folder is the test's "home", the data folder's base its "xdg".
struct program_run {
    fe_test_env env;
    scoped_env video{"SDL_VIDEODRIVER", "dummy"}, audio{"SDL_AUDIODRIVER", "dummy"};
    scoped_env appimage{"APPIMAGE", nullptr};
    scoped_user_folders folders;
    const std::string data;
    const fs::path old_cwd = fs::current_path();

    program_run() : folders(env.path("home"), env.path("xdg")), data(env.path("xdg/Harrowmist/Fake App/"))
    {
        fs::create_directories(data);
        // Nothing for ROM discovery to find but what a test puts there.
        fs::create_directories(env.path("cwd"));
        fs::current_path(env.path("cwd"));
        fe_clock_now = clock_now;
        fe_clock_sleep = clock_sleep;
        log_close(); // the program opens its own
    }
    ~program_run()
    {
        fe_test_release();
        fs::current_path(old_cwd);
    }

    int start(std::vector<std::string> words, const fe_app &app = fake_app())
    {
        words.insert(words.begin(), "vantrelle");
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        return fe_startup_multi(&app, int(words.size()), argv.data());
    }
    // Passes until the loop ends; false when it has not ended after cap.
    bool run_out(int cap = 400)
    {
        for (int i = 0; i < cap; i++)
            if (!fe_loop_pass())
                return true;
        return false;
    }
    // A whole run that must end by itself: its status.
    int run(std::vector<std::string> words)
    {
        int r = start(std::move(words));
        if (r >= 0)
            return r;
        EXPECT_TRUE(run_out()) << "the run did not end";
        return fe_shutdown();
    }
    std::string read(const std::string &in_data) const { return env.read(data.substr(env.root.size() + 1) + in_data); }
    void write(const std::string &in_data, const std::string &text) const
    {
        env.write(data.substr(env.root.size() + 1) + in_data, text);
    }
    std::string set(const char *name, const char *bytes) const
    {
        env.write(name, bytes);
        return env.path(name);
    }
    std::string log() const { return read("frontend.log"); }
    // A game played a few frames and left by a quit event: an autosave.
    void play_and_quit(const std::string &set)
    {
        ASSERT_EQ(start({"--rom", set, "--no-menu"}), -1);
        for (int i = 0; i < 400 && g_fe.frame_counter < 5; i++)
            fe_loop_pass();
        push_quit();
        ASSERT_TRUE(run_out());
        ASSERT_EQ(fe_shutdown(), 0);
    }
    static void push_quit()
    {
        SDL_Event e{};
        e.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

inline std::string key_line(const std::string &text, const std::string &key)
{
    size_t at = text.find("\n" + key + " = ");
    if (at == std::string::npos)
        return "(no " + key + ")";
    size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

inline void push_drop(const std::string &path)
{
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

inline void push_quit() { program_run::push_quit(); }

// A key pressed and let go, then a few passes to take it.
inline void press(SDL_Scancode key, int passes = 3)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    for (int i = 0; i < passes; i++)
        fe_loop_pass();
}

// The keys of the Paused menu's Exit and its question answered Yes.
inline void exit_from_the_menu()
{
    for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UP, SDL_SCANCODE_RETURN, SDL_SCANCODE_LEFT,
                             SDL_SCANCODE_RETURN})
        press(key);
}

inline void push_focus_lost()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(g_fe.window);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Passes while the game runs, until it has run `frames` since its start.
inline void play_until(uint64_t frames)
{
    for (int i = 0; i < 400 && g_fe.game_started && g_fe.frame_counter < frames; i++)
        fe_loop_pass();
    ASSERT_GE(g_fe.frame_counter, frames);
}

// From the game, the Display page's Rotation row stepped right; leaving the
// page saves.
inline void step_rotation(int steps)
{
    play_until(2);
    for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
                             SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_PAGEUP})
        press(key);
    for (int i = 0; i < 7; i++)
        press(SDL_SCANCODE_DOWN);
    for (int i = 0; i < steps; i++)
        press(SDL_SCANCODE_RIGHT);
    press(SDL_SCANCODE_ESCAPE);
}

// The set started from the game with a profile, given as --profile FILE
// (named) or found as profiles/fake.json.
inline int start_with_profile(program_run &p, const std::string &set, bool named, const std::string &profile)
{
    std::vector<std::string> words = {"--rom", set, "--no-menu"};
    if (named) {
        words.push_back("--profile");
        words.push_back(p.set("mine.json", profile.c_str()));
    } else {
        p.write("profiles/fake.json", profile);
    }
    fake_reset_all();
    return p.start(words);
}

// A value of settings.ini as the program reads it, or "-" for none.
inline std::string ini_value(const std::string &text, const char *section, const char *key)
{
    ini_store s{};
    ini_load_text(&s, text.data(), text.size());
    const char *v = ini_get(&s, section, key);
    const std::string value = v ? v : "-";
    ini_clear(&s);
    return value;
}

// The game's payload in a save-state image: what the game was, whatever
// the header says of when it was saved.
inline std::string state_payload(const std::string &image)
{
    auto byte = [&](size_t at) { return size_t(uint8_t(image[at])); };
    auto u16 = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (image.size() < 104)
        return "(no state)";
    const size_t thumbnail = 2 * u16(92) * u16(94);
    if (100 + thumbnail > image.size() || 100 + thumbnail + u32(96 + thumbnail) > image.size())
        return "(no state)";
    return image.substr(100 + thumbnail, u32(96 + thumbnail));
}

// Where the version's states are kept: the path of a file there, or ""
// when there is none.
inline std::string state_path(const program_run &p, const std::string &name)
{
    for (const auto &d : fs::directory_iterator(test_fs_path(p.data + "states")))
        if (fs::exists(d.path() / name))
            return test_utf8(d.path() / name);
    return "";
}

// Such a file, read whole ("" when missing).
inline std::string state_file(const program_run &p, const std::string &name)
{
    const std::string path = state_path(p, name);
    return path.empty() ? "" : p.env.read(path.substr(p.env.root.size() + 1));
}

// Every file and folder below `root` with the bytes of each file.
inline std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> out;
    for (const test_tree_entry &e : test_list_tree(root)) {
        const std::string rel = e.path.substr(root.size());
        if (e.kind == 'f') {
            std::ifstream in(test_fs_path(e.path), std::ios::binary);
            out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            out[rel] = e.kind == 'd' ? "(folder)" : "(other)";
        }
    }
    return out;
}

// A path over the limit whose first 2047 bytes name `named` (a file of
// its own): the padding "./" and one extra '/' (with the separator the
// program writes) fill the room before its name, and `rest` goes on after
// it, so the whole path names another file.
inline std::string cut_names(const std::string &named, const std::string &rest)
{
    const char sep = test_separator();
    const size_t slash = named.rfind(sep);
    const std::string folder = named.substr(0, slash), name = named.substr(slash + 1);
    size_t pad = FE_PATH_MAX - 1 - folder.size() - 1 - name.size();
    std::string path = folder + sep;
    if (pad % 2) {
        path += sep;
        pad--;
    }
    for (size_t i = 0; i < pad / 2; i++)
        path += std::string(".") + sep;
    path += name;
    EXPECT_EQ(path.size(), size_t(FE_PATH_MAX - 1));
    return path + rest;
}

// A file's bytes ("" when missing).
inline std::string file_bytes(const std::string &path)
{
    std::ifstream in(test_fs_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Something else planted in the place of one of the data folder's own
// folders (`what` says what): moved aside once, and the saves of every run
// land in the new folder.
inline void own_folder_moved_aside_once(program_run &p, const std::string &set, const char *folder,
                                        const std::string &what)
{
    const std::string row = std::string(folder) + " " + what, place = p.data + folder;
    const std::string planted = test_file_identity(place);
    ASSERT_FALSE(planted.empty()) << row;
    for (int run = 0; run < 2; run++) {
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << row;
        for (int i = 0; i < 400 && g_fe.frame_counter < 5; i++)
            fe_loop_pass();
        fe_screenshot();
        push_quit();
        ASSERT_TRUE(p.run_out()) << row;
        ASSERT_EQ(fe_shutdown(), 0) << row;
        const std::string log = p.log();
        if (run == 0)
            EXPECT_NE(log.find(place + " was "), std::string::npos) << row << log;
        else
            EXPECT_EQ(log.find(" was "), std::string::npos) << row << ": moved once\n" << log;
        EXPECT_NE(log.find("Screenshot saved: "), std::string::npos) << row << log;
        EXPECT_NE(log.find("autosaved to "), std::string::npos) << row << log;
        EXPECT_EQ(log.find("NVRAM save failed"), std::string::npos) << row << log;
        for (const char *own : {"states", "nvram", "screenshots", "movies"})
            EXPECT_TRUE(fs::is_directory(p.data + own)) << row << ": " << own;
    }
    int shots = 0, saves = 0;
    for (const auto &e : fs::directory_iterator(p.data + "screenshots"))
        shots += e.path().extension() == ".png";
    for (const auto &e : fs::directory_iterator(p.data + "states"))
        saves += fs::is_regular_file(e.path() / "autosave.fest");
    EXPECT_GE(shots, 1) << row;
    EXPECT_EQ(saves, 1) << row;
    EXPECT_FALSE(fs::is_empty(p.data + "nvram")) << row;
    ASSERT_FALSE(test_file_identity(place + "-2").empty()) << row;
    EXPECT_EQ(test_file_identity(place + "-2"), planted) << row << ": kept under a free name";
    EXPECT_FALSE(fs::exists(fs::symlink_status(place + "-3"))) << row;
    if (what == "file") {
        EXPECT_EQ(p.read(std::string(folder) + "-2"), "a file of the user's") << row;
    }
}

// A state file cut short by hand, then saved over (F5 to its slot, the
// autosave at a SIGTERM): the backup that loads stays, and the cut file is
// kept under a free name after it, the log saying where.
struct cut_state_row {
    const char *why;
    const char *file;
    size_t cut_to; // 0: half its size
    const char *reason;
};
inline void save_over_a_cut_state(const cut_state_row &r)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("settings.ini", "[display]\nvsync=0\n");
    const bool slot = std::string(r.file) != "autosave.fest";
    // Two saves: the file and a backup that loads.
    for (int save = 0; save < 2; save++) {
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << r.why;
        play_until(5 + 5 * save);
        if (slot)
            press(SDL_SCANCODE_F5, 1);
        push_quit();
        ASSERT_TRUE(p.run_out()) << r.why;
        ASSERT_EQ(fe_shutdown(), 0) << r.why;
    }
    const std::string path = state_path(p, r.file), in_env = path.substr(p.env.root.size() + 1);
    ASSERT_FALSE(path.empty()) << r.why;
    const std::string backup = p.env.read(in_env + ".bak");
    ASSERT_EQ(backup.compare(0, 8, "FESTATE1"), 0) << r.why;
    std::string cut = p.env.read(in_env);
    cut.resize(r.cut_to ? r.cut_to : cut.size() / 2);
    p.env.write(in_env, cut);

    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << r.why;
    play_until(3);
    if (slot)
        press(SDL_SCANCODE_F5, 1);
    else
        raise(SIGTERM);
    if (slot) {
        EXPECT_STREQ(g_fe.toast_text, "Saved to slot 1") << r.why;
        push_quit();
    }
    ASSERT_TRUE(p.run_out()) << r.why;
    ASSERT_EQ(fe_shutdown(), 0) << r.why;

    EXPECT_TRUE(p.env.read(in_env + ".bak") == backup) << r.why << ": the backup stays";
    EXPECT_TRUE(p.env.read(in_env + ".bak-2") == cut) << r.why << ": the cut file is kept";
    EXPECT_EQ(p.env.read(in_env).compare(0, 8, "FESTATE1"), 0) << r.why << ": and the save made";
    const std::string log = p.log();
    EXPECT_NE(log.find("unusable " + path + " (" + r.reason + ") kept as " + path + ".bak-2"), std::string::npos)
        << r.why << "\n" << log;
}

// An unattended run is not paused when its window loses the focus, and one
// ended from outside before its count fails and says how far it came.
struct frames_end_row {
    const char *why;
    const char *frames;
    std::function<void()> event;
    int status;
};
inline void frames_run_ended(const frames_end_row &r)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu", "--frames", r.frames}), -1) << r.why;
    play_until(5);
    const unsigned long long ran = g_fe.frame_counter;
    r.event();
    ASSERT_TRUE(p.run_out()) << r.why << ": the run must end";
    EXPECT_EQ(fe_shutdown(), r.status) << r.why;
    const std::string log = p.log();
    const std::string said = std::string("--frames ") + r.frames + " not reached: the run ended after " +
                             std::to_string(ran) + " frames";
    if (r.status == 0) {
        EXPECT_EQ(fake_get_probe().frames_run, 30) << r.why;
        EXPECT_EQ(log.find("not reached"), std::string::npos) << r.why << "\n" << log;
    } else {
        EXPECT_EQ(uint64_t(fake_get_probe().frames_run), ran) << r.why;
        EXPECT_NE(log.find("] " + said + "\n"), std::string::npos) << r.why << "\n" << log;
    }
}

// A screenshot that cannot be written ends an unattended run with status 1,
// the log saying why.
inline void screenshot_not_written(const char *target, const std::string &why)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "3", "--screenshot", target}), 1) << target;
    const std::string log = p.read("frontend.log");
    EXPECT_NE(log.find("] screenshot " + std::string(target) + " could not be written: " + why + "\n"),
              std::string::npos)
        << log;
}

// A "--profile" that is not a file is named with the reason.
inline void profile_named(program_run &p, const char *name, const char *reason)
{
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    testing::internal::CaptureStderr();
    const int status = p.run({"--rom", set, "--no-menu", "--frames", "2", "--profile", p.env.path(name)});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << name;
    const std::string said = "--profile " + p.env.path(name) + ": " + reason;
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_NE(p.log().find(said), std::string::npos) << name;
}

// A "--state" that gives no state is logged with its own reason; with
// "--frames" no game runs and the status is 1; without, a fresh game runs.
inline void state_refused(program_run &p, const char *name, const char *reason)
{
    const std::string set = p.set("good.zip", "FAKE good");
    const std::string state = p.env.path(name);
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "5", "--state", state}), 1) << name;
    EXPECT_EQ(fake_get_probe().frames_run, 0) << name << ": no fresh game in its place";
    const std::string said = "--state " + state + " rejected: " + reason;
    EXPECT_NE(p.log().find(said), std::string::npos) << p.log();
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu", "--state", state}), -1) << name;
    EXPECT_TRUE(g_fe.game_started) << name << ": without --frames the game starts afresh";
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0) << name;
}

} // namespace
