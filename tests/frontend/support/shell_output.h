#pragma once
// Shell command lines for tests: a command's standard output, for tests
// that ask outside tools (python3-pil, ImageMagick, xdotool) what they see,
// and a program's status and standard error, for tests of what it says.
#include <sys/wait.h>

#include <cstdio>
#include <string>

// A word for the shell, whatever bytes it holds.
inline std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a command line (words already quoted) under timeout(1): its status
// (-1 when it did not exit) and every byte it wrote to standard error.
inline int run(const std::string &cmd, std::string &err, int seconds = 60)
{
    const std::string full = "timeout " + std::to_string(seconds) + " " + cmd + " 2>&1 >/dev/null";
    err.clear();
    FILE *p = popen(full.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        err.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The output with its trailing newlines and spaces cut; empty when the
// command cannot be started.
inline std::string shell_output(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}
