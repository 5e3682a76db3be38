#pragma once
// A deadline for a test that could block (an open of a FIFO, a read of a
// console): when it passes before the guard ends, the test executable ends
// with a failure instead of hanging the run.  Every system.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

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
