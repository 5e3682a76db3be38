// Ends of the process that do not come back to the main loop: the core's
// fatal states and the loss of the display.  Both run deep inside someone
// else's call stack, so they save through the file layer and end with
// _Exit: no SDL video call, no destructor, nothing that runs the machine.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/state/fe_movie.h"
#include "frontend/ui/ui_draw.h"

namespace {

[[noreturn]] void end_process(int status)
{
    log_close();
    fflush(stdout);
    fflush(stderr);
    _Exit(status);
}

// Set first thing on the fatal path, before anything can reach the display:
// the machine stopped inside a frame, and a lost display from then on only
// ends the process.  The core may stop on another thread than Xlib's.
std::atomic<bool> core_stopped{false};

bool save_on_loss = true;

// Xlib calls this on a broken connection, in this process or in the fatal
// box's forked child, and ends the process with status 1 when it returns.
// The game is between frames when this saves: every X call but the fatal
// box's is the main loop's, and fe_core_fatal sets core_stopped before the
// box, so the state an autosave takes is whole.
int display_lost(void *)
{
    log_printf("display connection lost");
    if (core_stopped.load())
        end_process(FE_EXIT_CORE_FATAL);
    if (!save_on_loss)
        end_process(FE_EXIT_DISPLAY_LOST);
    if (g_fe.game_started)
        fe_end_session(g_fe.settings.autosave_exit != 0);
    else
        fe_nvram_save();
    fe_settings_save();
    end_process(FE_EXIT_DISPLAY_LOST);
}

pid_t box_parent = 0;

// SDL shows the box from a forked child that talks to X itself: a box left
// behind by a killed program would tell of a game that is gone.
void box_child()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != box_parent)
        _exit(FE_EXIT_CORE_FATAL);
}

// The box text in lines of at most 60 characters: a reason on one line
// would make the box wider than a small screen.
constexpr size_t box_columns = 60;

} // namespace

bool fe_box_can_be_shown()
{
    // A box nobody is there to close would hold an unattended run for ever.
    const char *driver = SDL_GetCurrentVideoDriver();
    return g_fe.frame_limit == 0 && driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "offscreen") != 0;
}

void fe_wrap_text(const char *text, size_t columns, char *out, size_t capacity)
{
    if (!out || capacity == 0)
        return;
    if (columns == 0)
        columns = 1;
    size_t n = 0;
    auto put = [&](const char *from, size_t count) {
        for (size_t i = 0; i < count && n + 1 < capacity; i++)
            out[n++] = from[i];
    };
    const char *p = text ? text : "";
    while (*p) {
        const size_t line = strcspn(p, "\n");
        // The byte after `columns` characters, or the line's end.
        size_t cut = 0, chars = 0;
        while (cut < line && (chars < columns || ui_utf8_continuation(p[cut])))
            chars += ui_utf8_continuation(p[cut++]) ? 0 : 1;
        if (cut == line) {
            put(p, line);
            p += line;
            if (*p == '\n')
                put(p++, 1);
            continue;
        }
        // At the last blank that fits; a word longer than a line is split.
        size_t end = cut;
        while (end > 0 && p[end] != ' ')
            end--;
        size_t next = end;
        if (end == 0)
            end = next = cut;
        while (end > 0 && p[end - 1] == ' ')
            end--;
        while (p[next] == ' ')
            next++;
        put(p, end);
        put("\n", 1);
        p += next;
    }
    out[n] = 0;
}

void fe_core_fatal(const char *reason)
{
    core_stopped = true;
    log_printf("core: fatal error: %s; the game cannot go on", reason);
    fe_nvram_save();
    fe_movie_stop();
    // Saved before the box: a player may end the process rather than close it.
    fe_settings_save();
    if (fe_box_can_be_shown()) {
        char text[700], lines[800];
        snprintf(text, sizeof text,
                 "The game stopped: the emulated CPU reached a state it cannot handle (%s).\n\n"
                 "NVRAM and settings are saved; the autosave is left as it was.",
                 reason);
        fe_wrap_text(text, box_columns, lines, sizeof lines);
        const char *title = g_fe.app && g_fe.app->title ? g_fe.app->title : g_fe.adapter->title;
        box_parent = getpid();
        pthread_atfork(nullptr, nullptr, box_child);
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", lines, g_fe.window) != 0)
            log_printf("message box failed: %s", SDL_GetError());
    }
    end_process(FE_EXIT_CORE_FATAL);
}

void fe_watch_display(bool save)
{
    save_on_loss = save;
    if (!save)
        return;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0)
        return;
    // The library SDL has loaded, without linking it: XSetIOErrorHandler.
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11)
        return;
    using io_handler = int (*)(void *);
    auto set_handler = reinterpret_cast<io_handler (*)(io_handler)>(dlsym(x11, "XSetIOErrorHandler"));
    if (set_handler)
        set_handler(display_lost);
    dlclose(x11);
}
