#include "core/host_args.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "core/win32_path.h"

void host_utf8_args(int &argc, char **&argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    // Kept for the life of the process, as main's own argv is.
    static std::vector<std::string> words;
    static std::vector<char *> pointers;
    words.clear();
    for (int i = 0; i < count; i++)
        words.push_back(win32_utf8(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string &w : words)
        pointers.push_back(w.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}
