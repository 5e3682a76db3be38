#pragma once
// Records of the save-state slots, the input movie and the rewind ring, held
// in the frontend context.
#include <SDL.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { FE_SLOT_INFO_COUNT = 11 }; // the autosave, then the ten numbered slots

struct fe_slot_info {
    int32_t present;        // the file exists and was read
    int32_t valid;          // the container and the adapter accepted it
    char error[160];        // why it is not valid
    int64_t time;           // seconds since 1970 at saving
    uint32_t frame_counter; // frames played at saving
    int32_t thumb_width;
    int32_t thumb_height;
    SDL_Texture *thumbnail; // static RGB565, owned here
};

struct fe_movie {
    bool recording;        // record_fd is open
    int record_fd;
    uint64_t record_length; // the head and the whole frames written
    uint8_t *play_buffer;  // the whole movie file while playing
    size_t play_size;
    size_t play_pos;
    char label[128];       // "REC %s" / "PLAY %s", empty when idle
    bool record_failed;    // a write of the recording failed
    char record_path[2048];
};

struct fe_rewind_ring {
    void **entries;  // capacity places, null when free
    uint64_t *sizes;
    int32_t capacity; // 0 while rewind is off
    int32_t head;     // place of the oldest entry
    int32_t count;
    int64_t total;    // bytes held
    int64_t budget;
};
