/*
 * Polls test_thread_count every 10 ms, until it equals a wanted value or gives the same count 20
 * times running; when the tries run out it returns the last count read.
 */
#include "tests/support/test_process.h"

#include <chrono>
#include <thread>

namespace {
void pause_a_moment() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
}  // namespace

int test_settled_thread_count(int want) {
    int n = test_thread_count();
    for (int i = 0; i < 100 && n != want; i++) {
        pause_a_moment();
        n = test_thread_count();
    }
    return n;
}

int test_steady_thread_count() {
    int n = test_thread_count();
    for (int i = 0, still = 0; i < 200 && still < 20; i++) {
        pause_a_moment();
        const int now = test_thread_count();
        still = now == n ? still + 1 : 0;
        n = now;
    }
    return n;
}
