#pragma once
// FESTATE1 save states: the container (writer and checking reader) and the
// eleven slot files of the current version and ROM revision.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/state/fe_state_records.h"

enum : uint32_t { FESTATE_VERSION = 2 };
// Far above any state this program writes: a larger slot or --state file is
// refused by its size alone, before a byte of it is read.
constexpr uint64_t FE_STATE_FILE_MAX = 256u << 20;

// The header fields besides the thumbnail and the payload.
struct fe_state_fields {
    const char *id;            // at most 31 (version 1: 15) characters are kept
    const char *build_version; // null: empty
    uint32_t fingerprint;
    int64_t time;
    uint32_t frame_counter;
};

// An image of container version `version` (1 or 2; the program writes 2)
// from the fields, a 0x00RRGGBB frame of width x height (null: a black
// thumbnail) and the payload.  C-allocated; null when memory runs out.
uint8_t *fe_state_compose(uint32_t version, const fe_state_fields &fields, const uint32_t *frame, int32_t width,
                          int32_t height, const void *payload, size_t payload_length, size_t *out_length);

// A version-2 image of the running game (payload from the adapter, thumbnail
// from the last frame fetched), or null.
uint8_t *fe_state_build(size_t *out_length);

// Checks an image against the current adapter; the payload inside it, or null
// with the reason in err.  With `info`, the header goes into it and, when a
// renderer exists, its thumbnail texture is rebuilt.
const void *fe_state_open(const void *image, size_t length, fe_slot_info *info, size_t *payload_length, char *err,
                          size_t err_capacity);

// Slot 0 is the autosave, 1..10 the numbered slots.  The path with its
// folders made (anything odd in their places moved aside), for the slot's
// use; fe_slot_file only names it and leaves the disk alone.
bool fe_slot_path(int slot, char *out, size_t capacity);
bool fe_slot_file(int slot, char *out, size_t capacity);
// A slot's backup: the slot file's path with this appended.
#define FE_SLOT_BACKUP ".bak"
// The longest name below the states folder that a version of this id
// gives a file: a slot's backup, at the widest ROM fingerprint.
std::string fe_slot_widest_name(const char *id);
void fe_scan_slots();
void fe_save_slot(int slot);
bool fe_load_slot(int slot);
// Destroys the slots' thumbnail textures (before the renderer goes).
void fe_slot_thumbs_free();
