// Entries are kept as captured: never copied or recompressed afterwards.
#include "frontend/state/fe_rewind.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/compress.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_movie.h"
#include "frontend/video/fe_picture.h"

namespace {

fe_rewind_ring &ring() { return g_fe.rewind_ring; }

// Frees one entry and takes its size off the total; head and count are left to the caller, since
// the oldest and the newest entry leave the ring differently.
void drop_place(int32_t place) {
    fe_rewind_ring &r = ring();
    std::free(r.entries[place]);
    r.entries[place] = nullptr;
    r.total -= int64_t(r.sizes[place]);
    r.sizes[place] = 0;
}

// Needs at least one entry: on an empty ring, count would go negative.
void drop_oldest() {
    fe_rewind_ring &r = ring();
    drop_place(r.head);
    r.head = (r.head + 1) % r.capacity;
    r.count--;
}

void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Frontend form: {u32 raw length, u32 packed length, zlib level 1 data}.
void *pack_payload(uint64_t *size) {
    size_t raw = 0;
    void *payload = g_fe.adapter->save_state(&raw);
    if (!payload) return nullptr;
    static std::vector<uint8_t> packed; // reused: captures run every 4th frame
    // Both lengths are stored as 32-bit words, so a payload that does not fit gives no entry
    // rather than a cut length.
    bool ok = raw <= UINT32_MAX && tb_compress(packed, payload, raw, 1) && packed.size() <= UINT32_MAX;
    std::free(payload);
    if (!ok) return nullptr;
    uint8_t *entry = static_cast<uint8_t *>(std::malloc(packed.size() + 8));
    if (!entry) return nullptr;
    put_u32(entry, uint32_t(raw));
    put_u32(entry + 4, uint32_t(packed.size()));
    std::memcpy(entry + 8, packed.data(), packed.size());
    *size = packed.size() + 8;
    return entry;
}

bool unpack_and_load(const uint8_t *entry, uint64_t size) {
    if (size < 8) return false;
    uint32_t raw = get_u32(entry), packed = get_u32(entry + 4);
    // Summed in 64 bits: in 32, a packed length near UINT32_MAX would wrap and pass the check.
    if (uint64_t(packed) + 8 > size) return false;
    std::vector<uint8_t> payload;
    if (!tb_uncompress(payload, entry + 8, packed, raw)) return false;
    char err[128] = "";
    return g_fe.adapter->load_state(payload.data(), payload.size(), err, sizeof err);
}

} // namespace

void fe_rewind_free() {
    fe_rewind_ring &r = ring();
    if (r.entries)
        for (int32_t i = 0; i < r.capacity; i++) std::free(r.entries[i]);
    std::free(r.entries);
    std::free(r.sizes);
    r = fe_rewind_ring{};
}

// The old history goes even when `on` is false, so this call also switches rewinding off.
void fe_rewind_init(bool on, int32_t budget_mb) {
    fe_rewind_free();
    const fe_adapter *a = g_fe.adapter;
    if (a && a->rewind_reset && g_fe.rom_loaded) a->rewind_reset();
    if (!on) return;
    fe_rewind_ring &r = ring();
    r.entries = static_cast<void **>(std::calloc(FE_REWIND_CAPACITY, sizeof(void *)));
    r.sizes = static_cast<uint64_t *>(std::calloc(FE_REWIND_CAPACITY, sizeof(uint64_t)));
    // One table may have been obtained without the other; the free accepts a null for either.
    if (!r.entries || !r.sizes) {
        fe_rewind_free();
        return;
    }
    r.capacity = FE_REWIND_CAPACITY;
    r.budget = int64_t(budget_mb) << 20;
}

// The profile's word holds for the version it is applied to; the setting
// stays the player's.
void fe_rewind_reset() {
    fe_rewind_init(g_fe.settings.rewind != 0 && g_fe.feature_on[FE_FEATURE_REWIND], g_fe.settings.rewind_mb);
}

bool fe_rewind_exists() { return ring().capacity > 0; }

void fe_rewind_capture() {
    fe_rewind_ring &r = ring();
    if (r.capacity == 0) return;
    const fe_adapter *a = g_fe.adapter;
    void *entry;
    uint64_t size = 0;
    if (a->rewind_snapshot) {
        size_t n = 0;
        // The ring takes ownership of the snapshot and later releases it with free, so it must
        // come from malloc.
        entry = a->rewind_snapshot(&n);
        size = n;
    } else {
        entry = pack_payload(&size);
    }
    if (!entry) return;

    int32_t place;
    // The new entry takes the slot just emptied. With capacity 4, head 1 and count 4, the drop
    // gives head 2 and count 3; count returns to 4 and place is (2 + 3) % 4 = 1.
    if (r.count == r.capacity) {
        drop_oldest();
        r.count++;
        place = (r.head + r.count - 1) % r.capacity;
    } else {
        place = (r.head + r.count) % r.capacity;
        r.count++;
    }
    r.entries[place] = entry;
    r.sizes[place] = size;
    // Trimming follows the insert and stops at one entry, so the newest stays even when it alone
    // exceeds the budget.
    r.total += int64_t(size);
    while (r.total > r.budget && r.count > 1) drop_oldest();
}

bool fe_rewind_restore_step() {
    fe_rewind_ring &r = ring();
    // The last remaining entry is never used up, so a step needs at least two.
    if (r.capacity == 0 || r.count <= 1) return false;
    // A movie cannot follow the game back in time.
    fe_movie_interrupt("Rewind");
    int32_t place = (r.head + r.count - 1) % r.capacity;
    const fe_adapter *a = g_fe.adapter;
    bool ok;
    // Entries carry no mark of their form, so an adapter must offer both rewind_snapshot and
    // rewind_restore or neither.
    if (a->rewind_restore)
        ok = a->rewind_restore(r.entries[place], size_t(r.sizes[place]), true);
    else
        ok = unpack_and_load(static_cast<const uint8_t *>(r.entries[place]), r.sizes[place]);
    // The entry goes even when its restore failed, so the next step tries an older one instead of
    // repeating the failure.
    drop_place(place);
    r.count--;
    if (ok) {
        fe_fetch_frame();
        fe_upload_frame();
    }
    return ok;
}
