/*
 * Sets up a powered-on board, plants opcodes with the registers ready to run them, and steps the
 * CPU while counting cycles; a separate helper reads program images from disk.
 */
#include "sh3_test_util.h"

#include <cstdio>

sh3_rig::sh3_rig(const std::vector<uint8_t> &rom) : board(std::make_unique<sh3_bare_board>()) {
    std::string reason;
    if (!rom.empty())
        board->load_rom(rom.data(), rom.size(), reason);
    board->power_on();
}

void sh3_rig::code(std::initializer_list<uint16_t> ops, uint32_t at, uint32_t sr) {
    uint32_t a = at;
    for (uint16_t op : ops) {
        put16(a, op);
        a += 2;
    }
    regs().pc = at;
    regs().m_delay = 0;
    regs().sr = sr;
    cpu().check_pending_irq();
}

int sh3_rig::step() {
    // With a budget of 1 the loop ends after one pass; an instruction that charges 3 leaves icount
    // at -2, so 1 - (-2) gives 3.
    regs().icount = 1;
    cpu().sh4_execute();
    return 1 - regs().icount;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_sh3prog(const std::string &name) {
    std::string path = std::string(TB77_SH3PROGS_DIR) + "/" + name + ".bin";
    std::vector<uint8_t> data;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}
