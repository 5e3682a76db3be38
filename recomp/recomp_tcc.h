#pragma once
// TinyCC keeps its compiler state in globals, so every call into libtcc in
// the process goes through here, one thread at a time.
struct TCCState;

// Deletes a compilation state and the code it owns; null is allowed.
void recomp_tcc_delete(TCCState *state);
