// Blend routines, mirrored in x, tinted: every pair of modes, opaque and transparent.
#include "video/ep1c12/ep1c12_draw_frame.h"

EP1C12_FOR_BLOCK(EP1C12_DEFINE_DRAW, flipx, opaque, tinted)
EP1C12_FOR_BLOCK(EP1C12_DEFINE_DRAW, flipx, trans, tinted)
