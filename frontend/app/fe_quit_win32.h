#pragma once
// The console's events as fe_quit_win32.cpp takes them; Windows builds
// only (its tests call the handler as the system does).
#include <windows.h>

// The handler SetConsoleCtrlHandler is given: Ctrl+C and Ctrl+Break only
// ask for the end; a console's close (and a session's end) also wait, up to
// fe_console_close_wait_ms, for the end the main loop makes, since the
// system ends the process when the handler returns.  FALSE for an event it
// does not know.
BOOL WINAPI fe_console_quit(DWORD event);
// Longer than the system gives a process to end after such an event.
extern DWORD fe_console_close_wait_ms;
