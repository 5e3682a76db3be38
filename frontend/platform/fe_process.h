#pragma once
// What the program's process is given by the system it runs on, beyond the
// command line (core/host_args.h).  One implementation per system
// (fe_process_posix.cpp, fe_process_win32.cpp).

// Makes standard output and error reach the console the program was started
// from, for --help, the usage errors and the log's lines.  POSIX systems
// give every program its terminal: nothing to do.  On Windows the program
// is built for the window system and gets no console: it attaches to its
// parent's, when that has one, and writes there each stream it was not
// given; a stream redirected to a file, a pipe or a device stays where it
// was sent.  First thing in main, before anything is written.
void fe_attach_console();
