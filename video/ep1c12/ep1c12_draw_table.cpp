// The 512-entry table of blend routines and their names, in table order; the
// paths' tables; the named routines, which run the path chosen at start-up.
#include "core/host_cpu.h"
#include "video/ep1c12/ep1c12_draw_paths.h"

// The tables of the path in namespace EP1C12_NS.
#define EP1C12_PATH_ENTRY(dir, tr, tn, s, d) EP1C12_NS::ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d,
// EP1C12_NS is not a parameter: it is looked up where the macro is used, so each path defines it
// just before its table and undefines it straight after. The eight copies stand in the order
// ep1c12_copy_index must produce: trans adds 1, flipx 2 and tinted 4, so flipx, trans, tinted is
// entry 7. A swapped pair would still compile, but draw wrongly.
#define EP1C12_PATH_TABLES                                                                                  \
    {EP1C12_FOR_TABLE(EP1C12_PATH_ENTRY)},                                                                  \
    {                                                                                                       \
        EP1C12_NS::ep1c12_copy_fwd_opaque_raw, EP1C12_NS::ep1c12_copy_fwd_trans_raw,                        \
            EP1C12_NS::ep1c12_copy_flipx_opaque_raw, EP1C12_NS::ep1c12_copy_flipx_trans_raw,                \
            EP1C12_NS::ep1c12_copy_fwd_opaque_tinted, EP1C12_NS::ep1c12_copy_fwd_trans_tinted,              \
            EP1C12_NS::ep1c12_copy_flipx_opaque_tinted, EP1C12_NS::ep1c12_copy_flipx_trans_tinted,          \
    }

#define EP1C12_NS ep1c12_reference
const ep1c12_draw_path ep1c12_path_reference = {"reference", EP1C12_PATH_TABLES};
#undef EP1C12_NS
#define EP1C12_NS ep1c12_baseline
const ep1c12_draw_path ep1c12_path_baseline = {"baseline", EP1C12_PATH_TABLES};
#undef EP1C12_NS

#if defined(TB77_EP1C12_AVX2)
#define EP1C12_NS ep1c12_avx2
// Static, so other files reach it only through ep1c12_path_avx2() and have to face the null of a
// build without it.
static const ep1c12_draw_path path_avx2 = {"avx2", EP1C12_PATH_TABLES};
#undef EP1C12_NS
const ep1c12_draw_path *ep1c12_path_avx2() { return &path_avx2; }
#else
const ep1c12_draw_path *ep1c12_path_avx2() { return nullptr; }
#endif

namespace {

// The baseline until start-up has chosen, so that a draw before it (from
// another file's start-up code) is still right.
const ep1c12_draw_path *active = &ep1c12_path_baseline;
// Runs for its side effect; the value is always true. active holds a constant address, set before
// any start-up code runs, so its own initialiser cannot undo this choice. Both tests are needed:
// the host may lack AVX2, or the build may.
const bool chosen = [] {
    if (host_use_avx2() && ep1c12_path_avx2())
        active = ep1c12_path_avx2();
    return true;
}();

}  // namespace

// The cast only marks chosen as used and does not trigger the choice. A reference taken during
// start-up may stay on the baseline after active has moved on, so fetch it anew for each draw, as
// draw_command does.
const ep1c12_draw_path &ep1c12_active_path() {
    (void)chosen;
    return *active;
}

// Each call reads active afresh, so a pointer taken from ep1c12_draw_table follows the chosen
// path.
#define EP1C12_DEFINE_NAMED(dir, tr, tn, s, d)                                                      \
    void ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d(EP1C12_DRAW_PARAMS) {                        \
        active->draw[ep1c12_table_index(ep1c12_flip_##dir, ep1c12_trans_##tr, ep1c12_tint_##tn, s, d)]( \
            EP1C12_DRAW_ARGS);                                                                      \
    }
EP1C12_FOR_TABLE(EP1C12_DEFINE_NAMED)
#undef EP1C12_DEFINE_NAMED

#define EP1C12_DEFINE_NAMED_COPY(dir, tr, how, tinted)                                                      \
    void ep1c12_copy_##dir##_##tr##_##how(EP1C12_DRAW_PARAMS) {                                             \
        active->copy[ep1c12_copy_index(ep1c12_flip_##dir, ep1c12_trans_##tr, tinted)](EP1C12_DRAW_ARGS);    \
    }
EP1C12_DEFINE_NAMED_COPY(fwd, trans, raw, false)
EP1C12_DEFINE_NAMED_COPY(flipx, trans, raw, false)
EP1C12_DEFINE_NAMED_COPY(fwd, opaque, raw, false)
EP1C12_DEFINE_NAMED_COPY(flipx, opaque, raw, false)
EP1C12_DEFINE_NAMED_COPY(fwd, trans, tinted, true)
EP1C12_DEFINE_NAMED_COPY(flipx, trans, tinted, true)
EP1C12_DEFINE_NAMED_COPY(fwd, opaque, tinted, true)
EP1C12_DEFINE_NAMED_COPY(flipx, opaque, tinted, true)
#undef EP1C12_DEFINE_NAMED_COPY

#define EP1C12_TABLE_ENTRY(dir, tr, tn, s, d) ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d,
#define EP1C12_TABLE_NAME(dir, tr, tn, s, d) "ep1c12_draw_" #dir "_" #tr "_" #tn "_s" #s "_d" #d,

const ep1c12_draw_routine ep1c12_draw_table[512] = {EP1C12_FOR_TABLE(EP1C12_TABLE_ENTRY)};
// Made from the same list as the routines, so one index serves both tables: flipx, trans, tinted,
// 3, 4 gives "ep1c12_draw_flipx_trans_tinted_s3_d4".
const char *const ep1c12_draw_table_names[512] = {EP1C12_FOR_TABLE(EP1C12_TABLE_NAME)};
