#pragma once
// Guards for tests of hostile files: a deadline, so that a blocked open
// fails the test binary instead of hanging the run, two ways to check
// without root's rights (a child process as nobody, or a file this thread
// cannot read), so that permission cases hold for every user, and a child
// process that cannot outlive its test.
#include <gtest/gtest.h>

#include "tests/core/test_deadline.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// A pid that no process has any more (a child that ended and was reaped),
// as the name of a file left by a killed write carries.
inline std::string ended_pid() {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return std::to_string(pid);
}

// A child process that ends with its scope, also when an assertion returns
// from the test before the test ends it: its end signal (SIGTERM, for a
// program that saves on the way out; SIGKILL for a forked copy of the test
// itself), a bounded wait, then SIGKILL; always reaped, so it holds no
// lock, pipe or display after its test.
class scoped_child {
public:
    scoped_child() = default;
    explicit scoped_child(pid_t pid, int end_signal = SIGTERM) : pid_(pid), end_signal_(end_signal) {}
    ~scoped_child() { stop(); }
    scoped_child(const scoped_child &) = delete;
    scoped_child &operator=(const scoped_child &) = delete;
    scoped_child &operator=(pid_t pid) {
        stop();
        pid_ = pid;
        status_ = -1;
        return *this;
    }
    pid_t pid() const { return pid_; }
    // True when it has ended by itself (it is reaped then).
    bool ended() {
        if (pid_ <= 0) return true;
        const pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == 0 || (r < 0 && errno != ECHILD)) return false;
        pid_ = -1;
        return true;
    }
    // Ends it and reaps it; its wait status (-1 when there was none).
    int stop() { return stop(end_signal_); }
    int stop(int signal, int grace_seconds = 20) {
        if (pid_ <= 0) return status_;
        kill(pid_, signal);
        for (int i = 0; i < grace_seconds * 50 && !ended(); i++) usleep(20000);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int end_signal_ = SIGTERM;
    int status_ = -1;
};

// In-process, for checks that need the program's state afterwards: makes a
// file unreadable to this thread, also when the tests run as root: mode
// 000, and for as long as the guard lives the two capabilities that let
// root read any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are lowered
// from the thread's effective set.  Writing into folders the thread owns
// still works, so the program can save beside the file.
class unreadable_file {
public:
    explicit unreadable_file(const std::string &path) {
        chmod(path.c_str(), 0);
        if (syscall(SYS_capget, &header_, saved_) == 0) {
            __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
            lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
        }
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        works_ = fd < 0;
        if (fd >= 0) close(fd);
    }
    ~unreadable_file() {
        if (lowered_) syscall(SYS_capset, &header_, saved_);
    }
    unreadable_file(const unreadable_file &) = delete;
    unreadable_file &operator=(const unreadable_file &) = delete;
    // False when this process reads the file all the same.
    bool works() const { return works_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
    bool works_ = false;
};
