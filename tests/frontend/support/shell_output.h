#pragma once
// A shell command's standard output, for tests that ask outside tools
// (python3-pil, ImageMagick, xdotool) what they see.
#include <cstdio>
#include <string>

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
