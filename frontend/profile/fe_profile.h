#pragma once
// Game profiles: an optional "<id>.json" that changes what the frontend
// shows and enables for one game, read by a small JSON reader that knows
// only the profile's keys and skips the rest.
#include <cstddef>
#include <cstdint>

#include "frontend/platform/fe_platform.h"

enum {
    FE_FEATURE_SAVE_STATES,
    FE_FEATURE_REWIND,
    FE_FEATURE_NVRAM,
    FE_FEATURE_INPUT_MOVIES,
    FE_FEATURE_GADGETS,
    FE_FEATURE_INPUT_DISPLAY,
    FE_FEATURE_SCREENSHOTS,
    FE_FEATURE_WIDESCREEN,
    FE_FEATURE_COUNT
};

enum { FE_FEATURE_SUMMARY_SIZE = 400, JSON_ERROR_SIZE = 160 };

struct json_cursor {
    const char *pos;
    const char *end; // the text need not end with a NUL
    int32_t failed;
    char error[JSON_ERROR_SIZE]; // the first error only
};

struct fe_profile {
    int32_t valid;
    char path[FE_PATH_MAX];
    char id[32];
    char title[96];
    char subtitle[128];
    char manufacturer[96];
    char year[16];
    char rom_hint[64];
    double aspect;         // 0 not given
    int32_t rotation;      // degrees, -1 not given
    int32_t players;       // 0 not given
    int32_t integer_scale; // -1 not given, 0 false, 1 true
    char accent[16];
    int32_t features[FE_FEATURE_COUNT]; // -1 not given, 0 false, 1 true
    char error[256];
};

// Reads a string whose opening quote is consumed; a null buffer or capacity
// 0 only skips it.
void json_read_string(json_cursor *c, char *buf, size_t capacity);
void json_skip_value(json_cursor *c, int32_t depth);

const char *profile_feature_name(int32_t feature);
bool profile_parse(fe_profile *p, const char *text, size_t length);
bool profile_load(fe_profile *p, const char *path);
// The accent the profile asks for: 0 "Azure" .. 5 "Silver"; 0 when none.
int32_t profile_accent_index(const fe_profile *p);

// Path of the profile to use (written to path_out, 2048 bytes) or null.
const char *fe_find_profile(const char *adapter_id, const char *profile_id, const char *explicit_path,
                            char *path_out);
// Finds, loads and applies the current adapter's profile and decides the
// features (g_fe.profile, g_fe.feature_on, g_fe.feature_summary).
void fe_apply_profile(const char *explicit_path);
