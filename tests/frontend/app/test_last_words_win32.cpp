// Windows: a fault the program does not handle, logged and ended with its
// exception's code (fe_last_words_win32.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <climits>
#include <string>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_last_words_win32.h"
#include "frontend/fe_context.h"

namespace {

std::string described(DWORD code, void *address, std::initializer_list<ULONG_PTR> information = {})
{
    EXCEPTION_RECORD r{};
    r.ExceptionCode = code;
    r.ExceptionAddress = address;
    for (ULONG_PTR v : information)
        r.ExceptionInformation[r.NumberParameters++] = v;
    char out[400];
    fe_describe_exception(r, out, sizeof out);
    return out;
}

// An address inside this program's own file, and its offset there.
void *inside_the_program(uintptr_t *offset)
{
    const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    *offset = 0x1000;
    return reinterpret_cast<void *>(base + *offset);
}

// The test program's file name, as the line names the module.
std::string program_name()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p = path;
    return p.substr(p.find_last_of("\\/") + 1);
}

[[noreturn]] void write_through_null()
{
    *static_cast<volatile int *>(nullptr) = 1;
    _exit(0);
}

int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return depth == INT_MAX ? 0 : recurse(depth + 1) + frame[0];
}

// One frame larger than any thread's stack: the overflow comes at its
// first touch of the guard, with the whole stack above it free for the
// exception's dispatch on every system.
[[gnu::noinline]] int beyond_the_stack()
{
    volatile char frame[64 << 20];
    frame[0] = 1;
    return frame[0];
}

// Wine's stacks are committed whole with one guard page at their end, and
// it keeps no guarantee (SetThreadStackGuarantee): what a small frame's
// overflow leaves below it is too little for the dispatch, and the thread
// ends unreported.
bool under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Faults in a run nobody attends: no box waits for a player.
void unattended()
{
    g_fe.frame_limit = 1;
    fe_catch_crashes();
}

} // namespace

// The line says what the fault was and where, as a map file finds it.
TEST(LastWordsWin32, AFaultInOneLine)
{
    uintptr_t offset = 0;
    void *at = inside_the_program(&offset);
    char hex[32];
    snprintf(hex, sizeof hex, "+0x%llx", static_cast<unsigned long long>(offset));
    const std::string where = program_name() + hex;
    struct row {
        const char *why;
        std::string line, expected;
    } const rows[] = {
        {"a write through a bad pointer", described(EXCEPTION_ACCESS_VIOLATION, at, {1, 0x10}),
         "EXCEPTION_ACCESS_VIOLATION at " + where + ", writing 0x0000000000000010"},
        {"a read", described(EXCEPTION_ACCESS_VIOLATION, at, {0, 0}),
         "EXCEPTION_ACCESS_VIOLATION at " + where + ", reading 0x0000000000000000"},
        {"a jump into data", described(EXCEPTION_ACCESS_VIOLATION, at, {8, 0x1234}),
         "EXCEPTION_ACCESS_VIOLATION at " + where + ", running 0x0000000000001234"},
        {"no parameters: nothing more said", described(EXCEPTION_ACCESS_VIOLATION, at),
         "EXCEPTION_ACCESS_VIOLATION at " + where},
        {"another exception by its name", described(EXCEPTION_STACK_OVERFLOW, at),
         "EXCEPTION_STACK_OVERFLOW at " + where},
        {"one with no name by its code", described(0xE0000001, at), "exception 0xE0000001 at " + where},
        {"outside every module: the address", described(EXCEPTION_ILLEGAL_INSTRUCTION, reinterpret_cast<void *>(0x1234)),
         "EXCEPTION_ILLEGAL_INSTRUCTION at 0x0000000000001234"},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.line, r.expected) << r.why;
}

// A fault ends the process with its code, as Windows' own end would, after
// the line in the log (on standard error here); the stack it overflowed is
// not the one the report runs on.
TEST(LastWordsWin32DeathTest, AFaultEndsTheProcessWithItsCode)
{
    EXPECT_EXIT(
        {
            unattended();
            write_through_null();
        },
        testing::ExitedWithCode(int(EXCEPTION_ACCESS_VIOLATION)),
        "fault: EXCEPTION_ACCESS_VIOLATION at .*, writing 0x0000000000000000; the program cannot go on");
    EXPECT_EXIT(
        {
            unattended();
            _exit(beyond_the_stack());
        },
        testing::ExitedWithCode(int(EXCEPTION_STACK_OVERFLOW)), "fault: EXCEPTION_STACK_OVERFLOW at ");
}

// A runaway recursion of small frames leaves the dispatch only what the
// program kept for it.
TEST(LastWordsWin32DeathTest, ARunawayRecursionIsReported)
{
    if (under_wine())
        GTEST_SKIP() << "Wine keeps no stack guarantee: a small frame's overflow leaves the dispatch no room";
    EXPECT_EXIT(
        {
            unattended();
            _exit(recurse(0));
        },
        testing::ExitedWithCode(int(EXCEPTION_STACK_OVERFLOW)), "fault: EXCEPTION_STACK_OVERFLOW at ");
}

// The session's end (a sign-out, a shutdown) under the window ends the
// process as a lost display does: the reason logged, the display-lost
// status (nothing saved here: the watch says so, as after shutdown's
// saves).  An end the session took back is nothing.
TEST(LastWordsWin32DeathTest, TheSessionsEndIsTheDisplayLost)
{
    // Wine without an X display starts SDL's video but makes no window.
    const bool window = SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    const std::string why = SDL_GetError();
    SDL_Quit();
    if (!window)
        GTEST_SKIP() << "no window can be made: " << why;
    const auto ending = [](WPARAM really) {
        SDL_Init(SDL_INIT_VIDEO);
        g_fe.window = SDL_CreateWindow("session", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!g_fe.window || !SDL_GetWindowWMInfo(g_fe.window, &info))
            _exit(99);
        fe_watch_display(false);
        SendMessageW(info.info.win.window, WM_ENDSESSION, really, 0);
        _exit(0);
    };
    EXPECT_EXIT(ending(TRUE), testing::ExitedWithCode(FE_EXIT_DISPLAY_LOST), "the session is ending");
    EXPECT_EXIT(ending(FALSE), testing::ExitedWithCode(0), "");
}
