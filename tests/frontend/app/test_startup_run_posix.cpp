// Whole runs of the frontend, the cases only POSIX systems have: quit
// signals, forked copies of the program, FIFOs and links in the data
// folder, full and read-only disks, the data folder found from HOME,
// XDG_DATA_HOME and the password database, and functions of the C library
// and SDL replaced by this program's own (symbol interposition).
#include "tests/frontend/app/startup_fixture.h"

#include <dlfcn.h>
#include <errno.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/core/test_guard.h"
#include "tests/frontend/support/private_mount.h"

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

// The core's fatal stop saves NVRAM and settings before its box, and the
// box says what of that landed.
TEST(StartupRun, TheFatalBoxSaysWhatWasSaved)
{
    struct row {
        const char *why;
        bool nvram, settings; // their folders usable
        const char *said;
        bool touched = true; // the game changed its NVRAM since it was last saved
    } rows[] = {
        {"both saved", true, true, "NVRAM and settings are saved; the autosave is left as it was."},
        {"the NVRAM unchanged since its last save: nothing to write", true, true,
         "NVRAM and settings are saved; the autosave is left as it was.", false},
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
        if (!r.touched) {
            ASSERT_TRUE(fe_nvram_save()) << r.why; // on disk as the game holds it
        }
        int box[2];
        ASSERT_EQ(pipe(box), 0);
        fflush(nullptr);
        scoped_child child(fork(), SIGKILL);
        if (child.pid() == 0) {
            close(box[0]);
            g_box_pipe = box[1];
            g_take_box = true;
            if (r.touched)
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
             g_fe.audio_life.lost_ms = 2500;
             push_quit();
         },
         " drops, 2.5 s without an audio device\n"},
        {"SIGTERM after 1 s without an audio device",
         [] {
             g_fe.audio_life.lost_ms = 1000;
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

// The same at a FIFO or a dangling link.
TEST(StartupRun, AFifoOrLinkAtAnOwnFoldersPlaceIsMovedAsideOnce)
{
    struct {
        const char *folder, *what;
    } rows[] = {
        {"states", "fifo"}, {"nvram", "fifo"}, {"screenshots", "fifo"}, {"states", "dangling link"},
    };
    for (const auto &r : rows) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good"), what = r.what, place = p.data + r.folder;
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(place.c_str(), 0644), 0);
        }
        if (what == "dangling link")
            fs::create_symlink(p.env.path("nowhere"), place);
        own_folder_moved_aside_once(p, set, r.folder, what);
    }
}

// The autosave cut short, then saved over at a SIGTERM.
TEST(StartupRun, AnAutosaveAtASignalOverACutStateKeepsTheGoodBackup)
{
    save_over_a_cut_state(
        {"the autosave cut to half, then SIGTERM", "autosave.fest", 0, "file is damaged (checksum mismatch)"});
}

// An unattended run ended by SIGTERM before its count.
TEST(StartupRun, FramesRunEndedBySigtermFailsAndSaysHowFarItCame)
{
    frames_run_ended({"SIGTERM", "1000", [] { raise(SIGTERM); }, 1});
}

// A screenshot on a device that is full.
TEST(StartupRun, ScreenshotOnAFullDeviceEndsWithStatus1)
{
    screenshot_not_written("/dev/full", "/dev/full is not a regular file");
}

// A FIFO given as the profile.
TEST(StartupRun, FifoProfileIsNamed)
{
    program_run p;
    fs::create_directories(p.env.path("folder"));
    ASSERT_EQ(mkfifo(p.env.path("fifo").c_str(), 0600), 0);
    profile_named(p, "fifo", "not a regular file");
}

// A FIFO given as the state.
TEST(StartupRun, FifoStateTellsWhyAndFailsAnUnattendedRun)
{
    program_run p;
    ASSERT_EQ(mkfifo(p.env.path("fifo.fest").c_str(), 0600), 0);
    p.set("bad.fest", std::string(4096, 'x').c_str());
    p.set("huge.fest", "");
    ASSERT_EQ(truncate(p.env.path("huge.fest").c_str(), (off_t)FE_STATE_FILE_MAX + 1), 0); // sparse
    state_refused(p, "fifo.fest", "not a regular file");
}

} // namespace
