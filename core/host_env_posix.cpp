/*
 * Hands over to setenv, whose 1 replaces an existing value.
 */
#include "core/host_env.h"

#include <cstdlib>

bool host_set_env(const char *name, const char *value) { return setenv(name, value, 1) == 0; }

void host_unset_env(const char *name) { unsetenv(name); }
