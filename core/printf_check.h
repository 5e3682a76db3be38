#pragma once
// The format check for functions that format like printf.  MinGW's "printf"
// archetype is the Microsoft runtime's, which knows no %zu or %lld; the
// formatting the program gets there is MinGW's own (the C++ library asks for
// it), whose archetype is gnu_printf.  Clang knows no gnu_printf.
#if defined(__MINGW32__)
#define TB77_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(gnu_printf, format_index, first_arg)))
#else
#define TB77_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#endif
