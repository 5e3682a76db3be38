// The last words on POSIX systems: the X display and window lost, and the
// forked child SDL shows a box from.  A fault (SIGSEGV, SIGBUS...) ends the
// process by its signal, as the system ends it: nothing in a process that
// faulted can be trusted to save.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_last_words.h"
#include "frontend/fe_context.h"
#include "frontend/video/fe_x11.h"

namespace {

bool save_on_loss = true;

// The box's status, and the process that shows it, while one is up (0: none).
volatile sig_atomic_t box_status = 0;
pid_t box_parent = 0;

// A lost display or window ends the process where it is noticed: inside an
// X library call, in this process or in a box's forked child.
[[noreturn]] void end_lost(const char *reason)
{
    // The box's child sees the loss first; the program it belongs to, whose
    // connection goes with the same server, says so once.
    if (box_parent != 0 && getpid() != box_parent)
        _exit(box_status);
    fe_end_lost(reason, save_on_loss);
}

constexpr const char *connection_lost = "display connection lost";

// Xlib calls this on a broken connection, and ends the process with status
// 1 when it returns.
int display_lost(void *)
{
    end_lost(connection_lost);
}

// An error on the program's own window: another client destroyed it.
// Xlib's own handler would end the process with status 1, unsaved.
void window_lost(const char *what)
{
    char reason[400];
    snprintf(reason, sizeof reason, "window lost: %s", what);
    end_lost(reason);
}

SDL_Window *game_window()
{
    return g_fe.window;
}

// SDL shows the box from a forked child that talks to X itself: a box left
// behind by a killed program would tell of a program that is gone.
void box_child()
{
    if (box_parent == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != box_parent)
        _exit(box_status);
}

} // namespace

void fe_box_opens(int status)
{
    static bool hooked = false;
    if (!hooked)
        hooked = pthread_atfork(nullptr, nullptr, box_child) == 0;
    box_status = status;
    box_parent = getpid();
    fe_quit_ends_process(status);
}

void fe_box_closed()
{
    fe_quit_ends_process(0);
    box_parent = 0;
}

void fe_catch_crashes() {}

void fe_notice_display_loss()
{
    if (fe_x11_display_closed(g_fe.window))
        end_lost(connection_lost);
}

void fe_watch_display(bool save)
{
    save_on_loss = save;
    // Set before SDL reaches the display (the library loaded here when a
    // display is named), so that a loss from the first call on ends here.
    const char *display = getenv("DISPLAY");
    using io_handler = int (*)(void *);
    auto set_handler = reinterpret_cast<io_handler (*)(io_handler)>(
        fe_x11_function("XSetIOErrorHandler", display && display[0]));
    if (set_handler)
        set_handler(display_lost);
    fe_x11_catch_window_errors(game_window, window_lost);
}
