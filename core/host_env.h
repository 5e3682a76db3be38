#pragma once
// Setting the process's environment: one implementation per system
// (host_env_posix.cpp, host_env_win32.cpp).  Reading it is std::getenv.

// Sets `name` to `value` for this process and the programs it starts.  False
// when the system refuses, or cannot hold the value: Windows has no empty
// variables (setting one there removes it).
bool host_set_env(const char *name, const char *value);
void host_unset_env(const char *name);
