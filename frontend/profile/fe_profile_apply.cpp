// Where profiles are looked for, and what a loaded one changes.
#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/safe_file.h"
#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/profile/fe_profile.h"

namespace {

// Anything but a regular file at the path, a missing one included, counts as no profile here.
bool is_regular(const char *path) { return sf_file_kind(path) == file_kind::regular; }

// path_out must hold FE_PATH_MAX bytes. A path that is no file and one that does not fit both give
// false, so the search simply goes on to the next place.
bool take(char *path_out, const char *candidate) {
    return is_regular(candidate) && fe_path_copy(path_out, FE_PATH_MAX, candidate);
}

// Whether the adapter can carry each feature at all.
void supported_features(const fe_adapter &a, bool supported[FE_FEATURE_COUNT]) {
    // Rewind and input movies stand on the same three functions as save states, so an adapter
    // lacking one of them loses all three features.
    bool states = a.save_state && a.check_state && a.load_state;
    supported[FE_FEATURE_SAVE_STATES] = states;
    supported[FE_FEATURE_REWIND] = states;
    supported[FE_FEATURE_NVRAM] = a.nvram_save && a.nvram_load;
    supported[FE_FEATURE_INPUT_MOVIES] = states;
    supported[FE_FEATURE_GADGETS] = true;
    supported[FE_FEATURE_INPUT_DISPLAY] = true;
    supported[FE_FEATURE_SCREENSHOTS] = true;
    // No adapter can turn this on: a profile that asks for it gets "unsupported" in the summary.
    supported[FE_FEATURE_WIDESCREEN] = false;
}

} // namespace

// Places are tried in order and the first regular file wins: the explicit path, the data folder,
// the program's own folder, then the installed data folder. The file is not parsed here, so one
// that is later rejected does not send the search on to the next place.
const char *fe_find_profile(const char *adapter_id, const char *profile_id, const char *explicit_path,
                            char *path_out) {
    char name[96];
    snprintf(name, sizeof name, "%s.json", profile_id ? profile_id : adapter_id);
    if (explicit_path && take(path_out, explicit_path)) return path_out;

    char folder[FE_PATH_MAX], candidate[FE_PATH_MAX];
    if (g_fe.data_dir[0] && fe_path_join(folder, sizeof folder, g_fe.data_dir, "profiles") &&
        fe_path_join(candidate, sizeof candidate, folder, name) && take(path_out, candidate))
        return path_out;

    // SDL hands over the string, which is copied and freed before the result of the copy is
    // tested, so neither way out leaks it.
    char *base = SDL_GetBasePath();
    if (!base) return nullptr;
    char exe_dir[FE_PATH_MAX];
    const bool fits = fe_path_copy(exe_dir, sizeof exe_dir, base);
    SDL_free(base);
    if (!fits) return nullptr;
    if (fe_path_join(folder, sizeof folder, exe_dir, "profiles") &&
        fe_path_join(candidate, sizeof candidate, folder, name) && take(path_out, candidate))
        return path_out;
    // The installed folder carries the app's id; the adapter's id serves only when there is no
    // app.
    const char *app_id = g_fe.app ? g_fe.app->id : adapter_id;
    // An installed program's: <datadir>/<id>/profiles, the way from its folder to
    // <datadir> being the install's own (TB77_PROGRAM_TO_DATA, from the build).
    std::string shared = fe_path_joined(exe_dir, TB77_PROGRAM_TO_DATA);
    for (const char *part : {app_id ? app_id : "", "profiles"}) shared = fe_path_joined(shared, part);
    // The string grows as needed, but the buffers do not: a path too long for them skips this
    // place.
    if (fe_path_copy(folder, sizeof folder, shared.c_str()) &&
        fe_path_join(candidate, sizeof candidate, folder, name) && take(path_out, candidate))
        return path_out;
    return nullptr;
}

void fe_apply_profile(const char *explicit_path) {
    fe_adapter &a = g_fe.adapter_copy;
    fe_profile &p = g_fe.profile;
    const char *pid = a.profile_id ? a.profile_id : a.id;
    bool supported[FE_FEATURE_COUNT];
    supported_features(a, supported);

    // Zeroed means valid is 0, so each path below that finds or keeps no profile ends with the
    // adapter's own values.
    memset(&p, 0, sizeof p);
    // A profile asked for by name that is not a file is not looked past in silence.
    const file_kind asked = explicit_path ? sf_file_kind(explicit_path) : file_kind::regular;
    if (asked != file_kind::regular)
        log_printf("--profile %s: %s; the usual folders are searched", explicit_path, sf_kind_text(asked));
    char path[FE_PATH_MAX];
    if (fe_find_profile(a.id, a.profile_id, explicit_path, path)) {
        if (profile_load(&p, path)) {
            log_printf("profile: %s", path);
        } else {
            // The reason lies inside p, so it has to be logged before p is cleared.
            log_printf("profile %s rejected: %s (using adapter defaults)", path, p.error);
            memset(&p, 0, sizeof p);
        }
    } else {
        log_printf("profile: none found for '%s' (using adapter defaults)", pid);
    }
    // A profile without an id is accepted for whichever game it was found for. The comparison is
    // with a.id, also when the file was searched for under a.profile_id.
    if (p.valid && p.id[0] && strcmp(p.id, a.id) != 0) {
        log_printf("profile id '%s' does not match game '%s'; ignoring it", p.id, a.id);
        memset(&p, 0, sizeof p);
    }

    if (p.valid) {
        // Empty texts and an aspect of 0 mean "not given" and leave the adapter's values alone.
        if (p.title[0]) a.title = p.title;
        if (p.subtitle[0]) a.subtitle = p.subtitle;
        if (p.rom_hint[0]) a.rom_file_name = p.rom_hint;
        if (p.aspect > 0) a.aspect = p.aspect;
        if (p.players > 0 && p.players != a.players)
            log_printf("profile asks for %d players; the adapter defines %d (adapter wins)", p.players, a.players);
        if (p.rotation >= 0) {
            // The adapter counts quarter turns and the mask wraps full ones: 270 gives 3, and 450
            // gives 5 & 3 = 1.
            if (p.rotation % 90 == 0)
                a.rotation = (p.rotation / 90) & 3;
            else
                log_printf("profile rotation %d is not a multiple of 90; ignored", p.rotation);
        }
    }

    g_fe.feature_summary[0] = 0;
    for (int32_t f = 0; f < FE_FEATURE_COUNT; f++) {
        int32_t requested = p.valid ? p.features[f] : -1;
        // Only an explicit false switches off a supported feature; without a profile, or with the
        // key left out, requested is -1 and the feature stays on.
        bool on = supported[f] && requested != 0;
        const char *result = on                                   ? "on"
                             : supported[f]                       ? "off"
                             : p.valid && requested == 1          ? "unsupported"
                                                                  : "n/a";
        const char *requested_word = requested == 1 ? "yes" : requested == 0 ? "no" : "-";
        g_fe.feature_on[f] = on ? 1 : 0;
        log_printf("feature %-14s requested=%s supported=%s -> %s", profile_feature_name(f), requested_word,
                   supported[f] ? "yes" : "no", result);
        size_t used = strlen(g_fe.feature_summary);
        // The longest entry, ",  input_movies: unsupported", has 28 characters, so one starting at
        // 359 ends at 387, inside FE_FEATURE_SUMMARY_SIZE. An entry that would start later is left
        // out whole, not cut.
        if (used <= 359)
            snprintf(g_fe.feature_summary + used, sizeof g_fe.feature_summary - used, "%s%s: %s", used ? ",  " : "",
                     profile_feature_name(f), result);
    }
}
