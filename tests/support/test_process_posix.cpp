/*
 * Runs commands through popen, with timeout(1) in front when there is a limit, and counts threads
 * as the entries of /proc/self/task, giving 0 when that folder cannot be opened.
 */
#include "tests/support/test_process.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int test_run(const std::string &command, std::string &output, int seconds) {
    const std::string line = seconds > 0 ? "timeout " + std::to_string(seconds) + " " + command : command;
    FILE *p = popen(line.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        output.append(buf, n);
    int status = pclose(p);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string test_text(const std::string &output) { return output; }

std::string test_quote(const std::string &word) {
    std::string q = "'";
    // Nothing can be escaped inside sh's single quotes, so a quote closes the word, adds \' and
    // opens it again: it's becomes 'it'\''s'.
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int test_process_id() { return int(getpid()); }

int test_thread_count() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                n++;
        closedir(d);
    }
    return n;
}
