// The entries the program calls, the context record and the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_line.h"
#include "core/safe_file.h"
#include "core/shown_text.h"
#include "frontend/app/fe_app.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/fe_context.h"
#include "frontend/video/fe_window.h"

// Prepares the global context and turns the command line into settings for the run. An entry
// zeroes g_fe, installs a copy of one adapter, either the one given or one chosen from the version
// table, and hands over to fe_run or fe_startup. The parser writes to the caller's fe_cmdline,
// except for the frame limit and the screenshot path, which go straight into g_fe. It also reads
// g_fe.app and g_fe.adapter, so an entry must have filled the context before parsing. A bad value
// is either reported and passed over, or marks the whole command line as refused.
fe_context g_fe;

// A path is taken whole or not at all: cut, it would name another file.
static void path_option(const char *role, const char *v, char *dst, size_t cap, fe_cmdline *cmd)
{
    if (fe_path_copy(dst, cap, v))
        return;
    stderr_line("%s: " FE_PATH_TOO_LONG " (%zu bytes); nothing is run", role, strlen(v));
    // Parsing goes on after a refusal, so later mistakes on the same line are reported too;
    // nothing in the parser clears the flag again.
    cmd->refused = true;
}

// Returns 1 without an adapter. g_fe.app stays null here, which is how the parser later knows that
// "--version" has no meaning for this program.
int fe_run_single(const fe_adapter *adapter, int argc, char **argv)
{
    memset(&g_fe, 0, sizeof g_fe);
    if (!adapter)
        return 1;
    g_fe.adapter_copy = *adapter;
    g_fe.adapter = &g_fe.adapter_copy;
    return fe_run(argc, argv);
}

// The version the last "--version ID" naming one chooses, or -1.
static int32_t version_named(const fe_app *app, int argc, char **argv)
{
    int32_t chosen = -1;
    command_line line(argc, argv);
    while (const char *a = line.next()) {
        if (line.operand() || strcmp(a, "--version") != 0)
            continue;
        // Looked at, not taken: a pair counts wherever it stands, also as
        // another option's value.
        command_line ahead = line;
        const char *id = ahead.value();
        // The loop runs on after a match and an unknown id changes nothing: "--version a --version
        // zzz" still chooses a, while "--version a --version b" chooses b.
        for (int32_t v = 0; id && v < app->count; v++)
            if (app->adapters[v].id && strcmp(app->adapters[v].id, id) == 0)
                chosen = v;
    }
    return chosen;
}

// Zeroes the context, checks the record's limits and makes a version
// current; false when the record is refused.
static bool enter_multi(const fe_app *app, int argc, char **argv)
{
    memset(&g_fe, 0, sizeof g_fe);
    if (!app || app->count < 1 || app->count > FE_MAX_VERSIONS || !app->adapters)
        return false;
    // Every version is checked, not just the chosen one, so a record with one oversized entry is
    // refused whatever the command line names.
    for (int32_t i = 0; i < app->count; i++)
        if (app->adapters[i].input_count > FE_MAX_INPUTS || app->adapters[i].gadget_count > FE_MAX_GADGETS)
            return false;
    g_fe.app = app;
    const int32_t named = version_named(app, argc, argv);
    const int32_t chosen = named < 0 ? 0 : named;
    // current_version and adapter_copy must name the same version: fe_version_rom_path goes by the
    // index to decide which path field to read.
    g_fe.current_version = chosen;
    g_fe.adapter_copy = app->adapters[chosen];
    g_fe.adapter = &g_fe.adapter_copy;
    return true;
}

int fe_run_multi(const fe_app *app, int argc, char **argv)
{
    return enter_multi(app, argc, argv) ? fe_run(argc, argv) : 1;
}

// A refused record gives 1, not the -1 that tells a driver to run the loop.
int fe_startup_multi(const fe_app *app, int argc, char **argv)
{
    return enter_multi(app, argc, argv) ? fe_startup(argc, argv) : 1;
}

// Gives the ROM path held for a version id, or "" when there is no version table or the id is null
// or unknown. The result points into g_fe, so it follows later changes to the context.
const char *fe_version_rom_path(const char *version_id)
{
    if (!g_fe.app || !version_id)
        return "";
    for (int32_t v = 0; v < g_fe.app->count; v++) {
        const char *id = g_fe.app->adapters[v].id;
        if (!id || strcmp(id, version_id) != 0)
            continue;
        // The current version's path lives in rom_path; its slot in version_rom_paths is not
        // consulted.
        return v == g_fe.current_version ? g_fe.rom_path : g_fe.version_rom_paths[v];
    }
    return "";
}

// A whole decimal number, optionally negative; anything else is false.
// Values beyond +-10^12 saturate there: they are only compared and clamped.
static bool whole_number(const char *text, int64_t *out)
{
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        p++;
    // Rejects both an empty text and a lone "-". On any failure *out is left as it was.
    if (!*p)
        return false;
    int64_t v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        // The test comes before the multiplication, so v never exceeds 9999999999999 and cannot
        // overflow. Further digits are dropped but still checked, so a long number with a stray
        // letter at its end is refused.
        if (v < 1000000000000)
            v = v * 10 + (*p - '0');
    }
    *out = negative ? -v : v;
    return true;
}

// Options the program does not take are ignored, but never silently.
static void ignored(const char *option, const char *value, const char *why, const char *instead)
{
    stderr_line("%s%s%s: %s; %s", option, value ? " " : "", value ? value : "", why, instead);
}

// Returns a scale within the setting's range, or 0 to leave the choice to the settings. The two
// ends differ: with a range of 1 to 8, "12" becomes 8, but "0" is ignored.
static int32_t scale_option(const char *v)
{
    int32_t lo = 1, hi = 8;
    fe_setting_range("display", "window_scale", &lo, &hi);
    int64_t n = 0;
    char why[48];
    if (!whole_number(v, &n)) {
        ignored("--scale", v, "not a number", "the saved scale is used");
        return 0;
    }
    if (n < lo) {
        snprintf(why, sizeof why, "below %d", (int)lo);
        ignored("--scale", v, why, "the saved scale is used");
        return 0;
    }
    if (n > hi) {
        char instead[32];
        snprintf(why, sizeof why, "above %d", (int)hi);
        snprintf(instead, sizeof instead, "%d is used", (int)hi);
        ignored("--scale", v, why, instead);
        return hi;
    }
    return (int32_t)n;
}

// "WxH" from the smallest window up to what any renderer can hold.
static bool window_option(const char *v, int32_t *w, int32_t *h)
{
    constexpr int64_t largest = 16384;
    const char *x = strchr(v, 'x');
    char width[24];
    int64_t a = 0, b = 0;
    // The width must leave room for its terminator, so 23 characters at most are copied. "x720"
    // passes this test with an empty width, which whole_number then rejects.
    if (x && (size_t)(x - v) < sizeof width) {
        memcpy(width, v, (size_t)(x - v));
        width[x - v] = 0;
        // The limits are checked on the 64-bit values, before the casts to int32_t could cut them.
        // A second "x", as in "1280x800x2", fails as a non-digit in the height.
        if (whole_number(width, &a) && whole_number(x + 1, &b) && a >= FE_WINDOW_MIN_W && b >= FE_WINDOW_MIN_H &&
            a <= largest && b <= largest) {
            *w = (int32_t)a;
            *h = (int32_t)b;
            return true;
        }
    }
    char why[64];
    snprintf(why, sizeof why, "not WxH from %dx%d to %dx%d", (int)FE_WINDOW_MIN_W, (int)FE_WINDOW_MIN_H, (int)largest,
             (int)largest);
    ignored("--window", v, why, "the saved scale sets the size");
    return false;
}

// Accepts 0 to 3 and leaves *rotate untouched otherwise, so without an earlier valid value it
// keeps the -1 that stands for the saved rotation.
static void rotate_option(const char *v, int32_t *rotate)
{
    int64_t n = 0;
    if (!whole_number(v, &n))
        ignored("--rotate", v, "not a number", "the saved rotation is used");
    else if (n < 0)
        ignored("--rotate", v, "below 0", "the saved rotation is used");
    else if (n > 3)
        ignored("--rotate", v, "above 3 quarter turns", "the saved rotation is used");
    else
        *rotate = (int32_t)n;
}

// An unattended run with a frame count it cannot read would never end, so
// it does not start.
static void frames_option(const char *v, fe_cmdline *cmd)
{
    int64_t n = 0;
    g_fe.frame_limit = 0;
    // A null v means the option stood without a value. Zero and negative counts are refused like
    // unreadable ones, whereas a count that is merely too large is cut to INT32_MAX and still ends
    // the run.
    if (!v || !whole_number(v, &n) || n < 1) {
        stderr_line("--frames%s%s: not a whole number from 1 up; nothing is run", v ? " " : "", v ? v : "");
        cmd->refused = true;
    } else if (n > INT32_MAX) {
        ignored("--frames", v, "too large", "2147483647 is used");
        g_fe.frame_limit = INT32_MAX;
    } else
        g_fe.frame_limit = (int32_t)n;
}

// What "--version" leaves current: the entry has chosen it when one names
// a version, and the settings file's choice stands when none does.
static void version_option(const char *v, bool named)
{
    // Only words the message, since the version was chosen before parsing. After "--version a
    // --version zzz" the second one is reported with "a is used". The caller must have checked
    // that g_fe.app is set.
    const char *current = g_fe.adapter && g_fe.adapter->id ? g_fe.adapter->id : "";
    char instead[64];
    snprintf(instead, sizeof instead, "%s is used", named ? current : "the saved version");
    if (!v) {
        ignored("--version", nullptr, "no value given", instead);
        return;
    }
    for (int32_t k = 0; k < g_fe.app->count; k++)
        if (g_fe.app->adapters[k].id && strcmp(g_fe.app->adapters[k].id, v) == 0)
            return;
    ignored("--version", v, "no version has that id", instead);
}

// The exit screenshot must not replace what the run reads.  The set's file
// names are the game's, unknown here: any file in a folder set counts.
static void screenshot_option_check(fe_cmdline *cmd)
{
    const std::string clash =
        sf_output_clash({{"the ROM set", cmd->rom, true}, {"--state", cmd->state}, {"--profile", cmd->profile}},
                        {{"--screenshot", g_fe.screenshot_path}}, nullptr);
    if (clash.empty())
        return;
    stderr_line("%s; nothing is run", clash.c_str());
    cmd->refused = true;
}

void fe_parse_cmdline(int argc, char **argv, fe_cmdline *cmd)
{
    // Zero or an empty string means "not given" for most fields. Fullscreen and rotate need -1
    // instead, because 0 is a real choice for them: windowed, and no turn.
    memset(cmd, 0, sizeof *cmd);
    cmd->fullscreen = -1;
    cmd->rotate = -1;
    const char *rom_role = nullptr; // how the ROM path was given
    // Found by a pass over the whole line first, so that a bad "--version" is reported correctly
    // even when a valid one follows it.
    cmd->version_given = g_fe.app && version_named(g_fe.app, argc, argv) >= 0;
    command_line line(argc, argv);
    while (const char *a = line.next()) {
        if (line.operand()) {
            // A bare path never replaces an earlier one, but "--rom" does: "a.zip --rom b.zip"
            // runs b.zip, while "--rom a.zip b.zip" keeps a.zip and reports the other.
            if (!cmd->rom[0]) {
                rom_role = "the ROM path";
                path_option(rom_role, a, cmd->rom, sizeof cmd->rom, cmd);
            } else
                ignored(a, nullptr, "a ROM path was given already", "the first one is used");
            continue;
        }
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            cmd->help = true;
            // Leaves at once, so options after the help request are not read and the path checks
            // at the end are skipped.
            return;
        }
        if (strcmp(a, "--fullscreen") == 0) { cmd->fullscreen = 1; continue; }
        if (strcmp(a, "--windowed") == 0) { cmd->fullscreen = 0; continue; }
        if (strcmp(a, "--portable") == 0) { cmd->portable = true; continue; }
        if (strcmp(a, "--no-menu") == 0) { cmd->no_menu = true; continue; }
        if (strcmp(a, "--version") == 0) {
            // The entry has used the value; without versions there is none.
            if (!g_fe.app)
                ignored(a, nullptr, "this program has no versions", "ignored");
            else
                version_option(line.value(), cmd->version_given);
            continue;
        }
        // An option listed here also needs its branch in the chain below, and a branch there is
        // reached only if its option is listed here.
        static const char *const with_value[] = {"--rom", "--scale", "--window", "--profile", "--state",
                                                  "--rotate", "--frames", "--screenshot"};
        bool takes_value = false;
        for (const char *o : with_value)
            if (strcmp(a, o) == 0)
                takes_value = true;
        if (!takes_value) {
            ignored(a, nullptr, "unknown option", "ignored");
            continue;
        }
        const char *v = line.value();
        if (!v) {
            // A missing count must refuse the run, as an unreadable one does; the other options
            // can do without their value.
            if (strcmp(a, "--frames") == 0)
                frames_option(nullptr, cmd);
            else
                ignored(a, nullptr, "no value given", "ignored");
            continue;
        }
        if (strcmp(a, "--rom") == 0) {
            rom_role = "--rom";
            path_option(rom_role, v, cmd->rom, sizeof cmd->rom, cmd);
        }
        else if (strcmp(a, "--scale") == 0) {
            const int32_t n = scale_option(v);
            if (n > 0)
                cmd->scale = n;
        } else if (strcmp(a, "--window") == 0) {
            int32_t w = 0, h = 0;
            if (window_option(v, &w, &h)) {
                cmd->window_w = w;
                cmd->window_h = h;
            }
        } else if (strcmp(a, "--profile") == 0)
            path_option(a, v, cmd->profile, sizeof cmd->profile, cmd);
        else if (strcmp(a, "--state") == 0)
            path_option(a, v, cmd->state, sizeof cmd->state, cmd);
        else if (strcmp(a, "--rotate") == 0)
            rotate_option(v, &cmd->rotate);
        else if (strcmp(a, "--frames") == 0)
            frames_option(v, cmd);
        else if (strcmp(a, "--screenshot") == 0)
            path_option(a, v, g_fe.screenshot_path, sizeof g_fe.screenshot_path, cmd);
    }
    // The set is opened by its absolute name, which must fit as well.
    char full[FE_PATH_MAX];
    // Only the fit is tested: the absolute name is discarded and cmd->rom stays as typed. A path
    // that fits by itself can still fail here under a deeply nested current folder.
    if (cmd->rom[0] && !fe_full_path(cmd->rom, full, sizeof full)) {
        stderr_line("%s: " FE_PATH_TOO_LONG " once the current folder is put before it; nothing is run", rom_role);
        cmd->refused = true;
    }
    // Has to wait until the whole line is read, because "--screenshot" may come before the ROM,
    // state or profile path it is compared with.
    screenshot_option_check(cmd);
}

void fe_print_usage(const char *program)
{
    const fe_adapter *ad = g_fe.adapter;
    // The text goes to standard output, unlike the parser's complaints. The string made by
    // shown_text lives until the printf call ends, so its c_str() pointer is valid there but must
    // not be kept.
    printf("Usage: %s [options] [--] [ROM]\n"
           "  --rom PATH        ROM archive (%s)\n"
           "  --fullscreen      start fullscreen\n"
           "  --windowed        start in a window\n"
           "  --scale N         window size multiple\n"
           "  --window WxH      exact window size (e.g. 1280x800 to preview Steam Deck)\n"
           "  --portable        keep settings and saves beside the executable\n"
           "  --state FILE      load a save-state file at start\n"
           "  --no-menu         start the game immediately\n"
           "  --rotate N        picture rotation in quarter turns (0-3; default: original)\n"
           "  --frames N        quit after N frames (automated checks)\n"
           "  --screenshot FILE write a PNG of the last frame at exit\n"
           "  --profile FILE    use this game profile (JSON) instead of profiles/<id>.json\n",
           shown_text(fe_path_basename(program ? program : "")).c_str(),
           ad && ad->rom_file_name ? ad->rom_file_name : "");
    // Listed only for a program with versions, matching the parser, which ignores "--version"
    // without them.
    if (g_fe.app) {
        printf("  --version ID      start with this version:");
        for (int32_t v = 0; v < g_fe.app->count; v++)
            printf(" %s", g_fe.app->adapters[v].id ? g_fe.app->adapters[v].id : "");
        printf("\n                    (--rom then sets that version's ROM)\n");
    }
    printf("  --                end of the options: what follows is the ROM path, even one that starts with -\n");
    fflush(stdout);
}
