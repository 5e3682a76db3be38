// build_module: code discovery from a batch of entry PCs, then the C text of
// the module that holds every instruction found.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/safe_file.h"
#include "core/shown_text.h"
#include "recomp/recomp_text.h"
#include "recomp/sh3_recompiler.h"

// Follows control flow from the entries with a worklist: each address taken from it is swept
// forward until the path ends, and branch targets are queued for later. Records keep the full
// address a, while memory and code_state are looked up by the masked p, so two addresses for the
// same memory give two records. Queued targets are tested when they are swept.
void sh3_recompiler::discover(const std::vector<uint32_t> &entries, std::vector<recomp_insn> &records) {
    std::vector<uint32_t> worklist;
    for (uint32_t e : entries)
        if (!(e & 1) && is_code_address(e & AM))
            worklist.push_back(e);
    std::unordered_set<uint32_t> visited;
    while (!worklist.empty() && records.size() < MAX_RECORDS) {
        uint32_t a = worklist.back();
        worklist.pop_back();
        for (;;) {
            // A long linear run ends at the cap as well, so that no module
            // grows without bound.
            if (records.size() >= MAX_RECORDS)
                break;
            uint32_t p = a & AM;
            // The following halfword must be code as well, because it may have to be read as a
            // delay slot.
            if (!is_code_address(p) || !is_code_address(p + 2))
                break;
            // The path joins code found in this batch or translated earlier, so its continuation
            // is already covered.
            if (visited.count(a) || translated_at(a))
                break;
            // A state of 1 marks an instruction found untranslatable. It outlasts this call, so
            // later batches stop here at once.
            uint32_t s = slot_of(p);
            if (code_state[s] == 1)
                break;
            uint16_t op = read_opcode(p);
            // Erased or zeroed memory is not code; sweeping on through it
            // would translate whole regions of fill.
            if (op == 0x0000 || op == 0xFFFF)
                break;
            if (sh3_decode_table[op].tmpl < 0) {
                code_state[s] = 1;
                break;
            }
            sh3_branch_info b = sh3_classify_branch(op);
            uint16_t slot_op = 0;
            if (b.kind == SH3_KIND_DELAYED || b.kind == SH3_KIND_DYNAMIC) {
                // The delay slot is stored in its branch's record. It must be decodable and must
                // not branch itself, or the whole branch is given up.
                slot_op = read_opcode(p + 2);
                if (sh3_decode_table[slot_op].tmpl < 0 || sh3_classify_branch(slot_op).kind != SH3_KIND_NONE) {
                    code_state[s] = 1;
                    break;
                }
            }
            visited.insert(a);
            records.push_back(recomp_insn{a, op, slot_op, b.kind, b.conditional, b.call, b.disp});
            // Displacements count halfwords from a + 4. At 0x1000 a displacement of -4 gives
            // 0x1004 - 8 = 0xFFC, the negative value wrapping correctly in unsigned arithmetic.
            uint32_t t = a + 4 + 2 * uint32_t(b.disp);
            if (b.kind == SH3_KIND_NONE) {
                a += 2;
                continue;
            }
            if (b.kind == SH3_KIND_COND) {
                worklist.push_back(t);
                a += 2;
                continue;
            }
            if (b.kind == SH3_KIND_DELAYED) {
                worklist.push_back(t);
                // Execution can come back after the branch, and it resumes at a + 4, past the
                // delay slot. A plain jump has no such path.
                if (b.conditional || b.call)
                    worklist.push_back(a + 4);
            } else if (b.kind == SH3_KIND_DYNAMIC) {
                // The target is known only at run time, so just the return point is queued. The
                // target has to arrive as an entry of its own.
                if (b.call)
                    worklist.push_back(a + 4);
            }
            break;
        }
    }
}

bool sh3_recompiler::build_module(const std::vector<uint32_t> &entries, recomp_job &out) {
    std::vector<recomp_insn> records;
    discover(entries, records);
    if (records.empty())
        return false;
    // Discovery jumps between paths, so the records must be put in address order before the text
    // is made from them.
    std::sort(records.begin(), records.end(),
              [](const recomp_insn &x, const recomp_insn &y) { return x.vaddr < y.vaddr; });
    emit_module(records, out);
    // The move comes after emit_module, which still reads the records.
    out.insns = std::move(records);
    out.entries = entries;
    return true;
}

void sh3_recompiler::emit_module(const std::vector<recomp_insn> &records, recomp_job &out) {
    uint32_t dump_number = modules_installed + builds_started;
    builds_started++;

    recomp_text_layout layout;
    layout.rom_size = rom_size;
    layout.ram_base = ram_base;
    layout.ram_size = ram_size;
    layout.idle_addr = idle_addr;
    // These are the addresses of the live arrays in this process. Moving one of them, for example
    // by resizing codemap, would leave the address given here stale.
    layout.rom_host = reinterpret_cast<uintptr_t>(rom_words);
    layout.ram_host = reinterpret_cast<uintptr_t>(ram_words);
    layout.codemap_host = reinterpret_cast<uintptr_t>(codemap.data());
    std::string text = recomp_module_text(records, layout);
    source_bytes += text.size();

    // An empty value names no folder: writing to "/module0.c" would put
    // modules at the file-system root.
    const char *dump = std::getenv("TB77_RECOMP_DUMP");
    if (dump && *dump) {
        std::string path = std::string(dump) + "/module" + std::to_string(dump_number) + ".c";
        std::string why;
        if (!sf_write_atomic(path, text.data(), text.size(), why))
            stderr_line("recomp: %s not dumped: %s", path.c_str(), why.c_str());
    }
    // Moved last, since the dump above still needs the text. A failed dump is only logged and does
    // not stop the build.
    out.source = std::move(text);
}
