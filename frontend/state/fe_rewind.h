#pragma once
// The rewind ring: snapshots every 4th frame, bounded in count and bytes.
#include <cstdint>

enum { FE_REWIND_CAPACITY = 4096, FE_REWIND_INTERVAL = 4 };

// Empties the ring and makes it anew from the "rewind" settings.
void fe_rewind_reset();
// Releases every entry and the ring itself (rewind off, shutdown).
void fe_rewind_free();
// Empties the ring and, when `on`, makes it with a budget of `budget_mb` MiB.
void fe_rewind_init(bool on, int32_t budget_mb);
// Whether the ring is there (rewind on).
bool fe_rewind_exists();
// Takes one snapshot of the running game (nothing is stored when the game
// gives none).
void fe_rewind_capture();
// One step back: restores and drops the newest entry while more than one is
// held.  True when an entry was restored.
bool fe_rewind_restore_step();
