#include "recomp/recomp_tcc_system.h"

// The ELF target grows a frame of any size with one stack adjustment: it
// calls no helper of its own.
void recomp_tcc_system_symbols(TCCState *) {}
