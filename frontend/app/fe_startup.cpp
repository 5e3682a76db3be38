// Start-up: SDL, the data folder, settings, window, renderer, buffers,
// controllers, audio, ROM sets and the first page.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/safe_file.h"
#include "core/shown_text.h"
#include "frontend/app/fe_app.h"
#include "frontend/app/fe_pending.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"
#include "frontend/input/fe_input.h"
#include "frontend/profile/fe_profile.h"
#include "frontend/rom/fe_rom_status.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/settings/ini_store.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/state/fe_movie.h"
#include "frontend/state/fe_state.h"
#include "frontend/video/fe_screenshot.h"
#include "frontend/video/fe_picture.h"
#include "frontend/video/fe_window.h"

const char *fe_app_title()
{
    if (g_fe.app && g_fe.app->title)
        return g_fe.app->title;
    return g_fe.adapter->title ? g_fe.adapter->title : "";
}

void fe_window_title(char *out, size_t capacity)
{
    std::string title = g_fe.adapter->title ? g_fe.adapter->title : "";
    if (g_fe.app)
        title = fe_app_title() + std::string(" - ") + title;
    // A profile's title is text from a file: a window manager shows it, and
    // one that is not UTF-8 would leave the window without a name.
    shown_text_into(out, capacity, title.data(), title.size());
}

void fe_data_folder_name(const char *title, char *out, size_t capacity)
{
    size_t n = 0;
    const size_t limit = capacity - 1 < 125 ? capacity - 1 : 125;
    for (const char *p = title; *p && n < limit; p++) {
        const char c = *p;
        if (c == ':') {
            if (n > 0 && out[n - 1] == ' ')
                n--; // "A : B" and "A: B" give the same name
            out[n++] = ' ';
            if (n < limit)
                out[n++] = '-';
        } else if (strchr("<>\"/\\|?*", c)) {
            out[n++] = '_';
        } else {
            out[n++] = c;
        }
    }
    out[n] = 0;
}

// True when every file the program keeps in the data folder can be named
// whole, for every version: in a folder where one cannot, each of its saves
// would fail all run long.  Each name at its widest, as its own writer forms
// it: a slot's backup, the NVRAM file, a screenshot, a movie, the previous
// log.
static bool own_files_fit()
{
    char path[FE_PATH_MAX];
    if (!fe_path_copy(path, sizeof path, fe_log_previous_path(g_fe.log_path).c_str()))
        return false;
    const int count = g_fe.app ? g_fe.app->count : 1;
    for (int v = 0; v < count; v++) {
        const fe_adapter &a = g_fe.app ? g_fe.app->adapters[v] : *g_fe.adapter;
        const char *id = a.id ? a.id : "";
        const struct {
            const char *folder;
            std::string name;
        } files[] = {
            {g_fe.states_dir, fe_slot_widest_name(id)},
            {g_fe.nvram_dir, fe_nvram_widest_name(id)},
            {g_fe.screenshots_dir, fe_screenshot_widest_name(a.id)},
            {g_fe.movies_dir, fe_movie_widest_name(id)},
        };
        for (const auto &f : files)
            if (!fe_path_join(path, sizeof path, f.folder, f.name.c_str()))
                return false;
    }
    return true;
}

// False when a path in the data folder would pass the limit.
static bool set_data_paths()
{
    struct {
        char *field;
        const char *name;
    } paths[] = {
        {g_fe.settings_path, "settings.ini"}, {g_fe.states_dir, "states"},   {g_fe.screenshots_dir, "screenshots"},
        {g_fe.nvram_dir, "nvram"},            {g_fe.movies_dir, "movies"},   {g_fe.log_path, "frontend.log"},
    };
    bool fit = true;
    for (auto &p : paths)
        fit = fe_path_join(p.field, FE_PATH_MAX, g_fe.data_dir, p.name) && fit;
    return fit && own_files_fit();
}

// The exit screenshot must not replace a file of the program's own: those
// of the data folder, known once it is chosen, and those of the game
// played, known once its set is loaded.  The set played may not be the one
// the command line named (the remembered one, or one picked in the menu).
// Only names are formed: a check leaves the disk as it is.
std::string fe_screenshot_clash(bool game_files)
{
    if (!g_fe.screenshot_path[0])
        return {};
    char path[FE_PATH_MAX];
    const std::string lock = fe_path_join(path, sizeof path, g_fe.data_dir, "frontend.lock") ? path : "";
    std::vector<sf_named_file> own;
    if (game_files)
        own.push_back({"the ROM set", g_fe.rom_path, true});
    own.insert(own.end(), {{"the settings file", g_fe.settings_path},
                           {"the log", g_fe.log_path},
                           {"the previous log", fe_log_previous_path(g_fe.log_path)},
                           {"the lock", lock}});
    if (game_files && g_fe.rom_loaded) {
        if (g_fe.adapter->nvram_save && fe_nvram_path(path, sizeof path))
            own.push_back({"the NVRAM file", path});
        for (int slot = 0; slot <= FE_SLOT_COUNT; slot++) {
            if (!fe_slot_file(slot, path, sizeof path))
                continue;
            const std::string state = slot ? "the state of slot " + std::to_string(slot) : std::string("the autosave");
            own.push_back({state, path});
            own.push_back({state + "'s backup", std::string(path) + FE_SLOT_BACKUP});
        }
    }
    return sf_output_clash(own, {{"--screenshot", g_fe.screenshot_path}}, nullptr);
}

// Said on stderr, and in a box where the program would show a window.
static void refuse_start(const char *text)
{
    stderr_line("%s", text);
    fe_show_box(text, nullptr, 1);
}

bool (*fe_find_user_data_folder)(const char *, const char *, char *, size_t, char *, size_t) = fe_user_data_folder;

// 0, or the status the program ends with, nothing written, when there is
// no data folder to be had, another copy of the program holds it or the
// screenshot would replace one of its files.
static int choose_data_folder(bool portable_flag)
{
    char *base = SDL_GetBasePath();
    std::string base_path = base ? base : "";
    SDL_free(base);
    bool portable = false;
    if (!base_path.empty() && !getenv("APPIMAGE")) {
        std::string marker = base_path + "portable.txt";
        portable = portable_flag || sf_file_kind(marker) == file_kind::regular;
    }
    char why[FE_PATH_MAX + 200] = "";
    const auto no_data_folder = [&why](bool beside) {
        char text[sizeof why + 100];
        snprintf(text, sizeof text, "No folder for settings and saves: %s%s", why,
                 beside ? "" : " (--portable keeps them beside the program)");
        refuse_start(text);
        return 1;
    };
    if (portable) {
        if (!fe_path_copy(g_fe.data_dir, sizeof g_fe.data_dir, base_path.c_str())) {
            snprintf(why, sizeof why, "%s: " FE_PATH_TOO_LONG, base_path.c_str());
            return no_data_folder(true);
        }
    } else {
        char folder[128];
        fe_data_folder_name(fe_app_title(), folder, sizeof folder);
        // Never beside the program unasked: that may be a system folder.
        if (!fe_find_user_data_folder("Harrowmist", folder, g_fe.data_dir, sizeof g_fe.data_dir, why, sizeof why))
            return no_data_folder(false);
    }
    if (!set_data_paths()) {
        snprintf(why, sizeof why, "%s: the paths in it would be " FE_PATH_LIMIT_TEXT, g_fe.data_dir);
        return no_data_folder(portable);
    }
    const std::string clash = fe_screenshot_clash(false);
    if (!clash.empty()) {
        stderr_line("%s; nothing is run", clash.c_str());
        return 2;
    }
    // A file in the folder's place is handed back as a folder all the same;
    // in it every write would fail while the run ends as if all were saved.
    if (!fe_make_dirs(g_fe.data_dir)) {
        snprintf(why, sizeof why, "cannot make %s: %s", g_fe.data_dir, strerror(errno));
        return no_data_folder(portable);
    }
    // Held before anything in it is written, the log's rotation included.
    std::string held_why; // two paths and a reason at the most
    const int held = fe_hold_data_folder(g_fe.data_dir, held_why);
    if (held > 0) {
        char text[sizeof why + 200];
        snprintf(text, sizeof text, "%s is already running on the data folder %s; this copy ends.", fe_app_title(),
                 g_fe.data_dir);
        refuse_start(text);
        return 1;
    }
    log_open(g_fe.log_path);
    // A folder that cannot carry the lock (read-only, or a file system
    // without such locks) still plays: no other copy was seen holding it.
    if (held < 0) log_printf("data folder not held against a second copy: %s", held_why.c_str());
    else if (!held_why.empty()) log_printf("%s", held_why.c_str());
    // Logged when something else stood in a folder's place.
    fe_make_own_dir(g_fe.states_dir);
    fe_make_own_dir(g_fe.screenshots_dir);
    fe_make_own_dir(g_fe.movies_dir);
    if (g_fe.adapter->nvram_save)
        fe_make_own_dir(g_fe.nvram_dir);
    return 0;
}

static void version_from_settings()
{
    ini_store store{};
    if (ini_load(&store, g_fe.settings_path)) {
        const char *v = ini_get(&store, "ui", "version");
        for (int32_t i = 0; v && i < g_fe.app->count; i++)
            if (g_fe.app->adapters[i].id && strcmp(g_fe.app->adapters[i].id, v) == 0) {
                g_fe.adapter_copy = g_fe.app->adapters[i];
                g_fe.current_version = i;
                break;
            }
    }
    ini_clear(&store);
}

void fe_window_size_for_scale(int32_t scale, int32_t *w, int32_t *h)
{
    const fe_adapter *ad = g_fe.adapter;
    if (g_fe.settings.rotation & 1) {
        *w = scale * ad->height;
        *h = (int32_t)(*w * ad->aspect + 0.5);
    } else {
        *h = scale * ad->height;
        *w = (int32_t)(*h * ad->aspect + 0.5);
    }
}

static void start_window_size(const fe_cmdline &cmd, int32_t *w, int32_t *h)
{
    fe_fitted_window_size(0, w, h);
    if (cmd.window_w >= FE_WINDOW_MIN_W && cmd.window_h >= FE_WINDOW_MIN_H) {
        *w = cmd.window_w;
        *h = cmd.window_h;
        if (fe_fit_exact_window_size(0, w, h))
            stderr_line("--window %dx%d: larger than the desktop; %dx%d is used", (int)cmd.window_w,
                        (int)cmd.window_h, (int)*w, (int)*h);
    }
}

static int fail_sdl(int status = 1)
{
    fe_release_data_folder();
    SDL_Quit();
    return status;
}

bool fe_video_shows_nothing()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return !driver || strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0 || strcmp(driver, "evdev") == 0;
}

// With no display to reach, a game would play unseen, holding the data
// folder, until killed: the start ends before anything is written.
static int no_display(const char *why)
{
    log_printf("no display: %s (SDL_VIDEODRIVER=dummy runs without one)", why);
    return fail_sdl(FE_EXIT_DISPLAY_LOST);
}

// A quit signal before the window is shown ends the start as a normal end:
// nothing was played or changed, so nothing more is written.
static int ended_by_signal()
{
    const int sig = fe_take_quit_signal();
    log_printf("%s before the window was shown: the start ends", fe_quit_signal_name(sig));
    log_close();
    return fail_sdl(0);
}

static bool allocate_buffers()
{
    const fe_adapter *ad = g_fe.adapter;
    int64_t pixels = (int64_t)ad->width * ad->height;
    int32_t audio_frames = ad->max_audio_frames;
    for (int32_t i = 0; g_fe.app && i < g_fe.app->count; i++) {
        const fe_adapter &a = g_fe.app->adapters[i];
        if ((int64_t)a.width * a.height > pixels)
            pixels = (int64_t)a.width * a.height;
        if (a.max_audio_frames > audio_frames)
            audio_frames = a.max_audio_frames;
    }
    if (pixels < 1)
        pixels = 1;
    if (audio_frames < 0)
        audio_frames = 0;
    g_fe.frame_xrgb = (uint32_t *)calloc((size_t)pixels, 4);
    g_fe.frame_rgb555 = (uint16_t *)calloc((size_t)pixels, 2);
    g_fe.frame_upload = (uint32_t *)calloc((size_t)pixels, 4);
    g_fe.audio_buffer = (int16_t *)calloc(2 * (size_t)audio_frames + 16, 2);
    g_fe.audio_buffer_frames = audio_frames;
    return g_fe.game_texture && g_fe.frame_xrgb && g_fe.frame_upload && g_fe.audio_buffer;
}

// False, with the reason logged, when the file does not give a state.
static bool load_state_file(const char *path)
{
    std::vector<uint8_t> image;
    std::string why;
    if (!sf_read_file(path, image, FE_STATE_FILE_MAX, why)) {
        if (why == "too large")
            why = "larger than " + std::to_string(FE_STATE_FILE_MAX >> 20) + " MB";
        log_printf("--state %s rejected: %s", path, why.c_str());
        return false;
    }
    char err[200] = {0};
    size_t payload_size = 0;
    const void *payload = fe_state_open(image.data(), image.size(), nullptr, &payload_size, err, sizeof err);
    if (!payload) {
        log_printf("--state %s rejected: %s", path, err);
        return false;
    }
    char reason[300] = {0};
    if (!g_fe.adapter->load_state(payload, payload_size, reason, sizeof reason)) {
        reason[sizeof reason - 1] = 0;
        log_printf("--state %s rejected: %s", path, reason);
        return false;
    }
    log_printf("--state %s loaded", path);
    g_fe.game_started = true;
    g_fe.position_to_keep = true; // the player's position, autosaved as one
    // Rewind starts from the loaded moment, not from before it.
    fe_rewind_reset();
    fe_fetch_frame();
    fe_upload_frame();
    return true;
}

// A "--rom" path that is not there: the search goes on, but not in silence.
static void find_start_rom(bool given, char *start_rom)
{
    char asked[FE_PATH_MAX];
    fe_path_copy(asked, sizeof asked, start_rom);
    const file_kind kind = given ? sf_file_kind(asked) : file_kind::regular;
    fe_find_rom(g_fe.adapter->rom_file_name, start_rom);
    if (kind == file_kind::regular || kind == file_kind::directory)
        return;
    if (strcmp(start_rom, asked) != 0)
        log_printf("--rom %s: %s; %s is used instead", asked, sf_kind_text(kind), start_rom);
    else
        log_printf("--rom %s: %s", asked, sf_kind_text(kind));
}

// Loads the set to start with. A refused "--rom" leaves the remembered set
// loaded for the session (the refusal shown over the menu once it opens, in
// *refusal), with "--no-menu" too, which then starts no game; an unattended
// run plays no other set.
static void load_start_rom(const fe_cmdline &cmd, const char *start_rom, char *refusal, size_t capacity)
{
    if (fe_load_rom(start_rom))
        return;
    char other[FE_ROM_STATUS_TEXT_SIZE];
    if (fe_rom_other_version(start_rom, other, sizeof other)) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", other);
        fe_rom_status_after_load();
        log_printf("ROM %s: %s", start_rom, other);
    }
    if (!cmd.rom[0] || g_fe.frame_limit > 0)
        return;
    char remembered[FE_PATH_MAX];
    fe_path_copy(remembered, sizeof remembered, g_fe.rom_path);
    fe_find_rom(g_fe.adapter->rom_file_name, remembered);
    if (!remembered[0] || strcmp(remembered, start_rom) == 0)
        return;
    char refused[sizeof g_fe.rom_status_text];
    snprintf(refused, sizeof refused, "%s", g_fe.rom_status_text);
    if (fe_load_rom(remembered)) {
        log_printf("--rom %s refused; the remembered set %s is used for this session", start_rom, remembered);
        snprintf(refusal, capacity, "%s", refused);
    } else {
        // Neither plays: the status keeps what was asked for.
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", refused);
        fe_rom_status_after_load();
    }
}

int fe_run(int argc, char **argv)
{
    const int result = fe_startup(argc, argv);
    if (result >= 0)
        return result;
    while (fe_loop_pass()) {
    }
    return fe_shutdown();
}

int fe_startup(int argc, char **argv)
{
    fe_cmdline cmd;
    fe_parse_cmdline(argc, argv, &cmd);
    if (cmd.help) {
        fe_print_usage(argc > 0 && argv[0] ? argv[0] : "");
        return 0;
    }
    if (cmd.refused)
        return 2;
    // The program's own entry has done so first; other entries start here.
    fe_catch_quit_signals();
    fe_catch_crashes();
    SDL_SetHint("SDL_VIDEO_ALLOW_SCREENSAVER", "0");
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "0");
    SDL_SetHint("SDL_APP_NAME", fe_app_title());
    fe_name_window_class();
    fe_watch_display(false);
    SDL_SetMainReady();
    // Audio comes later, on its own: without a sound device the game runs silent.
    if (SDL_Init(SDL_INIT_TIMER) != 0) {
        stderr_line("SDL_Init failed: %s", SDL_GetError());
        return 1;
    }
    // A driver asked for by name that reaches no display fails to start.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string why = std::string("SDL's video did not start: ") + SDL_GetError();
        return no_display(why.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        stderr_line("SDL_Init failed: %s", SDL_GetError());
        return fail_sdl();
    }
    // Unasked, SDL falls back to a driver that shows nothing; one asked for
    // by name (a headless run) is the user's.  SDL takes an empty name as
    // none.
    const char *asked_driver = getenv("SDL_VIDEODRIVER");
    if (fe_video_shows_nothing() && !(asked_driver && asked_driver[0])) {
        const std::string why = std::string("SDL's video driver ") +
                                (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "(none)") +
                                " shows nothing";
        return no_display(why.c_str());
    }
    if (fe_quit_signal())
        return ended_by_signal();
    if (const int refused = choose_data_folder(cmd.portable))
        return fail_sdl(refused);
    if (g_fe.app && !cmd.version_given)
        version_from_settings();
    log_printf("%s starting; data folder %s", fe_app_title(), g_fe.data_dir);
    if (g_fe.app)
        log_printf("version: %s (%s)", g_fe.adapter->title ? g_fe.adapter->title : "",
                   g_fe.adapter->id ? g_fe.adapter->id : "");

    fe_apply_profile(cmd.profile[0] ? cmd.profile : nullptr);
    fe_settings_load();
    fe_settings &s = g_fe.settings;
    // The command line's values are for this run: the file keeps the player's.
    if (cmd.rotate >= 0)
        fe_setting_for_run(&s.rotation, cmd.rotate);
    if (g_fe.current_slot < 1 || g_fe.current_slot > 10)
        g_fe.current_slot = 1;
    if (cmd.fullscreen >= 0)
        fe_setting_for_run(&s.fullscreen, cmd.fullscreen);
    if (cmd.scale > 0)
        fe_setting_for_run(&s.window_scale, cmd.scale);

    g_fe.perf_frequency = SDL_GetPerformanceFrequency();
    g_fe.lut_dirty = true;

    int32_t ww = 0, wh = 0;
    start_window_size(cmd, &ww, &wh);
    char title[512];
    fe_window_title(title, sizeof title);
    // Made hidden, and shown once whole (fe_show_window): SDL's own show
    // waits for the map without end, here and again where the renderer
    // makes the window anew; and fullscreen takes asking whether a window
    // manager runs, which needs the window to ask with.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    g_fe.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
    if (!g_fe.window) {
        log_printf("SDL_CreateWindow failed: %s", SDL_GetError());
        log_close();
        return fail_sdl();
    }
    if (!s.fullscreen)
        fe_keep_window_on_screen();

    Uint32 rflags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (s.vsync)
        rflags |= SDL_RENDERER_PRESENTVSYNC;
    g_fe.renderer = SDL_CreateRenderer(g_fe.window, -1, rflags);
    if (!g_fe.renderer)
        g_fe.renderer = SDL_CreateRenderer(g_fe.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_fe.renderer) {
        log_printf("SDL_CreateRenderer failed: %s", SDL_GetError());
        log_close();
        return fail_sdl();
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(g_fe.renderer, &info) == 0)
        log_printf("renderer: %s", info.name);
    // After the renderer, which may make the window anew where it was made:
    // the new one has none of the old one's hints.
    SDL_SetWindowMinimumSize(g_fe.window, FE_WINDOW_MIN_W, FE_WINDOW_MIN_H);
    fe_set_window_icon();
    if (s.fullscreen)
        fe_apply_fullscreen();
    if (!fe_show_window()) {
        if (fe_quit_signal())
            return ended_by_signal();
        log_printf("the window was not shown: still unmapped after %u s of asking (is the window manager "
                   "answering?)",
                   FE_WINDOW_MAP_WAIT_S);
        log_close();
        return fail_sdl();
    }
    // Until the window is shown nothing was played or changed: a display
    // lost before then ends the start with nothing written.
    fe_watch_display(true);
    fe_apply_vsync();
    if (!ui_font_load(g_fe.renderer))
        log_printf("font atlas failed to initialise");

    const fe_adapter *ad = g_fe.adapter;
    fe_create_game_texture();
    if (!allocate_buffers()) {
        log_printf("out of memory");
        log_close();
        return fail_sdl();
    }

    fe_open_controllers();
    fe_audio_open();

    // The path to start with becomes the remembered one only once it loads
    // (fe_load_rom): a refused set must not displace a working one.
    char start_rom[FE_PATH_MAX] = "";
    if (cmd.rom[0])
        fe_full_path(cmd.rom, start_rom, sizeof start_rom);
    else
        fe_path_copy(start_rom, sizeof start_rom, g_fe.rom_path);
    // A remembered path too long to be used is the user's to mend: no other
    // set is searched out to take its place.
    for (int32_t i = 0; g_fe.app && i < g_fe.app->count; i++)
        if (i != g_fe.current_version && !fe_settings_rom_path_too_long(i))
            fe_find_rom(g_fe.app->adapters[i].rom_file_name, g_fe.version_rom_paths[i]);
    const bool long_remembered = !cmd.rom[0] && fe_settings_rom_path_too_long(g_fe.current_version);
    if (!long_remembered)
        find_start_rom(cmd.rom[0] != 0, start_rom);

    char refusal[sizeof g_fe.rom_status_text] = "";
    if (ad->not_playable) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "%s", ad->not_playable);
    } else if (start_rom[0]) {
        load_start_rom(cmd, start_rom, refusal, sizeof refusal);
    } else if (long_remembered) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text,
                 "The ROM path in settings.ini is " FE_PATH_LIMIT_TEXT ". %s and pick %s.",
                 g_fe.app ? "Open ROM Configuration" : "Choose ROM Selection", ad->rom_file_name ? ad->rom_file_name : "");
    } else if (g_fe.app) {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text,
                 "No ROM set for %s. Open ROM Configuration and pick %s.", ad->title ? ad->title : "",
                 ad->rom_file_name ? ad->rom_file_name : "");
    } else {
        snprintf(g_fe.rom_status_text, sizeof g_fe.rom_status_text, "No ROM selected. Choose ROM Selection and pick %s.%s",
                 ad->rom_file_name ? ad->rom_file_name : "", "");
    }
    if (g_fe.rom_loaded)
        fe_settings_save();
    fe_upload_frame();

    // An unattended run whose screenshot would replace a file of the game's
    // does not run for a picture it cannot write.
    const std::string clash = g_fe.frame_limit > 0 ? fe_screenshot_clash(true) : std::string();
    if (!clash.empty()) {
        log_printf("%s; nothing is run", clash.c_str());
        g_fe.exit_status = 1;
        g_fe.quit_requested = true;
    }

    // An unattended run from a state that did not load is not the run asked for.
    if (cmd.state[0] && g_fe.rom_loaded && !g_fe.quit_requested && !load_state_file(cmd.state) &&
        g_fe.frame_limit > 0) {
        g_fe.exit_status = 1;
        g_fe.quit_requested = true;
    }
    if (!g_fe.game_started && !g_fe.quit_requested) {
        // The set "--no-menu" was to start is not the one loaded in its place.
        if (cmd.no_menu && g_fe.rom_loaded && !refusal[0])
            fe_start_session();
        if (!g_fe.game_started)
            fe_open_menu(FE_PAGE_MAIN);
    }
    if (refusal[0] && g_fe.menu_open)
        fe_file_box("ROM not usable", fe_path_basename(cmd.rom), "%s", refusal);
    if (g_fe.rom_loaded)
        fe_scan_slots();

    g_fe.last_tick = g_fe.rate_tick = fe_clock_now();
    return -1;
}
