#pragma once
// The command line and standard streams of a program as the rest of the
// code expects them on every system: one implementation per system
// (host_args_posix.cpp, host_args_win32.cpp).  Called first thing in main.

// Makes argv UTF-8, as paths are everywhere else.  POSIX systems pass the
// bytes as they are (nothing to do); on Windows main's argv is in the ANSI
// code page, which loses every character outside it, so argv is replaced,
// for the life of the process, by the UTF-8 form of the UTF-16 command line.
void host_utf8_args(int &argc, char **&argv);

// Makes standard output and error carry the bytes written as they are: on
// Windows no CR is put before each LF, so what a tool prints, and a file it
// is redirected to, are the same bytes on every system.
void host_plain_stdio();
