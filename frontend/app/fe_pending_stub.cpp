// Least-that-works stand-ins for calls whose owners have not landed yet;
// weak, so the real ones replace them as they arrive.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/safe_file.h"
#include "frontend/app/fe_pending.h"
#include "frontend/fe_context.h"

#define WEAK __attribute__((weak))




