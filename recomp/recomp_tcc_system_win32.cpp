#include "recomp/recomp_tcc_system.h"

#include <libtcc.h>

// TinyCC's own stack probe (its win32/lib/chkstk.S, assembled under this
// name): a PE function whose frame passes 4 KB calls __chkstk with the size
// in EAX, and the probe touches each page below the stack in turn, so that
// the guard page grows it, and builds the frame itself.
extern "C" void recomp_tcc_chkstk();

void recomp_tcc_system_symbols(TCCState *s) {
    tcc_add_symbol(s, "__chkstk", reinterpret_cast<const void *>(&recomp_tcc_chkstk));
}
