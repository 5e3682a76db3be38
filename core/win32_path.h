#pragma once
// The Windows file-system calls take UTF-16; every path in the program is
// UTF-8.  Windows builds only.
#include <cstddef>
#include <string>

// The longest path, in UTF-8 bytes, that any call is given.
constexpr size_t win32_path_bytes_max = 2047;

// The UTF-16 form of a UTF-8 path, for a call of the W family.  False (and
// `wide` empty) for text that is not UTF-8 or a path longer than
// win32_path_bytes_max, which no call may be given cut.
bool win32_wide(const std::string &utf8, std::wstring &wide);
// The UTF-8 form of a name the system gave; empty when it holds no valid
// UTF-16 (an unpaired surrogate).
std::string win32_utf8(const wchar_t *wide);
// A Win32 error code as the errno value whose strerror text says the same,
// so that messages read alike on both systems (EIO for codes with no match).
int win32_errno(unsigned long error);
// The errno value for a call on `path` that failed with `error`: as
// win32_errno, but ENOTDIR where the path goes through something that is no
// folder, as POSIX says it, where Win32 says only that the path was not
// found.
int win32_path_errno(const std::wstring &path, unsigned long error);
// The same for a call on two paths (a rename): either may be in the way.
int win32_path_errno(const std::wstring &from, const std::wstring &to, unsigned long error);
