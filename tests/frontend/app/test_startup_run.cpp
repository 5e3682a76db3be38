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

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_menu.h"
#include "frontend/rom/fe_rom_status.h"
#include "frontend/state/fe_state.h"
#include "tests/frontend/settings/fe_test_env.h"
#include "tests/frontend/support/fake_adapter.h"
#include "tests/frontend/support/fe_test_release.h"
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
    // A game that ran makes the autosave at a SIGTERM (SDL's quit event).
    ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1);
    for (int i = 0; i < 400 && g_fe.frame_counter < 20; i++)
        fe_loop_pass();
    ASSERT_GE(g_fe.frame_counter, 20u);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    ASSERT_NE(now.sa_handler, SIG_DFL) << "SDL turns SIGTERM into a quit event";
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
TEST(StartupRun, SecondCopyOnTheDataFolderIsRefusedWhileTheFirstRuns)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("nvram/fake-00000000.nv", "coins: 3");
    p.write("frontend.log", "the run before\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fflush(nullptr);
    scoped_child first(fork(), SIGKILL); // a copy of this process: nothing to save
    ASSERT_GE(first.pid(), 0);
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
    const ssize_t got = read(ready[0], &c, 1);
    close(ready[0]);
    ASSERT_EQ(got, 1);
    ASSERT_EQ(c, 'y') << "the first copy started";
    const auto before = tree(p.data);

    fake_reset_all();
    testing::internal::CaptureStderr();
    const int second = p.start({"--rom", set, "--no-menu"});
    const std::string err = testing::internal::GetCapturedStderr();
    if (second < 0)
        fe_shutdown();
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
// database names; without one that can be made, the program says so and
// writes nothing, least of all beside itself.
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
        scoped_env home("HOME", nullptr), xdg("XDG_DATA_HOME", nullptr), profile("USERPROFILE", nullptr);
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
// loads: the exit screenshot is not written over it.
TEST(StartupRun, ScreenshotOverTheRememberedSetIsNotWritten)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fake_reset_all();
    p.play_and_quit(set);
    fake_reset_all();
    const std::string other_spelling = p.env.path("cwd/../good.zip");
    EXPECT_EQ(p.run({"--no-menu", "--frames", "3", "--screenshot", other_spelling}), 1);
    EXPECT_EQ(fake_get_probe().frames_run, 3);
    EXPECT_EQ(p.env.read("good.zip"), "FAKE good");
    EXPECT_NE(p.log().find("] screenshot not written: --screenshot " + other_spelling + " and the ROM set " + set +
                           " name the same file\n"),
              std::string::npos)
        << p.log();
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

// A refused "--rom" with the menu shows why, then plays the remembered set
// for the session, so that Start Game, Continue and ROM Configuration agree;
// an unattended run plays no other set.
TEST(StartupRun, RefusedRomWithTheMenuPlaysTheRememberedSet)
{
    struct row {
        const char *why;
        std::vector<std::string> words; // "--rom BAD" goes first
        bool remembered_played;
        int status;
    } rows[] = {
        {"the Main Menu", {}, true, 0},
        {"--no-menu", {"--no-menu"}, false, 0},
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

} // namespace

// A data folder that cannot carry the lock (here a folder in the lock
// file's place) still plays, and the log says the folder is not held.
TEST(StartupRun, DataFolderThatCannotBeLockedStillPlays)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    fs::create_directories(p.data + "/frontend.lock");
    fake_reset_all();
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "3"}), 0);
    EXPECT_EQ(fake_get_probe().frames_run, 3);
    EXPECT_NE(p.log().find("data folder not held against a second copy: "), std::string::npos) << p.log();
}
