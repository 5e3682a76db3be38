// Whole runs of the frontend on the stand-in application, headless, pass by
// pass on a clock that moves only when the loop sleeps: what a run leaves in
// the data folder and the status it ends with, when the run goes wrong.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
#include "tests/frontend/support/private_mount.h"
#include "tests/core/test_guard.h"

// The password database as a test sets it: off, the system's; on, an entry
// with the given home folder, or none for a null home.
static bool g_fake_passwd = false;
static const char *g_passwd_home = nullptr;
extern "C" struct passwd *getpwuid(uid_t uid)
{
    if (!g_fake_passwd) {
        using real_fn = struct passwd *(*)(uid_t);
        static const real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "getpwuid"));
        return real ? real(uid) : nullptr;
    }
    static struct passwd entry;
    entry = {};
    entry.pw_name = const_cast<char *>("player");
    entry.pw_uid = uid;
    entry.pw_dir = const_cast<char *>(g_passwd_home);
    return g_passwd_home ? &entry : nullptr;
}

// Folders made outside the fence (a test's own folder) while it is set:
// refused and noted instead, so that a run that would make its data folder
// in the root or elsewhere shows it without doing so.
static std::string g_mkdir_fence;
static std::vector<std::string> g_mkdir_refused;
extern "C" int mkdir(const char *path, mode_t mode)
{
    using real_fn = int (*)(const char *, mode_t);
    static const real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "mkdir"));
    const std::string p = path;
    if (!g_mkdir_fence.empty() && p[0] == '/' && p.compare(0, g_mkdir_fence.size() + 1, g_mkdir_fence + "/") != 0) {
        struct stat st;
        errno = stat(path, &st) == 0 ? EEXIST : EACCES;
        if (errno == EACCES)
            g_mkdir_refused.push_back(p);
        return -1;
    }
    return real ? real(path, mode) : -1;
}

// Names below this folder cannot be moved (renameat2, which moving aside
// uses), as in a folder on a read-only file system.
static std::string g_rename_fence;
extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags)
{
    using real_fn = int (*)(int, const char *, int, const char *, unsigned);
    static const real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "renameat2"));
    if (!g_rename_fence.empty() && std::string(from).rfind(g_rename_fence, 0) == 0) {
        errno = EROFS;
        return -1;
    }
    return real ? real(from_dir, from, to_dir, to, flags) : -1;
}

// While set, the system message box is taken here instead of shown (as if a
// screen were there to show it on): its text is kept.
static bool g_take_box = false;
static std::string g_box_text;
static int g_box_pipe = -1; // the box's text goes there too (from a child)
extern "C" const char *SDL_GetCurrentVideoDriver(void)
{
    using real_fn = const char *(*)();
    static const real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "SDL_GetCurrentVideoDriver"));
    return g_take_box ? "x11" : real ? real() : nullptr;
}
extern "C" int SDL_ShowSimpleMessageBox(Uint32 flags, const char *title, const char *message, SDL_Window *window)
{
    using real_fn = int (*)(Uint32, const char *, const char *, SDL_Window *);
    static const real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "SDL_ShowSimpleMessageBox"));
    if (!g_take_box)
        return real ? real(flags, title, message, window) : -1;
    g_box_text = message;
    if (g_box_pipe >= 0)
        (void)!write(g_box_pipe, message, strlen(message));
    return 0;
}
// The subsystems whose start fails here, as SDL's video fails with no
// display its driver can reach.
static Uint32 g_refused_subsystems = 0;
extern "C" int SDL_InitSubSystem(Uint32 flags)
{
    using real_fn = int (*)(Uint32);
    static const real_fn real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    if (flags & g_refused_subsystems)
        return SDL_SetError("refused here");
    return real ? real(flags) : -1;
}

namespace {

namespace fs = std::filesystem;

// Each look at the clock finds it a millisecond later (with vsync on the
// loop does not sleep).
uint64_t ticks;
uint64_t clock_now() { return ticks += SDL_GetPerformanceFrequency() / 1000; }
void clock_sleep(uint32_t ms) { ticks += SDL_GetPerformanceFrequency() * ms / 1000; }

// One run: a fresh data folder (kept across the runs of one test), the
// program started with some words, passes, and the shutdown.
struct program_run {
    fe_test_env env;
    scoped_env video{"SDL_VIDEODRIVER", "dummy"}, audio{"SDL_AUDIODRIVER", "dummy"};
    scoped_env appimage{"APPIMAGE", nullptr};
    scoped_env home, xdg;
    const std::string data;
    const fs::path old_cwd = fs::current_path();

    program_run()
        : home("HOME", env.path("home").c_str()), xdg("XDG_DATA_HOME", env.path("xdg").c_str()),
          data(env.path("xdg/Harrowmist/Fake App/"))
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

std::string key_line(const std::string &text, const std::string &key)
{
    size_t at = text.find("\n" + key + " = ");
    if (at == std::string::npos)
        return "(no " + key + ")";
    size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

void push_drop(const std::string &path)
{
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_quit() { program_run::push_quit(); }

// A key pressed and let go, then a few passes to take it.
void press(SDL_Scancode key, int passes = 3)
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
void exit_from_the_menu()
{
    for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UP, SDL_SCANCODE_RETURN, SDL_SCANCODE_LEFT,
                             SDL_SCANCODE_RETURN})
        press(key);
}

void push_focus_lost()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(g_fe.window);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Passes while the game runs, until it has run `frames` since its start.
void play_until(uint64_t frames)
{
    for (int i = 0; i < 400 && g_fe.game_started && g_fe.frame_counter < frames; i++)
        fe_loop_pass();
    ASSERT_GE(g_fe.frame_counter, frames);
}

// From the game, the Display page's Rotation row stepped right; leaving the
// page saves.
void step_rotation(int steps)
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
int start_with_profile(program_run &p, const std::string &set, bool named, const std::string &profile)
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
std::string ini_value(const std::string &text, const char *section, const char *key)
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
std::string state_payload(const std::string &image)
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

TEST(StartupRun, RefusedRomKeepsTheRememberedPaths)
{
    struct row {
        const char *why;
        bool menu;            // no "--no-menu"
        bool fail_load;       // the fake's load_rom refuses (validation passes)
        const char *rom_arg;  // "bad" / "other" / null
        const char *dropped;  // likewise
    } rows[] = {
        {"--rom of a set the adapter refuses", false, false, "bad", nullptr},
        {"--rom of a set that fails to load", false, true, "other", nullptr},
        {"dropped set the adapter refuses, in the menu", true, false, nullptr, "bad"},
        {"dropped set the adapter refuses, during a game", false, false, nullptr, "bad"},
        {"dropped set that fails to load, in the menu", true, true, nullptr, "other"},
    };
    for (const row &r : rows) {
        program_run p;
        const std::string good = p.set("good.zip", "FAKE good"), good2 = p.set("good2.zip", "FAKE two");
        const std::string bad = p.set("bad.zip", "BAD set"), other = p.set("other.zip", "FAKE other");
        auto pick = [&](const char *which) { return std::string(which) == "bad" ? bad : other; };
        p.write("settings.ini", "[ui]\nversion = fake\n[paths]\nrom_fake = " + good + "\nrom_fake2 = " + good2 + "\n");
        fake_reset_all();
        std::vector<std::string> words;
        if (!r.menu)
            words.push_back("--no-menu");
        if (r.rom_arg) {
            words.push_back("--rom");
            words.push_back(pick(r.rom_arg));
            fake_get_probe().fail_load_rom = r.fail_load;
        }
        ASSERT_EQ(p.start(words), -1) << r.why;
        if (r.dropped) {
            fake_get_probe().fail_load_rom = r.fail_load;
            push_drop(pick(r.dropped));
            fe_loop_pass();
            EXPECT_TRUE(g_fe.menu_open) << r.why;
        }
        push_quit();
        ASSERT_TRUE(p.run_out()) << r.why;
        EXPECT_EQ(fe_shutdown(), 0) << r.why;
        const std::string ini = p.read("settings.ini");
        EXPECT_EQ(key_line(ini, "rom_fake"), "rom_fake = " + good) << r.why << "\n" << ini;
        EXPECT_EQ(key_line(ini, "rom_fake2"), "rom_fake2 = " + good2) << r.why;
    }
}

TEST(StartupRun, QuitBeforeTheFirstFrameKeepsTheAutosave)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    // A game that ran makes the autosave at a SIGTERM (a quit).
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    for (int i = 0; i < 400 && g_fe.frame_counter < 20; i++)
        fe_loop_pass();
    ASSERT_GE(g_fe.frame_counter, 20u);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    ASSERT_NE(now.sa_handler, SIG_DFL) << "SIGTERM is taken as a quit";
    raise(SIGTERM);
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);

    std::string autosave;
    for (const auto &d : fs::directory_iterator(p.data + "states"))
        if (fs::exists(d.path() / "autosave.fest"))
            autosave = (d.path() / "autosave.fest").string();
    ASSERT_FALSE(autosave.empty()) << "a game that ran is autosaved";
    const std::string kept = p.env.read(autosave.substr(p.env.root.size() + 1));
    const bool had_bak = fs::exists(autosave + ".bak");

    struct row {
        const char *why;
        std::function<void()> stop;
    } rows[] = {
        {"SIGTERM before the first frame", [] { raise(SIGTERM); }},
        {"quit event before the first frame", [] { push_quit(); }},
        {"SIGTERM again: the backup stays as well", [] { raise(SIGTERM); }},
    };
    for (const row &r : rows) {
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << r.why;
        ASSERT_TRUE(g_fe.game_started) << r.why;
        r.stop();
        ASSERT_TRUE(p.run_out()) << r.why;
        EXPECT_EQ(fe_shutdown(), 0) << r.why;
        EXPECT_EQ(fake_get_probe().frames_run, 20) << r.why << ": no frame ran";
        EXPECT_TRUE(p.env.read(autosave.substr(p.env.root.size() + 1)) == kept) << r.why << ": autosave replaced";
        EXPECT_EQ(fs::exists(autosave + ".bak"), had_bak) << r.why;
    }
}

// Where the version's states are kept: the path of a file there, or ""
// when there is none.
std::string state_path(const program_run &p, const std::string &name)
{
    for (const auto &d : fs::directory_iterator(p.data + "states"))
        if (fs::exists(d.path() / name))
            return (d.path() / name).string();
    return "";
}

// Such a file, read whole ("" when missing).
std::string state_file(const program_run &p, const std::string &name)
{
    const std::string path = state_path(p, name);
    return path.empty() ? "" : p.env.read(path.substr(p.env.root.size() + 1));
}

// A state loaded is the player's position: a quit before the next frame
// autosaves it, as the Exit question promises.  The autosave loaded by
// Continue is kept as it is, with its backup.
// SIGHUP, SIGTERM and SIGINT, taken from the start on: one while a game
// runs ends it as a quit, autosaved; one before the window is shown ends the
// start as a normal end, writing nothing.  SIGHUP comes first, while no
// handler but the start's own can have taken it.
TEST(StartupRun, QuitSignalsEndTheRunOrTheStartAsANormalEnd)
{
    const std::pair<int, const char *> signals[] = {{SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
    for (const auto &[sig, what] : signals) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << what;
        for (int i = 0; i < 400 && g_fe.frame_counter < 5; i++)
            fe_loop_pass();
        raise(sig);
        ASSERT_TRUE(p.run_out()) << what << ": the run must end";
        EXPECT_EQ(fe_shutdown(), 0) << what;
        bool autosaved = false;
        for (const auto &d : fs::directory_iterator(p.data + "states"))
            autosaved = autosaved || fs::exists(d.path() / "autosave.fest");
        EXPECT_TRUE(autosaved) << what;

        program_run before;
        raise(sig);
        EXPECT_EQ(before.start({"--rom", set, "--no-menu"}), 0) << what;
        EXPECT_TRUE(fs::is_empty(before.data)) << what << ": written before the window was shown";
        EXPECT_EQ(fe_quit_signal(), 0) << what << ": the signal taken by the start's end";
    }
}

// SDL's video that does not start (a driver asked for that reaches no
// display) is no display to play on; the controllers' is SDL failing.
// Either ends the start before anything is written.
TEST(StartupRun, SubsystemThatDoesNotStartEndsTheStartWritingNothing)
{
    struct row {
        Uint32 refused;
        int status;
        const char *said;
    } rows[] = {
        {SDL_INIT_VIDEO, 4, "no display: SDL's video did not start: refused here"},
        {SDL_INIT_GAMECONTROLLER, 1, "SDL_Init failed: refused here"},
    };
    for (const row &r : rows) {
        program_run p;
        g_refused_subsystems = r.refused;
        testing::internal::CaptureStderr();
        const int status = p.start({});
        const std::string err = testing::internal::GetCapturedStderr();
        g_refused_subsystems = 0;
        EXPECT_EQ(status, r.status) << r.said;
        EXPECT_NE(err.find(r.said), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(p.data)) << r.said;
        EXPECT_EQ(SDL_WasInit(0), 0u) << r.said << ": SDL left started";
    }
}

TEST(StartupRun, LoadedStateIsAutosavedEvenBeforeAFrameRuns)
{
    struct row {
        const char *why;
        std::function<void()> stop;
    } rows[] = {
        {"the window closed", [] { push_quit(); }},
        {"the menu's Exit, Yes", [] { exit_from_the_menu(); }},
    };
    for (const row &r : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << r.why;
        play_until(5);
        press(SDL_SCANCODE_F5, 1); // slot 1
        play_until(12);
        press(SDL_SCANCODE_P, 1);
        ASSERT_TRUE(g_fe.paused) << r.why;
        const int ran = fake_get_probe().frames_run;
        press(SDL_SCANCODE_F9, 1);
        const uint64_t loaded = fake_frame_counter();
        EXPECT_LT(loaded, 12u) << r.why << ": the earlier position is loaded";
        r.stop();
        ASSERT_TRUE(p.run_out()) << r.why;
        EXPECT_EQ(fe_shutdown(), 0) << r.why;
        EXPECT_EQ(fake_get_probe().frames_run, ran) << r.why << ": no frame ran after the load";
        const std::string slot = state_file(p, "slot01.fest"), autosave = state_file(p, "autosave.fest");
        ASSERT_FALSE(slot.empty()) << r.why;
        EXPECT_TRUE(state_payload(autosave) == state_payload(slot)) << r.why << ": the autosave is the loaded position";
        const std::string log = p.log();
        const size_t at = log.find("Loaded slot 1");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find("autosaved to ", at), std::string::npos) << r.why << "\n" << log;
    }

    // A "--state" file is the player's position too; then Continue from the
    // autosave leaves it and its backup as they were.
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    play_until(5);
    press(SDL_SCANCODE_F5, 1);
    play_until(12);
    push_quit();
    ASSERT_TRUE(p.run_out());
    ASSERT_EQ(fe_shutdown(), 0);
    const std::string earlier = state_file(p, "slot01.fest"), later = state_file(p, "autosave.fest");
    ASSERT_TRUE(state_payload(earlier) != state_payload(later));
    const std::string state = p.set("earlier.fest", "");
    p.env.write("earlier.fest", earlier);
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu", "--state", state}), -1);
    ASSERT_TRUE(g_fe.game_started);
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    const std::string autosave = state_file(p, "autosave.fest"), backup = state_file(p, "autosave.fest.bak");
    EXPECT_TRUE(state_payload(autosave) == state_payload(earlier)) << "--state then a quit: the file's position";
    EXPECT_TRUE(state_payload(backup) == state_payload(later));

    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set}), -1);
    ASSERT_TRUE(g_fe.menu_open);
    for (SDL_Scancode key : {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN})
        press(key); // Continue
    ASSERT_TRUE(g_fe.game_started);
    ASSERT_FALSE(g_fe.menu_open);
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
    EXPECT_TRUE(state_file(p, "autosave.fest") == autosave) << "Continue then a quit: the autosave as it was";
    EXPECT_TRUE(state_file(p, "autosave.fest.bak") == backup) << "and its backup";
}

// Every file and folder below `root` with the bytes of each file.
std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = it->path().string().substr(root.size());
        if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            out[rel] = it->is_directory() ? "(folder)" : "(other)";
        }
    }
    return out;
}

// Which of the data folder's names lie in `folder`.
std::vector<std::string> data_names_in(const std::string &folder)
{
    std::vector<std::string> found;
    for (const char *name : {"settings.ini", "states", "nvram", "screenshots", "movies", "frontend.log", "frontend.lock"})
        if (fs::exists(folder + "/" + name))
            found.push_back(name);
    return found;
}

// The words of a run that quits at once, and the quit itself.
int run_and_quit(program_run &p, const std::vector<std::string> &words)
{
    const int r = p.start(words);
    if (r >= 0)
        return r;
    push_quit();
    EXPECT_TRUE(p.run_out());
    return fe_shutdown();
}

// Two copies on one data folder would lose the NVRAM and settings of the
// one that exits first: the second says so and ends, touching nothing, for
// as long as the first runs, however it ends.
// A first copy in a forked process (a copy of this one: nothing to save),
// started on the set and holding the data folder until it is killed.  True
// once it has started.
bool start_first_copy(program_run &p, const std::string &set, scoped_child &first)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    fflush(nullptr);
    first = fork();
    if (first.pid() == 0) {
        close(ready[0]);
        fake_reset_all();
        const char c = p.start({"--rom", set, "--no-menu"}) == -1 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char c = 0;
    const ssize_t got = first.pid() > 0 ? read(ready[0], &c, 1) : 0;
    close(ready[0]);
    return got == 1 && c == 'y';
}

// A second copy started on the set in this process: its status, and what
// it said on stderr in err.
int start_second_copy(program_run &p, const std::string &set, std::string &err)
{
    fake_reset_all();
    testing::internal::CaptureStderr();
    const int second = p.start({"--rom", set, "--no-menu"});
    err = testing::internal::GetCapturedStderr();
    if (second < 0)
        fe_shutdown();
    return second;
}

TEST(StartupRun, SecondCopyOnTheDataFolderIsRefusedWhileTheFirstRuns)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("nvram/fake-00000000.nv", "coins: 3");
    p.write("frontend.log", "the run before\n");
    scoped_child first(-1, SIGKILL);
    ASSERT_TRUE(start_first_copy(p, set, first)) << "the first copy started";
    const auto before = tree(p.data);

    std::string err;
    const int second = start_second_copy(p, set, err);
    EXPECT_EQ(second, 1);
    EXPECT_NE(err.find("Fake App is already running on the data folder " + p.data + "; this copy ends.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    EXPECT_TRUE(tree(p.data) == before) << "log, settings and NVRAM untouched";

    const int status = first.stop(SIGKILL); // however it ends, the lock goes with it
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    fake_reset_all();
    EXPECT_EQ(run_and_quit(p, {"--rom", set, "--no-menu"}), 0) << "the lock went with the killed copy";
    // A run that ended lets the next run in this process hold the folder.
    fake_reset_all();
    EXPECT_EQ(run_and_quit(p, {"--rom", set, "--no-menu"}), 0);
}

// Anything but a regular file at the lock's place is moved aside once and
// the lock taken there: a second copy is refused as with a plain lock file.
TEST(StartupRun, OddThingAtTheLockIsMovedAsideAndTheLockHeld)
{
    const char *rows[] = {"folder", "fifo", "link to a file", "link to a folder", "dangling link"};
    for (const char *row : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good"), what = row;
        const std::string lock = p.data + "frontend.lock", victim = p.env.path("victim");
        p.set("victim", "keep");
        fs::create_directories(p.env.path("elsewhere"));
        if (what == "folder")
            fs::create_directories(lock);
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0);
        }
        if (what == "link to a file")
            fs::create_symlink(victim, lock);
        if (what == "link to a folder")
            fs::create_symlink(p.env.path("elsewhere"), lock);
        if (what == "dangling link")
            fs::create_symlink(p.env.path("nowhere"), lock);
        struct stat planted {};
        ASSERT_EQ(lstat(lock.c_str(), &planted), 0);

        scoped_child first(-1, SIGKILL);
        ASSERT_TRUE(start_first_copy(p, set, first)) << what << ": the first copy started";
        std::string err;
        const int second = start_second_copy(p, set, err);
        EXPECT_EQ(second, 1) << what;
        EXPECT_NE(err.find("is already running on the data folder"), std::string::npos) << what << err;
        EXPECT_EQ(fake_get_probe().frames_run, 0) << what;
        struct stat st {};
        EXPECT_TRUE(lstat(lock.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << what << ": a lock file in its place";
        EXPECT_TRUE(lstat((lock + "-2").c_str(), &st) == 0 && st.st_ino == planted.st_ino)
            << what << ": kept under a free name";
        const std::string log = p.log();
        EXPECT_NE(log.find(lock + " was "), std::string::npos) << what << log;
        EXPECT_NE(log.find(" in the place of the lock file; moved to " + lock + "-2"), std::string::npos)
            << what << log;
        EXPECT_EQ(log.find("not held"), std::string::npos) << what << log;
        EXPECT_FALSE(fs::exists(lock + "-3")) << what << ": moved once";
        first.stop(SIGKILL);
        EXPECT_EQ(p.env.read("victim"), "keep") << what;
        EXPECT_TRUE(fs::is_directory(p.env.path("elsewhere"))) << what;
        EXPECT_FALSE(fs::exists(p.env.path("nowhere"))) << what;
    }
}

// F12 twice in one second of a paused game: the frame counter stands
// still, so both shots are given one name; the second takes the next free
// one, and each toast names its own file.
TEST(StartupRun, TwoScreenshotsInOnePausedSecondAreTwoFiles)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    bool same_second = false;
    for (int attempt = 0; attempt < 5 && !same_second; attempt++) {
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
        for (int i = 0; i < 400 && g_fe.frame_counter < 5; i++)
            fe_loop_pass();
        press(SDL_SCANCODE_P);
        const uint64_t paused_at = g_fe.frame_counter;
        fs::remove_all(p.data + "screenshots");
        const size_t logged = p.log().size();
        // Both presses queued, so no pass waits between them.
        const time_t before = time(nullptr);
        press(SDL_SCANCODE_F12, 0);
        press(SDL_SCANCODE_F12, 1);
        same_second = time(nullptr) == before;
        EXPECT_EQ(g_fe.frame_counter, paused_at) << "paused";
        push_quit();
        ASSERT_TRUE(p.run_out());
        ASSERT_EQ(fe_shutdown(), 0);
        if (!same_second)
            continue;
        std::vector<std::string> named;
        const std::string log = p.log().substr(logged), said = "Screenshot saved: ";
        for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
            named.push_back(log.substr(at + said.size(), log.find('\n', at) - at - said.size()));
        ASSERT_EQ(named.size(), 2u) << log;
        EXPECT_NE(named[0], named[1]);
        std::vector<std::string> files;
        for (const auto &e : fs::directory_iterator(p.data + "screenshots"))
            files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{named[0], named[0].substr(0, named[0].size() - 4) + "_2.png"}));
        EXPECT_EQ(named[1], named[0].substr(0, named[0].size() - 4) + "_2.png");
    }
    EXPECT_TRUE(same_second);
}

// Something else in the place of one of the data folder's own folders is
// moved aside once, and the saves of every run land in the new folder.
TEST(StartupRun, OddThingAtAnOwnFoldersPlaceIsMovedAsideOnce)
{
    struct {
        const char *folder, *what;
    } rows[] = {
        {"states", "fifo"}, {"nvram", "fifo"}, {"screenshots", "fifo"}, {"movies", "file"}, {"states", "dangling link"},
    };
    for (const auto &r : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good"), what = r.what;
        const std::string row = std::string(r.folder) + " " + what, place = p.data + r.folder;
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(place.c_str(), 0644), 0);
        }
        if (what == "file")
            p.write(r.folder, "a file of the user's");
        if (what == "dangling link")
            fs::create_symlink(p.env.path("nowhere"), place);
        struct stat planted {};
        ASSERT_EQ(lstat(place.c_str(), &planted), 0);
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
            for (const char *folder : {"states", "nvram", "screenshots", "movies"})
                EXPECT_TRUE(fs::is_directory(p.data + folder)) << row << ": " << folder;
        }
        int shots = 0, saves = 0;
        for (const auto &e : fs::directory_iterator(p.data + "screenshots"))
            shots += e.path().extension() == ".png";
        for (const auto &e : fs::directory_iterator(p.data + "states"))
            saves += fs::is_regular_file(e.path() / "autosave.fest");
        EXPECT_GE(shots, 1) << row;
        EXPECT_EQ(saves, 1) << row;
        EXPECT_FALSE(fs::is_empty(p.data + "nvram")) << row;
        struct stat st {};
        ASSERT_EQ(lstat((place + "-2").c_str(), &st), 0) << row;
        EXPECT_EQ(st.st_ino, planted.st_ino) << row << ": kept under a free name";
        EXPECT_FALSE(fs::exists(fs::symlink_status(place + "-3"))) << row;
        if (what == "file") {
            EXPECT_EQ(p.read(std::string(r.folder) + "-2"), "a file of the user's") << row;
        }
    }
}

// A folder at the autosave's backup no longer drops the autosave of every
// quit: it is moved aside once.
TEST(StartupRun, FolderAtTheAutosavesBackupIsMovedAsideOnce)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    p.play_and_quit(set);
    std::string autosave;
    for (const auto &d : fs::directory_iterator(p.data + "states"))
        if (fs::exists(d.path() / "autosave.fest"))
            autosave = (d.path() / "autosave.fest").string();
    ASSERT_FALSE(autosave.empty());
    fs::create_directories(autosave + ".bak/inside");
    const auto inode = [](const std::string &path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const std::string in_env = autosave.substr(p.env.root.size() + 1);
    std::string previous = p.env.read(in_env);
    for (int quit = 0; quit < 3; quit++) {
        const ino_t before = inode(autosave);
        fake_reset_all();
        p.play_and_quit(set);
        EXPECT_NE(p.log().find("autosaved to " + autosave), std::string::npos) << quit << p.log();
        EXPECT_NE(inode(autosave), before) << quit << ": a new autosave";
        EXPECT_TRUE(p.env.read(in_env + ".bak") == previous) << quit << ": the previous one is its backup";
        previous = p.env.read(in_env);
    }
    EXPECT_TRUE(fs::is_directory(autosave + ".bak-2/inside")) << "the folder is kept";
    EXPECT_FALSE(fs::exists(autosave + ".bak-3"));
}

// A state file cut short by hand, then saved over (F5 to its slot, the
// autosave at a SIGTERM): the backup that loads stays, and the cut file is
// kept under a free name after it, the log saying where.
TEST(StartupRun, ASaveOverACutStateKeepsTheGoodBackup)
{
    struct row {
        const char *why;
        const char *file;
        size_t cut_to; // 0: half its size
        const char *reason;
    } rows[] = {
        {"slot 1 cut to 100 bytes, then F5", "slot01.fest", 100, "file is damaged (checksum mismatch)"},
        {"the autosave cut to half, then SIGTERM", "autosave.fest", 0, "file is damaged (checksum mismatch)"},
        {"slot 1 cut to 60 bytes, then F5", "slot01.fest", 60, "file is truncated"},
    };
    for (const row &r : rows) {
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
}

// A recording killed (SIGKILL) 20 s into it, coins tapped meanwhile: the
// movie holds every frame played before the kill and plays them back, its
// end saying the recording was cut short.
TEST(StartupRun, AKilledRecordingKeepsItsFrames)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("settings.ini", "[display]\nvsync=0\n"); // frames paced by the test's clock alone
    const uint64_t twenty_seconds = 20 * 60;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fflush(nullptr);
    scoped_child child(fork(), SIGKILL);
    if (child.pid() == 0) {
        close(ready[0]);
        fake_reset_all();
        if (p.start({"--rom", set, "--no-menu"}) != -1)
            _exit(1);
        play_until(5);
        fe_movie_record();
        const uint64_t from = g_fe.frame_counter;
        bool told = false;
        for (long pass = 0; pass < 10000000; pass++) {
            const uint64_t recorded = g_fe.frame_counter - from;
            if (pass % 50 == 0)
                press(SDL_SCANCODE_5, 0); // a coin
            if (!told && recorded >= twenty_seconds) {
                // Played so far, all of it in the movie; the game plays on
                // until the kill.
                (void)!write(ready[1], &recorded, sizeof recorded);
                told = true;
            }
            fe_loop_pass();
        }
        _exit(1);
    }
    close(ready[1]);
    uint64_t recorded = 0;
    const ssize_t got = child.pid() > 0 ? read(ready[0], &recorded, sizeof recorded) : 0;
    close(ready[0]);
    ASSERT_EQ(got, ssize_t(sizeof recorded)) << "the recording ran 20 s";
    const int status = child.stop(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    std::vector<std::string> movies;
    for (const auto &e : fs::directory_iterator(p.data + "movies"))
        movies.push_back(e.path().string());
    ASSERT_EQ(movies.size(), 1u);
    const std::string movie = p.env.read(movies[0].substr(p.env.root.size() + 1));
    ASSERT_GE(movie.size(), 12u);
    const auto byte = [&](size_t at) { return uint32_t(uint8_t(movie[at])); };
    const size_t head = 12 + (byte(8) | byte(9) << 8 | byte(10) << 16 | byte(11) << 24);
    ASSERT_GE(movie.size(), head);
    const size_t frames = (movie.size() - head) / 4;
    EXPECT_GE(frames, recorded) << "frames played before the kill";
    size_t coins = 0;
    for (size_t f = 0; f < frames; f++)
        coins += (byte(head + 4 * f + 2) & 1) != 0;
    EXPECT_GT(coins, 0u) << "the coins are in it";

    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing()) << g_fe.toast_text;
    const int before = fake_get_probe().frames_run;
    for (size_t pass = 0; pass < 8 * frames && fe_movie_playing(); pass++)
        fe_loop_pass();
    EXPECT_FALSE(fe_movie_playing());
    EXPECT_GE(size_t(fake_get_probe().frames_run - before), frames) << "it plays to its last frame";
    EXPECT_STREQ(g_fe.toast_text, "Playback finished: the recording was cut short");
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
}

// A whole movie stopped before its end, by a state loaded, the program left
// or another version chosen: its frames left are no sign of a recording cut
// short.
TEST(StartupRun, AWholeMovieStoppedEarlyIsNotCutShort)
{
    struct row {
        const char *why;
        std::function<void()> stop;
        const char *said; // in the log
    } rows[] = {
        {"Quick Load", [] { press(SDL_SCANCODE_F9, 1); }, "movie stopped by state load: movie playback stopped"},
        {"the window closed",
         [] {
             push_quit();
             fe_loop_pass();
         },
         "movie playback finished"},
        {"the menu's Exit, Yes", [] { exit_from_the_menu(); }, "movie playback finished"},
        {"another version", [] { fe_confirm_yes(CONFIRM_SWITCH_VERSION, 1); }, "movie playback finished"},
    };
    for (const row &r : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        p.write("settings.ini", "[paths]\nrom_fake2 = " + set + "\n");
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << r.why;
        play_until(5);
        press(SDL_SCANCODE_F5, 1); // slot 1, for the load
        fe_movie_record();
        play_until(g_fe.frame_counter + 30);
        fe_movie_stop();
        ASSERT_STREQ(g_fe.toast_text, "Recording saved") << r.why;
        fe_movie_play_latest();
        ASSERT_TRUE(fe_movie_playing()) << r.why << ": " << g_fe.toast_text;
        for (int i = 0; i < 400 && g_fe.movie.play_size - g_fe.movie.play_pos > 40; i++)
            fe_loop_pass();
        ASSERT_TRUE(fe_movie_playing()) << r.why << ": stopped before its end";
        r.stop();
        EXPECT_FALSE(fe_movie_playing()) << r.why;
        if (!g_fe.quit_requested)
            push_quit();
        ASSERT_TRUE(p.run_out()) << r.why;
        EXPECT_EQ(fe_shutdown(), 0) << r.why;
        const std::string log = p.log();
        EXPECT_NE(log.find(r.said), std::string::npos) << r.why << "\n" << log;
        EXPECT_EQ(log.find("cut short"), std::string::npos) << r.why << "\n" << log;
    }
}

// The core's fatal stop saves NVRAM and settings before its box, and the
// box says what of that landed.
TEST(StartupRun, TheFatalBoxSaysWhatWasSaved)
{
    struct row {
        const char *why;
        bool nvram, settings; // their folders usable
        const char *said;
    } rows[] = {
        {"both saved", true, true, "NVRAM and settings are saved; the autosave is left as it was."},
        {"the NVRAM not", false, true,
         "Settings are saved, the NVRAM could not be (the log says why); the autosave is left as it was."},
        {"the settings not", true, false,
         "NVRAM is saved, the settings could not be (the log says why); the autosave is left as it was."},
        {"neither", false, false,
         "Neither NVRAM nor settings could be saved (the log says why); the autosave is left as it was."},
    };
    for (const row &r : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good"), file = p.set("file", "a file, not a folder");
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set}), -1) << r.why;
        int box[2];
        ASSERT_EQ(pipe(box), 0);
        fflush(nullptr);
        scoped_child child(fork(), SIGKILL);
        if (child.pid() == 0) {
            close(box[0]);
            g_box_pipe = box[1];
            g_take_box = true;
            fake_touch_nvram(); // something to save
            if (!r.nvram)
                snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s/nvram", file.c_str());
            if (!r.settings)
                snprintf(g_fe.settings_path, sizeof g_fe.settings_path, "%s/settings.ini", file.c_str());
            fe_core_fatal("a test's stop");
        }
        close(box[1]);
        std::string text;
        char buf[512];
        for (ssize_t n; child.pid() > 0 && (n = read(box[0], buf, sizeof buf)) > 0;)
            text.append(buf, size_t(n));
        close(box[0]);
        const int status = child.stop(SIGKILL);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == FE_EXIT_CORE_FATAL) << r.why << ": " << status;
        std::string joined = text;
        std::replace(joined.begin(), joined.end(), '\n', ' ');
        EXPECT_NE(joined.find(r.said), std::string::npos) << r.why << "\n" << text;
        push_quit();
        ASSERT_TRUE(p.run_out()) << r.why;
        EXPECT_EQ(fe_shutdown(), 0) << r.why;
    }
}

// A file of the user's that looks like one of the program's temporary files
// stays beside the screenshot named on the command line.
TEST(StartupRun, ScreenshotKeepsAUserFileThatLooksTemporary)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    const std::string mine = p.set(("pictures/.thesis.tmp" + ended_pid() + "-7").c_str(), "the user's");
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "3", "--screenshot", p.env.path("pictures/shot.png")}), 0);
    EXPECT_TRUE(fs::exists(p.env.path("pictures/shot.png")));
    EXPECT_EQ(p.env.read("pictures/" + fs::path(mine).filename().string()), "the user's");
}

// Without HOME the data folder lies under the home folder the password
// database names, never under USERPROFILE (another system's name for it);
// without one that can be made, the program says so and writes nothing,
// least of all beside itself.
TEST(StartupRun, WithoutHomeTheDataGoesUnderTheAccountsHome)
{
    char *base = SDL_GetBasePath();
    const std::string beside = base ? base : "";
    SDL_free(base);
    ASSERT_FALSE(beside.empty());
    struct row {
        const char *why;
        const char *home; // below the test's folder; null: no entry
        int status;
        const char *said; // a part of stderr
    } rows[] = {
        {"the account's home", "account", -1, ""},
        {"no entry", nullptr, 1, "No folder for settings and saves: no home folder is known"},
        {"a home under a file", "file/home", 1, "No folder for settings and saves: cannot make "},
    };
    for (const row &r : rows) {
        program_run p;
        fs::create_directories(p.env.path("profile"));
        scoped_env home("HOME", nullptr), xdg("XDG_DATA_HOME", nullptr),
            profile("USERPROFILE", p.env.path("profile").c_str());
        const std::string set = p.set("good.zip", "FAKE good");
        p.set("file", "a file, not a folder");
        const std::string account = r.home ? p.env.path(r.home) : "";
        g_fake_passwd = true;
        g_passwd_home = r.home ? account.c_str() : nullptr;
        const std::vector<std::string> beside_before = data_names_in(beside);
        const auto ours_before = tree(p.env.root);
        fake_reset_all();
        testing::internal::CaptureStderr();
        const int status = p.start({"--rom", set, "--no-menu"});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, r.status) << r.why;
        EXPECT_NE(err.find(r.said), std::string::npos) << r.why << "\n" << err;
        if (status < 0) {
            push_quit();
            EXPECT_TRUE(p.run_out());
            EXPECT_EQ(fe_shutdown(), 0);
            EXPECT_EQ(std::string(g_fe.data_dir), account + "/.local/share/Harrowmist/Fake App/") << r.why;
            EXPECT_TRUE(fs::exists(account + "/.local/share/Harrowmist/Fake App/settings.ini")) << r.why;
        } else {
            EXPECT_TRUE(tree(p.env.root) == ours_before) << r.why << ": nothing written";
        }
        g_fake_passwd = false;
        EXPECT_TRUE(fs::is_empty(p.env.path("profile"))) << r.why << ": nothing under USERPROFILE";
        EXPECT_EQ(data_names_in(beside), beside_before) << r.why << ": nothing beside the program";
    }
}

// An XDG_DATA_HOME that is empty or not an absolute path is ignored, and an
// empty HOME names no folder: the data folder is the default one, under the
// home folder, and nothing is made in the root or under the current folder.
TEST(StartupRun, EmptyOrRelativeXdgDataHomeMeansTheDefault)
{
    struct row {
        const char *why;
        const char *home; // "": empty; else below the test's folder
        const char *xdg;  // as set; null: unset
        const char *account; // the password database's home; null: off
        const char *data; // the data folder below the test's folder
    } rows[] = {
        {"an empty XDG_DATA_HOME", "home", "", nullptr, "home/.local/share/Harrowmist/Fake App/"},
        {"a relative XDG_DATA_HOME", "home", "rel", nullptr, "home/.local/share/Harrowmist/Fake App/"},
        {"a dotted relative one", "home", "./rel/", nullptr, "home/.local/share/Harrowmist/Fake App/"},
        {"both empty", "", "", "account", "account/.local/share/Harrowmist/Fake App/"},
        {"an empty HOME", "", nullptr, "account", "account/.local/share/Harrowmist/Fake App/"},
    };
    for (const row &r : rows) {
        program_run p;
        fs::remove_all(p.env.path("xdg"));
        scoped_env home("HOME", r.home[0] ? p.env.path(r.home).c_str() : ""), xdg("XDG_DATA_HOME", r.xdg),
            profile("USERPROFILE", nullptr);
        const std::string account = r.account ? p.env.path(r.account) : "";
        g_fake_passwd = r.account != nullptr;
        g_passwd_home = account.c_str();
        const std::string set = p.set("good.zip", "FAKE good");
        fake_reset_all();
        g_mkdir_refused.clear();
        g_mkdir_fence = p.env.root;
        testing::internal::CaptureStderr();
        const int status = p.start({"--rom", set, "--no-menu", "--frames", "3"});
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string chosen = g_fe.data_dir;
        if (status < 0) {
            EXPECT_TRUE(p.run_out()) << r.why;
            EXPECT_EQ(fe_shutdown(), 0) << r.why;
        }
        g_mkdir_fence.clear();
        g_fake_passwd = false;
        EXPECT_EQ(status, -1) << r.why << "\n" << err;
        EXPECT_EQ(chosen, p.env.path(r.data)) << r.why;
        EXPECT_TRUE(fs::exists(p.env.path(r.data) + "settings.ini")) << r.why;
        EXPECT_EQ(g_mkdir_refused, std::vector<std::string>{}) << r.why << ": folders made outside the test's";
        EXPECT_FALSE(fs::exists(p.env.path("cwd/rel"))) << r.why << ": a folder under the current one";
    }
}

// A file where the data folder or one of its parents should be: no folder
// for settings and saves, said so, status 1 and nothing written, whichever
// way the folder was found.
TEST(StartupRun, FileInTheDataFoldersPlaceIsNoDataFolder)
{
    struct row {
        const char *why;
        const char *home, *xdg; // below the test's folder; null: unset
        const char *account;    // the password database's home; null: off
        const char *file;       // what is a file
    } rows[] = {
        {"the folder under XDG_DATA_HOME", "home", "xdg", nullptr, "xdg/Harrowmist/Fake App"},
        {"the folder under HOME", "home", nullptr, nullptr, "home/.local/share/Harrowmist/Fake App"},
        {"the folder under the account's home", nullptr, nullptr, "account",
         "account/.local/share/Harrowmist/Fake App"},
        {"its parent", "home", nullptr, nullptr, "home/.local/share/Harrowmist"},
    };
    for (const row &r : rows) {
        program_run p;
        fs::remove_all(p.env.path("xdg"));
        scoped_env home("HOME", r.home ? p.env.path(r.home).c_str() : nullptr),
            xdg("XDG_DATA_HOME", r.xdg ? p.env.path(r.xdg).c_str() : nullptr), profile("USERPROFILE", nullptr);
        const std::string account = r.account ? p.env.path(r.account) : "";
        g_fake_passwd = r.account != nullptr;
        g_passwd_home = account.c_str();
        const std::string set = p.set("good.zip", "FAKE good");
        p.set(r.file, "keep");
        const auto before = tree(p.env.root);
        fake_reset_all();
        testing::internal::CaptureStderr();
        const int status = p.start({"--rom", set, "--no-menu", "--frames", "30"});
        const std::string err = testing::internal::GetCapturedStderr();
        if (status < 0)
            fe_shutdown();
        g_fake_passwd = false;
        EXPECT_EQ(status, 1) << r.why;
        EXPECT_EQ(err.rfind("No folder for settings and saves: ", 0), 0u) << r.why << "\n" << err;
        EXPECT_NE(err.find("Not a directory"), std::string::npos) << r.why << "\n" << err;
        EXPECT_EQ(p.env.read(r.file), "keep") << r.why;
        EXPECT_TRUE(tree(p.env.root) == before) << r.why << ": nothing written";
        EXPECT_EQ(fake_get_probe().frames_run, 0) << r.why;
    }
}

// A refusal's box shows a line feed in a name as stderr does, as an escape:
// it forges no line of its own.
TEST(StartupRun, RefusalBoxShowsALineFeedInANameEscaped)
{
    program_run p;
    const std::string xdg = p.env.path("xd\nFORGED LINE");
    scoped_env odd("XDG_DATA_HOME", xdg.c_str());
    p.set("xd\nFORGED LINE", "a file where the folder would be");
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    g_box_text.clear();
    g_take_box = true;
    testing::internal::CaptureStderr();
    const int status = p.start({"--rom", set, "--no-menu"});
    const std::string err = testing::internal::GetCapturedStderr();
    g_take_box = false;
    if (status < 0)
        fe_shutdown();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("xd\\nFORGED LINE"), std::string::npos) << err;
    EXPECT_NE(g_box_text.find("No folder for settings and saves"), std::string::npos) << g_box_text;
    EXPECT_NE(g_box_text.find("xd\\nFORGED"), std::string::npos) << g_box_text;
    EXPECT_EQ(g_box_text.find("\nFORGED"), std::string::npos) << "a forged line:\n" << g_box_text;
}

TEST(StartupRun, FramesWithoutARunningGameEndsAtOnceWithStatus1)
{
    struct row {
        const char *why;
        std::vector<std::string> words; // "SET" and "BAD" stand for the sets
        bool fail_frame;
        const char *logged;
    } rows[] = {
        {"a set the adapter refuses", {"--rom", "BAD", "--no-menu"}, false, "--frames 30 not reached: Not a fake ROM set."},
        {"no set at all", {"--no-menu"}, false, "--frames 30 not reached: No ROM set for Fake Game."},
        {"a set but the Main Menu", {"--rom", "SET"}, false, "--frames 30 not reached: no game was started"},
        {"the game stops at its first frame", {"--rom", "SET", "--no-menu"}, true,
         "--frames 30 not reached: the game stopped"},
    };
    for (const row &r : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good"), bad = p.set("bad.zip", "BAD set");
        fake_reset_all();
        fake_get_probe().fail_next_frame = r.fail_frame;
        std::vector<std::string> words = r.words;
        for (std::string &w : words)
            w = w == "SET" ? set : w == "BAD" ? bad : w;
        words.push_back("--frames");
        words.push_back("30");
        ASSERT_EQ(p.start(words), -1) << r.why;
        ASSERT_TRUE(p.run_out(20)) << r.why << ": the run must end by itself";
        EXPECT_EQ(fe_shutdown(), 1) << r.why;
        const std::string log = p.read("frontend.log");
        EXPECT_NE(log.find("] " + std::string(r.logged)), std::string::npos) << r.why << "\n" << log;
    }
}

// An unattended run is not paused when its window loses the focus, and one
// ended from outside before its count fails and says how far it came.
TEST(StartupRun, FramesRunPlaysOnWithoutFocusAndFailsWhenEndedEarly)
{
    struct row {
        const char *why;
        const char *frames;
        std::function<void()> event;
        int status;
    } rows[] = {
        {"the focus lost", "30", [] { push_focus_lost(); }, 0},
        {"SIGTERM", "1000", [] { raise(SIGTERM); }, 1},
        {"the window closed", "1000", [] { push_quit(); }, 1},
        {"the menu's Exit, Yes", "1000", [] { exit_from_the_menu(); }, 1},
    };
    for (const row &r : rows) {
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
}

TEST(StartupRun, ScreenshotThatCannotBeWrittenEndsWithStatus1)
{
    const char *targets[] = {"/nonexistent-folder/shot.png", "/dev/full"};
    for (const char *target : targets) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        fake_reset_all();
        EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "3", "--screenshot", target}), 1) << target;
        EXPECT_NE(p.read("frontend.log").find("screenshot " + std::string(target) + " could not be written"),
                  std::string::npos)
            << target;
    }
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "3", "--screenshot", p.env.path("shot.png")}), 0);
    EXPECT_TRUE(fs::exists(p.env.path("shot.png")));
}

// The set played without "--rom" (the remembered one) is known only once it
// loads: as a file of the game's, an unattended run then runs nothing, and
// the exit screenshot is not written over it.
TEST(StartupRun, ScreenshotOverTheRememberedSetIsNotWritten)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    p.play_and_quit(set);
    fake_reset_all();
    const std::string other_spelling = p.env.path("cwd/../good.zip");
    EXPECT_EQ(p.run({"--no-menu", "--frames", "3", "--screenshot", other_spelling}), 1);
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    EXPECT_EQ(p.env.read("good.zip"), "FAKE good");
    const std::string said = "--screenshot " + other_spelling + " and the ROM set " + set + " name the same file";
    EXPECT_NE(p.log().find("] " + said + "; nothing is run\n"), std::string::npos) << p.log();
    EXPECT_NE(p.log().find("] screenshot not written: " + said + "\n"), std::string::npos) << p.log();
}

// A clash found once the data folder is known is said on stderr as every
// line there: a control byte in the folder's name as an escape.
TEST(StartupRun, ClashNamesAreEscapedOnStderr)
{
    program_run p;
    const std::string xdg = p.env.path("x\x1b[31m");
    scoped_env odd("XDG_DATA_HOME", xdg.c_str());
    const std::string settings = xdg + "/Harrowmist/Fake App/settings.ini";
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.run({"--rom", set, "--screenshot", settings}), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string shown = p.env.path("x\\x1b[31m") + "/Harrowmist/Fake App/settings.ini";
    EXPECT_EQ(err,
              "--screenshot " + shown + " and the settings file " + shown + " name the same file; nothing is run\n");
}

// The clash check only looks: with a FIFO in the place of the game's slot
// folder it makes no folder and moves nothing aside.
TEST(StartupRun, ScreenshotClashCheckLeavesTheDiskAlone)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    p.play_and_quit(set);
    std::string slots;
    for (const auto &d : fs::directory_iterator(p.data + "states"))
        slots = d.path().string();
    ASSERT_FALSE(slots.empty());
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--screenshot", p.env.path("shot.png")}), -1);
    fs::remove_all(slots);
    ASSERT_EQ(mkfifo(slots.c_str(), 0644), 0);
    const auto before = tree(p.data);
    EXPECT_EQ(fe_screenshot_clash(true), "");
    EXPECT_EQ(fe_screenshot_clash(false), "");
    EXPECT_TRUE(tree(p.data) == before) << "the disk changed";
    EXPECT_TRUE(fs::is_fifo(slots));
    push_quit();
    EXPECT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
}

TEST(StartupRun, NoAudioDeviceRunsSilent)
{
    program_run p;
    scoped_env bogus("SDL_AUDIODRIVER", "bogus");
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "10"}), 0);
    EXPECT_EQ(fake_get_probe().frames_run, 10);
    EXPECT_EQ(g_fe.audio_device, 0u);
    const std::string log = p.read("frontend.log");
    EXPECT_NE(log.find("] audio disabled: "), std::string::npos) << log;
}

void push_key(SDL_Scancode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A refused "--rom" shows why over the menu, then the menu plays the
// remembered set for the session, so that Start Game, Continue and ROM
// Configuration agree; "--no-menu" starts no game with a set it was not
// given, and an unattended run plays no other set.
TEST(StartupRun, RefusedRomWithTheMenuPlaysTheRememberedSet)
{
    struct row {
        const char *why;
        std::vector<std::string> words; // "--rom BAD" goes first
        bool remembered_played;
        int status;
    } rows[] = {
        {"the Main Menu", {}, true, 0},
        {"--no-menu", {"--no-menu"}, true, 0},
        {"--version and --no-menu", {"--version", "fake", "--no-menu"}, true, 0},
        {"--frames", {"--frames", "30"}, false, 1},
        {"--no-menu and --frames", {"--no-menu", "--frames", "30"}, false, 1},
    };
    for (const row &r : rows) {
        program_run p;
        const std::string good = p.set("good.zip", "FAKE good"), bad = p.set("bad.zip", "BAD set");
        fake_reset_all();
        p.play_and_quit(good);
        fake_reset_all();
        std::vector<std::string> words = {"--rom", bad};
        words.insert(words.end(), r.words.begin(), r.words.end());
        ASSERT_EQ(p.start(words), -1) << r.why;
        EXPECT_EQ(g_fe.rom_loaded, r.remembered_played) << r.why;
        EXPECT_EQ(fake_get_probe().load_calls, r.remembered_played ? 2 : 1) << r.why;
        const std::string log = p.log();
        const std::string used = "--rom " + bad + " refused; the remembered set " + good + " is used for this session";
        EXPECT_EQ(log.find(used) != std::string::npos, r.remembered_played) << r.why << "\n" << log;
        if (r.remembered_played) {
            EXPECT_STREQ(fake_get_probe().loaded_path, good.c_str()) << r.why;
            EXPECT_STREQ(g_fe.rom_status_text, "") << r.why;
            EXPECT_EQ(g_fe.version_rom_status[0], FE_ROM_READY) << r.why;
            EXPECT_STREQ(fe_version_rom_path("fake"), good.c_str()) << r.why;
            EXPECT_TRUE(g_fe.slots[0].valid) << r.why << ": Continue finds the autosave";
            ASSERT_TRUE(g_fe.menu_open) << r.why;
            EXPECT_EQ(g_fe.menu.pages[g_fe.menu.depth - 1], FE_PAGE_MESSAGE) << r.why;
            EXPECT_NE(std::string(g_fe.message_text).find("Not a fake ROM set."), std::string::npos)
                << g_fe.message_text;
            // The box knows which part is the name, to shorten it rather than the reason.
            EXPECT_EQ(g_fe.message_name_length, int32_t(strlen("bad.zip"))) << g_fe.message_text;
            EXPECT_FALSE(g_fe.game_started) << r.why << ": no game starts by itself";
            // The box read, Start Game plays the remembered set.
            push_key(SDL_SCANCODE_RETURN);
            for (int i = 0; i < 40 && fe_menu_top() != FE_PAGE_MAIN; i++)
                fe_loop_pass();
            ASSERT_EQ(fe_menu_top(), FE_PAGE_MAIN) << r.why;
            ASSERT_EQ(g_fe.menu.selected[FE_PAGE_MAIN], 0) << r.why << ": on Start Game";
            push_key(SDL_SCANCODE_RETURN);
            for (int i = 0; i < 40 && !g_fe.game_started; i++)
                fe_loop_pass();
            EXPECT_TRUE(g_fe.game_started) << r.why;
            for (int i = 0; i < 400 && g_fe.game_started && fake_get_probe().frames_run < 5; i++)
                fe_loop_pass();
            EXPECT_GE(fake_get_probe().frames_run, 5) << r.why;
            EXPECT_STREQ(fake_get_probe().loaded_path, good.c_str()) << r.why;
            push_quit();
        } else {
            EXPECT_STREQ(g_fe.rom_status_text, "Not a fake ROM set.") << r.why;
            if (r.status == 0)
                push_quit();
        }
        ASSERT_TRUE(p.run_out(40)) << r.why;
        EXPECT_EQ(fe_shutdown(), r.status) << r.why;
        EXPECT_EQ(key_line(p.read("settings.ini"), "rom_fake"), "rom_fake = " + good) << r.why;
    }
}

bool p_starts_with_two(const char *path)
{
    char head[3] = {};
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    const size_t n = fread(head, 1, 3, f);
    fclose(f);
    return n == 3 && memcmp(head, "TWO", 3) == 0;
}

// The first version takes no set that begins "TWO"; the second takes it.
bool first_refuses_two(const char *path, char *err, size_t size)
{
    if (p_starts_with_two(path)) {
        snprintf(err, size, "missing u4, u2");
        return false;
    }
    return fake_app().adapters[0].validate_rom(path, err, size);
}
bool first_loads(const char *path, char *err, size_t size)
{
    return first_refuses_two(path, err, size) && fake_app().adapters[0].load_rom(path, err, size);
}

TEST(StartupRun, SetOfAnotherVersionIsNamedSo)
{
    static fe_adapter versions[2] = {fake_app().adapters[0], fake_app().adapters[1]};
    versions[0].validate_rom = first_refuses_two;
    versions[0].load_rom = first_loads;
    fe_app app = fake_app();
    app.adapters = versions;
    const char *said = "two.zip is the ROM set of Fake Game Two, not of Fake Game. Start it with --version fake2.";
    for (bool frames : {false, true}) {
        program_run p;
        const std::string two = p.set("two.zip", "TWO set");
        p.write("settings.ini", "[ui]\nversion = fake\n");
        fake_reset_all();
        std::vector<std::string> words = {"--rom", two, "--no-menu"};
        if (frames)
            words.insert(words.end(), {"--frames", "5"});
        ASSERT_EQ(p.start(words, app), -1);
        EXPECT_FALSE(g_fe.rom_loaded);
        EXPECT_STREQ(g_fe.rom_status_text, said);
        EXPECT_STREQ(g_fe.version_rom_status_text[0], said) << "ROM Configuration says the same";
        if (!frames)
            push_quit();
        ASSERT_TRUE(p.run_out(40));
        EXPECT_EQ(fe_shutdown(), frames ? 1 : 0);
        EXPECT_NE(p.log().find(std::string("ROM ") + two + ": " + said), std::string::npos) << p.log();
        // The id it names starts it.
        p.write("settings.ini", "");
        fake_reset_all();
        EXPECT_EQ(p.run({"--rom", two, "--version", "fake2", "--no-menu", "--frames", "5"}), 0);
        EXPECT_EQ(fake_get_probe().frames_run, 5);
    }
}

// A "--rom" that is not there: the set the search finds is played, and
// both paths are named on stderr and in the log.
TEST(StartupRun, MissingRomIsNamedWithTheSetUsed)
{
    program_run p;
    const std::string found = p.set("cwd/fake.zip", "FAKE found");
    fake_reset_all();
    testing::internal::CaptureStderr();
    const int status = p.run({"--rom", "/nonexist.zip", "--no-menu", "--frames", "5"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(fake_get_probe().loaded_path, found.c_str());
    const std::string said = "--rom /nonexist.zip: no such file; " + found + " is used instead";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_NE(p.log().find(said), std::string::npos) << p.log();
}

// A frame count that is not one ends the program before anything opens.
TEST(StartupRun, FramesThatIsNotACountEndsWithStatus2)
{
    for (const char *v : {"0", "-1", "abc"}) {
        program_run p;
        fake_reset_all();
        testing::internal::CaptureStderr();
        EXPECT_EQ(p.start({"--no-menu", "--frames", v}), 2) << v;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "--frames " + std::string(v) + ": not a whole number from 1 up; nothing is run\n") << v;
        EXPECT_FALSE(fs::exists(p.data + "frontend.log")) << v;
    }
}

// A "--profile" that is not a file is named with the reason.
TEST(StartupRun, ProfileThatIsNotAFileIsNamed)
{
    struct row {
        const char *name, *reason;
    } rows[] = {{"missing.json", "no such file"}, {"folder", "a folder"}, {"fifo", "not a regular file"}};
    for (const row &r : rows) {
        program_run p;
        fs::create_directories(p.env.path("folder"));
        ASSERT_EQ(mkfifo(p.env.path("fifo").c_str(), 0600), 0);
        const std::string set = p.set("good.zip", "FAKE good");
        fake_reset_all();
        testing::internal::CaptureStderr();
        const int status = p.run({"--rom", set, "--no-menu", "--frames", "2", "--profile", p.env.path(r.name)});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << r.name;
        const std::string said = "--profile " + p.env.path(r.name) + ": " + r.reason;
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_NE(p.log().find(said), std::string::npos) << r.name;
    }
}

// A "--state" that gives no state is logged with its own reason; with
// "--frames" no game runs and the status is 1; without, a fresh game runs.
TEST(StartupRun, RefusedStateTellsWhyAndFailsAnUnattendedRun)
{
    struct row {
        const char *name, *reason;
    } rows[] = {
        {"missing.fest", "cannot read: No such file or directory"},
        {"huge.fest", "larger than 256 MB"},
        {"fifo.fest", "not a regular file"},
        {"bad.fest", "not a save state"},
    };
    for (const row &r : rows) {
        program_run p;
        ASSERT_EQ(mkfifo(p.env.path("fifo.fest").c_str(), 0600), 0);
        p.set("bad.fest", std::string(4096, 'x').c_str());
        p.set("huge.fest", "");
        ASSERT_EQ(truncate(p.env.path("huge.fest").c_str(), (off_t)FE_STATE_FILE_MAX + 1), 0); // sparse
        const std::string set = p.set("good.zip", "FAKE good");
        const std::string state = p.env.path(r.name);
        fake_reset_all();
        EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "5", "--state", state}), 1) << r.name;
        EXPECT_EQ(fake_get_probe().frames_run, 0) << r.name << ": no fresh game in its place";
        const std::string said = "--state " + state + " rejected: " + r.reason;
        EXPECT_NE(p.log().find(said), std::string::npos) << p.log();
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu", "--state", state}), -1) << r.name;
        EXPECT_TRUE(g_fe.game_started) << r.name << ": without --frames the game starts afresh";
        push_quit();
        ASSERT_TRUE(p.run_out());
        EXPECT_EQ(fe_shutdown(), 0) << r.name;
    }
}

// The options for one run apply to that run: settings.ini keeps the
// player's values, unless the player changes the setting in the menu.
TEST(StartupRun, OptionsForTheRunAreNotWrittenIntoTheSettings)
{
    struct row {
        const char *why;
        const char *file; // the [display] lines before the run
        std::vector<std::string> words;
        int32_t fullscreen, scale, rotation; // during the run
        int rotation_steps;                  // Right presses on the Display page's Rotation row
        const char *saved;                   // fullscreen, window_scale, rotation after it ("-": none)
        bool alt_return = false;             // pressed in the game, which changes no row
    } rows[] = {
        {"--fullscreen --rotate 1 --scale 2", "fullscreen = 0\nwindow_scale = 4\nrotation = 2\n",
         {"--fullscreen", "--rotate", "1", "--scale", "2", "--frames", "5"}, 1, 2, 1, 0, "0 4 2"},
        {"--windowed", "fullscreen = 1\nwindow_scale = 4\nrotation = 2\n", {"--windowed", "--frames", "5"}, 0, 4, 2,
         0, "1 4 2"},
        {"--rotate 1, then Rotation stepped in the menu", "rotation = 0\n", {"--rotate", "1"}, 0, 3, 1, 1, "- 3 2"},
        {"--rotate 1, then Rotation stepped round to 1 in the menu", "rotation = 0\n", {"--rotate", "1"}, 0, 3, 1, 4,
         "- 3 1"},
        {"--fullscreen as the file has it, then Alt+Return", "fullscreen = 1\n", {"--fullscreen", "--frames", "5"}, 1,
         3, 0, 0, "0 3 -", true},
    };
    for (const row &r : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        p.write("settings.ini", std::string("[display]\n") + r.file);
        fake_reset_all();
        std::vector<std::string> words = {"--rom", set, "--no-menu"};
        words.insert(words.end(), r.words.begin(), r.words.end());
        ASSERT_EQ(p.start(words), -1) << r.why;
        EXPECT_EQ(g_fe.settings.fullscreen, r.fullscreen) << r.why;
        EXPECT_EQ(g_fe.settings.window_scale, r.scale) << r.why;
        EXPECT_EQ(g_fe.settings.rotation, r.rotation) << r.why;
        if (r.rotation_steps) {
            step_rotation(r.rotation_steps);
            push_quit();
        }
        if (r.alt_return) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.scancode = SDL_SCANCODE_RETURN;
            e.key.keysym.mod = KMOD_LALT;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            fe_loop_pass();
            EXPECT_EQ(g_fe.settings.fullscreen, 0) << r.why;
        }
        ASSERT_TRUE(p.run_out()) << r.why;
        EXPECT_EQ(fe_shutdown(), 0) << r.why;
        const std::string ini = p.read("settings.ini");
        std::string saved;
        for (const char *key : {"fullscreen", "window_scale", "rotation"}) {
            if (!saved.empty())
                saved += ' ';
            saved += ini_value(ini, "display", key);
        }
        EXPECT_EQ(saved, r.saved) << r.why << "\n" << ini;
    }
}

// The window's title holds a profile's title as the screen shows it: no
// control byte reaches the window manager, and a byte that is not UTF-8
// (with which X would leave the window unnamed) is an escape.
TEST(StartupRun, WindowTitleShowsTheProfilesTitleEscaped)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("profiles/fake.json", "{\"title\": \"Odd\\u001b]0;x\\u0007 caf\xc3\xa9 \xff\"}");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set}), -1);
    ASSERT_NE(g_fe.window, nullptr);
    EXPECT_STREQ(g_fe.adapter->title, "Odd\x1b]0;x\x07 caf\xc3\xa9 \xff") << "kept as it came inside";
    EXPECT_STREQ(SDL_GetWindowTitle(g_fe.window), "Fake App - Odd\\x1b]0;x\\x07 caf\xc3\xa9 \\xff");
    push_quit();
    EXPECT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
}

// Off X11 (here SDL's dummy driver) the system places the windows: the
// window shows, and fullscreen is SDL's desktop fullscreen, at the start
// and from the hotkey; leaving it leaves none.
TEST(StartupRun, FullscreenOffX11IsDesktopFullscreen)
{
    program_run p;
    ASSERT_EQ(p.start({"--fullscreen"}), -1);
    const auto flags = [] { return SDL_GetWindowFlags(g_fe.window); };
    EXPECT_TRUE(flags() & SDL_WINDOW_SHOWN);
    EXPECT_EQ(flags() & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP) << "at the start";
    fe_toggle_fullscreen();
    EXPECT_EQ(flags() & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u) << "left";
    fe_toggle_fullscreen();
    EXPECT_EQ(flags() & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP) << "from the hotkey";
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
}

// Under UBSan these would overflow in the window size and the picture fit.
TEST(StartupRun, HugeScaleAndTinyAspectStayInRange)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("profiles/fake.json", R"({"display": {"aspect": 1e-300}})");
    fake_reset_all();
    testing::internal::CaptureStderr();
    ASSERT_EQ(p.start({"--rom", set, "--scale", "9000000"}), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--scale 9000000: above 8; 8 is used\n"), std::string::npos) << err;
    EXPECT_DOUBLE_EQ(g_fe.adapter->aspect, 4.0 / 3.0) << "the profile is refused";
    EXPECT_NE(err.find("display.aspect is out of range"), std::string::npos) << err;
    for (int i = 0; i < 5; i++)
        fe_loop_pass(); // the menu drawn over the picture
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
    const std::string line = key_line(p.read("settings.ini"), "window_scale");
    ASSERT_EQ(line.rfind("window_scale = ", 0), 0u) << line;
    const int scale = atoi(line.c_str() + 15);
    EXPECT_GE(scale, 1);
    EXPECT_LE(scale, 8);
}

// A path over the limit whose first 2047 bytes name `named` (a file of
// its own): the padding "./" and one extra '/' fill the room before its
// name, and `rest` goes on after it, so the whole path names another file.
std::string cut_names(const std::string &named, const std::string &rest)
{
    const size_t slash = named.rfind('/');
    const std::string folder = named.substr(0, slash), name = named.substr(slash + 1);
    size_t pad = FE_PATH_MAX - 1 - folder.size() - 1 - name.size();
    std::string path = folder + "/";
    if (pad % 2) {
        path += "/";
        pad--;
    }
    for (size_t i = 0; i < pad / 2; i++)
        path += "./";
    path += name;
    EXPECT_EQ(path.size(), size_t(FE_PATH_MAX - 1));
    return path + rest;
}

// On the command line a path over the limit is a usage error, before
// anything is read or written: the file its cut would name is untouched.
TEST(StartupRun, LongPathOnTheCommandLineIsAUsageError)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good"), victim = p.set("victim", "precious");
    const std::string state = p.set("saved.fest", "a state"), profile = p.set("mine.json", "{}");
    p.set("cwd/fake.zip", "FAKE found"); // what a search would find
    // A relative name that fits, in a folder whose absolute name does not.
    std::string deep = std::string(200, 'n');
    while (p.env.path("cwd/").size() + deep.size() < 2040) {
        const size_t n = std::min<size_t>(200, 2040 - p.env.path("cwd/").size() - deep.size());
        deep += '/';
        deep.append(n, 'n');
    }
    p.set(("cwd/" + deep + "/fake.zip").c_str(), "FAKE deep");
    const std::string too_long = ": the path is longer than 2047 bytes (" + std::to_string(FE_PATH_MAX - 1 + 14) +
                                 " bytes); nothing is run\n";
    struct row {
        const char *why;
        std::vector<std::string> words; // with "--no-menu --frames 3" after
        std::string said;               // the whole of stderr
    } rows[] = {
        {"--screenshot whose cut names another file", {"--rom", set, "--screenshot", cut_names(victim, "/../a_shot.png")},
         "--screenshot" + too_long},
        {"--rom whose cut names another set", {"--rom", cut_names(set, "s/../other.zip")}, "--rom" + too_long},
        {"a bare ROM path likewise", {cut_names(set, "s/../other.zip")}, "the ROM path" + too_long},
        {"--state whose cut names another state", {"--rom", set, "--state", cut_names(state, "/../other.fest")},
         "--state" + too_long},
        {"--profile whose cut names another profile", {"--rom", set, "--profile", cut_names(profile, "/../other.json")},
         "--profile" + too_long},
        {"--rom that passes the limit once made absolute", {"--rom", deep + "/fake.zip"},
         "--rom: the path is longer than 2047 bytes once the current folder is put before it; nothing is run\n"},
    };
    for (const row &r : rows) {
        std::vector<std::string> words = r.words;
        words.insert(words.end(), {"--no-menu", "--frames", "3"});
        const auto before = tree(p.env.root);
        fake_reset_all();
        testing::internal::CaptureStderr();
        const int status = p.start(words);
        const std::string err = testing::internal::GetCapturedStderr();
        if (status < 0)
            fe_shutdown();
        EXPECT_EQ(status, 2) << r.why;
        EXPECT_EQ(err, r.said) << r.why;
        EXPECT_EQ(fake_get_probe().load_calls, 0) << r.why;
        EXPECT_TRUE(tree(p.env.root) == before) << r.why << ": nothing read into place or written";
        EXPECT_FALSE(fs::exists(p.data + "frontend.log")) << r.why;
    }
    EXPECT_EQ(p.env.read("victim"), "precious");

    // At the limit a path is used whole.
    const std::string shot = cut_names(p.env.path("shot.png"), "");
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "3", "--screenshot", shot}), 0);
    EXPECT_EQ(p.env.read("shot.png").substr(0, 4), "\x89PNG");
}

// A log line holds the whole message, however long its paths: a refused
// --state at a path of 2047 bytes keeps its last character and its reason,
// and a thing moved out of the lock's place in a data folder nearly as long
// keeps where it went.
TEST(StartupRun, LongPathsStayWholeInTheLog)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    const std::string state = cut_names(p.set("refused-\xc3\xa9", std::string(4096, 'x').c_str()), "");
    std::string xdg = p.env.path("deep");
    while (xdg.size() < 1920)
        xdg.append("/").append(std::min<size_t>(200, 1920 - xdg.size()), 'd');
    const std::string data = xdg + "/Harrowmist/Fake App/", lock = data + "frontend.lock";
    fs::create_directories(data);
    ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0);
    scoped_env deep("XDG_DATA_HOME", xdg.c_str());
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "5", "--state", state}), 1);
    const std::string log = p.env.read(data.substr(p.env.root.size() + 1) + "frontend.log");
    EXPECT_NE(log.find("] --state " + state + " rejected: not a save state\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] " + lock + " was a FIFO in the place of the lock file; moved to " + lock + "-2\n"),
              std::string::npos)
        << log;
}

// A ROM path in settings.ini over the limit is not used, nor searched past,
// and the file keeps it while nothing takes its place.
TEST(StartupRun, LongRomPathInTheSettingsIsNotUsedButKept)
{
    program_run p;
    const std::string good = p.set("good.zip", "FAKE good"), good2 = p.set("good2.zip", "FAKE two");
    const std::string other = p.set("other.zip", "FAKE other");
    p.set("cwd/fake.zip", "FAKE found"); // what a search would find
    fs::create_directories(p.env.path("good.zips"));
    fs::create_directories(p.env.path("browse"));
    const std::string rom = cut_names(good, "s/../other.zip"), rom2 = cut_names(good2, "s/../other.zip"),
                      browse = cut_names(p.env.path("browse"), "/../good.zips");
    p.write("settings.ini", "[ui]\nversion = fake\n[paths]\nrom_fake = " + rom + "\nrom_fake2 = " + rom2 +
                                "\nbrowse_dir = " + browse + "\n");
    fake_reset_all();
    ASSERT_EQ(p.start({"--no-menu", "--frames", "3"}), -1);
    EXPECT_FALSE(g_fe.rom_loaded);
    EXPECT_STREQ(g_fe.rom_status_text,
                 "The ROM path in settings.ini is longer than 2047 bytes. Open ROM Configuration and pick fake.zip.");
    fe_refresh_rom_status();
    EXPECT_EQ(std::string(g_fe.version_rom_status_text[1]),
              "The ROM path in settings.ini is longer than 2047 bytes (expected fake.zip).");
    ASSERT_TRUE(p.run_out(40));
    EXPECT_EQ(fe_shutdown(), 1) << "no frame of another set ran";
    EXPECT_EQ(fake_get_probe().load_calls, 0);
    EXPECT_EQ(fake_get_probe().frames_run, 0);
    for (const char *key : {"rom_fake", "rom_fake2", "browse_dir"})
        EXPECT_NE(p.log().find(std::string("] settings: ") + key + " not used: the path is longer than 2047 bytes\n"),
                  std::string::npos)
            << key << "\n" << p.log();
    std::string ini = p.read("settings.ini");
    EXPECT_EQ(key_line(ini, "rom_fake"), "rom_fake = " + rom);
    EXPECT_EQ(key_line(ini, "rom_fake2"), "rom_fake2 = " + rom2);
    EXPECT_EQ(key_line(ini, "browse_dir"), "browse_dir = " + browse);

    // A set chosen takes the place of its version's path; the other stays.
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", other, "--no-menu", "--frames", "3"}), 0);
    ini = p.read("settings.ini");
    EXPECT_EQ(key_line(ini, "rom_fake"), "rom_fake = " + other);
    EXPECT_EQ(key_line(ini, "rom_fake2"), "rom_fake2 = " + rom2);
}

// Made absolute, "--rom" keeps its ".." for the system: after a link it
// leads where the link leads, not back beside the link.
TEST(StartupRun, RomWithALinkBeforeDotDotOpensTheFileItNames)
{
    program_run p;
    fs::create_directories(p.env.path("real/inner"));
    p.set("real/fake.zip", "FAKE real");
    p.set("cwd/fake.zip", "BAD beside the link"); // where folding by spelling leads
    fs::create_symlink("../real/inner", p.env.path("cwd/lnk"));
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", "lnk/../fake.zip", "--no-menu", "--frames", "3"}), 0) << p.log();
    EXPECT_EQ(fake_get_probe().frames_run, 3);
    EXPECT_EQ(std::string(fake_get_probe().loaded_path), p.env.path("cwd/lnk/../fake.zip"));
    EXPECT_EQ(key_line(p.read("settings.ini"), "rom_fake"), "rom_fake = " + p.env.path("cwd/lnk/../fake.zip"));
}

// The screenshot may not replace a file of the program's own this run:
// those of the data folder are refused before anything is written, those of
// the game once its set is loaded (an unattended run then runs nothing) and
// again at exit; each stays as it was.
TEST(StartupRun, ScreenshotOverTheProgramsOwnFilesIsRefused)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    p.play_and_quit(set);
    std::string nvram, states;
    for (const auto &d : fs::directory_iterator(p.data + "nvram"))
        nvram = d.path().string();
    for (const auto &d : fs::directory_iterator(p.data + "states"))
        states = d.path().string() + "/";
    ASSERT_FALSE(nvram.empty());
    ASSERT_TRUE(fs::exists(states + "autosave.fest"));
    p.write(states.substr(p.data.size()) + "slot03.fest", "slot three");
    p.write("frontend.log.1", "the run before last\n");
    const std::string d = p.data;
    struct row {
        const char *why;
        std::string shot;
        std::string role, file; // what it names
        bool frames;            // "--frames 3" (else a quit event)
        int status;
        bool on_stderr; // refused before the data folder is used
    } rows[] = {
        {"settings.ini", d + "settings.ini", "the settings file", d + "settings.ini", true, 2, true},
        {"settings.ini spelled otherwise", d + "states/../settings.ini", "the settings file", d + "settings.ini", true,
         2, true},
        {"the log", d + "frontend.log", "the log", d + "frontend.log", false, 2, true},
        {"the log it is rotated into", d + "frontend.log.1", "the previous log", d + "frontend.log.1", true, 2, true},
        {"the lock", d + "frontend.lock", "the lock", d + "frontend.lock", true, 2, true},
        {"the NVRAM file", nvram, "the NVRAM file", nvram, true, 1, false},
        {"the NVRAM file, attended", d + "nvram/./" + fs::path(nvram).filename().string(), "the NVRAM file", nvram,
         false, 1, false},
        {"the autosave", states + "autosave.fest", "the autosave", states + "autosave.fest", true, 1, false},
        {"the autosave's backup", states + "autosave.fest.bak", "the autosave's backup", states + "autosave.fest.bak",
         true, 1, false},
        {"a slot", states + "slot03.fest", "the state of slot 3", states + "slot03.fest", false, 1, false},
        {"a slot's backup", states + "slot03.fest.bak", "the state of slot 3's backup", states + "slot03.fest.bak",
         true, 1, false},
    };
    for (const row &r : rows) {
        const auto before = tree(d);
        const std::string said =
            "--screenshot " + r.shot + " and " + r.role + " " + r.file + " name the same file";
        fake_reset_all();
        std::vector<std::string> words = {"--rom", set, "--no-menu", "--screenshot", r.shot};
        if (r.frames)
            words.insert(words.end(), {"--frames", "3"});
        testing::internal::CaptureStderr();
        int status = p.start(words);
        const std::string err = testing::internal::GetCapturedStderr();
        if (status < 0) {
            if (!r.frames)
                push_quit();
            EXPECT_TRUE(p.run_out()) << r.why;
            status = fe_shutdown();
        }
        EXPECT_EQ(status, r.status) << r.why << "\n" << err;
        const auto after = tree(d);
        if (r.on_stderr) {
            EXPECT_EQ(err, said + "; nothing is run\n") << r.why;
            EXPECT_TRUE(after == before) << r.why << ": nothing written";
        } else {
            const std::string log = p.log();
            if (r.frames) {
                EXPECT_NE(log.find("] " + said + "; nothing is run\n"), std::string::npos) << r.why << "\n" << log;
                EXPECT_EQ(fake_get_probe().frames_run, 0) << r.why;
            }
            EXPECT_NE(log.find("] screenshot not written: " + said + "\n"), std::string::npos) << r.why << "\n" << log;
        }
        const std::string rel = r.file.substr(d.size());
        EXPECT_EQ(after.count(rel), before.count(rel)) << r.why;
        if (before.count(rel)) {
            EXPECT_TRUE(after.at(rel) == before.at(rel)) << r.why << ": " << rel << " changed";
        }
        EXPECT_TRUE(after.at(nvram.substr(d.size())) == before.at(nvram.substr(d.size()))) << r.why << ": NVRAM";
        EXPECT_EQ(after.at(states.substr(d.size()) + "slot03.fest"), "slot three") << r.why;
    }
}

} // namespace

// A data folder that cannot carry the lock still plays, and the log says
// the folder is not held: here a folder in the lock file's place that
// cannot be moved aside.
TEST(StartupRun, DataFolderThatCannotBeLockedStillPlays)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fs::create_directories(p.data + "frontend.lock");
    fake_reset_all();
    g_rename_fence = p.data + "frontend.lock";
    const int status = p.run({"--rom", set, "--no-menu", "--frames", "3"});
    g_rename_fence.clear();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake_get_probe().frames_run, 3);
    EXPECT_NE(p.log().find("data folder not held against a second copy: " + p.data +
                           "frontend.lock is in the way of the lock file and cannot be moved aside: "),
              std::string::npos)
        << p.log();
    EXPECT_TRUE(fs::is_directory(p.data + "frontend.lock"));
}

// A profile's "rewind": false holds for the runs and the version that use
// the profile, as --fullscreen holds for its run: settings.ini keeps the
// player's Rewind, and a run or a version without the profile has it.
TEST(StartupRun, AProfilesRewindHoldsOnlyWhereTheProfileIs)
{
    const std::string off = "{\"id\": \"fake\", \"features\": {\"rewind\": false}}";
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "--profile FILE" : "profiles/fake.json in the data folder");
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        p.write("settings.ini", "[ui]\nrewind = 1\n");
        ASSERT_EQ(start_with_profile(p, set, named, off), -1);
        ASSERT_TRUE(g_fe.game_started);
        EXPECT_FALSE(fe_rewind_exists()) << "the profile's word holds for its run";
        play_until(8);
        EXPECT_EQ(g_fe.rewind_ring.count, 0);
        push_quit();
        ASSERT_TRUE(p.run_out());
        ASSERT_EQ(fe_shutdown(), 0);
        EXPECT_EQ(key_line(p.read("settings.ini"), "rewind"), "rewind = 1");

        fs::remove(p.data + "profiles/fake.json");
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
        EXPECT_EQ(g_fe.settings.rewind, 1);
        EXPECT_TRUE(fe_rewind_exists()) << "without the profile the player's Rewind is on";
        push_quit();
        ASSERT_TRUE(p.run_out());
        ASSERT_EQ(fe_shutdown(), 0);
        EXPECT_EQ(key_line(p.read("settings.ini"), "rewind"), "rewind = 1");
    }

    // A version switched to takes its own profile's word, and the version
    // switched back to its own.
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("settings.ini", "[ui]\nversion = fake\nrewind = 1\n[paths]\nrom_fake2 = " + set + "\n");
    p.write("profiles/fake2.json", "{\"features\": {\"rewind\": false}}");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set}), -1);
    fe_switch_version(1);
    ASSERT_STREQ(g_fe.adapter->id, "fake2");
    EXPECT_FALSE(fe_rewind_exists()) << "fake2's profile turns Rewind off";
    fe_switch_version(0);
    EXPECT_TRUE(fe_rewind_exists()) << "fake has no profile";
    push_quit();
    ASSERT_TRUE(p.run_out());
    ASSERT_EQ(fe_shutdown(), 0);
    EXPECT_EQ(key_line(p.read("settings.ini"), "rewind"), "rewind = 1");
}

// A profile's rotation and accent are the defaults of the runs that find
// the profile: settings.ini takes the rotation only when the player sets it,
// so a run without the profile has the adapter's own.
TEST(StartupRun, AProfilesRotationHoldsOnlyWhereTheProfileIs)
{
    const std::string turned = "{\"id\": \"fake\", \"display\": {\"rotation\": 90}, \"theme\": {\"accent\": \"Jade\"}}";
    const uint32_t jade = fe_accent_by_index(3), own_accent = fe_accent_by_index(0);
    struct row {
        const char *why;
        bool named;          // --profile FILE, else profiles/fake.json
        const char *display; // the [display] lines before the profiled run
        int steps;           // Right presses on the Rotation row during it
        int32_t during;      // rotation during the profiled run
        const char *saved;   // the file's rotation after it ("-": none)
        int32_t after;       // rotation of the run without the profile
    } rows[] = {
        {"--profile FILE, no rotation in the file", true, "", 0, 1, "-", 0},
        {"profiles/fake.json, no rotation in the file", false, "", 0, 1, "-", 0},
        {"Rotation set in the menu during the profiled run", true, "", 1, 1, "2", 2},
        {"the file's rotation wins over the profile's", false, "rotation = 2\n", 0, 2, "2", 2},
        {"the file's rotation, the profile's too, stays the player's", true, "rotation = 1\n", 0, 1, "1", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        p.write("settings.ini", std::string("[display]\n") + r.display);
        ASSERT_EQ(start_with_profile(p, set, r.named, turned), -1);
        EXPECT_EQ(g_fe.settings.rotation, r.during);
        EXPECT_EQ(fe_accent_colour(), jade);
        if (r.steps)
            step_rotation(r.steps);
        push_quit();
        ASSERT_TRUE(p.run_out());
        ASSERT_EQ(fe_shutdown(), 0);
        std::string ini = p.read("settings.ini");
        EXPECT_EQ(ini_value(ini, "display", "rotation"), r.saved) << ini;

        fs::remove(p.data + "profiles/fake.json");
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
        EXPECT_EQ(g_fe.settings.rotation, r.after);
        EXPECT_EQ(fe_accent_colour(), own_accent);
        push_quit();
        ASSERT_TRUE(p.run_out());
        ASSERT_EQ(fe_shutdown(), 0);
        ini = p.read("settings.ini");
        EXPECT_EQ(ini_value(ini, "display", "rotation"), r.saved) << ini;
        EXPECT_EQ(ini_value(ini, "ui", "accent"), "-") << "the accent was never set";
    }

    // A version switched to takes its own profile's rotation, and the one
    // switched back to its own; --rotate holds for its run over both.
    for (const bool rotate : {false, true}) {
        SCOPED_TRACE(rotate ? "--rotate 2" : "no --rotate");
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        p.write("settings.ini", "[ui]\nversion = fake\n[paths]\nrom_fake2 = " + set + "\n");
        p.write("profiles/fake2.json", "{\"display\": {\"rotation\": 90}}");
        fake_reset_all();
        std::vector<std::string> words = {"--rom", set};
        if (rotate) {
            words.push_back("--rotate");
            words.push_back("2");
        }
        ASSERT_EQ(p.start(words), -1);
        EXPECT_EQ(g_fe.settings.rotation, rotate ? 2 : 0);
        fe_switch_version(1);
        ASSERT_STREQ(g_fe.adapter->id, "fake2");
        EXPECT_EQ(g_fe.settings.rotation, rotate ? 2 : 1);
        fe_switch_version(0);
        EXPECT_EQ(g_fe.settings.rotation, rotate ? 2 : 0);
        push_quit();
        ASSERT_TRUE(p.run_out());
        ASSERT_EQ(fe_shutdown(), 0);
        const std::string ini = p.read("settings.ini");
        EXPECT_EQ(ini_value(ini, "display", "rotation"), "-") << ini;
    }

    // Reset-all puts the setting back on its default: the profile's in its
    // run, and the file keeps no rotation for the runs after.
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("settings.ini", "[display]\nrotation = 2\nwindow_scale = 2\n");
    p.write("profiles/fake.json", turned);
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    EXPECT_EQ(g_fe.settings.rotation, 2);
    fe_confirm_yes(CONFIRM_RESET_SETTINGS, 0);
    EXPECT_EQ(g_fe.settings.rotation, 1);
    push_quit();
    ASSERT_TRUE(p.run_out());
    ASSERT_EQ(fe_shutdown(), 0);
    std::string ini = p.read("settings.ini");
    EXPECT_EQ(ini_value(ini, "display", "rotation"), "-") << ini;
    EXPECT_EQ(ini_value(ini, "display", "window_scale"), "3") << ini;
    fs::remove(p.data + "profiles/fake.json");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    EXPECT_EQ(g_fe.settings.rotation, 0);
    push_quit();
    ASSERT_TRUE(p.run_out());
    ASSERT_EQ(fe_shutdown(), 0);
}

// A --version that names no version is as none given: the version chosen
// last plays and stays chosen, and stderr says so.
TEST(StartupRun, AVersionNamingNoneLeavesTheOneChosenLast)
{
    struct row {
        std::vector<std::string> words;
        const char *played;
        const char *said;
    } rows[] = {
        {{"--version", "fake3"}, "fake2", "--version fake3: no version has that id; the saved version is used\n"},
        {{"--version"}, "fake2", "--version: no value given; the saved version is used\n"},
        {{"--version", "fake3", "--version", "fake"}, "fake", "--version fake3: no version has that id; fake is used\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.said);
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good");
        p.write("settings.ini", "[ui]\nversion = fake2\n[paths]\nrom_fake = " + set + "\nrom_fake2 = " + set + "\n");
        fake_reset_all();
        std::vector<std::string> words = {"--no-menu", "--frames", "3"};
        // Last, where a --version without its value stands.
        words.insert(words.end(), r.words.begin(), r.words.end());
        testing::internal::CaptureStderr();
        const int started = p.start(words);
        const std::string said = testing::internal::GetCapturedStderr(); // the log follows, a --frames run's
        EXPECT_EQ(said.substr(0, said.find('[')), r.said);
        ASSERT_EQ(started, -1);
        EXPECT_STREQ(g_fe.adapter->id, r.played);
        ASSERT_TRUE(p.run_out());
        EXPECT_EQ(fe_shutdown(), 0);
        EXPECT_EQ(fake_get_probe().frames_run, 3);
        EXPECT_EQ(key_line(p.read("settings.ini"), "version"), std::string("version = ") + r.played);
    }
}

// The three ending signals as a program started from a terminal has them
// (a job started in the background of a script ignores SIGINT).
void end_signals_by_default()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        signal(sig, SIG_DFL);
}

// The log says that a --state file loaded, that a game ended during a
// movie's playback was autosaved, and which signal ended the program.
TEST(StartupRun, TheLogTellsOfTheLoadedStateTheAutosaveAndTheSignal)
{
    end_signals_by_default();
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    play_until(5);
    press(SDL_SCANCODE_F5, 1); // slot 1
    fe_movie_record();
    play_until(15);
    fe_movie_stop();
    fe_movie_play_latest();
    ASSERT_TRUE(fe_movie_playing());
    play_until(g_fe.frame_counter + 3);
    ASSERT_TRUE(fe_movie_playing()) << "still playing at the signal";
    raise(SIGTERM);
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
    std::string log = p.log();
    const size_t played = log.find("movie playback finished");
    ASSERT_NE(played, std::string::npos) << log;
    EXPECT_NE(log.rfind("autosaved to ", played), std::string::npos) << log;
    EXPECT_NE(log.find(", 0 drops, ended by SIGTERM\n"), std::string::npos) << log;

    const std::string state = p.set("one.fest", "");
    p.env.write("one.fest", state_file(p, "slot01.fest"));
    struct row {
        const char *why;
        std::function<void()> stop;
        const char *ending; // of the exit line
    } rows[] = {
        {"SIGTERM", [] { raise(SIGTERM); }, " drops, ended by SIGTERM\n"},
        {"SIGINT", [] { raise(SIGINT); }, " drops, ended by SIGINT\n"},
        {"SIGHUP", [] { raise(SIGHUP); }, " drops, ended by SIGHUP\n"},
        {"the window closed", [] { push_quit(); }, " drops\n"},
        {"after 2.5 s without an audio device",
         [] {
             g_fe.audio_lost_ms = 2500;
             push_quit();
         },
         " drops, 2.5 s without an audio device\n"},
        {"SIGTERM after 1 s without an audio device",
         [] {
             g_fe.audio_lost_ms = 1000;
             raise(SIGTERM);
         },
         " drops, 1.0 s without an audio device, ended by SIGTERM\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--state", state}), -1);
        ASSERT_TRUE(g_fe.game_started);
        r.stop();
        ASSERT_TRUE(p.run_out());
        EXPECT_EQ(fe_shutdown(), 0);
        log = p.log();
        EXPECT_NE(log.find("] --state " + state + " loaded\n"), std::string::npos) << log;
        const size_t exit = log.find("] exit: ");
        ASSERT_NE(exit, std::string::npos) << log;
        const size_t end = log.find('\n', exit);
        EXPECT_EQ(log.substr(end + 1 - strlen(r.ending), strlen(r.ending)), r.ending) << log;
    }
}

// The smallest window --window takes is the one the window is made at.
TEST(StartupRun, TheSmallestWindowSizeIsTaken)
{
    program_run p;
    ASSERT_EQ(p.start({"--window", "320x240"}), -1);
    int w = 0, h = 0;
    SDL_GetWindowSize(g_fe.window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
}

namespace {

// Fills the file system that holds `file` to its last byte.
void fill_up(const std::string &file)
{
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr) << file;
    setvbuf(f, nullptr, _IONBF, 0);
    const std::vector<char> block(65536, 'f');
    while (fwrite(block.data(), block.size(), 1, f) == 1) {
    }
    while (fputc('f', f) != EOF) {
    }
    fclose(f);
}

// Lines of `text` that hold `part`.
int lines_with(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

std::string nvram_file(const program_run &p)
{
    for (const auto &e : fs::directory_iterator(p.data + "nvram"))
        if (e.path().extension() == ".nv")
            return e.path().string();
    return "";
}

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Master Volume lowered on the Audio page, and the page left (which saves).
void lower_the_volume()
{
    fe_open_menu(FE_PAGE_PAUSED);
    fe_menu_push(FE_PAGE_AUDIO);
    fe_loop_pass();
    press(SDL_SCANCODE_LEFT);
    press(SDL_SCANCODE_ESCAPE);
    fe_resume();
}

// Passes until the game has run `frames` more.
void play_more(uint64_t frames)
{
    const uint64_t until = g_fe.frame_counter + frames;
    for (int i = 0; i < 4000 && g_fe.game_started && g_fe.frame_counter < until; i++)
        fe_loop_pass();
    ASSERT_GE(g_fe.frame_counter, until);
}

// Standard error, where every log line goes (the log file on a full disk
// takes none), gathered while a test looks at it.
struct stderr_lines {
    std::string seen;
    stderr_lines() { testing::internal::CaptureStderr(); }
    ~stderr_lines() { testing::internal::GetCapturedStderr(); }
    const std::string &now()
    {
        seen += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return seen;
    }
};

} // namespace

// A data folder on a full disk.  Every save the run loses says so where the
// player looks: a toast while it runs (the periodic NVRAM save once per run
// of failures), the log (here stderr: the log file takes nothing either)
// with the reason, and status 1 when the run ends with one lost.  The files
// on disk stay as they were; once there is room the next save writes what
// the player did, also the NVRAM the game counts as saved since the failed
// write took it.
TEST(StartupRun, FullDiskSaysEveryLostSaveAndTheNextSaveAfterRoomWorks)
{
    program_run p;
    private_tmpfs disk(p.env.path("xdg"), "size=3m", p.data);
    if (!disk.mounted)
        GTEST_SKIP() << disk.why;
    // Frames paced by the test's clock alone, not by a present that waits.
    p.write("settings.ini", "[display]\nvsync = 0\n");
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    p.play_and_quit(set);
    const std::string settings = p.data + "settings.ini", nv = nvram_file(p);
    ASSERT_FALSE(nv.empty());
    const std::string settings_before = file_bytes(settings), nvram_before = file_bytes(nv);
    ASSERT_EQ(key_line(settings_before, "volume"), "volume = 80");
    const std::string autosave = p.data + "states/" + fs::path(nv).stem().string() + "/autosave.fest";
    const std::string filler = disk.folder + "/filler";
    fill_up(filler);
    ASSERT_EQ(disk.free_bytes(), 0u);
    const std::string full = "No space left on device";
    const std::string settings_failed =
        "] could not write settings to " + settings + ": cannot write " + settings + ": " + full + "\n";
    const std::string nvram_failed = "] NVRAM save failed: " + nv + " (cannot write " + nv + ": " + full + ")\n";
    const std::string nvram_toast = "NVRAM not saved: cannot write " + nv + ": " + full;

    {
        // Full all run long, ended by SIGTERM.
        stderr_lines err;
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
        play_more(5);
        const int saves_failed = lines_with(err.now(), settings_failed);
        lower_the_volume();
        EXPECT_EQ(g_fe.settings.volume, 75);
        EXPECT_EQ(std::string(g_fe.toast_text), "Settings not saved: cannot write " + settings + ": " + full);
        EXPECT_EQ(lines_with(err.now(), settings_failed), saves_failed + 1) << err.seen;
        // A slot, the autosave over its last one, a screenshot, a movie.
        const std::string states = fs::path(autosave).parent_path().string();
        struct row {
            std::function<void()> save;
            std::string toast;
        } rows[] = {
            {[] { fe_save_slot(3); }, "Save failed: slot03.fest: cannot write " + states + "/slot03.fest: " + full},
            // Too long for the screen's line: how the reason begins and ends.
            {[] { fe_save_slot(0); }, "Save failed: autosave.fest: the previous state cannot be kept as autos..."},
            {[] { fe_screenshot(); }, "Screenshot failed: fake-shot-"},
            {[] { fe_movie_record(); }, "Cannot write movie-fake-"},
        };
        for (const row &r : rows) {
            r.save();
            const std::string toast = g_fe.toast_text;
            EXPECT_EQ(toast.rfind(r.toast, 0), 0u) << toast;
            EXPECT_EQ(toast.substr(toast.size() - full.size()), full) << toast;
        }
        EXPECT_FALSE(fe_movie_recording());
        fake_touch_nvram();
        play_more(130);
        EXPECT_EQ(std::string(g_fe.toast_text), nvram_toast);
        g_fe.toast_text[0] = 0;
        play_more(270);
        EXPECT_GE(lines_with(err.now(), nvram_failed), 3) << err.seen;
        EXPECT_STREQ(g_fe.toast_text, "") << "the NVRAM's toast once per run of failures";
        const size_t running = err.seen.size();
        g_fe.toast_text[0] = 0;
        push_quit();
        ASSERT_TRUE(p.run_out());
        EXPECT_EQ(fe_shutdown(), 1);
        const std::string end = err.now().substr(running);
        EXPECT_EQ(lines_with(end, settings_failed), 1) << end;
        EXPECT_EQ(lines_with(end, nvram_failed), 2) << end; // the game's end, then the shutdown
        EXPECT_EQ(lines_with(end, "] state backup failed: " + autosave + ".bak (cannot write " + autosave +
                                      ".bak: " + full + ")\n"),
                  1)
            << end;
        EXPECT_STREQ(g_fe.toast_text, "") << "no toast on the way out";
        EXPECT_EQ(lines_with(end, "] Save failed"), 0) << end;
    }
    EXPECT_EQ(file_bytes(settings), settings_before);
    EXPECT_EQ(file_bytes(nv), nvram_before);

    std::string nvram_after;
    {
        // Full at the start; room made while it runs.
        stderr_lines err;
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
        play_more(5);
        lower_the_volume();
        fake_touch_nvram();
        play_more(130);
        EXPECT_EQ(file_bytes(nv), nvram_before);
        EXPECT_EQ(std::string(g_fe.toast_text), nvram_toast);
        fs::remove(filler);
        // No change since the failed write: written all the same.
        play_more(130);
        nvram_after = file_bytes(nv);
        EXPECT_NE(nvram_after, nvram_before);
        EXPECT_EQ(nvram_after.size(), FAKE_NVRAM_SIZE);
        // Failing anew after a save that landed is said anew.
        fill_up(filler);
        g_fe.toast_text[0] = 0;
        fake_touch_nvram();
        play_more(130);
        EXPECT_EQ(std::string(g_fe.toast_text), nvram_toast) << "said anew";
        EXPECT_EQ(file_bytes(nv), nvram_after);
        fs::remove(filler);
        push_quit();
        ASSERT_TRUE(p.run_out());
        EXPECT_EQ(fe_shutdown(), 0);
    }
    EXPECT_EQ(key_line(file_bytes(settings), "volume"), "volume = 75");
    EXPECT_NE(file_bytes(nv), nvram_after);

    {
        // The menu's Exit on a full disk: said on the way out, not in a toast.
        fill_up(filler);
        stderr_lines err;
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
        play_more(5);
        const size_t running = err.now().size();
        exit_from_the_menu();
        ASSERT_TRUE(p.run_out());
        EXPECT_EQ(fe_shutdown(), 1);
        const std::string end = err.now().substr(running);
        EXPECT_EQ(lines_with(end, "] state backup failed: " + autosave + ".bak"), 1) << end;
        EXPECT_EQ(lines_with(end, "] Save failed"), 0) << end;
    }
}

namespace {

// An absolute folder of exactly `length` bytes below `root`, in names short
// enough for the system.
std::string folder_of_length(const std::string &root, size_t length)
{
    std::string folder = root;
    while (folder.size() < length) {
        folder.append("/");
        folder.append(std::min<size_t>(200, length - folder.size()), 'd');
    }
    return folder;
}

} // namespace

// A data folder in which the program's own files cannot be named whole is
// refused at the start, as no data folder is: status 1, the reason on
// stderr, nothing written.  At the longest one taken every file of the
// longest version's fits: a slot's backup, the NVRAM file, a screenshot
// and a movie.
TEST(StartupRun, DataFolderWhoseFilesCannotBeNamedWholeIsRefused)
{
    // "<xdg>/Harrowmist/Fake App/" then "screenshots/fake2-shot-YYYYMMDD-HHMMSS-NNN.png".
    const size_t longest = FE_PATH_MAX - 1 - std::string("/Harrowmist/Fake App/").size() -
                           std::string("screenshots/fake2-shot-20261217-120000-000.png").size();
    for (size_t length : {size_t(1997), longest + 1}) {
        program_run p;
        const std::string xdg = folder_of_length(p.env.path("x"), length);
        fs::create_directories(xdg);
        scoped_env deep("XDG_DATA_HOME", xdg.c_str());
        const std::string set = p.set("good.zip", "FAKE good");
        fake_reset_all();
        const auto before = tree(p.env.root);
        testing::internal::CaptureStderr();
        const int status = p.start({"--rom", set, "--no-menu", "--version", "fake2"});
        const std::string err = testing::internal::GetCapturedStderr();
        if (status < 0)
            fe_shutdown();
        EXPECT_EQ(status, 1) << length;
        EXPECT_EQ(err, "No folder for settings and saves: " + xdg +
                           "/Harrowmist/Fake App/: the paths in it would be longer than 2047 bytes"
                           " (--portable keeps them beside the program)\n")
            << length;
        auto after = tree(p.env.root);
        after.erase("/" + xdg.substr(p.env.root.size() + 1) + "/Harrowmist"); // made by SDL
        after.erase("/" + xdg.substr(p.env.root.size() + 1) + "/Harrowmist/Fake App");
        EXPECT_TRUE(after == before) << length << ": nothing written";
        EXPECT_EQ(fake_get_probe().frames_run, 0) << length;
    }
    program_run p;
    const std::string xdg = folder_of_length(p.env.path("x"), longest);
    fs::create_directories(xdg);
    scoped_env deep("XDG_DATA_HOME", xdg.c_str());
    const std::string data = xdg + "/Harrowmist/Fake App/";
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu", "--version", "fake2"}), -1);
    play_until(5);
    fe_save_slot(10);
    fe_save_slot(0);
    fe_save_slot(0);
    fe_screenshot();
    fe_movie_record();
    play_until(8);
    fe_movie_stop();
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
    std::map<std::string, int> made;
    for (const auto &[name, bytes] : tree(data)) {
        const std::string dir = fs::path(name).parent_path().filename().string();
        const std::string ext = fs::path(name).extension().string();
        made[dir == "screenshots" || dir == "movies" || dir == "nvram" ? dir + "/*" + ext : fs::path(name).filename().string()]++;
    }
    for (const char *file : {"slot10.fest", "autosave.fest", "autosave.fest.bak", "nvram/*.nv", "screenshots/*.png",
                             "movies/*.femv", "settings.ini", "frontend.log"})
        EXPECT_EQ(made[file], 1) << file;
    const std::string log = file_bytes(data + "frontend.log");
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("not saved"), std::string::npos) << log;
}

// A read-only data folder plays, and the log says why it is not held: the
// lock file cannot be made there.
TEST(StartupRun, ReadOnlyDataFolderSaysWhyItIsNotHeld)
{
    program_run p;
    private_tmpfs disk(p.env.path("xdg"), "size=1m", p.data);
    if (!disk.mounted)
        GTEST_SKIP() << disk.why;
    ASSERT_TRUE(disk.read_only(true));
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    testing::internal::CaptureStderr();
    const int status = p.run({"--rom", set, "--no-menu", "--frames", "3"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake_get_probe().frames_run, 3);
    EXPECT_NE(err.find("] data folder not held against a second copy: " + p.data +
                       "frontend.lock: cannot write: Read-only file system\n"),
              std::string::npos)
        << err;
    // Nothing it plays can be kept: the run says so and ends with status 1.
    EXPECT_NE(err.find("] could not write settings to " + p.data + "settings.ini: cannot create a file in " +
                       p.data.substr(0, p.data.size() - 1) + ": Read-only file system\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(status, 1);
}

// Where a file's path cannot be formed whole, the save that needed it names
// the file and why, in the log and in its toast.
TEST(StartupRun, SaveWhosePathCannotBeFormedNamesTheFileAndWhy)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    play_until(3);
    const std::string far = "/" + std::string(FE_PATH_MAX - 16, 'f');
    char nv[FE_PATH_MAX];
    ASSERT_TRUE(fe_nvram_path(nv, sizeof nv));
    const std::string nv_name = fs::path(nv).filename().string();
    char slot[FE_PATH_MAX];
    ASSERT_TRUE(fe_slot_file(4, slot, sizeof slot));
    const std::string slot_folder = fs::path(slot).parent_path().filename().string();
    struct row {
        const char *what;
        char *dir;
        std::function<void()> save;
        std::string logged; // after "] "
        std::string toast;
    } rows[] = {
        {"a slot", g_fe.states_dir, [] { fe_save_slot(4); },
         "Save failed: cannot write " + far + "/" + slot_folder + "/slot04.fest: " FE_PATH_TOO_LONG,
         "Save failed: slot04.fest: " FE_PATH_TOO_LONG},
        {"NVRAM", g_fe.nvram_dir, [] { fe_nvram_save(); },
         "NVRAM save failed: " + far + "/" + nv_name + " (" FE_PATH_TOO_LONG ")",
         "NVRAM not saved: " FE_PATH_TOO_LONG},
        {"a screenshot", g_fe.screenshots_dir, [] { fe_screenshot(); }, "Screenshot failed: " + far + "/fake-shot-",
         "Screenshot failed: fake-shot-"},
        {"a movie", g_fe.movies_dir, [] { fe_movie_record(); }, "movie: cannot write " + far + "/movie-fake-",
         "Cannot write movie-fake-"},
    };
    for (row &r : rows) {
        const std::string kept = r.dir;
        snprintf(r.dir, FE_PATH_MAX, "%s", far.c_str());
        g_fe.toast_text[0] = 0;
        testing::internal::CaptureStderr();
        r.save();
        const std::string err = testing::internal::GetCapturedStderr();
        snprintf(r.dir, FE_PATH_MAX, "%s", kept.c_str());
        EXPECT_NE(err.find("] " + r.logged), std::string::npos) << r.what << "\n" << err;
        EXPECT_NE(err.find(FE_PATH_TOO_LONG), std::string::npos) << r.what << "\n" << err;
        EXPECT_EQ(err.find("] " + r.toast), std::string::npos) << r.what << ": the toast is not logged again\n" << err;
        const std::string toast = g_fe.toast_text;
        EXPECT_EQ(toast.rfind(r.toast, 0), 0u) << r.what << ": " << toast;
        EXPECT_EQ(toast.substr(toast.size() - std::string(FE_PATH_TOO_LONG).size()), FE_PATH_TOO_LONG)
            << r.what << ": " << toast;
    }
    push_quit();
    ASSERT_TRUE(p.run_out());
    EXPECT_EQ(fe_shutdown(), 0);
}
