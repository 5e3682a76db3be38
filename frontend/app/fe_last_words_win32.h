#pragma once
// What the fault filter of fe_last_words_win32.cpp says; Windows builds
// only.
#include <windows.h>

#include <cstddef>

// A fault in one line: the exception's name (its code when it has none),
// the module and offset it came at, and for a bad access what it tried
// where ("EXCEPTION_ACCESS_VIOLATION at vantrelle.exe+0x1a2b, writing
// 0x0000000000000010").
void fe_describe_exception(const EXCEPTION_RECORD &r, char *out, size_t capacity);
