// Quit requests on POSIX systems: the signals that ask the program to end.
#include <signal.h>
#include <unistd.h>

#include "frontend/app/fe_app.h"

namespace {

struct quit_signal_def {
    int number;
    const char *name;
};
const quit_signal_def quit_signals[] = {
    {SIGTERM, "SIGTERM"},
    {SIGINT, "SIGINT"},
    {SIGHUP, "SIGHUP"},
};
constexpr int quit_signal_count = sizeof quit_signals / sizeof quit_signals[0];

volatile sig_atomic_t quit_signal = 0;
void note_quit_signal(int sig)
{
    quit_signal = sig;
}

// While a box is up: its status, and the handlers it took the signals from.
volatile sig_atomic_t end_status = 0;
struct sigaction before_box[quit_signal_count];
bool taken_for_box[quit_signal_count];

void end_at_once(int)
{
    _exit(end_status);
}

} // namespace

void fe_catch_quit_signals()
{
    // SIGHUP (the terminal closed) would kill the process unsaved, and
    // SIGTERM and SIGINT too before SDL's start: taken here, from the
    // program's first line, all three only ask for the end (SDL leaves a
    // signal that has a handler alone).  A run started ignoring one (nohup,
    // a background job) goes on ignoring it.
    for (const quit_signal_def &q : quit_signals) {
        const int sig = q.number;
        struct sigaction before {}, quit {};
        if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        quit.sa_handler = note_quit_signal;
        sigemptyset(&quit.sa_mask);
        sigaction(sig, &quit, nullptr);
    }
}

int fe_quit_signal()
{
    return quit_signal;
}

int fe_take_quit_signal()
{
    const int sig = quit_signal;
    quit_signal = 0;
    return sig;
}

const char *fe_quit_signal_name(int sig)
{
    for (const quit_signal_def &q : quit_signals)
        if (q.number == sig)
            return q.name;
    return quit_signals[0].name;
}

void fe_quit_ends_process(int status)
{
    // The quit signals' handlers only ask the main loop to quit, which does
    // not run while the box waits.  A signal a job was started ignoring
    // stays ignored.
    if (status == 0) {
        for (int i = 0; i < quit_signal_count; i++)
            if (taken_for_box[i])
                sigaction(quit_signals[i].number, &before_box[i], nullptr);
        for (bool &taken : taken_for_box)
            taken = false;
        return;
    }
    end_status = status;
    struct sigaction end {};
    end.sa_handler = end_at_once;
    sigemptyset(&end.sa_mask);
    for (int i = 0; i < quit_signal_count; i++)
        if (!taken_for_box[i] && sigaction(quit_signals[i].number, nullptr, &before_box[i]) == 0 &&
            before_box[i].sa_handler != SIG_IGN)
            taken_for_box[i] = sigaction(quit_signals[i].number, &end, nullptr) == 0;
}
