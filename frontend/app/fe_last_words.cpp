// Ends of the process that do not come back to the main loop: the core's
// fatal states and the loss of the display.  Both run deep inside someone
// else's call stack, so they save through the file layer and end with
// _Exit: no SDL video call, no destructor, nothing that runs the machine.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"
#include "frontend/rom/fe_nvram.h"
#include "frontend/settings/fe_settings.h"
#include "frontend/state/fe_movie.h"

namespace {

[[noreturn]] void end_process(int status)
{
    log_close();
    fflush(stdout);
    fflush(stderr);
    _Exit(status);
}

// A box nobody is there to close would hold an unattended run for ever.
bool can_show_box()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return g_fe.window && g_fe.frame_limit == 0 && driver && strcmp(driver, "dummy") != 0 &&
           strcmp(driver, "offscreen") != 0;
}

bool save_on_loss = true;

// Xlib calls this on a broken connection and ends the process with status 1
// when it returns.  The game is between frames (the X calls are the main
// loop's), so its state is whole and the autosave can be taken.
int display_lost(void *)
{
    log_printf("display connection lost");
    if (!save_on_loss)
        end_process(FE_EXIT_DISPLAY_LOST);
    if (g_fe.game_started)
        fe_end_session(g_fe.settings.autosave_exit != 0);
    else
        fe_nvram_save();
    fe_settings_save();
    end_process(FE_EXIT_DISPLAY_LOST);
}

} // namespace

void fe_core_fatal(const char *reason)
{
    log_printf("core: fatal error: %s; the game cannot go on", reason);
    fe_nvram_save();
    fe_movie_stop();
    // Saved before the box: a player may end the process rather than close it.
    fe_settings_save();
    if (can_show_box()) {
        char text[700];
        snprintf(text, sizeof text,
                 "The game stopped: the emulated CPU reached a state it cannot handle (%s).\n\n"
                 "NVRAM and settings are saved; the autosave is left as it was.",
                 reason);
        const char *title = g_fe.app && g_fe.app->title ? g_fe.app->title : g_fe.adapter->title;
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text, g_fe.window) != 0)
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
