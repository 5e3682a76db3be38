// The 512-entry table of blend routines and their names, in table order.
#include "video/ep1c12/ep1c12_draw.h"

#define EP1C12_TABLE_ENTRY(dir, tr, tn, s, d) ep1c12_draw_##dir##_##tr##_##tn##_s##s##_d##d,
#define EP1C12_TABLE_NAME(dir, tr, tn, s, d) "ep1c12_draw_" #dir "_" #tr "_" #tn "_s" #s "_d" #d,

const ep1c12_draw_routine ep1c12_draw_table[512] = {EP1C12_FOR_TABLE(EP1C12_TABLE_ENTRY)};
const char *const ep1c12_draw_table_names[512] = {EP1C12_FOR_TABLE(EP1C12_TABLE_NAME)};
