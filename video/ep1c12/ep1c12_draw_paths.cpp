// The paths' tables, the routine names in table order, and the start-up
// choice of path.
#include <cstring>

#include "core/host_cpu.h"
#include "video/ep1c12/ep1c12_draw_paths.h"

// The tables of the path in namespace EP1C12_NS.
#define EP1C12_PATH_DRAW(dir, tr, tn, s, d) EP1C12_NS::ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d,
#define EP1C12_PATH_COPY(dir, tr, how) EP1C12_NS::ep1c12_copy_##dir##_##tr##_##how,
// EP1C12_NS is expanded only where this macro is used, so each table below takes its routines from
// the namespace defined just before it; the two brace lists fill `draw` and `copy` in member
// order.
#define EP1C12_PATH_TABLES {EP1C12_FOR_TABLE(EP1C12_PATH_DRAW)}, {EP1C12_FOR_COPIES(EP1C12_PATH_COPY)}

#define EP1C12_NS ep1c12_tables
const ep1c12_draw_path ep1c12_path_tables = {"tables", EP1C12_PATH_TABLES};
#undef EP1C12_NS
#define EP1C12_NS ep1c12_baseline
const ep1c12_draw_path ep1c12_path_baseline = {"baseline", EP1C12_PATH_TABLES};
#undef EP1C12_NS

#if defined(TB77_EP1C12_AVX2)
#define EP1C12_NS ep1c12_avx2
static const ep1c12_draw_path path_avx2 = {"avx2", EP1C12_PATH_TABLES};
#undef EP1C12_NS
const ep1c12_draw_path *ep1c12_path_avx2() { return &path_avx2; }
#else
// The null makes ep1c12_active_path settle on the baseline whatever the processor offers.
const ep1c12_draw_path *ep1c12_path_avx2() { return nullptr; }
#endif

const ep1c12_draw_path &ep1c12_active_path() {
    // The static reference is bound once, so later calls skip the tests; the null check must stay
    // ahead of the dereference.
    static const ep1c12_draw_path &chosen =
        host_has_avx2() && !host_baseline_forced() && ep1c12_path_avx2() ? *ep1c12_path_avx2() : ep1c12_path_baseline;
    return chosen;
}

#define EP1C12_DRAW_NAME(dir, tr, tn, s, d) "ep1c12_draw_" #dir "_" #tr "_" #tn "_s" #s "_d" #d,
#define EP1C12_COPY_NAME(dir, tr, how) "ep1c12_copy_" #dir "_" #tr "_" #how,
// Built from the same list macro as the `draw` arrays, so entry e here names the routine at
// draw[e] in each path.
const char *const ep1c12_draw_table_names[512] = {EP1C12_FOR_TABLE(EP1C12_DRAW_NAME)};
const char *const ep1c12_copy_names[8] = {EP1C12_FOR_COPIES(EP1C12_COPY_NAME)};

// Compares whole names one by one, up to 520 strcmp calls; `name` must not be null.
ep1c12_draw_routine ep1c12_routine_named(const ep1c12_draw_path &path, const char *name) {
    for (int e = 0; e < 512; ++e)
        if (std::strcmp(name, ep1c12_draw_table_names[e]) == 0)
            return path.draw[e];
    for (int e = 0; e < 8; ++e)
        if (std::strcmp(name, ep1c12_copy_names[e]) == 0)
            return path.copy[e];
    return nullptr;
}
