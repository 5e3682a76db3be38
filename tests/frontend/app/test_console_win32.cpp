// Windows: the game's streams when it is started with them redirected (a
// test harness, `vantrelle --help > file`): the redirection wins over the
// console it attaches to.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

HANDLE inheritable_file(const fs::path &p)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// fe_console_program.exe, built beside the test.
fs::path console_program()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / L"fe_console_program.exe";
}

// Runs the program with the given handles; its status.
DWORD run(HANDLE out, HANDLE err, DWORD flags)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + console_program().wstring() + L"\"";
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi))
        return 1000 + GetLastError();
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD status = 999;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return status;
}

} // namespace

TEST(ConsoleWin32, StreamsRedirectedToFilesStayThere)
{
    std::random_device seed;
    const fs::path dir = fs::temp_directory_path() / ("fe_console_" + std::to_string(seed()));
    fs::create_directories(dir);
    struct row {
        const char *why;
        bool out_given, err_given;
    } const rows[] = {
        {"both redirected", true, true},
        {"only standard output", true, false},
        {"only standard error", false, true},
    };
    for (const row &r : rows) {
        const HANDLE out = r.out_given ? inheritable_file(dir / "out.txt") : nullptr;
        const HANDLE err = r.err_given ? inheritable_file(dir / "err.txt") : nullptr;
        EXPECT_EQ(run(out, err, 0), 0u) << r.why;
        if (out)
            CloseHandle(out);
        if (err)
            CloseHandle(err);
        if (r.out_given) {
            EXPECT_EQ(read(dir / "out.txt"), "to standard output\r\n") << r.why;
        }
        if (r.err_given) {
            EXPECT_EQ(read(dir / "err.txt"), "to standard error\r\n") << r.why;
        }
    }
    // No console to attach to and nothing given: it writes nowhere, and runs.
    EXPECT_EQ(run(nullptr, nullptr, DETACHED_PROCESS), 0u);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
