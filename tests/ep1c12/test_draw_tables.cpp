// The colour tables and the layout and names of the routine table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/ep1c12/helper_draw_ref.h"

namespace {

// Walks the tables in full against the reference scaling. ASSERT_EQ ends the case at its first
// mismatch, so a broken rule does not print thousands of lines.
TEST(Ep1c12Tables, EveryEntryFollowsItsRule) {
    ep1c12_build_tables();
    for (uint32_t a = 0; a < 32; ++a) {
        for (uint32_t b = 0; b < 64; ++b) {
            ASSERT_EQ(ep1c12_mul_table[a][b], ref_scale(a, b)) << a << "," << b;
            // The inverse table is the multiply rule with its row complemented: row 16 scales by
            // 31 - 16 = 15.
            ASSERT_EQ(ep1c12_inv_table[a][b], ref_scale(31 - a, b)) << a << "," << b;
        }
        // Sums have only 32 columns, as both operands are 0 to 31; the second factor above goes on
        // to 63. 20 + 20 = 40 is held at 31.
        for (uint32_t b = 0; b < 32; ++b)
            ASSERT_EQ(ep1c12_add_table[a][b], a + b > 31 ? 31u : a + b);
    }
}

struct table_value {
    const char *table;
    uint32_t row, column, value;
};

TEST(Ep1c12Tables, ReferenceValues) {
    ep1c12_build_tables();
    // Fixed numbers that do not pass through ref_scale, so a mistake shared by the tables and the
    // reference still shows. They agree with row * column / 31, rounded down and capped at 31: 15
    // * 63 = 945 gives 30, and 20 * 63 = 1260 gives 40, stored as 31.
    std::vector<table_value> rows = {
        {"mul", 16, 16, 8},  {"mul", 15, 63, 30}, {"mul", 20, 63, 31}, {"inv", 16, 31, 15},
        {"inv", 15, 31, 16}, {"add", 16, 15, 31}, {"add", 31, 31, 31}, {"add", 3, 4, 7},
        // The tint column: 63 on 14, 15, 16, 31; 1 on 31; 33 on 15 and 16.
        {"mul", 14, 63, 28}, {"mul", 16, 63, 31}, {"mul", 31, 63, 31}, {"mul", 31, 1, 1},
        {"mul", 15, 33, 15}, {"mul", 16, 33, 17},
    };
    for (uint32_t x = 0; x < 32; ++x) {
        rows.push_back({"mul", 31, x, x});
        rows.push_back({"mul", 0, x, 0});
        // x * 32 / 31 exceeds x by less than one until x is 31, where the result 32 is capped to
        // 31.
        rows.push_back({"mul", x, 32, x});  // 32 is the neutral tint
        rows.push_back({"mul", x, 31, x});  // so is 31, for every channel value
        rows.push_back({"inv", 0, x, x});
        rows.push_back({"inv", 31, x, 0});
    }
    for (const table_value &r : rows) {
        const std::string t = r.table;
        // Any name other than "mul" and "inv" reads the sum table, so a further table needs its
        // own branch here.
        const uint32_t got = t == "mul"   ? ep1c12_mul_table[r.row][r.column]
                             : t == "inv" ? ep1c12_inv_table[r.row][r.column]
                                          : ep1c12_add_table[r.row][r.column];
        EXPECT_EQ(got, r.value) << r.table << "[" << r.row << "][" << r.column << "]";
    }
}

// Two devices resetting at once (on two threads) both find the tables built.
TEST(Ep1c12Tables, BuiltOnceFromSeveralThreads) {
    std::vector<std::thread> threads;
    // Ints rather than bools: vector<bool> packs its elements into shared words, and the threads'
    // writes to neighbouring ones would race.
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&ok, i] {
            // Each thread looks at the tables right after its own call, so a call that returned
            // while another thread was still building would be caught.
            ep1c12_build_tables();
            ok[i] = ep1c12_mul_table[31][20] == 20 && ep1c12_add_table[20][20] == 31;
        });
    for (std::thread &t : threads)
        t.join();
    for (int v : ok)
        EXPECT_EQ(v, 1);
}

TEST(Ep1c12DrawTable, NamesFollowTheTableLayout) {
    static const char *const blocks[8] = {"flipx_opaque_plain",  "flipx_trans_plain",  "fwd_opaque_plain",
                                          "fwd_trans_plain",     "flipx_opaque_tinted", "flipx_trans_tinted",
                                          "fwd_opaque_tinted",   "fwd_trans_tinted"};
    // An entry is 64 * block + 8 * d + s. Entry 65 is block 1 with s 1 and d 0; entry 511 is block
    // 7 with s 7 and d 7.
    for (int e = 0; e < 512; ++e) {
        char want[64];
        std::snprintf(want, sizeof want, "ep1c12_draw_%s_s%d_d%d", blocks[e / 64], e & 7, (e >> 3) & 7);
        EXPECT_STREQ(ep1c12_draw_table_names[e], want) << e;
        // A round trip: the reference splits the entry into its properties, and ep1c12_table_index
        // must put them together to the same number.
        const ref_routine r = ref_table_entry(e);
        EXPECT_EQ(ep1c12_table_index(r.flip_x, r.transparent, r.tinted, r.s_mode, r.d_mode), e) << want;
        for (const ep1c12_draw_path *path : ref_runnable_paths())
            EXPECT_NE(path->draw[e], nullptr) << path->name << " " << want;
    }
    EXPECT_STREQ(ep1c12_draw_table_names[65], "ep1c12_draw_flipx_trans_plain_s1_d0");
    // The names are only strings, so two slots are also compared with the addresses of the
    // routines themselves.
    EXPECT_EQ(ep1c12_path_tables.draw[65], &ep1c12_tables::ep1c12_draw_flipx_trans_plain_s1_d0);
    EXPECT_EQ(ep1c12_path_baseline.draw[511], &ep1c12_baseline::ep1c12_draw_fwd_trans_tinted_s7_d7);
}

TEST(Ep1c12DrawTable, CopyNamesFollowTheCopyIndex) {
    // Three yes-or-no properties make the eight entries; tint_copy is the operation that counts as
    // tinted.
    for (int e = 0; e < 8; ++e) {
        const ref_routine r = ref_copy_entry(e);
        char want[64];
        std::snprintf(want, sizeof want, "ep1c12_copy_%s_%s_%s", r.flip_x ? "flipx" : "fwd",
                      r.transparent ? "trans" : "opaque", r.op == ref_op::tint_copy ? "tinted" : "raw");
        EXPECT_STREQ(ep1c12_copy_names[e], want) << e;
        EXPECT_EQ(ep1c12_copy_index(r.flip_x, r.transparent, r.op == ref_op::tint_copy), e) << want;
        for (const ep1c12_draw_path *path : ref_runnable_paths())
            EXPECT_NE(path->copy[e], nullptr) << path->name << " " << want;
    }
    EXPECT_EQ(ep1c12_path_tables.copy[ep1c12_copy_index(true, false, true)],
              &ep1c12_tables::ep1c12_copy_flipx_opaque_tinted);
}

// Mode 7 draws as mode 3: block 1's slots 111 and 107, 127 and 91.
TEST(Ep1c12DrawTable, ModeSevenDrawsAsModeThree) {
    // Built here too, because the case may be run alone through a test filter.
    ep1c12_build_tables();
    ref_vram a, b;
    const clip_rect whole{0, 8191, 0, 4095};
    const uint8_t tint[3] = {32, 32, 32};
    // Within its block, 111 is s 7, d 5 against 107 with s 3, d 5; 127 is 7 and 7 against 91 with
    // 3 and 3. The pair 7, 3 changes s alone and 56, 24 changes d alone.
    const int pairs[][2] = {{111, 107}, {127, 91}, {7, 3}, {56, 24}, {447, 411}};
    for (const auto &p : pairs) {
        // Refilled for each pair, so both memories start equal whatever the previous draws left in
        // them.
        for (int32_t x = 0; x < 64; ++x)
            for (int32_t y = 0; y < 2; ++y)
                a.at(x, y) = b.at(x, y) = ref_make_pixel(uint32_t(x * 7), uint32_t(x * 3 + y), uint32_t(x), x & 1);
        ep1c12_active_path().draw[p[0]](a.bm, whole, a.bm.pixels, 0, 0, 4, 1, 40, 1, false, 9, 20, tint);
        ep1c12_active_path().draw[p[1]](b.bm, whole, b.bm.pixels, 0, 0, 4, 1, 40, 1, false, 9, 20, tint);
        // Covers each filled column of row 1, so a pixel that only one of the two routines touches
        // also fails.
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(a.at(x, 1), b.at(x, 1)) << ep1c12_draw_table_names[p[0]] << " vs "
                                              << ep1c12_draw_table_names[p[1]] << " at " << x;
    }
}

}  // namespace
