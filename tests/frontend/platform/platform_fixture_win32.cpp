/*
 * Lists a folder's names through the wide-character Win32 search and returns them as UTF-8; a
 * folder that cannot be searched reads as empty.
 */
#include <windows.h>

#include "tests/frontend/platform/platform_fixture.h"

namespace platform_test {

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((native(dir).make_preferred().wstring() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    // The opening call has already found the first entry, so it is handled before the next is
    // asked for.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") out.push_back(utf8(fs::path(name)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return out;
}

} // namespace platform_test
