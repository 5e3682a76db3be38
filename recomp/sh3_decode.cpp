// The decode table is derived from the interpreter's opcode listing, so the
// two cannot disagree about which handler an opcode reaches.  Encodings the
// listing leaves without effect get the recompiler's own names (LDTLB, TODO,
// dbreak, ILLEGAL); all of them are interpreted, so they do nothing either.
#include "recomp/sh3_decode.h"

#include <cstring>

#include "cpu/sh3/sh3_opcodes.h"

sh3_decoded sh3_decode_table[65536];
int sh3_decode_table_built = 0;

namespace {

// Operand value of the pattern letter `letter`: its bits, high to low.
uint32_t pattern_field(const char *pattern, char letter, uint16_t opcode) {
    uint32_t v = 0;
    for (int i = 0; i < 16; i++)
        if (pattern[i] == letter)
            v = (v << 1) | ((opcode >> (15 - i)) & 1);
    return v;
}

sh3_decoded no_template() {
    sh3_decoded d{};
    d.tmpl = -1;
    return d;
}

sh3_decoded with_row(const char *name) {
    sh3_decoded d{};
    d.tmpl = int16_t(sh3_template_index(name));
    return d;
}

// Name of an encoding that the listing leaves without effect.
const char *no_effect_name(uint16_t op) {
    switch (op >> 12) {
    case 0x0:
        if ((op & 0x7F) == 0x38)
            return "LDTLB";
        if ((op & 0xF) == 0x3 && ((op >> 4) & 0xF) >= 0x9 && ((op >> 4) & 0xF) <= 0xB)
            return "TODO";
        return "ILLEGAL";
    case 0xF:
        return "dbreak";
    default:
        return "ILLEGAL";
    }
}

const sh3_opcode_pattern *matching_line(uint16_t op) {
    for (int i = 0; i < sh3_opcode_pattern_count; i++)
        if ((op & sh3_opcode_patterns[i].mask) == sh3_opcode_patterns[i].value)
            return &sh3_opcode_patterns[i];
    return nullptr;
}

sh3_decoded decode_from_listing(uint16_t op) {
    const sh3_opcode_pattern *line = matching_line(op);
    if (!line || line->op == SH3_OP_NOEFFECT) {
        // These rows all carry the whole opcode (ILLEGAL carries nothing);
        // the two dbreak encodings in the FD family carry no operand.
        sh3_decoded d = with_row(no_effect_name(op));
        if (sh3_templates[d.tmpl].nfields == 1 && (op & 0xF0FF) != 0xF0FD) {
            d.nargs = 1;
            d.args[0] = op;
        }
        return d;
    }
    sh3_decoded d = with_row(line->mnemonic);
    if (d.tmpl < 0)
        return no_template();
    const sh3_template &t = sh3_templates[d.tmpl];
    d.nargs = uint8_t(t.nfields);
    for (int f = 0; f < t.nfields; f++) {
        const char *field = t.fields[f];
        d.args[f] = std::strcmp(field, "opcode") == 0 ? op : pattern_field(line->pattern, field[0], op);
    }
    return d;
}

}  // namespace

int sh3_template_index(const char *name) {
    int lo = 0, hi = SH3_TEMPLATE_COUNT - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(sh3_templates[mid].name, name);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

sh3_decoded decode_op_group4(uint16_t opcode) {
    return decode_from_listing(opcode);
}

sh3_decoded sh3_decode_opcode(uint16_t opcode) {
    if ((opcode >> 12) == 0x4)
        return decode_op_group4(opcode);
    return decode_from_listing(opcode);
}

void sh3_decode_table_build() {
    for (uint32_t op = 0; op < 65536; op++)
        sh3_decode_table[op] = sh3_decode_opcode(uint16_t(op));
    sh3_decode_table_built = 1;
}

sh3_branch_info sh3_classify_branch(uint16_t opcode) {
    sh3_branch_info b{SH3_KIND_NONE, 0, 0, 0};
    const sh3_decoded &d = sh3_decode_table[opcode];
    if (d.tmpl < 0) {
        b.kind = SH3_KIND_END;
        return b;
    }
    const char *name = sh3_template_names[d.tmpl];
    auto is = [name](const char *s) { return std::strcmp(name, s) == 0; };
    auto sext = [](uint32_t v, int bits) { return int32_t(v << (32 - bits)) >> (32 - bits); };
    if (is("BT") || is("BF")) {
        b.kind = SH3_KIND_COND;
        b.disp = sext(d.args[0] & 0xFF, 8);
    } else if (is("BTS") || is("BFS")) {
        b.kind = SH3_KIND_DELAYED;
        b.conditional = 1;
        b.disp = sext(d.args[0] & 0xFF, 8);
    } else if (is("BRA")) {
        b.kind = SH3_KIND_DELAYED;
        b.disp = sext(d.args[0] & 0xFFF, 12);
    } else if (is("BSR")) {
        b.kind = SH3_KIND_DELAYED;
        b.call = 1;
        b.disp = sext(d.args[0] & 0xFFF, 12);
    } else if (is("BRAF") || is("JMP") || is("RTS")) {
        b.kind = SH3_KIND_DYNAMIC;
    } else if (is("BSRF") || is("JSR")) {
        b.kind = SH3_KIND_DYNAMIC;
        b.call = 1;
    } else if (is("RTE") || is("TRAPA") || is("SLEEP")) {
        b.kind = SH3_KIND_END;
    }
    return b;
}
