// The last words on Windows: a box in the program's own process, faults
// caught by the unhandled-exception filter, and the session's end in place
// of a lost display.
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "frontend/app/fe_app.h"
#include "frontend/app/fe_last_words.h"
#include "frontend/app/fe_last_words_win32.h"
#include "frontend/fe_context.h"
#include "frontend/menu/fe_dialogs.h"
#include "frontend/platform/fe_platform.h"

namespace {

struct exception_name {
    DWORD code;
    const char *name;
};
const exception_name exception_names[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
    {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
    {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
    {EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
    {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
    {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
};

// Set by the first fault: a fault after it (in the report, or on another
// thread) ends the process at once.
std::atomic<bool> faulted{false};
// Set by the report once its line is logged: from then on it shows the box,
// which waits for the player.
std::atomic<bool> logged{false};

// How long the report may take to log its line.  It allocates, and the
// fault may have come inside the allocator, holding its lock: a report
// that never logs must not hold the process for ever.
constexpr DWORD log_wait_ms = 5000;

// The report's stack: a thread of its own, since the faulting one may have
// none left (EXCEPTION_STACK_OVERFLOW).
constexpr SIZE_T report_stack = 1 << 20;
// What an overflowing thread keeps for the exception's dispatch and the
// filter, which start that thread: with only the system's few pages left
// the dispatch itself overflows, and the process ends unreported.
constexpr ULONG overflow_reserve = 64 << 10;

// "C:\...\vantrelle.exe" as "vantrelle.exe", in UTF-8; "" when unknown.
void module_name(HMODULE module, char *out, size_t capacity)
{
    out[0] = 0;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    const wchar_t *base = path;
    for (const wchar_t *p = path; *p; p++)
        if (*p == L'\\' || *p == L'/')
            base = p + 1;
    if (WideCharToMultiByte(CP_UTF8, 0, base, -1, out, int(capacity), nullptr, nullptr) == 0)
        out[0] = 0;
}

DWORD WINAPI report(void *record)
{
    const EXCEPTION_RECORD &r = *static_cast<const EXCEPTION_RECORD *>(record);
    char what[400];
    fe_describe_exception(r, what, sizeof what);
    log_printf("fault: %s; the program cannot go on", what);
    // Standard error is buffered where it is no console, and the process
    // is terminated, not ended: the line goes out now.
    fflush(stderr);
    logged = true;
    char text[700], breaks[sizeof text];
    fe_box_text(text, breaks, sizeof text,
                "The program stopped on a fault of its own (%s).\n\n"
                "Nothing was saved after it: NVRAM, settings and the autosave are as they were "
                "last saved.",
                what);
    // No parent: the game's window belongs to a thread that may be the one
    // stopped here, and a box owned by it would wait on that thread.
    fe_show_box(text, nullptr, int(r.ExceptionCode), breaks);
    return 0;
}

LONG WINAPI fault_filter(EXCEPTION_POINTERS *fault)
{
    const UINT status = fault->ExceptionRecord->ExceptionCode;
    if (faulted.exchange(true))
        TerminateProcess(GetCurrentProcess(), status);
    if (HANDLE t = CreateThread(nullptr, report_stack, report, fault->ExceptionRecord, 0, nullptr)) {
        if (WaitForSingleObject(t, log_wait_ms) == WAIT_TIMEOUT && logged.load())
            WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    // Nothing at exit, not even a flush (the fault may hold a stream's
    // lock): the process's memory is what faulted.  The log's lines are on
    // disk already, standard error flushed by the report.
    TerminateProcess(GetCurrentProcess(), status);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool save_on_session_end = true;
HWND watched_window = nullptr;
WNDPROC sdl_window_proc = nullptr;

LRESULT CALLBACK session_watch(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_ENDSESSION && wparam)
        fe_end_lost("the session is ending", save_on_session_end);
    return CallWindowProcW(sdl_window_proc, window, message, wparam, lparam);
}

} // namespace

void fe_describe_exception(const EXCEPTION_RECORD &r, char *out, size_t capacity)
{
    const char *name = nullptr;
    for (const exception_name &e : exception_names)
        if (e.code == r.ExceptionCode)
            name = e.name;
    char code[32];
    if (!name) {
        snprintf(code, sizeof code, "exception 0x%08lX", static_cast<unsigned long>(r.ExceptionCode));
        name = code;
    }
    // Where: the module and the offset in it, which the map file names.
    char where[320];
    HMODULE module = nullptr;
    char module_file[MAX_PATH * 3] = "";
    const auto address = reinterpret_cast<uintptr_t>(r.ExceptionAddress);
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(r.ExceptionAddress), &module))
        module_name(module, module_file, sizeof module_file);
    if (module_file[0])
        snprintf(where, sizeof where, "%.260s+0x%llx", module_file,
                 static_cast<unsigned long long>(address - reinterpret_cast<uintptr_t>(module)));
    else
        snprintf(where, sizeof where, "0x%016llx", static_cast<unsigned long long>(address));
    // A bad access says what it tried where.
    char access[64] = "";
    if ((r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || r.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        r.NumberParameters >= 2) {
        const ULONG_PTR kind = r.ExceptionInformation[0];
        const char *verb = kind == 0 ? "reading" : kind == 1 ? "writing" : kind == 8 ? "running" : "using";
        snprintf(access, sizeof access, ", %s 0x%016llx", verb,
                 static_cast<unsigned long long>(r.ExceptionInformation[1]));
    }
    snprintf(out, capacity, "%s at %s%s", name, where, access);
}

void fe_box_opens(int status)
{
    fe_quit_ends_process(status);
}

void fe_box_closed()
{
    fe_quit_ends_process(0);
}

void fe_catch_crashes()
{
    SetUnhandledExceptionFilter(fault_filter);
    // The thread that runs the game: where a runaway recursion would be.
    ULONG reserve = overflow_reserve;
    SetThreadStackGuarantee(&reserve);
}

// A window on Windows does not lose its display: the window system is part
// of the system, not a server at the other end of a connection, and no
// other process can destroy the program's window.  What does go away under
// it is the session (a sign-out, a shutdown), which ends the process soon
// after telling the window: that ends it as a lost X display does, saved
// as a window close saves.  The messages come in SDL's event pump, between
// frames, or in a box's wait.
void fe_watch_display(bool save)
{
    save_on_session_end = save;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_fe.window || !SDL_GetWindowWMInfo(g_fe.window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return;
    const HWND window = info.info.win.window;
    if (window == watched_window)
        return;
    sdl_window_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(session_watch)));
    watched_window = window;
}

void fe_notice_display_loss() {}
