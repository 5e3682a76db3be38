/*
 * Checks the fixed table of games behind the ROM-set code: lookup by set name, the layout rules of
 * the rows, and both ends of the index range. Rows are compared by address, so a lookup has to
 * return the very row that game_info gives, and a miss has to return null. The row test walks each
 * game's file list up to the entry whose name is null.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "board/game_table.h"

TEST(GameTable, LookUpBySetNameIsExact) {
    struct row {
        const char *name;
        const game_def *expected;
    } cases[] = {
        {"vantrele", game_info(0)},
        {"duvess15", game_info(1)},
        {"duvessov", game_info(2)},
        {"VANTRELE", nullptr},  // case-sensitive
        {"", nullptr},
        {nullptr, nullptr},
        {"vantrele.zip", nullptr},
    };
    for (const row &c : cases)
        EXPECT_EQ(game_info_by_set(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST(GameTable, RowsKeepTheLoaderInvariants) {
    const uint32_t region_size[3] = {ROM_PROGRAM_REGION_SIZE, ROM_NAND_REGION_SIZE, ROM_SOUND_REGION_SIZE};
    for (int g = 0; g < GAME_COUNT; g++) {
        const game_def *def = game_info(g);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->index, g);
        EXPECT_STREQ(def->name, def->set_name);
        EXPECT_EQ(std::string(def->zip_name), std::string(def->name) + ".zip");
        // Stops the test on a wrong count, because roms[2] and roms[3] are read further down.
        ASSERT_EQ(game_rom_count(*def), 4);
        int programs = 0;
        uint32_t sound_bytes = 0;
        for (const rom_file *f = def->roms; f->name; f++) {
            // Regions from 2 up share the last slot, which keeps the index within the three sizes.
            uint32_t r = f->region < 2 ? f->region : 2;
            EXPECT_EQ(f->size % 2, 0u) << f->name;
            // Summed in 64 bits, since a 32-bit sum could wrap and pass as a small number.
            EXPECT_LE(uint64_t(f->offset) + f->size, region_size[r]) << f->name;
            if (r == ROM_REGION_PROGRAM) {
                programs++;
                EXPECT_EQ(f->offset, 0u);
                EXPECT_GT(f->size, 0u);
            }
            if (r == ROM_REGION_SOUND)
                sound_bytes += f->size;
        }
        EXPECT_EQ(programs, 1);
        EXPECT_EQ(sound_bytes, ROM_SOUND_REGION_SIZE);
    }
    EXPECT_EQ(game_info(0)->idle_offset, 0x24D8u);
    EXPECT_EQ(game_info(0)->idle_pc, 0x0C04A2AAu);
    EXPECT_EQ(game_info(1)->idle_offset, game_info(2)->idle_offset);
    EXPECT_EQ(game_info(1)->idle_pc, game_info(2)->idle_pc);
    // games 1 and 2 share their sound chips, game 0 has its own
    EXPECT_EQ(game_info(1)->roms[2].crc32, game_info(2)->roms[2].crc32);
    EXPECT_EQ(game_info(1)->roms[3].crc32, game_info(2)->roms[3].crc32);
    EXPECT_NE(game_info(0)->roms[2].crc32, game_info(1)->roms[2].crc32);
}

TEST(GameTable, OutOfRangeNumbersGiveNoRow) {
    EXPECT_EQ(game_info(-1), nullptr);
    EXPECT_EQ(game_info(GAME_COUNT), nullptr);
}
