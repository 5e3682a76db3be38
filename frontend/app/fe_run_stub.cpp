// Early start-up: the command line only, until the window and loop land.
#include <cstdio>

#include "frontend/app/fe_app.h"
#include "frontend/fe_context.h"

int fe_run(int argc, char **argv)
{
    fe_cmdline cmd;
    fe_parse_cmdline(argc, argv, &cmd);
    if (cmd.help) {
        fe_print_usage(argc > 0 ? argv[0] : "");
        return 0;
    }
    fprintf(stderr, "frontend: no window yet\n");
    return 0;
}
