// The table routines, mirrored in x, tinted: both blocks and both copies.
#define EP1C12_PATH_NS ep1c12_tables
#define EP1C12_KERNEL ep1c12_frame::table_kernel
#include "video/ep1c12/ep1c12_draw_frame.h"

EP1C12_DEFINE_ROUTINES_OF(flipx, tinted, tinted)
