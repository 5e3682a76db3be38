#pragma once
// The one rule every program and tool here reads its command line by: the
// first argument "--" ends the options, wherever it stands (also where an
// option's value would), and each argument after it is an operand, a path
// that may start with "-" or look like an option.
#include <cstring>

// The index of that "--", or argc when there is none.
inline int options_end(int argc, char *const *argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}
