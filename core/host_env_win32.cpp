#include "core/host_env.h"

#include <cstdlib>

// The C runtime's copy of the environment is the one getenv reads and the
// one programs started with it inherit.
bool host_set_env(const char *name, const char *value) {
    if (!value[0]) {
        _putenv_s(name, "");
        return false;
    }
    return _putenv_s(name, value) == 0;
}

void host_unset_env(const char *name) { _putenv_s(name, ""); }
