#pragma once
// The host's calendar: one implementation per system (host_time_posix.cpp,
// host_time_win32.cpp).
#include <ctime>

// The local time of `when`, as localtime gives it but safe beside other
// threads.  False (and `out` untouched) when the system cannot tell.
bool host_local_time(std::time_t when, std::tm &out);
