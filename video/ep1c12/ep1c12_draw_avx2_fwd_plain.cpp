// The fast routines on AVX2 (the avx2 files alone are built with it), forward, untinted:
// both blocks and both copies.
#define EP1C12_PATH_NS ep1c12_avx2
#define EP1C12_KERNEL ep1c12_frame::fast_kernel
#include "video/ep1c12/ep1c12_draw_frame.h"
#include "video/ep1c12/ep1c12_draw_fast.h"

EP1C12_DEFINE_ROUTINES_OF(fwd, plain, raw)
