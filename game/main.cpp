// The program: the glue's own option taken off the command line, then the
// three games handed to the frontend as versions of one application.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "core/host_args.h"
#include "cpu/sh3/sh3_fatal.h"
#include "frontend/app/fe_app.h"
#include "frontend/platform/fe_process.h"
#include "game/game_glue.h"

int main(int argc, char **argv) {
    host_utf8_args(argc, argv);
    // Then: a signal at any moment of the start ends it as a normal end.
    fe_catch_quit_signals();
    fe_catch_crashes();
    fe_attach_console();
    bool interpreter = false, help = false;
    argc = glue_filter_args(argc, argv, &interpreter, &help);
    if (interpreter) use_interpreter = true;
    if (!use_interpreter && glue_env_wants_interpreter(getenv("VANTR_INTERPRETER"))) use_interpreter = true;
    if (help) fputs(GLUE_HELP_NAME, stdout);
    // A state the core cannot handle ends the run the frontend's way.
    core_set_fatal_hook(fe_core_fatal);
    fe_app app = game_app();
    int result = fe_run_multi(&app, argc, argv);
    // The usage has its "Usage:" line first; the glue's options go among the rest.
    if (help) {
        fputs(GLUE_HELP_OPTIONS, stdout);
        fflush(stdout);
    }
    glue_delete_machine();
    return result;
}
