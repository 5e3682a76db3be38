/*
 * Runs a command under cmd.exe with its standard output on a pipe, and counts this process's
 * threads from a system snapshot. A run is created suspended, put in a job, then resumed, while a
 * second thread drains the pipe and the caller waits for cmd or the time limit. Ending the job
 * closes the write ends still open, which lets the reader finish, and only then is the collected
 * text handed over.
 */
#include "tests/support/test_process.h"

#include <process.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <thread>

namespace {

// An inheritable copy of one of this process's standard handles, or of the
// null device when it has none.
HANDLE inheritable(DWORD which) {
    HANDLE mine = GetStdHandle(which), copy = nullptr;
    if (mine && mine != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), mine, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return copy;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                       nullptr);
}

std::wstring wide(const std::string &utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

} // namespace

// cmd /s /c takes the line between the outer quotes as it is.  The command
// and what it starts run in a job that ends with the run, so nothing it
// started outlives the test.
int test_run(const std::string &command, std::string &output, int seconds) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0))
        return -1;
    // The pipe was made with both ends inheritable; the child is to get the write end alone.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inheritable(STD_INPUT_HANDLE);
    si.hStdOutput = write_end;
    si.hStdError = inheritable(STD_ERROR_HANDLE);
    std::wstring line = L"cmd.exe /d /s /c \"" + wide(command) + L"\"";
    PROCESS_INFORMATION pi{};
    // Suspended, so that cmd can start nothing before it is in the job. Handles must be inherited,
    // as the three in si are used by the child.
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &si, &pi);
    // Once the child has its copies these must go: with a write end still open here, ReadFile
    // would wait for ever and the join below with it.
    CloseHandle(write_end);
    CloseHandle(si.hStdInput);
    CloseHandle(si.hStdError);
    if (!started) {
        CloseHandle(read_end);
        if (job)
            CloseHandle(job);
        return -1;
    }
    if (job)
        AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    std::string got;
    // Read during the wait: a command that fills the pipe would block, and never exit, if nothing
    // drained it.
    std::thread reader([&] {
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0)
            got.append(buf, n);
    });
    int status = -1;
    if (WaitForSingleObject(pi.hProcess, seconds > 0 ? DWORD(seconds) * 1000 : INFINITE) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code))
            status = int(code);
    } else {
        status = 124;
    }
    // What it left running ends here, so the pipe's last writer goes.
    if (job) {
        TerminateJobObject(job, 124);
        CloseHandle(job);
    } else if (status == 124) {
        TerminateProcess(pi.hProcess, 124);
    }
    // After the join got has one user again, so it can be read without a lock.
    reader.join();
    CloseHandle(read_end);
    CloseHandle(pi.hProcess);
    output += got;
    return status;
}

std::string test_text(const std::string &output) {
    std::string text;
    // Drops a '\r' only before a '\n': "a\r\n" becomes "a\n", while a lone or last '\r' stays.
    for (size_t i = 0; i < output.size(); i++)
        if (output[i] != '\r' || i + 1 == output.size() || output[i + 1] != '\n')
            text += output[i];
    return text;
}

std::string test_quote(const std::string &word) {
    std::string q = "\"" + word;
    // Backslashes before the closing quote would escape it.
    for (size_t i = word.size(); i > 0 && word[i - 1] == '\\'; i--)
        q += '\\';
    return q + "\"";
}

int test_process_id() { return _getpid(); }

int test_thread_count() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    int n = 0;
    DWORD self = GetCurrentProcessId();
    THREADENTRY32 e;
    // Thread32First fails unless the size is set.
    e.dwSize = sizeof e;
    // A thread snapshot covers the whole system, so the owner has to be compared.
    for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == self)
            n++;
    CloseHandle(snap);
    return n;
}
