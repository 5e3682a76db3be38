/*
 * Checks two steps that come before a ROM set is used: fe_find_rom, which turns a file name into a
 * path by trying folders in a fixed order, and fe_refresh_rom_status, which gives each version of
 * an app a status and a text. The discovery tests place files in a scratch tree, run the search
 * and read the fixture's path buffer, which is both input and output. The status test fills the
 * global g_fe by hand and uses stub validators that count their calls, so it can tell which
 * versions were validated.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/frontend/rom/rom_discovery_fixture.h"

namespace {

// Each row lists the folders that hold the set and the one that must win. The second row, for
// instance, leaves out data, so data/roms must be chosen over home/Downloads and cwd.
TEST_F(RomDiscovery, FolderOrder) {
    struct row {
        std::vector<std::string> holders;
        const char *winner;
    } rows[] = {
        {{"data", "data/roms", "home/Downloads", "home/roms", "app", "cwd"}, "data"},
        {{"data/roms", "home/Downloads", "cwd"}, "data/roms"},
        {{"home/Downloads", "home/roms"}, "home/Downloads"},
        {{"home/roms", "app"}, "home/roms"},
        {{"app", "cwd"}, "app"},
        {{"cwd"}, "cwd"},
    };
    for (const row &r : rows) {
        // Copies from the row before must go first: the file row one puts in data would otherwise
        // win in the later rows too.
        for (const char *d : {"data", "data/roms", "home/Downloads", "home/roms", "app", "cwd"})
            fs::remove(test_fs_path(env.path(std::string(d) + "/" + name)));
        for (const std::string &h : r.holders) put(h);
        // A path already in the buffer can survive the search, so each row starts from an empty
        // one.
        path[0] = 0;
        fe_find_rom(name.c_str(), path);
        std::string expected = env.path(std::string(r.winner) + "/" + name);
        EXPECT_STREQ(path, expected.c_str()) << r.winner;
        EXPECT_TRUE(env.logged("found " + name + " at " + expected)) << r.winner;
    }
}

TEST_F(RomDiscovery, NothingFoundLeavesTheStalePath) {
    snprintf(path, sizeof path, "/gone/away.zip");
    fe_find_rom(name.c_str(), path);
    EXPECT_STREQ(path, "/gone/away.zip");
    for (const std::string &l : env.log_lines()) EXPECT_EQ(l.find("found "), std::string::npos) << l;
}

TEST_F(RomDiscovery, ExistingFileOrFolderStays) {
    // A search would find this set, so an unchanged path below shows that an existing one takes
    // precedence.
    put("home/roms");
    env.write("elsewhere/mine.zip", "zip");
    snprintf(path, sizeof path, "%s", env.path("elsewhere/mine.zip").c_str());
    fe_find_rom(name.c_str(), path);
    EXPECT_EQ(std::string(path), env.path("elsewhere/mine.zip"));
    // A folder is taken as a set without looking inside.
    snprintf(path, sizeof path, "%s", env.path("app").c_str());
    fe_find_rom(name.c_str(), path);
    EXPECT_EQ(std::string(path), env.path("app"));
}

TEST_F(RomDiscovery, FoldersOfTheNameAreNotFound) {
    // A folder with the set's own name sits in a place searched before cwd; the search must pass
    // over it and go on to the file.
    fs::create_directories(test_fs_path(env.path("data/" + name)));
    put("cwd");
    fe_find_rom(name.c_str(), path);
    EXPECT_EQ(std::string(path), env.path("cwd/" + name));
}

TEST_F(RomDiscovery, WithoutHomeOrAppImage) {
    test_setenv(test_home_variable(), nullptr);
    test_setenv("APPIMAGE", nullptr);
    put("home/roms");
    put("app");
    fe_find_rom(name.c_str(), path);
    EXPECT_STREQ(path, "");
    // An empty APPIMAGE counts like an unset one: the set in app is still not found.
    test_setenv("APPIMAGE", "");
    fe_find_rom(name.c_str(), path);
    EXPECT_STREQ(path, "");
}

TEST_F(RomDiscovery, BesideTheExecutableWins) {
    char *base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    std::string beside = std::string(base) + name;
    SDL_free(base);
    { std::ofstream(test_fs_path(beside)) << "zip"; }
    put("data");
    fe_find_rom(name.c_str(), path);
    EXPECT_EQ(std::string(path), test_utf8(fs::weakly_canonical(test_fs_path(beside))));
    // This file lies next to the test program, outside the scratch tree, so it must be removed by
    // hand; left behind, it would win in later searches for the same name.
    fs::remove(test_fs_path(beside));
}

TEST_F(RomDiscovery, NamesThatAreNotFileNamesFindNothing) {
    // Joined to a searched folder such as cwd, "../secret/x.zip" would reach this real file, so an
    // empty result shows that the name itself is turned down.
    env.write("secret/x.zip", "zip");
    put("cwd");
    for (const std::string &n : {std::string("../secret/x.zip"), std::string(".."), std::string("")}) {
        path[0] = 0;
        fe_find_rom(n.c_str(), path);
        EXPECT_STREQ(path, "") << n;
    }
}

// ROM status of every version.
int validate_calls = 0;
bool validate_ok(const char *, char *, size_t) {
    validate_calls++;
    return true;
}
// The path goes into the message so that the test can see which one the validator was given.
bool validate_refuse(const char *path, char *err, size_t size) {
    validate_calls++;
    snprintf(err, size, "cannot open %s", path);
    return false;
}
bool validate_long(const char *, char *err, size_t size) {
    validate_calls++;
    // No terminator is written, so the caller has to end the text itself; the row for this version
    // expects 299 characters.
    memset(err, 'r', size); // a careless adapter fills the whole buffer
    return false;
}

fe_adapter version(const char *id, bool (*validate)(const char *, char *, size_t), const char *not_playable = nullptr) {
    fe_adapter a{};
    a.id = id;
    a.title = id;
    a.rom_file_name = "set.zip";
    a.validate_rom = validate;
    a.not_playable = not_playable;
    return a;
}

TEST(RomStatus, EveryVersion) {
    fe_test_env env;
    const fe_adapter versions[] = {
        version("current", validate_refuse),
        version("locked", validate_ok, "Not playable yet."),
        version("unset", validate_ok),
        version("bad", validate_refuse),
        version("good", validate_ok),
        version("long", validate_long),
    };
    const fe_app app{"app", "App", "", versions, 6, nullptr, nullptr, nullptr, nullptr};
    fe_test_env::use_adapter(versions[0], &app, 0);
    snprintf(g_fe.rom_path, sizeof g_fe.rom_path, "/loaded.zip");
    // Version 0 is the current one and its validator refuses, so a READY status can only come from
    // this flag.
    g_fe.rom_loaded = true;
    // Slot 1 has a path although its version is not playable, which must win over the path. Slot 2
    // stays empty from the zeroed context.
    snprintf(g_fe.version_rom_paths[1], FE_PATH_MAX, "/locked.zip");
    snprintf(g_fe.version_rom_paths[3], FE_PATH_MAX, "/missing/bad.zip");
    snprintf(g_fe.version_rom_paths[4], FE_PATH_MAX, "/good.zip");
    snprintf(g_fe.version_rom_paths[5], FE_PATH_MAX, "/long.zip");
    validate_calls = 0;
    fe_refresh_rom_status();
    EXPECT_STREQ(g_fe.version_rom_paths[0], "/loaded.zip"); // follows the loaded set
    struct row {
        int32_t status;
        std::string text;
    } expected[] = {
        {FE_ROM_READY, ""},
        {FE_ROM_NOT_PLAYABLE, "Not playable yet."},
        {FE_ROM_NOT_SET, "No ROM set configured (expected set.zip)."},
        {FE_ROM_NOT_USABLE, "cannot open /missing/bad.zip"},
        {FE_ROM_READY, ""},
        {FE_ROM_NOT_USABLE, std::string(299, 'r')},
    };
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(g_fe.version_rom_status[i], expected[i].status) << versions[i].id;
        EXPECT_EQ(std::string(g_fe.version_rom_status_text[i]), expected[i].text) << versions[i].id;
    }
    EXPECT_EQ(validate_calls, 3); // bad, good, long: never the loaded, locked or unset ones

    // Once the set is unloaded the current version is validated like the rest.
    g_fe.rom_loaded = false;
    fe_refresh_rom_status();
    // The first refresh copied the path into slot 0; now the validator runs on it and refuses.
    EXPECT_EQ(g_fe.version_rom_status[0], FE_ROM_NOT_USABLE);
    EXPECT_STREQ(g_fe.version_rom_status_text[0], "cannot open /loaded.zip");
}

} // namespace
