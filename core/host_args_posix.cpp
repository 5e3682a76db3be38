/*
 * Leaves argv and the streams as they are.
 */
#include "core/host_args.h"

void host_utf8_args(int &, char **&) {}

void host_plain_stdio() {}
