// The settings record and settings.ini.  Every setting is one row of the
// table below; defaults, loading with clamps and saving all walk it.
#include "frontend/settings/fe_settings.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/video/fe_display.h"

namespace {

// The kinds differ in how a bad value is treated: ROW_INT is clamped when it has a range, ROW_TEXT
// is cut to its buffer, and ROW_SLOT falls back to its default. ROW_SLOT is also the one kind that
// fe_settings_defaults leaves alone.
enum row_kind { ROW_INT, ROW_TEXT, ROW_SLOT };

// The variable only has to exist; its value is not looked at.
int32_t default_fullscreen() { return getenv("SteamDeck") || getenv("STEAM_DECK") ? 1 : 0; }
// The mask keeps an adapter's value within the row's range of 0 to 3.
int32_t default_rotation() { return g_fe.adapter ? g_fe.adapter->rotation & 3 : 0; }
int32_t default_accent() { return g_fe.app ? 6 : 0; }

// One setting: where it is kept in the file, where it lives in memory and what values it may take.
// The offset counts from the start of g_fe rather than of its settings, which lets the slot row
// reach current_slot.
struct setting_row {
    const char *section;
    const char *key;
    row_kind kind;
    size_t offset; // into g_fe
    int32_t def;
    int32_t lo, hi; // lo > hi: not clamped
    // When set, it replaces def, and the setting is tracked in g_fe.run_settings until the player
    // has a value of their own.
    int32_t (*dynamic_default)();
};

// The key is the field's name turned into text, so renaming a field also renames its key and
// existing settings.ini files lose that value.
#define INT_ROW(sec, name, def, lo, hi) {sec, #name, ROW_INT, offsetof(fe_context, settings.name), def, lo, hi, nullptr}
#define FREE_ROW(sec, name, def) {sec, #name, ROW_INT, offsetof(fe_context, settings.name), def, 1, 0, nullptr}
#define DYN_ROW(sec, name, lo, hi, fn) {sec, #name, ROW_INT, offsetof(fe_context, settings.name), 0, lo, hi, fn}
// Players count from 1 in the key and from 0 in the array: PAD_ROW(2) is "p2_controller", stored
// in p_controller[1] with default 1.
#define PAD_ROW(n) {"input", "p" #n "_controller", ROW_INT, offsetof(fe_context, settings.p_controller[n - 1]), n - 1, 1, 0, nullptr}

// Record order, which is also the order of a fresh file.
const setting_row setting_rows[] = {
    DYN_ROW("display", fullscreen, 1, 0, default_fullscreen),
    INT_ROW("display", window_scale, 3, 1, 8),
    INT_ROW("display", scale_mode, 0, 0, 1),
    INT_ROW("display", aspect_mode, 0, 0, 1),
    INT_ROW("display", filter, 0, 0, 1),
    FREE_ROW("display", vsync, 1),
    FREE_ROW("display", pacing, 0),
    INT_ROW("display", scanlines, 0, 0, 100),
    INT_ROW("display", mask, 0, 0, 3),
    INT_ROW("display", mask_strength, 30, 0, 100),
    INT_ROW("display", brightness, 100, 50, 150),
    INT_ROW("display", gamma, 100, 50, 200),
    INT_ROW("display", border, 1, 0, 2),
    DYN_ROW("display", rotation, 0, 3, default_rotation),
    INT_ROW("audio", volume, 80, 0, 100),
    FREE_ROW("audio", mute, 0),
    INT_ROW("audio", latency_ms, 64, 16, 250),
    {"audio", "device", ROW_TEXT, offsetof(fe_context, settings.device), 0, 1, 0, nullptr},
    DYN_ROW("ui", accent, 0, 6, default_accent),
    FREE_ROW("ui", autosave_exit, 1),
    FREE_ROW("ui", autosave_menu, 1),
    FREE_ROW("ui", pause_on_focus_loss, 1),
    FREE_ROW("ui", rewind, 0),
    INT_ROW("ui", rewind_mb, 64, 16, 512),
    {"ui", "slot", ROW_SLOT, offsetof(fe_context, current_slot), 1, 1, FE_SLOT_COUNT, nullptr},
    INT_ROW("input", deadzone, 30, 5, 90),
    INT_ROW("input", menu_combo, 0, 0, 3),
    PAD_ROW(1),
    PAD_ROW(2),
    PAD_ROW(3),
    PAD_ROW(4),
};

#undef INT_ROW
#undef FREE_ROW
#undef DYN_ROW
#undef PAD_ROW

// Valid only for rows whose offset names an int32_t, which means ROW_INT and ROW_SLOT; a ROW_TEXT
// row goes through text_field.
int32_t &int_field(const setting_row &r) {
    return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&g_fe) + r.offset);
}
char *text_field(const setting_row &r) { return reinterpret_cast<char *>(&g_fe) + r.offset; }

// Needs lo <= hi. With the 1, 0 of an unclamped row it would turn 0 into 1 and 5 into 0, so
// callers check the range first.
int32_t clamp_to(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

const char *fixed_gadget_keys[FE_FIXED_GADGETS] = {"fps", "frame_time", "input_display"};
const int32_t fixed_gadget_positions[FE_FIXED_GADGETS] = {1, 0, 3};
// Indexed by the gadget's number less FE_FIXED_GADGETS: gadget_cfg slot 3 is the adapter's first
// gadget and takes position 2.
const int32_t adapter_gadget_positions[FE_MAX_GADGETS] = {2, 0, 4, 5, 2, 0, 4, 5};

// The gadget_cfg slots in use, fixed ones first. An adapter with two gadgets gives 5; without an
// adapter it is 3, which keeps gadget_key from touching a null adapter.
int32_t gadget_count() {
    int32_t n = g_fe.adapter ? g_fe.adapter->gadget_count : 0;
    return FE_FIXED_GADGETS + clamp_to(n, 0, FE_MAX_GADGETS);
}

const char *gadget_key(int32_t i) {
    return i < FE_FIXED_GADGETS ? fixed_gadget_keys[i] : g_fe.adapter->gadgets[i - FE_FIXED_GADGETS].key;
}

// Zero without an adapter, so the loops over inputs need no check of their own.
int32_t input_count() { return g_fe.adapter ? clamp_to(g_fe.adapter->input_count, 0, FE_MAX_INPUTS) : 0; }

bool multi_version() { return g_fe.app != nullptr; }

const char *version_id(int32_t v) { return g_fe.app->adapters[v].id; }

int32_t version_count() { return g_fe.app ? clamp_to(g_fe.app->count, 0, FE_MAX_VERSIONS) : 0; }

// Each version has its own section for DIP banks, since the same bank number means other switches
// in another game. With an app set, g_fe.adapter must be set too.
void gameplay_section(char *out, size_t size) {
    if (multi_version())
        snprintf(out, size, "gameplay.%s", g_fe.adapter->id);
    else
        snprintf(out, size, "gameplay");
}

// Up to n integers separated by commas, like scanf's "%d,%d,...": blanks
// before a number are skipped, anything else ends the parse.  Numbers
// saturate instead of overflowing.
int scan_ints(const char *text, int32_t *out, int n) {
    const char *p = text;
    for (int i = 0; i < n; i++) {
        if (i > 0) {
            // The comma must follow the number directly: "1 ,2" yields one number, "1, 2" two.
            if (*p != ',') return i;
            p++;
        }
        while (isspace(static_cast<unsigned char>(*p))) p++;
        // Looks for a digit before converting, because strtoll returns 0 for text without a number
        // and that would pass for a real value.
        const char *digits = p;
        if (*digits == '+' || *digits == '-') digits++;
        if (!isdigit(static_cast<unsigned char>(*digits))) return i;
        char *end = nullptr;
        long long v = strtoll(p, &end, 10);
        // strtoll itself stops at the limits of long long, so any run of digits ends up within 32
        // bits: 99999999999 becomes INT32_MAX.
        out[i] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
        p = end;
    }
    return n;
}

// All or nothing: b is changed only when three numbers parse and both keys are valid. The caller
// puts the default there first, and a missing or malformed entry keeps it.
void read_binding(const char *section, const char *key, fe_binding *b) {
    const char *v = ini_get(&g_fe.settings_store, section, key);
    int32_t n[3];
    if (!v || scan_ints(v, n, 3) != 3) return;
    // A key outside the scancode range is no key at all; such a value is as
    // malformed as one with two numbers.
    if (!fe_scancode_valid(n[0]) || !fe_scancode_valid(n[1])) return;
    *b = {n[0], n[1], n[2]};
}

void write_binding(const char *section, const char *key, const fe_binding &b) {
    char text[48];
    // Three numbers of at most 11 characters, two commas and the terminator take 36 bytes, so
    // nothing is cut.
    snprintf(text, sizeof text, "%d,%d,%d", b.key, b.alt_key, b.pad_binding);
    ini_set(&g_fe.settings_store, section, key, text);
}

// Fills every slot, used by the current adapter or not: switched off, medium size, no offset.
void gadget_defaults() {
    for (int32_t i = 0; i < FE_GADGET_CFG_COUNT; i++) {
        int32_t pos = i < FE_FIXED_GADGETS ? fixed_gadget_positions[i] : adapter_gadget_positions[i - FE_FIXED_GADGETS];
        g_fe.settings.gadget_cfg[i] = {0, pos, 1, 0, 0};
    }
}

void dip_defaults() {
    // Bits that no DIP definition covers stay set.
    for (uint16_t &bank : g_fe.settings.dsw) bank = 0xFFFF;
    if (!g_fe.adapter) return;
    for (int32_t i = 0; i < g_fe.adapter->dip_count; i++) {
        const fe_dip_def &d = g_fe.adapter->dips[i];
        if (d.bank < 0 || d.bank >= FE_DIP_BANKS) continue;
        uint16_t &bank = g_fe.settings.dsw[d.bank];
        // Replaces only the bits under the mask, so several switches can share a bank. With mask
        // 0x000F and default 0x0005, 0xFFFF becomes 0xFFF5, and a later switch with mask 0x00F0
        // leaves that 5 alone.
        bank = static_cast<uint16_t>((d.default_value & d.mask) | (bank & ~d.mask));
    }
}

int32_t dip_bank_count() { return g_fe.adapter ? clamp_to(g_fe.adapter->dip_bank_count, 0, FE_DIP_BANKS) : 0; }

// Reads the gadget placements from the store, each field that parses, and
// keeps them where the overlay can draw them.
void read_gadgets() {
    for (int32_t i = 0; i < gadget_count(); i++) {
        const char *v = ini_get(&g_fe.settings_store, "gadgets", gadget_key(i));
        if (!v) continue;
        fe_gadget_cfg &g = g_fe.settings.gadget_cfg[i];
        int32_t n[5];
        int got = scan_ints(v, n, 5);
        int32_t *fields[5] = {&g.enabled, &g.position, &g.size, &g.offset_x, &g.offset_y};
        // A short entry is used as far as it goes: "1,2" sets enabled and position and leaves size
        // and offsets at what they held.
        for (int f = 0; f < got; f++) *fields[f] = n[f];
        g.position = clamp_to(g.position, 0, 5);
        g.size = clamp_to(g.size, 0, 2);
        g.offset_x = clamp_to(g.offset_x, -FE_GADGET_OFFSET_X_MAX, FE_GADGET_OFFSET_X_MAX);
        g.offset_y = clamp_to(g.offset_y, -FE_GADGET_OFFSET_Y_MAX, FE_GADGET_OFFSET_Y_MAX);
    }
}

void copy_text(char *dst, size_t size, const char *src) { snprintf(dst, size, "%s", src); }

// A path of the file read into its buffer whole; one too long to be used
// is not used, and true says so.
bool read_path(const char *key, char *dst, size_t size) {
    const char *path = ini_get(&g_fe.settings_store, "paths", key);
    // False covers both a missing key and a path that fitted; only a path that was there and did
    // not fit gives true.
    if (!path || fe_path_copy(dst, size, path)) return false;
    log_printf("settings: %s not used: " FE_PATH_TOO_LONG, key);
    return true;
}

// The command line's entry for a field, or null.
fe_run_setting *run_setting(const int32_t *field) {
    // Entries are matched by the field's address, so a field has to be named by its place in g_fe
    // and not by a copy.
    for (int32_t i = 0; i < g_fe.run_setting_count; i++)
        if (g_fe.run_settings[i].field == field) return &g_fe.run_settings[i];
    return nullptr;
}

// A field that no longer holds the command line's value was changed during
// the run (a menu row, Alt+Return): it is the player's from then on.
void drop_changed_run_settings() {
    // Runs from the end because fe_setting_chosen fills the gap with the last entry. If entry 1 of
    // three is dropped, entry 2 moves into its place, and it has already been checked.
    for (int32_t i = g_fe.run_setting_count - 1; i >= 0; i--)
        if (*g_fe.run_settings[i].field != g_fe.run_settings[i].run) fe_setting_chosen(g_fe.run_settings[i].field);
}

// A setting whose default depends on the run (the environment, the
// version, its profile) follows that default while the file has no value
// of the player's: the run's default is never written as the player's.
void follow_default(const setting_row &r) {
    // The player value of 0 is a filler: no_player_value makes store_int remove the key instead of
    // writing it. The rows with a dynamic default are fewer than FE_RUN_SETTINGS and the list is
    // emptied beforehand, so they fit.
    if (g_fe.run_setting_count < FE_RUN_SETTINGS)
        g_fe.run_settings[g_fe.run_setting_count++] = {&int_field(r), 0, int_field(r), true, true};
}

// What the file keeps for an integer field: the player's value while the
// run's stands, and no key where the player has none.
void store_int(const setting_row &r) {
    // If a field held 80 and the command line made it 20, 80 is written. Once a menu makes it 50,
    // drop_changed_run_settings has removed the entry by now and 50 is written.
    const fe_run_setting *run = run_setting(&int_field(r));
    if (run && run->no_player_value)
        ini_remove(&g_fe.settings_store, r.section, r.key);
    else
        ini_set_int(&g_fe.settings_store, r.section, r.key, run ? run->player : int_field(r));
}

// A path that settings.ini cannot hold as it stands is left out, and the
// user hears of it once per path.  A value too long to be used stays while
// nothing has taken its place.
void store_path(const char *section, const char *key, const char *path, bool too_long_kept) {
    // Returning before the store is touched keeps the overlong value in the file.
    if (too_long_kept && !path[0]) return;
    if (fe_path_storable(path) && ini_set(&g_fe.settings_store, section, key, path)) return;
    log_printf("settings: %s not remembered: the path has a line break, a control character or blanks at an end", key);
    char *told = g_fe.settings_path_not_kept;
    // told holds the last path reported, so repeated saves of the same path log the line again but
    // show no second toast.
    if (strcmp(told, path) == 0) return;
    fe_path_copy(told, sizeof g_fe.settings_path_not_kept, path);
    fe_toast("Path not remembered: it has a line break, a control character or blanks at an end");
}

} // namespace

// The rows must stay in the order of the FE_HK_ indices, as g_fe.hotkeys is filled from them by
// position. The numbers are SDL scancodes, -1 being unbound. The key names are those in section
// "hotkeys", so changing one loses the user's binding.
const fe_hotkey_def fe_hotkey_table[FE_HOTKEY_COUNT] = {
    {"menu", "Quick Menu", 41, -1},
    {"quick_save", "Quick Save", 62, -1},
    {"quick_load", "Quick Load", 66, -1},
    {"slot_prev", "Previous Slot", 63, -1},
    {"slot_next", "Next Slot", 64, -1},
    {"screenshot", "Screenshot", 69, -1},
    {"fullscreen", "Toggle Fullscreen", 68, -1},
    {"rewind", "Rewind (hold)", 42, -1},
    {"pause", "Pause", 72, 19},
    {"toggle_fps", "Toggle FPS", 67, -1},
    {"reset", "Reset Game", 60, -1},
};

bool fe_scancode_valid(int32_t scancode) { return scancode >= -1 && scancode < SDL_NUM_SCANCODES; }

bool fe_path_storable(const char *path) {
    size_t n = strlen(path);
    if (ini_foreign_byte(path, n) < n || strpbrk(path, "\r\n")) return false;
    // An empty path can be stored, and leaving here keeps path[n - 1] below from reading before
    // the string.
    if (n == 0) return true;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !blank(path[0]) && !blank(path[n - 1]);
}

// Empties the list of run settings, so command-line values have to be applied after this and after
// fe_settings_load, which calls it. The save slot keeps its value.
void fe_settings_defaults() {
    // Defaults asked for end what the run was given; the settings whose
    // default the run decides follow it again.
    g_fe.run_setting_count = 0;
    memset(&g_fe.settings, 0, sizeof g_fe.settings);
    for (const setting_row &r : setting_rows) {
        if (r.kind == ROW_INT) int_field(r) = r.dynamic_default ? r.dynamic_default() : r.def;
        if (r.kind == ROW_TEXT) text_field(r)[0] = 0;
        if (r.dynamic_default) follow_default(r);
    }
    // Has to follow the memset, which would otherwise leave the DIP banks at 0.
    dip_defaults();
    gadget_defaults();
}

void fe_bindings_defaults() {
    for (int32_t i = 0; i < input_count(); i++) {
        const fe_input_def &in = g_fe.adapter->inputs[i];
        g_fe.bindings[i] = {in.default_key, in.alt_key, in.pad_binding};
    }
    // Hotkeys have no pad default in the table, so their pad binding starts unbound.
    for (int32_t i = 0; i < FE_HOTKEY_COUNT; i++)
        g_fe.hotkeys[i] = {fe_hotkey_table[i].default_key, fe_hotkey_table[i].alt_key, -1};
}

// Changes the store alone; the file follows at the next save and g_fe.bindings is left as it is.
// The keys carry no version, so inputs of the same name in two versions share one entry and the
// later version's default stands.
void fe_store_default_bindings_of_all_versions() {
    for (int32_t v = 0; v < version_count(); v++) {
        const fe_adapter &ad = g_fe.app->adapters[v];
        for (int32_t i = 0; i < clamp_to(ad.input_count, 0, FE_MAX_INPUTS); i++) {
            const fe_input_def &in = ad.inputs[i];
            write_binding("input", in.name, {in.default_key, in.alt_key, in.pad_binding});
        }
    }
}

void fe_load_bindings() {
    for (int32_t i = 0; i < input_count(); i++) {
        const fe_input_def &in = g_fe.adapter->inputs[i];
        // The default goes in before the read, so after a version switch an input without an entry
        // does not keep the former adapter's binding.
        g_fe.bindings[i] = {in.default_key, in.alt_key, in.pad_binding};
        read_binding("input", in.name, &g_fe.bindings[i]);
    }
}

void fe_load_gadgets() {
    gadget_defaults();
    read_gadgets();
}

void fe_load_dips() {
    dip_defaults();
    char section[INI_SECTION_SIZE + 16];
    gameplay_section(section, sizeof section);
    // Keys count from 1 and banks from 0: "dsw1" is dsw[0]. A bank without a key keeps the default
    // just set.
    for (int32_t i = 1; i <= dip_bank_count(); i++) {
        char key[16];
        snprintf(key, sizeof key, "dsw%d", i);
        uint16_t &bank = g_fe.settings.dsw[i - 1];
        bank = static_cast<uint16_t>(ini_get_int(&g_fe.settings_store, section, key, bank) & 0xFFFF);
    }
}

void fe_setting_for_run(int32_t *field, int32_t value) {
    // A field already listed keeps its remembered player value, since *field now holds the run's
    // value and not the player's.
    if (fe_run_setting *r = run_setting(field)) {
        r->run = value;
        // From here a version switch no longer replaces the value with the profile's default.
        r->follows_default = false;
    } else if (g_fe.run_setting_count < FE_RUN_SETTINGS) {
        // Reads *field as the player's value, so this must come before the assignment below.
        g_fe.run_settings[g_fe.run_setting_count++] = {field, *field, value, false, false};
    }
    *field = value;
}

void fe_setting_chosen(const int32_t *field) {
    // The last entry takes the place of the removed one, so the list has no fixed order and
    // pointers into it do not survive the call. A field that is not listed is left alone.
    if (fe_run_setting *r = run_setting(field)) *r = g_fe.run_settings[--g_fe.run_setting_count];
}

void fe_settings_follow_defaults() {
    for (const setting_row &r : setting_rows) {
        fe_run_setting *run = r.dynamic_default ? run_setting(&int_field(r)) : nullptr;
        // Both the field and run->run are set. Were run->run left behind, the next save would see
        // a difference and write the profile's default as the player's choice.
        if (run && run->follows_default) int_field(r) = run->run = r.dynamic_default();
    }
}

bool fe_setting_range(const char *section, const char *key, int32_t *lo, int32_t *hi) {
    // The slot row has bounds but is not a ROW_INT, so it counts as having no range. lo and hi are
    // untouched when the result is false.
    for (const setting_row &r : setting_rows)
        if (r.kind == ROW_INT && r.lo <= r.hi && strcmp(r.section, section) == 0 && strcmp(r.key, key) == 0) {
            *lo = r.lo;
            *hi = r.hi;
            return true;
        }
    return false;
}

void fe_settings_load() {
    // Everything gets its default first, so the reads below only replace what the file holds and
    // each early return leaves a complete record.
    fe_settings_defaults();
    fe_bindings_defaults();
    g_fe.refused_settings.pending = false;
    for (bool &b : g_fe.settings_long_rom_path) b = false;
    g_fe.settings_long_browse_dir = false;
    std::string why;
    if (!ini_load(&g_fe.settings_store, g_fe.settings_path, &why)) {
        // A failure without a reason simply leaves the defaults in use. With a reason the file is
        // noted here and moved aside at the next save, before anything is written in its place.
        if (!why.empty()) {
            log_printf("settings file %s cannot be read (%s); the defaults are used", g_fe.settings_path, why.c_str());
            fe_pending_move_aside_set(&g_fe.refused_settings, g_fe.settings_path, why.c_str());
        }
        return;
    }
    ini_store *s = &g_fe.settings_store;

    if (multi_version()) {
        for (int32_t v = 0; v < version_count(); v++) {
            char key[INI_KEY_SIZE];
            snprintf(key, sizeof key, "rom_%s", version_id(v));
            g_fe.settings_long_rom_path[v] = read_path(key, g_fe.version_rom_paths[v], FE_PATH_MAX);
            snprintf(key, sizeof key, "last_played_%s", version_id(v));
            const char *t = ini_get(s, "ui", key);
            // Text that is not a number gives 0, the same as a missing key.
            g_fe.last_played[v] = t ? strtoll(t, nullptr, 10) : 0;
        }
        // g_fe.rom_path is the working copy for the current version; its slot in version_rom_paths
        // is brought up to date again when saving.
        if (g_fe.current_version >= 0 && g_fe.current_version < version_count())
            fe_path_copy(g_fe.rom_path, sizeof g_fe.rom_path, g_fe.version_rom_paths[g_fe.current_version]);
    } else {
        g_fe.settings_long_rom_path[0] = read_path("rom", g_fe.rom_path, sizeof g_fe.rom_path);
    }
    g_fe.settings_long_browse_dir = read_path("browse_dir", g_fe.browse_dir, sizeof g_fe.browse_dir);

    for (const setting_row &r : setting_rows) {
        switch (r.kind) {
        case ROW_INT:
            // The file's value is the player's, whatever the run's default.
            if (r.dynamic_default && ini_get(s, r.section, r.key)) fe_setting_chosen(&int_field(r));
            // The field's present value, its default, is the fallback. The range is applied at the
            // end of the function.
            int_field(r) = ini_get_int(s, r.section, r.key, int_field(r));
            break;
        case ROW_TEXT:
            if (const char *t = ini_get(s, r.section, r.key)) copy_text(text_field(r), FE_DEVICE_NAME_SIZE, t);
            break;
        case ROW_SLOT: {
            int32_t slot = ini_get_int(s, r.section, r.key, r.def);
            // Out of range means the default and not the nearest bound: slot 15 becomes 1, not 10.
            int_field(r) = slot < r.lo || slot > r.hi ? r.def : slot;
            break;
        }
        }
    }
    fe_load_bindings();
    for (int32_t i = 0; i < FE_HOTKEY_COUNT; i++) read_binding("hotkeys", fe_hotkey_table[i].key, &g_fe.hotkeys[i]);
    fe_load_dips();
    read_gadgets();
    // Rows with lo above hi are skipped, as clamp_to would spoil them. A window_scale of 20
    // becomes 8 here.
    for (const setting_row &r : setting_rows)
        if (r.kind == ROW_INT && r.lo <= r.hi) int_field(r) = clamp_to(int_field(r), r.lo, r.hi);
}

bool fe_settings_rom_path_too_long(int32_t version) {
    if (version < 0 || version >= FE_MAX_VERSIONS || !g_fe.settings_long_rom_path[version]) return false;
    // The current version is judged by g_fe.rom_path, because its slot in version_rom_paths can
    // lag behind until a save or a status refresh.
    const bool current = !multi_version() || version == g_fe.current_version;
    return !(current ? g_fe.rom_path : g_fe.version_rom_paths[version])[0];
}

bool fe_settings_save() {
    ini_store *s = &g_fe.settings_store;
    if (multi_version()) {
        int32_t current = g_fe.current_version;
        // Must come before the loop below, or a ROM chosen since the last copy would be saved
        // under its old path.
        if (current >= 0 && current < version_count())
            fe_path_copy(g_fe.version_rom_paths[current], FE_PATH_MAX, g_fe.rom_path);
        char key[INI_KEY_SIZE];
        for (int32_t v = 0; v < version_count(); v++) {
            snprintf(key, sizeof key, "rom_%s", version_id(v));
            store_path("paths", key, g_fe.version_rom_paths[v], g_fe.settings_long_rom_path[v]);
        }
        ini_set(s, "ui", "version", g_fe.adapter->id);
        for (int32_t v = 0; v < version_count(); v++) {
            char value[24];
            snprintf(key, sizeof key, "last_played_%s", version_id(v));
            snprintf(value, sizeof value, "%lld", static_cast<long long>(g_fe.last_played[v]));
            ini_set(s, "ui", key, value);
        }
    } else {
        store_path("paths", "rom", g_fe.rom_path, g_fe.settings_long_rom_path[0]);
    }
    store_path("paths", "browse_dir", g_fe.browse_dir, g_fe.settings_long_browse_dir);

    // Has to run before store_int, which would otherwise write the old player value over a change
    // made during the run.
    drop_changed_run_settings();
    for (const setting_row &r : setting_rows) {
        if (r.kind == ROW_TEXT)
            ini_set(s, r.section, r.key, text_field(r));
        else
            store_int(r);
    }
    for (int32_t i = 0; i < input_count(); i++) write_binding("input", g_fe.adapter->inputs[i].name, g_fe.bindings[i]);
    for (int32_t i = 0; i < FE_HOTKEY_COUNT; i++) write_binding("hotkeys", fe_hotkey_table[i].key, g_fe.hotkeys[i]);

    char section[INI_SECTION_SIZE + 16];
    gameplay_section(section, sizeof section);
    for (int32_t i = 1; i <= dip_bank_count(); i++) {
        char key[16], value[16];
        snprintf(key, sizeof key, "dsw%d", i);
        snprintf(value, sizeof value, "0x%04X", g_fe.settings.dsw[i - 1]);
        ini_set(s, section, key, value);
    }
    // Only the fixed gadgets and those of the current adapter are written; entries of other
    // versions' gadgets stay in the store untouched.
    for (int32_t i = 0; i < gadget_count(); i++) {
        const fe_gadget_cfg &g = g_fe.settings.gadget_cfg[i];
        char value[64];
        snprintf(value, sizeof value, "%d,%d,%d,%d,%d", g.enabled, g.position, g.size, g.offset_x, g.offset_y);
        ini_set(s, "gadgets", gadget_key(i), value);
    }
    // The file that could not be read is the user's: out of the way first.
    std::string reason = "the file there cannot be moved aside";
    // The order protects the user's file: the refused one is moved away, then the place is
    // cleared, and only then is the new file written. reason is set ahead of each step, so the
    // message names the step that failed.
    if (fe_pending_move_aside_run(&g_fe.refused_settings, g_fe.settings_path)) {
        reason = "what lies there cannot be moved aside";
        if (fe_clear_file_place(g_fe.settings_path) && ini_save(s, g_fe.settings_path, reason))
            return true;
    }
    fe_write_failed(std::string("could not write settings to ") + g_fe.settings_path + ": " + reason,
                    "Settings not saved", reason);
    return false;
}
