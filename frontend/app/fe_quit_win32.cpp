// Quit requests on Windows: the events of a console the program runs in or
// was started from (it attaches to that one, fe_process.h).  The window's
// close, and taskkill's (a WM_CLOSE), reach the main loop as SDL's quit.
#include <windows.h>

#include <SDL_hints.h>

#include <atomic>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_quit_win32.h"

namespace {

// The numbers are the events' own plus one: CTRL_C_EVENT is 0, which is
// "no request" to the rest of the program.
struct quit_event {
    DWORD event;
    const char *name;
};
const quit_event quit_events[] = {
    {CTRL_C_EVENT, "CTRL_C_EVENT"},
    {CTRL_BREAK_EVENT, "CTRL_BREAK_EVENT"},
    {CTRL_CLOSE_EVENT, "CTRL_CLOSE_EVENT"},
    {CTRL_LOGOFF_EVENT, "CTRL_LOGOFF_EVENT"},
    {CTRL_SHUTDOWN_EVENT, "CTRL_SHUTDOWN_EVENT"},
};

int request_of(DWORD event)
{
    return int(event) + 1;
}

std::atomic<int> quit_request{0};
// A box's status while one is up (0: none).
std::atomic<int> end_status{0};

} // namespace

DWORD fe_console_close_wait_ms = 20000;

BOOL WINAPI fe_console_quit(DWORD event)
{
    bool known = false;
    for (const quit_event &q : quit_events)
        known = known || q.event == event;
    if (!known)
        return FALSE;
    // The box's reason has been logged and saved.
    if (const int status = end_status.load())
        TerminateProcess(GetCurrentProcess(), UINT(status));
    quit_request = request_of(event);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The system ends the process as soon as this returns (and a few
    // seconds after the event in any case): it waits for the main loop,
    // whose end (saved as on SIGTERM) ends the process, and this thread
    // with it, with the program's own status.  The bound is for a main
    // loop that never comes round.
    Sleep(fe_console_close_wait_ms);
    return TRUE;
}

void fe_catch_quit_signals()
{
    static bool caught = false;
    // SDL would take Ctrl+C and Ctrl+Break through the C library's
    // signal(), as a quit with no name, before the handler here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A run started with Ctrl+C ignored (a process group of its own) goes on
    // ignoring it: the system then calls no handler for it.
    if (!caught)
        caught = SetConsoleCtrlHandler(fe_console_quit, TRUE) != 0;
}

int fe_quit_signal()
{
    return quit_request;
}

int fe_take_quit_signal()
{
    return quit_request.exchange(0);
}

const char *fe_quit_signal_name(int sig)
{
    for (const quit_event &q : quit_events)
        if (request_of(q.event) == sig)
            return q.name;
    return quit_events[0].name;
}

void fe_quit_ends_process(int status)
{
    end_status = status;
}
