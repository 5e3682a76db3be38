// The copy routines: no blending, the source written whole (raw) or through
// the tint step.
#include "video/ep1c12/ep1c12_draw_frame.h"

using ep1c12_frame::draw;
using ep1c12_frame::kind;

// The signature matches ep1c12_draw_routine, so copies and blends fit one pointer type. The
// template flags follow the name: flip first, transparency third. Definition order differs from
// ep1c12_copy_index, which puts opaque before trans; this routine is entry 1.
void ep1c12_copy_fwd_trans_raw(EP1C12_DRAW_PARAMS) { draw<false, kind::raw, true, 0, 0>(EP1C12_DRAW_ARGS); }
void ep1c12_copy_flipx_trans_raw(EP1C12_DRAW_PARAMS) { draw<true, kind::raw, true, 0, 0>(EP1C12_DRAW_ARGS); }
void ep1c12_copy_fwd_opaque_raw(EP1C12_DRAW_PARAMS) { draw<false, kind::raw, false, 0, 0>(EP1C12_DRAW_ARGS); }
void ep1c12_copy_flipx_opaque_raw(EP1C12_DRAW_PARAMS) { draw<true, kind::raw, false, 0, 0>(EP1C12_DRAW_ARGS); }
// Tinted copies add 4 to the index, so this is entry 5.
void ep1c12_copy_fwd_trans_tinted(EP1C12_DRAW_PARAMS) {
    draw<false, kind::tint_copy, true, 0, 0>(EP1C12_DRAW_ARGS);
}
void ep1c12_copy_flipx_trans_tinted(EP1C12_DRAW_PARAMS) {
    draw<true, kind::tint_copy, true, 0, 0>(EP1C12_DRAW_ARGS);
}
void ep1c12_copy_fwd_opaque_tinted(EP1C12_DRAW_PARAMS) {
    draw<false, kind::tint_copy, false, 0, 0>(EP1C12_DRAW_ARGS);
}
// Entry 6: 4 for tinted plus 2 for flipped, with nothing added for opaque.
void ep1c12_copy_flipx_opaque_tinted(EP1C12_DRAW_PARAMS) {
    draw<true, kind::tint_copy, false, 0, 0>(EP1C12_DRAW_ARGS);
}
