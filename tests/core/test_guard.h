#pragma once
// Guards for tests of hostile files: a deadline, so that a blocked open
// fails the test binary instead of hanging the run, and a way to run a check
// without root's rights, so that permission cases hold for every user.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class test_deadline {
public:
    explicit test_deadline(int seconds)
        : watcher([this, seconds] {
              std::unique_lock<std::mutex> lock(m);
              if (!cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                  std::fprintf(stderr, "test blocked for %d s\n", seconds);
                  std::fflush(nullptr);
                  std::_Exit(1);
              }
          }) {}
    ~test_deadline() {
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        watcher.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watcher;
};

// Runs `fn` in a child process, as nobody when the tests run as root; true
// when fn returned true.
inline bool as_unprivileged(const std::function<bool()> &fn) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
