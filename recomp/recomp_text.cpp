// Text generation for one module.  Translated code keeps S->pc lazily: PCV
// holds the address after the current instruction and S->pc is written only
// where something may read it (interpreted instructions, templates that use
// it, slow memory calls, and every way out of a block).
#include "recomp/recomp_text.h"

#include <algorithm>
#include <cstdio>

#include "recomp/sh3_decode.h"
#include "recomp/sh3_recompiler.h"

// Builds the C source of a module from its instruction records. Each record becomes a labelled
// block in one function, m, which is entered through a table of label addresses. Blocks reach each
// other by direct goto where the target is known and has a label, and otherwise through the DYN
// tail, which looks S->pc up in the directory. Leaving the function hands control back to the
// caller with the state in S. The structs declared in this prelude must match the host's layouts,
// since the module reaches host objects through them.
const char recomp_prelude[] =
    "\n"
    "typedef unsigned char u8; typedef unsigned short u16; typedef unsigned int u32; typedef unsigned long long u64;\n"
    "typedef signed char s8; typedef short s16; typedef int s32; typedef long long s64;\n"
    "typedef u8 uint8_t; typedef u16 uint16_t; typedef u32 uint32_t; typedef u64 uint64_t;\n"
    "typedef s8 int8_t; typedef s16 int16_t; typedef s32 int32_t; typedef s64 int64_t;\n"
    "#define bool _Bool\n"
    "#define true 1\n"
    "#define false 0\n"
    "struct S_ {\n"
    "\tu32 pc, pr, sr, mach, macl, r[16], ea;\n"
    "\tu32 pending_irq, pending_nmi; s32 irqline; u32 evec, irqsr, target;\n"
    "\tint internal_irq_level, icount; u8 sleep_mode; u32 arg0, arg1, gbr, vbr;\n"
    "\tu32 m_delay, m_ppc, m_spc, m_ssr, m_rbnk[2][8], m_sgr, m_fr[16], m_xf[16];\n"
    "\tu32 m_cpu_off, m_pending_irq, m_test_irq, m_fpscr, m_fpul, m_dbr;\n"
    "\tint m_frt_input, m_fpu_sz, m_fpu_pr;\n"
    "};\n"
    "struct E_ { u32 vaddr, module, index; };\n"
    "struct C_ { const u8 *rom; u8 *ram; const u8 *codemap; const u32 *dir; const struct E_ *ents; volatile s32 exit_req; };\n"
    "static struct C_ *C;\n"
    "static u32 ME;\n"
    "void setup(struct C_ *c, u32 me) { C = c; ME = me; }\n"
    "u32 rc_rb(void *, u32); u32 rc_rw(void *, u32); u32 rc_rl(void *, u32);\n"
    "void rc_wb(void *, u32, u32); void rc_ww(void *, u32, u32); void rc_wl(void *, u32, u32);\n"
    "void rc_exec(void *, u32); void rc_irq(void *); void rc_codew(void *, u32, u32);\n"
    "#define SH_T 0x00000001\n"
    "#define SH_S 0x00000002\n"
    "#define SH_I 0x000000f0\n"
    "#define SH_Q 0x00000100\n"
    "#define SH_M 0x00000200\n"
    "#define SH_FLAGS (SH_M|SH_Q|SH_I|SH_S|SH_T)\n"
    "#define T_SHIFT 0\n"
    "#define S_SHIFT 1\n"
    "#define I_SHIFT 4\n"
    "#define Q_SHIFT 8\n"
    "#define M_SHIFT 9\n"
    "#define REG_N ((opcode >> 8) & 15)\n"
    "#define REG_M ((opcode >> 4) & 15)\n"
    "#define BIT(x, n) (((x) >> (n)) & 1)\n"
    "#define SEXT(v, w) ((s32)((u32)(v) << (32 - (w))) >> (32 - (w)))\n"
    "static u32 rotl_32(u32 v, int s) { s &= 31; return s ? (v << s) | (v >> (32 - s)) : v; }\n"
    "static u32 rotr_32(u32 v, int s) { s &= 31; return s ? (v >> s) | (v << (32 - s)) : v; }\n"
    "#define AM 0x1fffffffu\n";
// The macros are inserted at this offset, so an edit that changes the prelude's length needs the
// constant changed too, or they would land inside other text.
static_assert(sizeof(recomp_prelude) - 1 == RECOMP_PRELUDE_SIZE, "macros go right behind the prelude");

namespace {

constexpr uint32_t AM = 0x1FFFFFFF;

// Writes no prefix, because the same digits serve for numbers and for label names; a goto and its
// label agree only if both are written here.
void append_hex(std::string &out, uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    out += buf;
}

std::string fmt_u(uint32_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%Xu", v);
    return buf;
}

// Host addresses become literals in the text, so a module is valid only while ROM, RAM and code
// map stay where they were when it was generated.
std::string fmt_host(const char *cast, uintptr_t v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%s0x%llXull)", cast, (unsigned long long)v);
    return buf;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, as that would match forever.
void replace_all(std::string &s, const std::string &from, const std::string &to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

bool contains(const std::string &s, const char *what) {
    return s.find(what) != std::string::npos;
}

// Appends to the caller's string. The labels must be sorted, because is_label does a binary search
// on them.
struct emitter {
    std::string &out;
    const std::vector<uint32_t> &labels;  // sorted
    unsigned end_label_counter = 0;

    bool is_label(uint32_t a) const { return std::binary_search(labels.begin(), labels.end(), a); }

    // Writes the state the caller needs before a return: S->pc as the next address, unless the
    // block has stored it, and m_ppc as the masked address of the instruction just done.
    void leave(bool pc_stored, uint32_t d) {
        if (!pc_stored) {
            out += "S->pc = 0x";
            append_hex(out, d + 2);
            out += "; ";
        }
        out += "S->m_ppc = 0x";
        append_hex(out, d & AM);
        out += ";";
    }

    // One instruction's block; returns whether S->pc holds the next address.
    bool emit_insn(uint32_t d, uint16_t opcode, bool delay_slot) {
        out += "{\n";
        bool pc_stored;
        bool writes_memory = false;
        if (!delay_slot) {
            out += "PCV = 0x";
            append_hex(out, d + 2);
            out += ";\n";
            pc_stored = false;
        } else {
            // A pending branch target becomes the new pc and is cleared; without one, execution
            // goes on behind the slot. The second case adds to S->pc, so it must hold the slot's
            // own address on entry. Either way S->pc is current afterwards.
            out += "if (S->m_delay) { S->pc = S->m_delay; S->m_delay = 0; } else S->pc += 2;\nPCV = S->pc;\n";
            pc_stored = true;
        }
        const sh3_decoded &dec = sh3_decode_table[opcode];
        const sh3_template &t = sh3_templates[dec.tmpl];
        if (t.interpreted) {
            if (!delay_slot)
                out += "S->pc = PCV;\n";
            out += "rc_exec(D, 0x";
            append_hex(out, opcode);
            out += ");\n}\n";
            pc_stored = true;
            // The interpreter may write memory as well, so the exit_req test is emitted for it
            // too.
            writes_memory = true;
        } else {
            std::string text = t.text;
            // Each operand stands in the template as its field name between @ signs and is
            // replaced by the decoded value in hex.
            for (int i = 0; i < t.nfields; i++) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%X", dec.args[i]);
                std::string placeholder = "@";
                placeholder += t.fields[i];
                placeholder += '@';
                replace_all(text, placeholder, buf);
            }
            // All blocks share one C function, so each end label gets its own number: E0, E1 and
            // so on.
            unsigned n = end_label_counter++;
            std::string end_label = "E";
            end_label += std::to_string(n);
            replace_all(text, "@END@", end_label);
            // Found by searching the text, so a template that stored by other means than these
            // macros would get no exit_req test.
            writes_memory = contains(text, "WB(") || contains(text, "WW(") || contains(text, "WL(");
            if (contains(text, "S->pc") && !delay_slot) {
                out += "S->pc = PCV;\n";
                pc_stored = true;
            }
            // The REG_ macros read the variable opcode, so it is set for templates that use
            // either.
            if (contains(text, "opcode") || contains(text, "REG_")) {
                out += "opcode = 0x";
                append_hex(out, opcode);
                out += ";\n";
            }
            out += text;
            out += "\n";
            out += end_label;
            out += ":;\n}\n";
        }
        // Interrupts are looked at after each instruction, but not while a delayed branch waits
        // for its slot. rc_irq may change S->pc, so the path continues at DYN instead of the next
        // block. Either path takes exactly one from icount.
        out += "if (S->m_test_irq) { ";
        if (!pc_stored) {
            out += "S->pc = 0x";
            append_hex(out, d + 2);
            out += "; ";
        }
        out += "if (!S->m_delay) rc_irq(D); S->m_ppc = 0x";
        append_hex(out, d & AM);
        out += "; if (--S->icount <= 0) return; goto DYN; }\n";
        out += "if (--S->icount <= 0) { ";
        leave(pc_stored, d);
        out += " return; }\n";
        // The write may have invalidated this very module, so it must leave before another of its
        // instructions runs.
        if (writes_memory) {
            out += "if (C->exit_req) { ";
            leave(pc_stored, d);
            out += " return; }\n";
        }
        return pc_stored;
    }

    // Compares S->pc at run time with the addresses it is likely to hold and jumps straight to
    // their blocks, which saves the directory lookup. Candidates without a label in this module
    // are skipped and end up at DYN.
    void emit_dynamic_exit(uint32_t x, std::initializer_list<uint32_t> candidates) {
        for (uint32_t c : candidates) {
            if (!is_label(c))
                continue;
            out += "if (S->pc == 0x";
            append_hex(out, c);
            out += ") goto L";
            append_hex(out, c);
            out += ";\n";
        }
        out += "S->m_ppc = 0x";
        append_hex(out, x & AM);
        out += "; goto DYN;\n";
    }

    // Does not store S->pc; it must be current when this is emitted.
    void ppc_return(uint32_t x) {
        out += "S->m_ppc = 0x";
        append_hex(out, x & AM);
        out += "; return;\n";
    }

    void emit_record(const recomp_insn &r, uint32_t next) {
        uint32_t a = r.vaddr;
        out += "L";
        append_hex(out, a);
        out += ":\n";
        bool pc_stored = emit_insn(a, r.opcode, false);
        bool interpreted = sh3_templates[sh3_decode_table[r.opcode].tmpl].interpreted != 0;
        // The displacement counts halfwords from the instruction's address plus 4: at 0x1000 with
        // -3 the target is 0x1000 + 4 - 6 = 0xFFE. Unsigned arithmetic wraps to the right value
        // for negative ones.
        uint32_t t = a + 4 + 2 * uint32_t(r.disp);
        switch (r.kind) {
        case SH3_KIND_NONE:
            // An interpreted instruction may leave a delayed branch pending, and the caller has to
            // finish that one.
            if (interpreted) {
                out += "if (S->m_delay) { ";
                out += "S->m_ppc = 0x";
                append_hex(out, a & AM);
                out += "; return; }\n";
                emit_dynamic_exit(a, {a + 2});
            } else if (pc_stored) {
                emit_dynamic_exit(a, {a + 2});
            } else if (is_label(a + 2)) {
                // When the following address is also the next record, its block comes right behind
                // this one and control falls into it without a goto.
                if (a + 2 != next) {
                    out += "goto L";
                    append_hex(out, a + 2);
                    out += ";\n";
                }
            } else {
                out += "S->pc = 0x";
                append_hex(out, a + 2);
                out += "; ";
                ppc_return(a);
            }
            break;
        case SH3_KIND_COND:
            // S->pc tells at run time whether the branch was taken, so both outcomes are tested.
            emit_dynamic_exit(a, {t, a + 2});
            break;
        case SH3_KIND_DELAYED:
        case SH3_KIND_DYNAMIC: {
            // The slot is emitted inside the branch's block. If the same address also has a
            // record, that block is a separate copy for code that arrives there directly.
            emit_insn(a + 2, r.slot_opcode, true);
            bool slot_interpreted = sh3_templates[sh3_decode_table[r.slot_opcode].tmpl].interpreted != 0;
            if (slot_interpreted) {
                out += "if (S->m_delay) { S->m_ppc = 0x";
                append_hex(out, (a + 2) & AM);
                out += "; return; }\n";
            }
            if (r.kind == SH3_KIND_DYNAMIC) {
                out += "S->m_ppc = 0x";
                append_hex(out, (a + 2) & AM);
                out += "; goto DYN;\n";
            } else if (r.conditional) {
                // A branch not taken continues behind its slot, at a + 4 instead of a + 2.
                emit_dynamic_exit(a + 2, {t, a + 4});
            } else if (slot_interpreted) {
                // An interpreted slot may have changed S->pc, so even a fixed target is compared
                // before the jump.
                emit_dynamic_exit(a + 2, {t});
            } else if (is_label(t)) {
                if (t != next) {
                    out += "goto L";
                    append_hex(out, t);
                    out += ";\n";
                }
            } else {
                ppc_return(a + 2);
            }
            break;
        }
        default:
            ppc_return(a);
            break;
        }
    }
};

// RAM and ROM are read directly; other addresses, and those from 0xe0000000 up, call the slow
// function. So does the 8-byte group at idle_addr: with that at RAM offset 0x100, offsets 0x100 to
// 0x107 take the slow path. Only the slow path needs S->pc, so only there is it stored.
std::string read_macro(const recomp_text_layout &l, const char *name, const char *type, const char *align,
                       const char *swizzle, const char *slow) {
    std::string s = "#define ";
    s += name;
    s += "(a) ({ _ra = (a); _ro = (_ra & AM) - ";
    s += fmt_u(l.ram_base);
    s += "; if (_ra < 0xe0000000u && _ro < ";
    s += fmt_u(l.ram_size);
    s += " && (_ro & ~7u) != ";
    s += fmt_u(l.idle_addr - l.ram_base);
    s += ") _rr = *(const ";
    s += type;
    s += " *)(";
    s += fmt_host("(u8 *)", l.ram_host);
    s += " + ((_ro & ";
    s += align;
    s += ") ^ ";
    s += swizzle;
    s += ")); else if (_ra < 0xe0000000u && (_ra & AM) < ";
    s += fmt_u(l.rom_size);
    s += ") _rr = *(const ";
    s += type;
    s += " *)(";
    s += fmt_host("(const u8 *)", l.rom_host);
    s += " + ((_ra & AM & ";
    s += align;
    s += ") ^ ";
    s += swizzle;
    s += ")); else { S->pc = PCV; _rr = ";
    s += slow;
    s += "(D, _ra); } _rr; })\n";
    return s;
}

// The value is evaluated before the address, and the temporaries differ from those of the read
// macros, so a read inside an argument cannot overwrite them. ROM has no direct path here. The
// store comes before rc_codew is called.
std::string write_macro(const recomp_text_layout &l, const char *name, const char *type, const char *align,
                        const char *swizzle, const char *slow, int size) {
    std::string codemap = fmt_host("(const u8 *)", l.codemap_host);
    std::string s = "#define ";
    s += name;
    s += "(a, v) do { _wv = (v); _wa = (a); _wo = ((_wa & AM) - ";
    s += fmt_u(l.ram_base);
    s += ") & ";
    s += align;
    s += "; if (_wa < 0xe0000000u && _wo < ";
    s += fmt_u(l.ram_size);
    s += ") { *(";
    s += type;
    s += " *)(";
    s += fmt_host("(u8 *)", l.ram_host);
    s += " + (_wo ^ ";
    s += swizzle;
    s += ")) = (";
    s += type;
    s += ")_wv; if (";
    // The code map has one byte per halfword and a 32-bit write covers two: RAM offset 0x104 tests
    // counters 0x82 and 0x83.
    if (size == 4)
        s += codemap + "[_wo >> 1] | " + codemap + "[(_wo >> 1) + 1]";
    else
        s += codemap + "[_wo >> 1]";
    s += ") rc_codew(D, ";
    s += fmt_u(l.ram_base);
    s += " + _wo, ";
    // Written as a single digit, so the size must stay below 10.
    s += char('0' + size);
    s += "); } else { S->pc = PCV; ";
    s += slow;
    s += "(D, _wa, _wv); } } while (0)\n";
    return s;
}

}  // namespace

std::string recomp_memory_macros(const recomp_text_layout &l) {
    // The XOR finds guest units inside 8-byte host words whose unit order is reversed: byte offset
    // 1 is read at 1 ^ 7 = 6, halfword offset 2 at 2 ^ 6 = 4, and word offset 0 at 0 ^ 4 = 4.
    std::string m;
    m += read_macro(l, "RB", "u8", "~0u", "7", "rc_rb");
    m += read_macro(l, "RW", "u16", "~1u", "6", "rc_rw");
    m += read_macro(l, "RL", "u32", "~3u", "4", "rc_rl");
    m += write_macro(l, "WB", "u8", "~0u", "7", "rc_wb", 1);
    m += write_macro(l, "WW", "u16", "~1u", "6", "rc_ww", 2);
    m += write_macro(l, "WL", "u32", "~3u", "4", "rc_wl", 4);
    return m;
}

std::string recomp_module_text(const std::vector<recomp_insn> &records, const recomp_text_layout &layout) {
    std::string out(recomp_prelude, RECOMP_PRELUDE_SIZE);
    out.reserve(RECOMP_PRELUDE_SIZE + 600 * records.size());
    // One label per record in record order, so position k in T is record k. Addresses must be
    // unique, as C refuses a label defined twice.
    std::vector<uint32_t> labels;
    labels.reserve(records.size());
    for (const recomp_insn &r : records)
        labels.push_back(r.vaddr);

    out += "void m(void *D, struct S_ *S, int k)\n{\n";
    out += "u32 PCV, opcode, _ra, _ro, _rr, _wa, _wo, _wv;\n(void)opcode;\nstatic void *const T[] = {\n";
    for (uint32_t a : labels) {
        out += "&&L";
        append_hex(out, a);
        out += ",\n";
    }
    // The index is not checked, so the caller must pass k below the number of records.
    out += "};\ngoto *T[k];\n";

    emitter em{out, labels};
    // The last record gets 0xFFFFFFFF as its successor; being odd, it equals no instruction
    // address, so no fall-through is assumed.
    for (size_t i = 0; i < records.size(); i++)
        em.emit_record(records[i], i + 1 < records.size() ? records[i + 1].vaddr : 0xFFFFFFFFu);

    // The index counts ROM halfwords first and RAM behind them, and must agree with slot_of, which
    // filled the directory. With a rom_size of 0x200000, RAM offset 0x10 gives (0x200000 + 0x10)
    // >> 1 = 0x100008.
    out += "DYN:\nif (S->m_delay) return;\n{\nu32 a = S->pc, p = a & AM, i, e;\n";
    out += "if (p < 0x";
    append_hex(out, layout.rom_size);
    out += ") i = p >> 1;\n";
    out += "else if (p - 0x";
    append_hex(out, layout.ram_base);
    out += "u < 0x";
    append_hex(out, layout.ram_size);
    out += "u) i = (0x";
    append_hex(out, layout.rom_size);
    out += " + (p - 0x";
    append_hex(out, layout.ram_base);
    out += ")) >> 1;\n";
    // Entry 0 means nothing is translated there. The full address must match because aliases share
    // a slot, and the module must be this one because a goto cannot enter another function.
    // Otherwise the function returns with S->pc naming the place to continue.
    out += "else return;\ne = C->dir[i];\n"
           "if (e && C->ents[e].vaddr == a && C->ents[e].module == ME) goto *T[C->ents[e].index];\n}\n"
           "return;\n}\n";

    // Done last, since it shifts all text behind the prelude; the macros end up after the AM
    // definition they use and before the code that uses them.
    out.insert(RECOMP_PRELUDE_SIZE, recomp_memory_macros(layout));
    return out;
}
