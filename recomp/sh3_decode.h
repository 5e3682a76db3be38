#pragma once
// Opcode decoding for the recompiler: the decode table of all 65,536 opcodes,
// the instruction templates with their C text, and the branch classes that
// discovery and the module emitter work from.
#include <cstdint>

// One instruction template: the C text of the instruction's effect on the
// register record, or the mark that the opcode is handed to the interpreter.
struct sh3_template {
    const char *name;
    int32_t interpreted;   // 1: no C text, executed through rc_exec
    int32_t nfields;       // 0..3
    const char *fields[3]; // "m", "n", "i", "d" or "opcode"; null past nfields
    const char *text;      // null for interpreted rows
};

constexpr int SH3_TEMPLATE_COUNT = 209;
extern const sh3_template sh3_templates[SH3_TEMPLATE_COUNT];
extern const char *const sh3_template_names[SH3_TEMPLATE_COUNT];

// Index of the row with this name, or -1.
int sh3_template_index(const char *name);

// One decode-table entry.
struct sh3_decoded {
    int16_t tmpl;      // row of sh3_templates; negative: not decoded
    uint8_t nargs;     // operand count
    uint32_t args[3];  // operands in the order of the row's field names
};

// Process-wide; built once by the first recompiler (sh3_decode_table_build).
extern sh3_decoded sh3_decode_table[65536];
extern int sh3_decode_table_built;
// Fills the table for every opcode and sets the flag.
void sh3_decode_table_build();
// The entry of one opcode of group 0100.
sh3_decoded decode_op_group4(uint16_t opcode);
// The entry of any opcode, computed without the table.
sh3_decoded sh3_decode_opcode(uint16_t opcode);

// How an instruction transfers control.
enum : int32_t {
    SH3_KIND_NONE = 0,     // falls through
    SH3_KIND_COND = 1,     // BT, BF: no delay slot
    SH3_KIND_DELAYED = 2,  // BRA, BSR, BTS, BFS: delay slot, fixed target
    SH3_KIND_DYNAMIC = 3,  // BRAF, BSRF, JMP, JSR, RTS: delay slot, register target
    SH3_KIND_END = 4,      // RTE, TRAPA, SLEEP, no template: the path ends
};
struct sh3_branch_info {
    int32_t kind;
    uint8_t conditional;  // BTS, BFS
    uint8_t call;         // BSR, BSRF, JSR
    int32_t disp;         // halfwords; target = address + 4 + 2 * disp
};
// Reads the decode table, which must be built.
sh3_branch_info sh3_classify_branch(uint16_t opcode);
