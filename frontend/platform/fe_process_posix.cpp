/*
 * An empty body lets main make the same call everywhere.
 */
#include "frontend/platform/fe_process.h"

void fe_attach_console() {}
