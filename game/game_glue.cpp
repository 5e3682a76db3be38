// The adapter operations over the board machine.
#include "game/game_glue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/board_machine.h"
#include "board/game_table.h"
#include "board/rom_set.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/rom/fe_nvram.h"
#include "recomp/sh3_recompiler.h"

bool use_interpreter = false;

// The frontend's NVRAM buffer takes the largest blob whole.
static_assert(FE_NVRAM_CAPACITY >= GLUE_NVRAM_MAX);

namespace {

std::unique_ptr<board_machine> glue_machine_ptr;
bool glue_running = false;
int32_t glue_game = 0;
bool recomp_stop_logged = false;
// Mono samples in float form, queued from the board and not yet handed to the frontend.
std::vector<float> audio_fifo;
glue_fifo_clock fifo_clock;
// The blob last saved or loaded, or the power-on contents after a boot. nvram_changed compares the
// live blob with it.
std::vector<uint8_t> nvram_copy;

// 16000 / 60.024: samples per emulated frame.
constexpr double SAMPLES_PER_FRAME = 266.5600426496068;
// Nothing is handed out until this many samples are queued. The first hand-out then brings the
// queue down to FIFO_TARGET, so 1200 queued gives 700.
constexpr size_t FIFO_PRIME = 1200;
constexpr int64_t FIFO_TARGET = 500;
constexpr int32_t MAX_AUDIO_FRAMES = 4096;

void put_err(char *err, size_t size, const char *text) {
    if (err && size) snprintf(err, size, "%s", text);
}

// Resets the clock as well as the samples, so after a jump in game time the output stays silent
// until the queue has primed again.
void clear_fifo() {
    audio_fifo.clear();
    fifo_clock = glue_fifo_clock{};
}

// Publishes the machine in board_machine_current on every access, so board code that uses the
// global sees this one. The pointer is dereferenced untested: a machine must exist.
board_machine &M() {
    board_machine_current = glue_machine_ptr.get();
    return *glue_machine_ptr;
}

// The top byte is widened before its shift, because a value of 0x80 or more would not fit a signed
// int when shifted by 24.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Pads both parts to a fixed minimum, an EEPROM of 512 bytes and a NAND list of at least its zero
// count, so a blob is never shorter than 4 + 512 + 4 = 520 bytes.
void build_blob(board_machine &m, std::vector<uint8_t> &blob) {
    std::vector<uint8_t> eeprom, nand;
    m.export_eeprom(eeprom);
    m.export_nand_changes(nand);
    eeprom.resize(512, 0xFF);
    if (nand.size() < 4) nand.assign(4, 0);
    blob.clear();
    blob.reserve(4 + eeprom.size() + nand.size());
    blob.insert(blob.end(), {'V', 'N', 'T', 'N'});
    blob.insert(blob.end(), eeprom.begin(), eeprom.end());
    blob.insert(blob.end(), nand.begin(), nand.end());
}

} // namespace

// --- pieces ---------------------------------------------------------------

uint32_t glue_mask_opposites(uint32_t word) {
    // Up with down and left with right, first for player 1 and then for player 2. A word of 0x13
    // holds both 0x1 and 0x2 and becomes 0x10, while 0x11 passes unchanged.
    static const uint32_t pairs[] = {0x1 | 0x2, 0x4 | 0x8, 0x100 | 0x200, 0x400 | 0x800};
    for (uint32_t p : pairs)
        if ((word & p) == p) word &= ~p;
    return word;
}

int16_t glue_sample_i16(float s) {
    float v = s * 32768.0f;
    // The range is tested before the cast, since converting an out-of-range float to int16_t is
    // undefined. An input of 1.0 gives 32768 and is held at 32767. NaN fails both comparisons and
    // needs its own test below.
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    if (v != v) return 0;
    return int16_t(v);
}

int64_t glue_fifo_take(glue_fifo_clock &clock, size_t queued) {
    int64_t L = int64_t(queued);
    if (!clock.primed) {
        if (L < int64_t(FIFO_PRIME)) return 0;
        clock.primed = true;
        return L - FIFO_TARGET;
    }
    // The fraction is carried so the average rate stays exact: from a carry of 0 the first frame
    // takes 266 and keeps about 0.56, and the next reaches 267.12 and takes 267.
    double r = SAMPLES_PER_FRAME + clock.carry;
    int64_t k = int64_t(r);
    clock.carry = r - double(k);
    // Steers the queue toward the target by a 32nd of its error. With 820 queued the frame takes
    // 10 extra, and with 0 queued it takes 15 fewer. An error under 32 changes nothing. The result
    // can exceed the queue, so the caller must cap it.
    int64_t n = k + (L - FIFO_TARGET) / 32;
    return n < 0 ? 0 : n;
}

bool glue_nvram_blob_ok(const uint8_t *blob, size_t length, uint32_t block_count, std::string &reason) {
    if (!blob || length < 516) {
        reason = "NVRAM blob too short (" + std::to_string(length) + " bytes)";
        return false;
    }
    if (memcmp(blob, "VNTN", 4) != 0) {
        reason = "NVRAM blob without the VNTN mark";
        return false;
    }
    if (length == 516) return true;
    if (length < GLUE_NVRAM_HEADER) {
        reason = "NVRAM blob cut inside its block count";
        return false;
    }
    // The count is bounded by the board's block count before it is used to compute a size or to
    // walk the entries.
    uint32_t count = le32(blob + 516);
    if (count > block_count) {
        reason = "NVRAM blob names " + std::to_string(count) + " NAND blocks of " + std::to_string(block_count);
        return false;
    }
    // The length must match exactly: two blocks need 520 + 2 * 135172 = 270864 bytes. This also
    // keeps the index reads below inside the blob.
    size_t want = GLUE_NVRAM_HEADER + size_t(count) * (4 + GLUE_NAND_BLOCK_BYTES);
    if (length != want) {
        reason = "NVRAM blob of " + std::to_string(length) + " bytes for " + std::to_string(count) +
                 " NAND blocks (" + std::to_string(want) + " expected)";
        return false;
    }
    // Starting at -1 lets block 0 come first. Each index must then be greater than the one before,
    // which rules out duplicates too.
    int64_t previous = -1;
    for (uint32_t k = 0; k < count; k++) {
        uint32_t index = le32(blob + GLUE_NVRAM_HEADER + size_t(k) * (4 + GLUE_NAND_BLOCK_BYTES));
        if (index >= block_count || int64_t(index) <= previous) {
            reason = "NVRAM blob NAND block " + std::to_string(index) + " out of range or order";
            return false;
        }
        previous = index;
    }
    return true;
}

board_machine *glue_machine() { return glue_machine_ptr.get(); }

void glue_delete_machine() {
    // The global is set for the duration of the destructor, so board code reached from there still
    // finds its machine. It is cleared afterwards, and a second call is harmless.
    if (glue_machine_ptr) board_machine_current = glue_machine_ptr.get();
    glue_machine_ptr.reset();
    board_machine_current = nullptr;
}

// --- operations -------------------------------------------------------------

namespace glue_ops {

bool validate(int game, const char *path, char *err, size_t err_size) {
    std::string message;
    // Asking whose set it is makes a refusal of another game's set name that
    // game in the message; the pointer itself is not needed here.
    const game_def *whose = nullptr;
    if (rom_set_verify(game, path ? path : "", message, &whose)) return true;
    put_err(err, err_size, message.c_str());
    return false;
}

// The old machine goes before the new set is loaded, so a failed boot leaves no game at all rather
// than the previous one. glue_running turns true only at the very end.
bool boot(int game, const char *path, char *err, size_t err_size) {
    glue_delete_machine();
    glue_running = false;
    glue_machine_ptr = std::make_unique<board_machine>();
    board_machine &m = M();
    recomp_stop_logged = false;
    // The choice is made before loading and power-on, and a later change of use_interpreter takes
    // effect at the next boot.
    m.use_recompiler = use_interpreter ? 0 : 1;
    std::string message;
    if (!m.load_rom_set(game, path ? path : "", message)) {
        put_err(err, err_size, message.c_str());
        glue_delete_machine();
        return false;
    }
    m.power_on();
    if (!m.recompiler_error.empty()) {
        log_printf("SH-3 recompiler off (%s); using the interpreter", m.recompiler_error.c_str());
        // Stops run_frame from logging the same error again.
        recomp_stop_logged = true;
    } else if (m.use_recompiler) {
        log_printf("SH-3 recompiler ready: code is translated as the game reaches it");
    } else {
        log_printf("SH-3 on the interpreter (--interpreter)");
    }
    // What the game holds at power-on is the baseline: a file refused later
    // must not count as a change, or it would be replaced unplayed.
    build_blob(m, nvram_copy);
    clear_fifo();
    glue_game = game;
    glue_running = true;
    return true;
}

void unload() {
    glue_delete_machine();
    glue_running = false;
}

// Works as a power cycle: the EEPROM and NAND changes are exported first and handed back to
// power_on. nvram_copy is left alone, so changes not yet saved still count as changes.
void reset() {
    if (!glue_running) return;
    board_machine &m = M();
    std::vector<uint8_t> eeprom, nand;
    m.export_eeprom(eeprom);
    m.export_nand_changes(nand);
    m.power_on(eeprom.data(), eeprom.size(), nand.data(), nand.size());
    clear_fifo();
}

// The switch settings are ignored.
void apply_dips(const uint16_t *) {}

void set_inputs(uint32_t word) {
    if (!glue_running) return;
    M().input_bits = glue_mask_opposites(word);
}

// Runs one emulated frame, queues its sound and hands out the share glue_fifo_take decides. It
// needs a booted machine, as glue_running is not tested here.
int32_t run_frame(int16_t *audio, int32_t *frames, char *, size_t) {
    board_machine &m = M();
    m.run_frame();
    audio_fifo.insert(audio_fifo.end(), m.audio_queue.begin(), m.audio_queue.end());
    size_t L = audio_fifo.size();
    int64_t n = glue_fifo_take(fifo_clock, L);
    // Whatever the cap of 4096 or the clock holds back stays queued for later frames.
    int64_t count = std::min<int64_t>({n, int64_t(L), MAX_AUDIO_FRAMES});
    if (!audio) count = 0;
    for (int64_t i = 0; i < count; i++) {
        int16_t v = glue_sample_i16(audio_fifo[size_t(i)]);
        // The mono sample goes to both channels, so the buffer must have room for two values per
        // frame, 8192 at the cap.
        audio[2 * i] = v;
        audio[2 * i + 1] = v;
    }
    audio_fifo.erase(audio_fifo.begin(), audio_fifo.begin() + count);
    if (frames) *frames = int32_t(count);
    // The recompiler can also fail in the middle of a game. The flag keeps this to one message per
    // boot.
    if (!m.recompiler_error.empty() && !recomp_stop_logged) {
        log_printf("SH-3 recompiler stopped (%s); continuing on the interpreter", m.recompiler_error.c_str());
        recomp_stop_logged = true;
    }
    return 0;
}

// The destination must hold BOARD_FRAME_PIXELS words. A larger source is cut to that, and a
// shorter one is filled up with zero pixels.
void frame_xrgb(uint32_t *dst) {
    const board_machine &m = M();
    size_t n = std::min(m.frame_buffer.size(), BOARD_FRAME_PIXELS);
    memcpy(dst, m.frame_buffer.data(), n * sizeof(uint32_t));
    if (n < BOARD_FRAME_PIXELS) memset(dst + n, 0, (BOARD_FRAME_PIXELS - n) * sizeof(uint32_t));
}

// The block comes from malloc and belongs to the caller. Empty data still gets one byte, so null
// means only that the allocation failed, and *size is then left unset.
void *copy_block(const std::vector<uint8_t> &data, size_t *size) {
    void *b = malloc(data.empty() ? 1 : data.size());
    if (!b) return nullptr;
    if (!data.empty()) memcpy(b, data.data(), data.size());
    if (size) *size = data.size();
    return b;
}

void *save_state(size_t *size) {
    std::vector<uint8_t> out;
    M().save_state(out);
    return copy_block(out, size);
}

bool check_state(const void *payload, size_t size, char *err, size_t err_size) {
    // The order matters: without a running game the test ends before M() could dereference a null
    // machine.
    if (glue_running && payload && M().state_header_ok(static_cast<const uint8_t *>(payload), size)) return true;
    put_err(err, err_size, "This state belongs to another version, ROM revision or build of the runtime.");
    return false;
}

bool load_state(const void *payload, size_t size, char *err, size_t err_size) {
    if (!payload || !M().load_state(static_cast<const uint8_t *>(payload), size)) {
        put_err(err, err_size, "The state file is damaged or does not match this version.");
        return false;
    }
    // Queued samples belong to the moment before the load. After a refusal they are kept.
    clear_fifo();
    return true;
}

uint32_t fingerprint() { return glue_running ? M().rom_images.fingerprint : 0; }

// Returns the number of bytes written, or 0 when nothing was.
size_t nvram_save(void *dst, size_t capacity) {
    if (!glue_running || !dst) return 0;
    std::vector<uint8_t> blob;
    build_blob(M(), blob);
    if (blob.size() > capacity) {
        log_printf("NAND flash changes too large for the NVRAM file (%zu bytes); only the EEPROM is kept",
                   blob.size());
        if (capacity < GLUE_NVRAM_HEADER) return 0;
        // Keeps the mark, the EEPROM and the count field, whose count is then zeroed so that the
        // shortened blob still passes glue_nvram_blob_ok.
        blob.resize(GLUE_NVRAM_HEADER);
        memset(blob.data() + 516, 0, 4);
    }
    memcpy(dst, blob.data(), blob.size());
    nvram_copy = std::move(blob);
    // The size is read from nvram_copy because blob has just been moved from.
    return nvram_copy.size();
}

bool nvram_load(const void *data, size_t length, char *err, size_t err_size) {
    if (!glue_running || !data) {
        put_err(err, err_size, "no game is running");
        return false;
    }
    board_machine &m = M();
    const uint8_t *blob = static_cast<const uint8_t *>(data);
    std::string reason;
    if (!glue_nvram_blob_ok(blob, length, m.nand.block_count(), reason)) {
        put_err(err, err_size, reason.c_str());
        return false;
    }
    // The NAND part starts at its count field. The 516-byte form has none, so the board gets a
    // null pointer and length 0.
    const uint8_t *nand = length > 516 ? blob + 516 : nullptr;
    size_t nand_length = length > 516 ? length - 516 : 0;
    // The checks above are the board's own, so it takes the list whole; were
    // it to refuse, the NVRAM the game had is put back.
    std::vector<uint8_t> eeprom_before, nand_before;
    m.export_eeprom(eeprom_before);
    m.export_nand_changes(nand_before);
    // Contents are taken in through power_on, so loading restarts the game.
    m.power_on(blob + 4, 512, nand, nand_length);
    std::vector<uint8_t> applied;
    m.export_nand_changes(applied);
    bool empty_list = nand_length < 4 || le32(nand) == 0;
    // Exporting the list again shows whether the board took it. The bytes must match exactly, for
    // one block 4 + 135172 = 135176 of them, while an empty list may come back in either empty
    // form.
    bool accepted = empty_list ? (applied.size() < 4 || le32(applied.data()) == 0)
                               : applied.size() == nand_length && memcmp(applied.data(), nand, nand_length) == 0;
    if (!accepted) {
        put_err(err, err_size, "the board refused its NAND changes");
        m.power_on(eeprom_before.data(), eeprom_before.size(), nand_before.data(), nand_before.size());
        clear_fifo();
        return false;
    }
    nvram_copy.assign(blob, blob + length);
    clear_fifo();
    return true;
}

// Rebuilds the whole blob on each call, so the cost grows with the number of changed NAND blocks.
bool nvram_changed() {
    if (!glue_running) return false;
    std::vector<uint8_t> blob;
    build_blob(M(), blob);
    return blob != nvram_copy;
}

void *rewind_snapshot(size_t *size) {
    static std::vector<uint8_t> out;  // reused: a capture every 4th frame
    M().capture_rewind_delta(out);
    // Null therefore means either that the capture gave no data or that copy_block could not
    // allocate.
    if (out.empty()) return nullptr;
    return copy_block(out, size);
}

bool rewind_restore(const void *entry, size_t size, bool apply) {
    if (!entry) return false;
    bool ok = M().rewind_apply(static_cast<const uint8_t *>(entry), size, apply);
    // The FIFO is cleared on success whatever the value of apply.
    if (ok) clear_fifo();
    return ok;
}

void rewind_reset() {
    if (glue_running) M().keyframe_valid = 0;
}

bool gadget_version(char *buf, size_t capacity) {
    const game_def *g = game_info(glue_game);
    // unload leaves glue_game set, so the running flag decides whether the title is shown.
    if (!glue_running || !g) return false;
    snprintf(buf, capacity, "%s", g->title);
    return true;
}

bool gadget_native(char *buf, size_t capacity) {
    if (!glue_running) return false;
    board_machine &m = M();
    if (m.cpu.native_lookup) {
        // The lookup can be set without a recompiler object, and the count then shows as 0.
        unsigned insns = m.recompiler ? unsigned(m.recompiler->insns_translated) : 0;
        snprintf(buf, capacity, "SH-3 native %.2f%% (%u insns)", 100.0 * m.native_share(), insns);
    } else {
        snprintf(buf, capacity, "SH-3: interpreter");
    }
    return true;
}

} // namespace glue_ops

namespace {

// The machine, the NVRAM copy and the FIFO go at process exit, in this
// order, whatever way the process ends.
struct glue_exit {
    // Handlers run in reverse order of registration, so the machine, registered last, goes first.
    // Swapping with an empty vector releases the storage, which clear() would not have to do.
    glue_exit() {
        atexit([] { std::vector<float>().swap(audio_fifo); });
        atexit([] { std::vector<uint8_t>().swap(nvram_copy); });
        atexit([] { glue_delete_machine(); });
    }
} glue_exit_handlers;

} // namespace
