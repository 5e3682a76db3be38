#pragma once
// The helpers this system's TinyCC target calls from translated code that
// the process has to provide (recomp_tcc_system_posix.cpp,
// recomp_tcc_system_win32.cpp).
struct TCCState;

// Adds them to a compilation state before its code is relocated.
void recomp_tcc_system_symbols(TCCState *s);
