// Windows: the console's events as quit requests (fe_quit_win32.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_quit_win32.h"

namespace {

// The wait of a console's close, short for the tests; put back after.
struct short_close_wait {
    const DWORD kept = fe_console_close_wait_ms;
    explicit short_close_wait(DWORD ms) { fe_console_close_wait_ms = ms; }
    ~short_close_wait() { fe_console_close_wait_ms = kept; }
};

} // namespace

// Each event asks for the end under its own name, which the exit line and
// the start's end print; Ctrl+C and Ctrl+Break let the program go on at
// once, a close waits for the main loop's end, since the system ends the
// process as soon as the handler returns.
TEST(QuitWin32, EachConsoleEventIsARequestUnderItsName)
{
    const short_close_wait wait(300);
    struct row {
        DWORD event;
        const char *name;
        bool waits;
    } const rows[] = {
        {CTRL_C_EVENT, "CTRL_C_EVENT", false},
        {CTRL_BREAK_EVENT, "CTRL_BREAK_EVENT", false},
        {CTRL_CLOSE_EVENT, "CTRL_CLOSE_EVENT", true},
        {CTRL_LOGOFF_EVENT, "CTRL_LOGOFF_EVENT", true},
        {CTRL_SHUTDOWN_EVENT, "CTRL_SHUTDOWN_EVENT", true},
    };
    for (const row &r : rows) {
        fe_take_quit_signal();
        std::atomic<bool> returned{false};
        std::atomic<BOOL> handled{FALSE};
        const auto start = std::chrono::steady_clock::now();
        // The system calls the handler on a thread of its own.
        std::thread system([&] {
            handled = fe_console_quit(r.event);
            returned = true;
        });
        while (!fe_quit_signal() && !returned)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool returned_by_then = returned;
        system.join();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(handled) << r.name;
        EXPECT_STREQ(fe_quit_signal_name(fe_quit_signal()), r.name);
        if (r.waits) {
            EXPECT_FALSE(returned_by_then) << r.name << ": the request comes before the handler's end";
            EXPECT_GE(took, std::chrono::milliseconds(300)) << r.name << ": it waits for the main loop";
        } else {
            EXPECT_LT(took, std::chrono::milliseconds(250)) << r.name << ": the program goes on";
        }
        EXPECT_NE(fe_take_quit_signal(), 0) << r.name;
        EXPECT_EQ(fe_quit_signal(), 0) << r.name << ": taken";
    }
    EXPECT_FALSE(fe_console_quit(99)) << "an event it does not know goes to the next handler";
    EXPECT_EQ(fe_quit_signal(), 0);
    EXPECT_STREQ(fe_quit_signal_name(12345), "CTRL_C_EVENT") << "the list's first for any other";
}

// A Ctrl+C typed at the console reaches the program through the handler
// fe_catch_quit_signals sets, not SDL's nor the C library's.
TEST(QuitWin32, CtrlCAtTheConsoleIsTheRequest)
{
    // A console of the test's own: the one it was started from has others
    // in it (ctest) that a Ctrl+C would reach too.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    SetConsoleCtrlHandler(nullptr, FALSE); // Ctrl+C not ignored, whoever started the test
    fe_take_quit_signal();
    fe_catch_quit_signals();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    for (int i = 0; i < 500 && !fe_quit_signal(); i++)
        Sleep(10);
    EXPECT_STREQ(fe_quit_signal_name(fe_take_quit_signal()), "CTRL_C_EVENT");
    FreeConsole();
}

// While a box is up the main loop does not run: a request ends the process
// at once with the box's status, and only then.
TEST(QuitWin32DeathTest, UnderABoxARequestEndsTheProcessWithItsStatus)
{
    EXPECT_EXIT(
        {
            fe_quit_ends_process(3);
            fe_console_quit(CTRL_BREAK_EVENT);
            _exit(0);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            fe_quit_ends_process(3);
            fe_quit_ends_process(0);
            fe_console_quit(CTRL_BREAK_EVENT);
            _exit(fe_take_quit_signal() != 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "the box closed: a request asks the main loop again";
}
