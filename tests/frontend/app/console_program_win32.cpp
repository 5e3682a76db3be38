// A program of the window system, as the game is built on Windows, that
// writes a line to each standard stream after fe_attach_console.
#include <cstdio>

#include "frontend/platform/fe_process.h"

int main()
{
    fe_attach_console();
    fputs("to standard output\n", stdout);
    fputs("to standard error\n", stderr);
    return 0;
}
