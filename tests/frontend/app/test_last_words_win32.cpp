// Windows: a fault the program does not handle, logged and ended with its
// exception's code (fe_last_words_win32.cpp).
#include <gtest/gtest.h>

#include <windows.h>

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
            _exit(recurse(0));
        },
        testing::ExitedWithCode(int(EXCEPTION_STACK_OVERFLOW)), "fault: EXCEPTION_STACK_OVERFLOW at ");
}
