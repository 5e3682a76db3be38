// The three adapters on synthetic sets, translated and on the interpreter:
// boot, 600 frames with steady audio, states, rewind, NVRAM across a
// restart, and refused NVRAM blobs that leave the game running as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/board_machine.h"
#include "core/compress.h"
#include "frontend/fe_context.h"
#include "frontend/rom/fe_nvram.h"
#include "game/game_glue.h"
#include "tests/game/glue_nvram_file.h"
#include "tests/game/glue_sets.h"
#include "tests/support/test_host.h"
#include "tests/support/test_sanitizer.h"

namespace {

// The audio total and the number of sampled pictures below are worked out from this count, so a
// shorter run needs no other change: 600 frames give 12 pictures, 150 give 3.
constexpr int FRAMES = TEST_UNDER_TSAN ? 150 : 600;

// `game` indexes game_adapters() and is also handed to glue_set_path(), so both must number the
// games alike; the instantiation at the end uses 0 to 2.
struct glue_case {
    int game;
    bool interpreter;
};

// googletest takes only letters, digits and underscores in these names, and each must be unique,
// so an adapter's id has to keep to that as well.
std::string case_name(const testing::TestParamInfo<glue_case> &info) {
    return std::string(game_adapters()[info.param.game].id) + (info.param.interpreter ? "_interpreter" : "_translated");
}

uint32_t frame_crc(const fe_adapter &a) {
    std::vector<uint32_t> px(size_t(a.width) * size_t(a.height));
    a.get_frame_xrgb8888(px.data());
    return tb_crc32(px.data(), px.size() * 4);
}

// What a state restores, cheaply: the machine's state without RAM and
// VRAM, plus the CRC-32 of main RAM.  (The picture is the next vblank's.)
std::vector<uint8_t> signature(const fe_adapter &) {
    // The adapter argument goes unused: the machine comes from glue_machine(), so this describes
    // whatever is loaded now and needs a loaded game.
    board_machine &m = *glue_machine();
    std::vector<uint8_t> s;
    m.save_state(s, true);
    uint32_t crc = tb_crc32(m.main_ram.get(), BOARD_MAIN_RAM_SIZE);
    s.insert(s.end(), reinterpret_cast<uint8_t *>(&crc), reinterpret_cast<uint8_t *>(&crc + 1));
    return s;
}

// The adapter hands over a malloc'd buffer; it is copied into the vector and freed here, so
// callers own nothing raw.
std::vector<uint8_t> full_state(const fe_adapter &a) {
    size_t n = 0;
    void *s = a.save_state(&n);
    EXPECT_NE(s, nullptr);
    std::vector<uint8_t> v(static_cast<uint8_t *>(s), static_cast<uint8_t *>(s) + n);
    free(s);
    return v;
}

// Erases a NAND block and programs its first page through the board's bus,
// as the game's own code would.
void nand_program_block(board_machine &m, uint32_t block, uint8_t seed) {
    auto cmd = [&](uint8_t c) { m.write8(0x10000001, c); };
    auto addr = [&](uint8_t a) { m.write8(0x10000002, a); };
    // A row is a page number, 64 pages to a block, sent low byte first. Block 100 starts at row
    // 6400 (0x1900), sent as 0x00, 0x19. Two bytes hold rows up to 65535, so the last block that
    // fits is 1023.
    uint32_t row = block * 64;
    // Erase takes only the two row bytes between 0x60 and 0xD0. Programming, from 0x80 to 0x10,
    // takes two column bytes first, here 0 for the start of the page, then the row and the data.
    cmd(0x60);
    addr(uint8_t(row));
    addr(uint8_t(row >> 8));
    cmd(0xD0);
    cmd(0x80);
    addr(0);
    addr(0);
    addr(uint8_t(row));
    addr(uint8_t(row >> 8));
    for (int i = 0; i < 32; i++) m.write8(0x10000000, uint8_t(seed + i));
    cmd(0x10);
}

// One loaded game is shared by all the helpers of a case, so each starts from the machine the one
// before it left. Their checks compare against values taken on the spot, not against a fresh boot.
class GlueMachine : public testing::TestWithParam<glue_case> {
protected:
    const fe_adapter &a = game_adapters()[GetParam().game];
    // Stereo pairs: sample i of a frame lies at 2 * i and 2 * i + 1, so this holds 4096 samples a
    // channel.
    std::vector<int16_t> audio = std::vector<int16_t>(2 * 4096);
    char err[512] = "";

    void SetUp() override {
        // The sanitizer trees run a share of the versions.
        int g = GetParam().game;
        bool interp = GetParam().interpreter;
        if (TEST_UNDER_TSAN && (g != 0 || interp)) GTEST_SKIP() << "one version under TSan";
        if (TEST_UNDER_ASAN && !((g == 0 && !interp) || (g == 1 && interp))) GTEST_SKIP() << "two versions under ASan";
        // Set before load_rom, which builds the machine; run_with_steady_audio then checks that
        // the machine really took the mode.
        use_interpreter = interp;
        ASSERT_TRUE(a.validate_rom(glue_set_path(g).c_str(), err, sizeof err)) << err;
        ASSERT_TRUE(a.load_rom(glue_set_path(g).c_str(), err, sizeof err)) << err;
        ASSERT_NE(glue_machine(), nullptr);
    }
    // googletest calls this after a skip or a failed SetUp too, so unload() also runs with no game
    // loaded. The mode is a global and must go back for the next test.
    void TearDown() override {
        a.unload();
        use_interpreter = false;
    }
    int32_t frame(uint32_t inputs = 0) {
        a.set_inputs(inputs);
        // Starts at -1 so that a run_frame that never sets the count is caught by the caller's
        // check for n >= 0, rather than passing as silence.
        int32_t n = -1;
        EXPECT_EQ(a.run_frame(audio.data(), &n, err, sizeof err), 0);
        return n;
    }
    void run_with_steady_audio();
    void states_restore_exactly();
    void rewind_steps_back();
    void refused_nvram_leaves_the_game_running();
    void nvram_survives_a_restart();
};

void GlueMachine::run_with_steady_audio() {
    board_machine &m = *glue_machine();
    EXPECT_EQ(m.use_recompiler, GetParam().interpreter ? 0 : 1);
    int64_t handed = 0;
    int first_audio = -1;
    std::vector<int32_t> counts;
    std::vector<uint32_t> crcs;
    for (int f = 0; f < FRAMES; f++) {
        // Up and down are held for the first 5 of every 60 frames. Neither run length, 600 or 150,
        // ends inside such a stretch, so the last frame has no input and input_bits must read 0
        // after the loop.
        int32_t n = frame(f % 60 < 5 ? 0x3 : 0);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, a.max_audio_frames);
        if (n && first_audio < 0) first_audio = f;
        // The frame that first hands out audio is left out of the counts, so only those after it
        // are held to the 240 to 300 range; its samples still go into the total.
        if (first_audio >= 0 && f > first_audio) counts.push_back(n);
        handed += n;
        // Both channels must carry the same sample.
        for (int i = 0; i < n; i++) ASSERT_EQ(audio[2 * i], audio[2 * i + 1]);
        if (f % 50 == 49) crcs.push_back(frame_crc(a));
    }
    EXPECT_EQ(m.input_bits, 0u);
    // Up and down together reach the board as neither.
    a.set_inputs(0x3 | 0x10);
    EXPECT_EQ(m.input_bits, 0x10u);
    // Primed after 1200 samples (4 to 5 frames), then steady at the board's
    // rate: every frame near 266.56 and, in all, 16000 a second less the
    // 500 kept queued (give or take one 20 ms update of 320 samples).
    EXPECT_GE(first_audio, 3);
    EXPECT_LE(first_audio, 6);
    for (int32_t n : counts) {
        EXPECT_GE(n, 240);
        EXPECT_LE(n, 300);
    }
    // For 600 frames: 9.996 s times 16000 is 159936, less 500 is 159436, so totals from about
    // 159106 to 159766 pass.
    double seconds = FRAMES / 60.024;
    EXPECT_NEAR(double(handed), seconds * 16000 - 500, 330);
    // The picture moves.
    for (size_t i = 1; i < crcs.size(); i++) EXPECT_NE(crcs[i], crcs[i - 1]);
    // Gadgets.
    char text[96];
    ASSERT_TRUE(a.gadgets[0].text(text, sizeof text));
    EXPECT_STREQ(text, a.title);
    ASSERT_TRUE(a.gadgets[1].text(text, sizeof text));
    if (GetParam().interpreter) {
        EXPECT_STREQ(text, "SH-3: interpreter");
    } else {
        // rfind with position 0 is a test for the start of the text. The checks that follow want a
        // percentage and a count that is not zero, so a translated build that never ran translated
        // code fails here.
        EXPECT_EQ(std::string(text).rfind("SH-3 native ", 0), 0u) << text;
        EXPECT_NE(std::string(text).find("% ("), std::string::npos) << text;
        EXPECT_EQ(std::string(text).find("(0 insns)"), std::string::npos) << text;
    }
    EXPECT_NE(a.rom_fingerprint(), 0u);
}

void GlueMachine::states_restore_exactly() {
    // The state and its signature are taken with no frame between them, so both describe the same
    // moment.
    std::vector<uint8_t> s = full_state(a);
    std::vector<uint8_t> at_save = signature(a);
    ASSERT_TRUE(a.check_state(s.data(), s.size(), err, sizeof err)) << err;
    std::vector<uint32_t> ahead;
    for (int f = 0; f < 20; f++) {
        // The input depends on f alone, so the replay after the load gets the same sequence:
        // nothing for frames 0 to 15, then 0x10 for 16 to 19. Another input in either loop would
        // make the pictures differ for a reason unrelated to states.
        frame(f & 0x30);
        ahead.push_back(frame_crc(a));
    }
    ASSERT_TRUE(a.load_state(s.data(), s.size(), err, sizeof err)) << err;
    EXPECT_TRUE(signature(a) == at_save);
    // The same frames follow; the FIFO starts again, so the first is silent.
    for (int f = 0; f < 20; f++) {
        int32_t got = frame(f & 0x30);
        if (f == 0) {
            EXPECT_EQ(got, 0);
        }
        EXPECT_EQ(frame_crc(a), ahead[size_t(f)]) << f;
    }

    // Another machine's header is refused by the check; damaged data by the
    // load, which leaves the game as it was.
    std::vector<uint8_t> other = s;
    // Inverting all bits changes the byte whatever it held, and the rest of the state stays
    // intact, so only the header can be the cause of the refusal.
    other[4] ^= 0xFF;
    EXPECT_FALSE(a.check_state(other.data(), other.size(), err, sizeof err));
    EXPECT_STREQ(err, "This state belongs to another version, ROM revision or build of the runtime.");
    std::vector<uint8_t> now = signature(a);
    // The first half keeps its header whole, so the refusal has to come from the load itself.
    std::vector<uint8_t> cut(s.begin(), s.begin() + long(s.size() / 2));
    EXPECT_FALSE(a.load_state(cut.data(), cut.size(), err, sizeof err));
    EXPECT_STREQ(err, "The state file is damaged or does not match this version.");
    EXPECT_TRUE(signature(a) == now);
}

void GlueMachine::rewind_steps_back() {
    a.rewind_reset();
    std::vector<std::vector<uint8_t>> states, entries;
    for (int i = 0; i < 4; i++) {
        // Each group of four frames holds its own input: 0, 0x10, 0x20, 0x30. The signature is
        // taken right before the snapshot, with no frame between.
        for (int f = 0; f < 4; f++) frame(uint32_t(i) << 4);
        states.push_back(signature(a));
        size_t n = 0;
        void *e = a.rewind_snapshot(&n);
        ASSERT_NE(e, nullptr);
        entries.emplace_back(static_cast<uint8_t *>(e), static_cast<uint8_t *>(e) + n);
        free(e);
    }
    // Moves the machine past the newest snapshot, so restoring entry 3 has real work to do.
    for (int f = 0; f < 3; f++) frame();
    // Entries go back newest first, each restored on top of the one after it, with no frame run
    // between them.
    for (int i = 3; i >= 1; i--) {
        ASSERT_TRUE(a.rewind_restore(entries[size_t(i)].data(), entries[size_t(i)].size(), true)) << i;
        EXPECT_TRUE(signature(a) == states[size_t(i)]) << i;
    }
    EXPECT_FALSE(a.rewind_restore(nullptr, 0, true));
    frame();
}

void GlueMachine::refused_nvram_leaves_the_game_running() {
    std::vector<uint8_t> good(GLUE_NVRAM_MAX);
    good.resize(a.nvram_save(good.data(), good.size()));
    // The order case below rewrites the second block record, so the blob must hold at least two.
    // Each record is a 4-byte block index followed by the block's bytes.
    ASSERT_GE(good.size(), GLUE_NVRAM_HEADER + 2 * (4 + GLUE_NAND_BLOCK_BYTES));
    frame();
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    std::vector<uint8_t> size = good;
    // One byte short: the last record is no longer whole, though the count in the header still
    // includes it.
    size.resize(good.size() - 1);
    std::vector<uint8_t> index = good;
    // The first row of block 1024 would be 65536, one more than the two row bytes of a NAND
    // address can hold.
    uint32_t big = 1024;
    memcpy(&index[GLUE_NVRAM_HEADER], &big, 4);
    std::vector<uint8_t> order = good;
    uint32_t first;
    // The second record gets the first one's index, so the same block is listed twice and the
    // indexes no longer rise.
    memcpy(&first, &order[GLUE_NVRAM_HEADER], 4);
    memcpy(&order[GLUE_NVRAM_HEADER + 4 + GLUE_NAND_BLOCK_BYTES], &first, 4);
    uint64_t frames_before = glue_machine()->frame_count;
    std::vector<uint8_t> before = signature(a);
    for (const std::vector<uint8_t> *b : {&magic, &size, &index, &order}) {
        // Cleared on each round, so the text found afterwards was written by this call and not
        // left by the blob before.
        err[0] = 0;
        EXPECT_FALSE(a.nvram_load(b->data(), b->size(), err, sizeof err));
        EXPECT_NE(err[0], 0) << "a reason";
        EXPECT_TRUE(signature(a) == before);
    }
    a.nvram_load(magic.data(), magic.size(), err, sizeof err);
    EXPECT_STREQ(err, "NVRAM blob without the VNTN mark");
    EXPECT_EQ(glue_machine()->frame_count, frames_before) << "not powered on again";
}

void GlueMachine::nvram_survives_a_restart() {
    board_machine &m = *glue_machine();
    // The program wrote two EEPROM words and changed NAND blocks 5 and 9;
    // ten more blocks are programmed as the game would.
    board_machine_current = &m;
    // Blocks 100, 137 and so on up to 433, clear of 5 and 9, so the count becomes exactly 2 + 10 =
    // 12.
    for (uint32_t b = 0; b < 10; b++) nand_program_block(m, 100 + 37 * b, uint8_t(b * 11));
    EXPECT_TRUE(a.nvram_changed());
    std::vector<uint8_t> buf(GLUE_NVRAM_MAX);
    size_t n = a.nvram_save(buf.data(), buf.size());
    ASSERT_EQ(n, GLUE_NVRAM_HEADER + 12 * (4 + GLUE_NAND_BLOCK_BYTES));
    buf.resize(n);
    // Saving clears the changed mark; the load further down must leave it clear too.
    EXPECT_FALSE(a.nvram_changed());
    uint32_t count;
    memcpy(&count, &buf[516], 4);
    EXPECT_EQ(count, 12u);
    std::vector<uint8_t> eeprom, nand;
    m.export_eeprom(eeprom);
    m.export_nand_changes(nand);
    // The EEPROM's fourth word, low byte first, as written by the board program.
    EXPECT_EQ(eeprom[6] | eeprom[7] << 8, 0xBEEF);

    // A restart: a fresh machine from the set, then the blob.
    a.unload();
    EXPECT_EQ(glue_machine(), nullptr);
    ASSERT_TRUE(a.load_rom(glue_set_path(GetParam().game).c_str(), err, sizeof err)) << err;
    ASSERT_TRUE(a.nvram_load(buf.data(), buf.size(), err, sizeof err)) << err;
    EXPECT_FALSE(a.nvram_changed());
    board_machine &r = *glue_machine();
    std::vector<uint8_t> eeprom2, nand2;
    r.export_eeprom(eeprom2);
    r.export_nand_changes(nand2);
    EXPECT_EQ(eeprom2, eeprom);
    EXPECT_TRUE(nand2 == nand);
    for (int f = 0; f < 10; f++) frame();
    // A reset keeps it too.
    a.reset();
    r.export_nand_changes(nand2);
    EXPECT_TRUE(nand2 == nand);

    // A cut to a small buffer keeps the EEPROM only (and says so).
    std::vector<uint8_t> small(GLUE_NVRAM_HEADER);
    testing::internal::CaptureStderr();
    ASSERT_EQ(a.nvram_save(small.data(), small.size()), GLUE_NVRAM_HEADER);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("only the EEPROM is kept"), std::string::npos);
    memcpy(&count, &small[516], 4);
    EXPECT_EQ(count, 0u);
}

// One boot per version and mode (a boot maps a few hundred MB), then every
// road in turn.
TEST_P(GlueMachine, PlaysSavesRewindsAndKeepsNvram) {
    {
        // A failed ASSERT leaves only the helper it is in, so the later steps still run. The NVRAM
        // restart comes last because it replaces the machine.
        SCOPED_TRACE("600 frames");
        run_with_steady_audio();
    }
    {
        SCOPED_TRACE("states");
        states_restore_exactly();
    }
    {
        SCOPED_TRACE("rewind");
        rewind_steps_back();
    }
    {
        SCOPED_TRACE("refused NVRAM");
        refused_nvram_leaves_the_game_running();
    }
    {
        SCOPED_TRACE("NVRAM across a restart");
        nvram_survives_a_restart();
    }
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string &path) {
    std::ifstream f(test_fs_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void spit(const std::string &path, const std::string &bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on. An existing file is replaced.
    std::ofstream(test_fs_path(path), std::ios::binary) << bytes;
}

}  // namespace

void GlueNvramFile::SetUp() {
    // A skip here leaves `dir` empty, which TearDown checks before it removes anything.
    if (TEST_UNDER_TSAN) GTEST_SKIP() << "the machine suite covers TSan";
    dir = test_temp_dir("glue_nvram_");
    memset(&g_fe, 0, sizeof g_fe);
    g_fe.adapter_copy = game_adapters()[0];
    // The pointer leads into g_fe itself, so it must be set after the memset.
    g_fe.adapter = &g_fe.adapter_copy;
    snprintf(g_fe.nvram_dir, sizeof g_fe.nvram_dir, "%s", dir.c_str());
    use_interpreter = true;
}

void GlueNvramFile::TearDown() {
    use_interpreter = false;
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(test_fs_path(dir), ec);
}

// The mark, 512 EEPROM bytes, then a block count of 0 at offset 516: 520 bytes in all. The sized
// constructor is needed for the zeros, since a literal would end at the first one.
const std::string GlueNvramFile::good = "VNTN" + std::string(512, '\xFF') + std::string(4, '\0');

std::string GlueNvramFile::nvram_file() {
    if (!fe_load_rom(glue_set_path(0).c_str())) {
        ADD_FAILURE() << g_fe.rom_status_text;
        return "";
    }
    char p[FE_PATH_MAX];
    // The name depends on the loaded set, so it is asked for before the next load call.
    const bool named = fe_nvram_path(p, sizeof p);
    fe_load_rom("");
    EXPECT_TRUE(named);
    return named ? p : "";
}

void GlueNvramFile::kept_beside_the_new_one(const std::string &path, const unused_file &r) {
    SCOPED_TRACE(r.about);
    const std::string set = glue_set_path(0), aside = path + ".refused";
    std::vector<int16_t> audio(2 * 4096);
    // The board program writes its EEPROM words and NAND blocks within
    // four frames.
    auto play = [&] {
        int32_t n;
        char err[64];
        for (int f = 0; f < 5; f++) g_fe.adapter->run_frame(audio.data(), &n, err, sizeof err);
    };
    // The rounds build on each other: only the first writes the file, and the second relies on
    // finding it still there, untouched.
    for (bool played : {false, true}) {
        SCOPED_TRACE(played ? "played" : "not played");
        if (!played) spit(path, r.bytes);
        std::shared_ptr<void> lock;
        if (r.lock) {
            lock = r.lock(path);
            if (!lock) GTEST_SKIP() << "this process reads the file all the same";
        }
        // Captured from before the load until after the last load call, so one log holds both the
        // refusal and, in the second round, the move.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(fe_load_rom(set.c_str())) << g_fe.rom_status_text;
        if (played) play();
        fe_nvram_save();
        fe_load_rom("");
        std::string log = testing::internal::GetCapturedStderr();
        // The lock has to go before slurp() reads the file.
        lock.reset();
        EXPECT_NE(log.find(path + (r.lock ? " cannot be read: " : " refused: ") + r.reason), std::string::npos)
            << log;
        if (r.unlock) r.unlock(path);
        if (!played) {
            EXPECT_TRUE(slurp(path) == r.bytes) << "left as it was";
            EXPECT_FALSE(std::filesystem::exists(test_fs_path(aside)));
            continue;
        }
        // After the move the unreadable file is the one at `aside`, so that is the one to make
        // readable.
        if (r.unlock) r.unlock(aside);
        EXPECT_TRUE(slurp(aside) == r.bytes) << "moved aside whole";
        EXPECT_NE(log.find(path + " was not used (" + r.reason + "); moved to " + aside), std::string::npos) << log;
        std::string now = slurp(path);
        EXPECT_EQ(now.substr(0, 4), "VNTN") << "the game's own NVRAM";
        // Longer than the 520 bytes of a blob without blocks, so at least one block record was
        // written.
        EXPECT_GT(now.size(), good.size()) << "with the NAND blocks it wrote";
        std::error_code ec;
        // Cleared away so that the next row's first round can check that no such file exists.
        std::filesystem::remove(test_fs_path(aside), ec);
    }
}

namespace {

// Through the frontend's NVRAM files: every changed block reaches the file
// (well past what a 1 MB buffer held) and comes back at the next load.
TEST_F(GlueNvramFile, HoldsEveryChangedBlockAcrossARestart) {
    const fe_adapter &a = *g_fe.adapter;
    ASSERT_TRUE(fe_load_rom(glue_set_path(0).c_str())) << g_fe.rom_status_text;
    std::vector<int16_t> audio(2 * 4096);
    int32_t n;
    char err[64];
    // The board program needs up to four frames to write its own two NAND blocks; without them the
    // file would be short of the 12 records expected below.
    for (int f = 0; f < 5; f++) a.run_frame(audio.data(), &n, err, sizeof err);
    board_machine &m = *glue_machine();
    board_machine_current = &m;
    for (uint32_t b = 0; b < 10; b++) nand_program_block(m, 300 + b, uint8_t(b));
    std::vector<uint8_t> nand;
    m.export_nand_changes(nand);
    fe_nvram_save();
    char path[FE_PATH_MAX];
    ASSERT_TRUE(fe_nvram_path(path, sizeof path));
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(test_fs_path(path), ec),
              GLUE_NVRAM_HEADER + 12 * (4 + GLUE_NAND_BLOCK_BYTES));
    ASSERT_FALSE(ec) << ec.message();
    // Unchanged: the next periodic save leaves the file alone.
    const std::string identity = test_file_identity(path);
    ASSERT_NE(identity, "");
    fe_nvram_save();
    EXPECT_EQ(test_file_identity(path), identity);

    // Loaded over the running game, with no unload in between; the blocks must come back from the
    // file just written.
    ASSERT_TRUE(fe_load_rom(glue_set_path(0).c_str())) << g_fe.rom_status_text;
    std::vector<uint8_t> restored;
    glue_machine()->export_nand_changes(restored);
    EXPECT_TRUE(restored == nand);
    EXPECT_FALSE(a.nvram_changed());
    a.unload();
}

// A file the game cannot take outlives a run without play untouched; once
// the game's NVRAM changes it is moved aside before the new file is written.
TEST_F(GlueNvramFile, UnusedFileKeptBesideTheNewOne) {
    const std::string path = nvram_file();
    ASSERT_FALSE(path.empty());
    // Each row breaks one thing: the first keeps the full 520 bytes with a wrong mark, the second
    // keeps the mark but stops at 300 bytes, the number its message repeats.
    const unused_file rows[] = {
        {"bad mark", "XXXX" + good.substr(4), "NVRAM blob without the VNTN mark"},
        {"cut short", good.substr(0, 300), "NVRAM blob too short (300 bytes)"},
    };
    for (const unused_file &r : rows) {
        kept_beside_the_new_one(path, r);
        // An ASSERT in the helper returns only from the helper; stopping here keeps the next row
        // from starting among leftover files.
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, GlueMachine,
                         testing::Values(glue_case{0, false}, glue_case{0, true}, glue_case{1, false},
                                         glue_case{1, true}, glue_case{2, false}, glue_case{2, true}),
                         case_name);

} // namespace
