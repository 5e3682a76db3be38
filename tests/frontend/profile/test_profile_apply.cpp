/*
 * Checks how a JSON profile is laid over the game's adapter: which fields it changes, which
 * features end up on, when it is turned away and where it is looked for. The fixture installs a
 * fresh adapter and points the data folder into a scratch environment. A test then typically
 * writes a profile there, calls fe_apply_profile and reads the outcome from the shared g_fe and
 * the log. Results stay in g_fe.adapter_copy, so a test that needs a clean start midway installs
 * an adapter again.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <filesystem>
#include <string>

#include "tests/frontend/settings/fe_test_env.h"

namespace {

// Callbacks that report failure or nothing to save. The tests care just whether the pointers are
// set, since that decides which features count as supported. no_check fills both the check and the
// load slot.
void *no_save(size_t *size) {
    *size = 0;
    return nullptr;
}
bool no_check(const void *, size_t, char *, size_t) { return false; }
size_t no_nvram_save(void *, size_t) { return 0; }
bool no_nvram_load(const void *, size_t, char *, size_t) { return false; }

// The value initialisation leaves the callbacks null, so with_states false gives an adapter
// without states and NVRAM. rotation counts quarter turns: 3 is the 270 degrees of a profile.
fe_adapter make_adapter(bool with_states) {
    fe_adapter a{};
    a.id = "tg";
    a.title = "Test Game";
    a.subtitle = "Sub";
    a.rom_file_name = "tg.zip";
    a.aspect = 4.0 / 3.0;
    a.rotation = 3;
    a.players = 2;
    if (with_states) {
        a.save_state = no_save;
        a.check_state = no_check;
        a.load_state = no_check;
        a.nvram_save = no_nvram_save;
        a.nvram_load = no_nvram_load;
    }
    return a;
}

struct ProfileApply : ::testing::Test {
    fe_test_env env;
    void SetUp() override {
        fe_test_env::use_adapter(make_adapter(true));
        // Profiles are looked for in profiles/ under data_dir, so this has to name the same folder
        // that profile() writes to. The default file name tg.json comes from the adapter's id.
        snprintf(g_fe.data_dir, sizeof g_fe.data_dir, "%s", env.path("data").c_str());
    }
    void profile(const std::string &text, const std::string &name = "tg.json") {
        env.write("data/profiles/" + name, text);
    }
};

TEST_F(ProfileApply, NoProfileEnablesEverythingSupported) {
    fe_apply_profile(nullptr);
    EXPECT_TRUE(env.logged("profile: none found for 'tg' (using adapter defaults)"));
    EXPECT_TRUE(env.logged("feature save_states    requested=- supported=yes -> on"));
    EXPECT_TRUE(env.logged("feature widescreen     requested=- supported=no -> n/a"));
    // The entries follow the order of the summary below. Widescreen alone is 0: even the adapter
    // with the callbacks does not support it.
    int expected[FE_FEATURE_COUNT] = {1, 1, 1, 1, 1, 1, 1, 0};
    for (int f = 0; f < FE_FEATURE_COUNT; f++) EXPECT_EQ(g_fe.feature_on[f], expected[f]) << f;
    EXPECT_STREQ(g_fe.feature_summary, "save_states: on,  rewind: on,  nvram: on,  input_movies: on,  gadgets: on,  "
                                       "input_display: on,  screenshots: on,  widescreen: n/a");
    EXPECT_STREQ(g_fe.adapter_copy.title, "Test Game");
    EXPECT_EQ(g_fe.profile.valid, 0);
}

TEST_F(ProfileApply, ValidProfileChangesTheAdapterCopy) {
    // Three kinds of wish in one profile: values that replace the adapter's, such as 270 / 90 = 3
    // quarter turns; a player count that loses to the adapter's 2; and features, where a no turns
    // rewind off but a yes cannot turn on the unsupported widescreen.
    profile(R"({"title": "Renamed", "rom_hint": "other.zip", "players": 3,
                "display": {"aspect": "16:9", "rotation": 270},
                "features": {"rewind": false, "widescreen": true, "gadgets": true}})");
    fe_apply_profile(nullptr);
    std::string path = env.path("data/profiles/tg.json");
    EXPECT_TRUE(env.logged("profile: " + path));
    EXPECT_STREQ(g_fe.profile.path, path.c_str());
    EXPECT_STREQ(g_fe.adapter_copy.title, "Renamed");
    EXPECT_STREQ(g_fe.adapter_copy.subtitle, "Sub"); // empty in the profile: kept
    EXPECT_STREQ(g_fe.adapter_copy.rom_file_name, "other.zip");
    EXPECT_DOUBLE_EQ(g_fe.adapter_copy.aspect, 16.0 / 9.0);
    EXPECT_EQ(g_fe.adapter_copy.rotation, 3);
    EXPECT_EQ(g_fe.adapter_copy.players, 2);
    EXPECT_TRUE(env.logged("profile asks for 3 players; the adapter defines 2 (adapter wins)"));
    EXPECT_TRUE(env.logged("feature rewind         requested=no supported=yes -> off"));
    EXPECT_TRUE(env.logged("feature gadgets        requested=yes supported=yes -> on"));
    EXPECT_TRUE(env.logged("feature widescreen     requested=yes supported=no -> unsupported"));
    EXPECT_EQ(g_fe.feature_on[FE_FEATURE_REWIND], 0);
    EXPECT_EQ(g_fe.feature_on[FE_FEATURE_WIDESCREEN], 0);
    EXPECT_EQ(g_fe.feature_on[FE_FEATURE_SAVE_STATES], 1);
    EXPECT_STREQ(g_fe.feature_summary, "save_states: on,  rewind: off,  nvram: on,  input_movies: on,  gadgets: on,  "
                                       "input_display: on,  screenshots: on,  widescreen: unsupported");
}

TEST_F(ProfileApply, FeatureDecisionsWithoutSupport) {
    fe_test_env::use_adapter(make_adapter(false));
    profile(R"({"features": {"save_states": true, "rewind": false}})");
    fe_apply_profile(nullptr);
    // Without support, a yes is logged as unsupported, while a no and no wish at all both come out
    // as n/a. The feature is off in all three cases.
    EXPECT_TRUE(env.logged("feature save_states    requested=yes supported=no -> unsupported"));
    EXPECT_TRUE(env.logged("feature rewind         requested=no supported=no -> n/a"));
    EXPECT_TRUE(env.logged("feature nvram          requested=- supported=no -> n/a"));
    for (int f : {FE_FEATURE_SAVE_STATES, FE_FEATURE_REWIND, FE_FEATURE_NVRAM, FE_FEATURE_INPUT_MOVIES})
        EXPECT_EQ(g_fe.feature_on[f], 0) << f;
    EXPECT_EQ(g_fe.feature_on[FE_FEATURE_SCREENSHOTS], 1);
}

TEST_F(ProfileApply, Rotations) {
    // Degrees are brought into one turn and counted in steps of 90: 450 becomes 90 and gives 1,
    // -90 becomes 270 and gives 3, 360 becomes 0. 45 is no quarter turn, so the adapter's 3 is
    // kept.
    struct row {
        const char *rotation;
        int32_t expected;
        const char *log; // null: nothing logged about it
    } rows[] = {
        {"270", 3, nullptr}, {"0", 0, nullptr},   {"360", 0, nullptr},
        {"450", 1, nullptr}, {"-90", 3, nullptr}, {"45", 3, "profile rotation 45 is not a multiple of 90; ignored"},
    };
    for (const row &r : rows) {
        // fe_apply_profile writes into the adapter's copy, so without this step a row would start
        // from the rotation the row before it left.
        fe_test_env::use_adapter(make_adapter(true));
        profile(std::string(R"({"display": {"rotation": )") + r.rotation + "}}");
        fe_apply_profile(nullptr);
        EXPECT_EQ(g_fe.adapter_copy.rotation, r.expected) << r.rotation;
        if (r.log) {
            EXPECT_TRUE(env.logged(r.log)) << r.rotation;
        }
    }
}

TEST_F(ProfileApply, RejectedAndMismatchedProfilesAreIgnored) {
    profile("");
    fe_apply_profile(nullptr);
    std::string path = env.path("data/profiles/tg.json");
    EXPECT_TRUE(env.logged("profile " + path + " rejected: line 1: expected an object (using adapter defaults)"));
    EXPECT_EQ(g_fe.profile.valid, 0);
    EXPECT_EQ(g_fe.feature_on[FE_FEATURE_REWIND], 1);

    // An id that names another game discards the whole profile: neither the title nor the wish to
    // turn rewind off is taken. A profile may leave the id out, as others in these tests do.
    profile(R"({"id": "other", "title": "Wrong", "features": {"rewind": false}})");
    fe_apply_profile(nullptr);
    EXPECT_TRUE(env.logged("profile id 'other' does not match game 'tg'; ignoring it"));
    EXPECT_STREQ(g_fe.adapter_copy.title, "Test Game");
    EXPECT_EQ(g_fe.feature_on[FE_FEATURE_REWIND], 1);
    EXPECT_EQ(g_fe.profile.valid, 0);

    profile(R"({"id": "tg", "title": "Right"})");
    fe_apply_profile(nullptr);
    EXPECT_STREQ(g_fe.adapter_copy.title, "Right");
}

TEST_F(ProfileApply, ProfileIdNamesTheFile) {
    g_fe.adapter_copy.profile_id = "shared";
    profile(R"({"title": "Shared"})", "shared.json");
    profile(R"({"title": "Own"})", "tg.json");
    fe_apply_profile(nullptr);
    EXPECT_STREQ(g_fe.adapter_copy.title, "Shared");
    // tg.json still exists, but a profile_id that is set replaces the id in the file name, and
    // there is no falling back to it.
    g_fe.adapter_copy.profile_id = "absent";
    fe_apply_profile(nullptr);
    EXPECT_TRUE(env.logged("profile: none found for 'absent' (using adapter defaults)"));
}

TEST_F(ProfileApply, SearchOrder) {
    char *base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    std::string exe = base;
    SDL_free(base);
    // A unique application id keeps this test's files apart from others'.
    std::string app_id = "fe_profile_test_" + std::to_string(getpid());
    fe_app app{app_id.c_str(), "App", "", &g_fe.adapter_copy, 1, nullptr, nullptr, nullptr, nullptr};
    // app is a local that g_fe now points to, so the pointer is set back to null before the test
    // ends.
    g_fe.app = &app;
    g_fe.adapter_copy.profile_id = app_id.c_str();
    std::string name = app_id + ".json";
    // The way to the data folder is the build's, as the program joins it.
    std::string data = exe + TB77_PROGRAM_TO_DATA + test_native("/" + app_id);
    std::string share = data + test_native("/profiles/");
    std::string beside = exe + test_native("profiles/");
    std::filesystem::create_directories(test_fs_path(share));
    std::filesystem::create_directories(test_fs_path(beside));
    auto put = [](const std::string &path, const char *text) {
        std::ofstream f(test_fs_path(path));
        f << text;
    };
    char out[FE_PATH_MAX];
    // The places are filled from the last searched to the first, and earlier files stay where they
    // are. A new answer after a step therefore shows that the newer place wins, not just that it
    // is searched.
    EXPECT_EQ(fe_find_profile("tg", app_id.c_str(), nullptr, out), nullptr);
    put(share + name, "{}");
    EXPECT_STREQ(fe_find_profile("tg", app_id.c_str(), nullptr, out), (share + name).c_str());
    put(beside + name, "{}");
    EXPECT_STREQ(fe_find_profile("tg", app_id.c_str(), nullptr, out), (beside + name).c_str());
    profile("{}", name);
    EXPECT_STREQ(fe_find_profile("tg", app_id.c_str(), nullptr, out), env.path("data/profiles/" + name).c_str());
    // An explicit file comes first; one that is missing or a folder is passed over.
    env.write("mine.json", "{}");
    EXPECT_STREQ(fe_find_profile("tg", app_id.c_str(), env.path("mine.json").c_str(), out),
                 env.path("mine.json").c_str());
    EXPECT_STREQ(fe_find_profile("tg", app_id.c_str(), env.path("nope.json").c_str(), out),
                 env.path("data/profiles/" + name).c_str());
    EXPECT_STREQ(fe_find_profile("tg", app_id.c_str(), env.path("data").c_str(), out),
                 env.path("data/profiles/" + name).c_str());
    // These files lie around the program's own folder and not in the scratch environment, so the
    // test removes them itself. data ends in the unique id, which limits remove_all to this test's
    // folder.
    std::filesystem::remove(test_fs_path(share + name));
    std::filesystem::remove(test_fs_path(beside + name));
    std::error_code ec;
    std::filesystem::remove(test_fs_path(beside), ec); // only when empty
    std::filesystem::remove_all(test_fs_path(data));
    g_fe.app = nullptr;
}

TEST_F(ProfileApply, ExplicitPathGivenAtStartUp) {
    env.write("custom.json", R"({"subtitle": "Custom"})");
    fe_apply_profile(env.path("custom.json").c_str());
    EXPECT_STREQ(g_fe.adapter_copy.subtitle, "Custom");
    EXPECT_TRUE(env.logged("profile: " + env.path("custom.json")));
}

TEST_F(ProfileApply, UnreadableProfile) {
    env.write("data/profiles/tg.json/inner", "x"); // a folder where the file would be
    fe_profile p;
    EXPECT_FALSE(profile_load(&p, env.path("data/profiles/tg.json").c_str()));
    EXPECT_EQ(std::string(p.error), "cannot read " + env.path("data/profiles/tg.json"));
    // A path the reason cannot hold whole is not named there cut.
    const std::string deep = env.path(std::string(150, 'd') + "/" + std::string(150, 'e') + "/tg.json");
    env.write(deep.substr(env.root.size() + 1) + "/inner", "x");
    EXPECT_FALSE(profile_load(&p, deep.c_str()));
    EXPECT_STREQ(p.error, "cannot read the file");
    fe_apply_profile(nullptr); // a folder is not a profile: none found
    EXPECT_TRUE(env.logged("profile: none found for 'tg' (using adapter defaults)"));
}

} // namespace
