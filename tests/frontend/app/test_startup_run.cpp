// Whole runs of the frontend on the stand-in application, headless, pass by
// pass on a clock that moves only when the loop sleeps: what a run leaves in
// the data folder and the status it ends with, when the run goes wrong.
// Signals, forked copies, FIFOs, links, full disks and the POSIX ways of
// finding the data folder are in test_startup_run_posix.cpp.
#include "tests/frontend/app/startup_fixture.h"

namespace {

// The two ways a player leaves a running game.
struct leave_row {
    const char *why;
    void (*stop)();
} const leaving[] = {
    {"the window closed", [] { push_quit(); }},
    {"the menu's Exit, Yes", [] { exit_from_the_menu(); }},
};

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

// A state loaded is the player's position: a quit before the next frame
// autosaves it, as the Exit question promises.  The autosave loaded by
// Continue is kept as it is, with its backup.
TEST(StartupRun, LoadedStateIsAutosavedEvenBeforeAFrameRuns)
{
    for (const leave_row &r : leaving) {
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
// moved aside once, and the saves of every run land in the new folder: here
// a file of the user's.
TEST(StartupRun, OddThingAtAnOwnFoldersPlaceIsMovedAsideOnce)
{
    program_run p;
    const std::string set = p.set("good.zip", "FAKE good");
    p.write("movies", "a file of the user's");
    own_folder_moved_aside_once(p, set, "movies", "file");
}

// A folder at the autosave's backup does not drop the autosave of every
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
            autosave = test_utf8(d.path() / "autosave.fest");
    ASSERT_FALSE(autosave.empty());
    fs::create_directories(autosave + ".bak/inside");
    const auto inode = [](const std::string &path) { return test_file_identity(path); };
    const std::string in_env = autosave.substr(p.env.root.size() + 1);
    std::string previous = p.env.read(in_env);
    for (int quit = 0; quit < 3; quit++) {
        const std::string before = inode(autosave);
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

// A slot cut short, then saved over by F5.
TEST(StartupRun, ASaveOverACutStateKeepsTheGoodBackup)
{
    const cut_state_row rows[] = {
        {"slot 1 cut to 100 bytes, then F5", "slot01.fest", 100, "file is damaged (checksum mismatch)"},
        {"slot 1 cut to 60 bytes, then F5", "slot01.fest", 60, "file is truncated"},
    };
    for (const cut_state_row &r : rows)
        save_over_a_cut_state(r);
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

// An autosave that fails as the program ends is said in the log, on no
// toast (the window is closing), and the run ends with status 1, however
// the player left.
TEST(StartupRun, AnAutosaveThatFailsAtTheEndEndsWithStatus1)
{
    for (const leave_row &r : leaving) {
        program_run p;
        const std::string set = p.set("good.zip", "FAKE good"), file = p.set("file", "a file, not a folder");
        fake_reset_all();
        ASSERT_EQ(p.start({"--rom", set, "--no-menu"}), -1) << r.why;
        play_until(5);
        const std::string states = test_join(file, "states");
        snprintf(g_fe.states_dir, sizeof g_fe.states_dir, "%s", states.c_str());
        g_fe.toast_text[0] = 0;
        r.stop();
        ASSERT_TRUE(p.run_out()) << r.why;
        EXPECT_STREQ(g_fe.toast_text, "") << r.why;
        EXPECT_EQ(fe_shutdown(), 1) << r.why;
        const std::string log = p.log();
        EXPECT_NE(log.find("] Save failed: cannot write " + states), std::string::npos) << r.why << "\n" << log;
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

TEST(StartupRun, FramesRunPlaysOnWithoutFocusAndFailsWhenEndedEarly)
{
    const frames_end_row rows[] = {
        {"the focus lost", "30", [] { push_focus_lost(); }, 0},
        {"the window closed", "1000", [] { push_quit(); }, 1},
        {"the menu's Exit, Yes", "1000", [] { exit_from_the_menu(); }, 1},
    };
    for (const frames_end_row &r : rows)
        frames_run_ended(r);
}

TEST(StartupRun, ScreenshotThatCannotBeWrittenEndsWithStatus1)
{
    screenshot_not_written("/nonexistent-folder/shot.png",
                           "cannot create a file in /nonexistent-folder: No such file or directory");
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
    const std::string missing = test_top_path("nonexist.zip");
    const int status = p.run({"--rom", missing, "--no-menu", "--frames", "5"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(fake_get_probe().loaded_path, found.c_str());
    const std::string said = "--rom " + missing + ": no such file; " + found + " is used instead";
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

TEST(StartupRun, ProfileThatIsNotAFileIsNamed)
{
    struct row {
        const char *name, *reason;
    } rows[] = {{"missing.json", "no such file"}, {"folder", "a folder"}};
    for (const row &r : rows) {
        program_run p;
        fs::create_directories(p.env.path("folder"));
        profile_named(p, r.name, r.reason);
    }
}

// A state missing, too large or of other bytes.
TEST(StartupRun, RefusedStateTellsWhyAndFailsAnUnattendedRun)
{
    struct row {
        const char *name, *reason;
    } rows[] = {
        {"missing.fest", "cannot read: No such file or directory"},
        {"huge.fest", "larger than 256 MB"},
        {"bad.fest", "not a save state"},
    };
    for (const row &r : rows) {
        program_run p;
        p.set("bad.fest", std::string(4096, 'x').c_str());
        p.set("huge.fest", "");
        fs::resize_file(test_fs_path(p.env.path("huge.fest")), FE_STATE_FILE_MAX + 1); // sparse
        state_refused(p, r.name, r.reason);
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
    EXPECT_EQ(p.run({"--rom", set, "--no-menu", "--frames", "3", "--screenshot", shot}), 0) << p.log();
    EXPECT_EQ(p.env.read("shot.png").substr(0, 4), "\x89PNG");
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
        nvram = test_utf8(d.path());
    for (const auto &d : fs::directory_iterator(p.data + "states"))
        states = test_utf8(d.path()) + test_separator();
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

// An absolute folder of exactly `length` bytes below `root`, in names short
// enough for the system.
std::string folder_of_length(const std::string &root, size_t length)
{
    std::string folder = root;
    while (folder.size() < length) {
        folder += test_separator();
        folder.append(std::min<size_t>(200, length - folder.size()), 'd');
    }
    return folder;
}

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
        fs::create_directories(test_fs_path(xdg));
        scoped_user_folders deep(p.env.path("home"), xdg);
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
                           test_native("/Harrowmist/Fake App/") + ": the paths in it would be longer than 2047 bytes"
                           " (--portable keeps them beside the program)\n")
            << length;
        auto after = tree(p.env.root);
        after.erase(test_native("/" + xdg.substr(p.env.root.size() + 1) + "/Harrowmist")); // made by SDL
        after.erase(test_native("/" + xdg.substr(p.env.root.size() + 1) + "/Harrowmist/Fake App"));
        EXPECT_TRUE(after == before) << length << ": nothing written";
        EXPECT_EQ(fake_get_probe().frames_run, 0) << length;
    }
    program_run p;
    const std::string xdg = folder_of_length(p.env.path("x"), longest);
    fs::create_directories(test_fs_path(xdg));
    scoped_user_folders deep(p.env.path("home"), xdg);
    const std::string data = xdg + test_native("/Harrowmist/Fake App/");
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
         "Save failed: cannot write " + test_join(test_join(far, slot_folder), "slot04.fest") + ": " FE_PATH_TOO_LONG,
         "Save failed: slot04.fest: " FE_PATH_TOO_LONG},
        {"NVRAM", g_fe.nvram_dir, [] { fe_nvram_save(); },
         "NVRAM save failed: " + test_join(far, nv_name) + " (" FE_PATH_TOO_LONG ")",
         "NVRAM not saved: " FE_PATH_TOO_LONG},
        {"a screenshot", g_fe.screenshots_dir, [] { fe_screenshot(); }, "Screenshot failed: " + test_join(far, "fake-shot-"),
         "Screenshot failed: fake-shot-"},
        {"a movie", g_fe.movies_dir, [] { fe_movie_record(); }, "movie: cannot write " + test_join(far, "movie-fake-"),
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
} // namespace
