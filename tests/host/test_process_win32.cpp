/*
 * Runs a command through a binary-mode pipe, appends its output unaltered to the caller's string,
 * and returns -1 if the pipe fails to open.
 */
#include "tests/host/test_process.h"

#include <process.h>

#include <cstdio>

// _pclose gives the exit code itself.
int test_run(const std::string &command, std::string &output) {
    FILE *p = _popen(command.c_str(), "rb");
    if (!p)
        return -1;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        output.append(buf, n);
    return _pclose(p);
}

int test_process_id() { return _getpid(); }
