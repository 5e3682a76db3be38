#include "tests/support/test_process.h"

#include <process.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>

// _pclose gives the exit code itself.
int test_run(const std::string &command, std::string &output) {
    FILE *p = _popen(command.c_str(), "rb");
    if (!p)
        return -1;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        output.append(buf, n);
    return _pclose(p);
}

int test_process_id() { return _getpid(); }

int test_thread_count() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    int n = 0;
    DWORD self = GetCurrentProcessId();
    THREADENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == self)
            n++;
    CloseHandle(snap);
    return n;
}
