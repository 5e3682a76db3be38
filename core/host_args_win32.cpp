/*
 * Rebuilds argv as UTF-8 from the wide command line, and puts standard output and error in binary
 * mode.
 */
#include "core/host_args.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/win32_path.h"

void host_utf8_args(int &argc, char **&argv) {
    int n = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide)
        return;
    // Kept for the life of the process, as main's own argv is.
    static std::vector<std::string> text;
    static std::vector<char *> pointers;
    text.clear();
    for (int i = 0; i < n; i++)
        text.push_back(win32_utf8(wide[i]));
    LocalFree(wide);
    pointers.clear();
    // Pointers are taken only once text is complete, since growing the vector may move the
    // strings.
    for (std::string &t : text)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    argc = n;
    argv = pointers.data();
}

void host_plain_stdio() {
    // Text already buffered goes out under the old mode.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
