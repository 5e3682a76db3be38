#pragma once
// An X server of our own for tests in a real window, on a free display
// number with a screen of the given size; ended with the object.  Suites
// start theirs side by side.  A number is ours once the server writes it on
// its -displayfd pipe, which it does when it takes connections: its lock
// file and socket come before that, and a client started between the two
// is refused.  A server that finds the number taken ends, closing the pipe.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <string>

#include "tests/core/test_guard.h"

struct test_xvfb {
    scoped_child server;
    std::string display;  // ":N" once started

    // The numbers tried, as many as the Python sessions (xsession.py) try.
    static constexpr int tried = 200;

    // TB77_XVFB_FIRST's number: 1 to 5 ASCII digits, as the Python sessions
    // read it; -1 for anything else.
    static int given_first(const char *text)
    {
        const size_t n = text ? strlen(text) : 0;
        return n > 0 && n <= 5 && strspn(text, "0123456789") == n ? atoi(text) : -1;
    }

    // From TB77_XVFB_FIRST when that is set, to keep clear of other servers
    // on a shared machine; else from first + this process's id modulo 300.
    bool start(int first, const char *screen = "1280x800x24")
    {
        const int given = given_first(getenv("TB77_XVFB_FIRST"));
        const int base = given >= 0 ? given : first + int(getpid() % 300);
        for (int n = base; n < base + tried; n++) {
            const std::string number = std::to_string(n);
            if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 ||
                access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0)
                continue;
            int ready[2];
            if (pipe2(ready, O_CLOEXEC) != 0)
                return false;
            // Made before the fork: the child of a threaded test only execs.
            const std::string name = ":" + number, told = std::to_string(ready[1]);
            server = fork();
            if (server.pid() == 0) {
                fcntl(ready[1], F_SETFD, 0);  // the server's end stays open across exec
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                // -noreset, as the Python sessions: a reset when the last
                // client leaves closes a connection just taken.
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                       "-displayfd", told.c_str(), (char *)nullptr);
                _exit(127);
            }
            close(ready[1]);
            const std::string said = read_line(ready[0], 30000);
            close(ready[0]);
            if (said == number) {
                display = name;
                return true;
            }
            server.stop();
        }
        return false;
    }

    void stop() { server.stop(); }

private:
    // Up to the first newline, within the time; empty when the pipe closes
    // or the time runs out first.
    static std::string read_line(int fd, int milliseconds)
    {
        std::string said;
        for (int waited = 0; said.empty() || said.back() != '\n'; waited += 100) {
            pollfd p{fd, POLLIN, 0};
            if (waited >= milliseconds)
                return "";
            const int r = poll(&p, 1, 100);
            if (r < 0)
                return "";
            if (r == 0)
                continue;
            char part[64];
            const ssize_t n = read(fd, part, sizeof part);
            if (n <= 0)
                return "";
            said.append(part, size_t(n));
        }
        said.pop_back();
        return said;
    }
};
