// The frontend context, until the start-up module defines it.
#include "frontend/fe_context.h"
fe_context g_fe;
