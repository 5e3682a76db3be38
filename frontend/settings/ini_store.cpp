#include "frontend/settings/ini_store.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "core/safe_file.h"

namespace {

// A settings file is a few kilobytes; anything far larger is not one.
constexpr uint64_t INI_MAX_FILE = 16u << 20;

void copy_cut(char *dst, size_t size, const char *src, size_t len) {
    if (len > size - 1) len = size - 1;
    memcpy(dst, src, len);
    dst[len] = 0;
}

// NUL would end the text; the other control bytes (but blanks and line
// ends) fill random and binary data and never a text a user edits.
bool is_foreign(unsigned char c) {
    return c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r');
}

bool is_lead_blank(char c) { return c == ' ' || c == '\t'; }
bool is_tail_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims [*b, *e) the way every line, key and value is trimmed.
void trim(const char **b, const char **e) {
    while (*b < *e && is_lead_blank(**b)) ++*b;
    while (*e > *b && is_tail_blank((*e)[-1])) --*e;
}

} // namespace

namespace {

// Looked up by a string_view, so a lookup builds its name on the stack.
struct name_hash {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};

// Section, a NUL, key (neither name holds a NUL), in `out`; false when a
// name is longer than any stored one can be.
bool pair_name(const char *section, const char *key, char (&out)[INI_SECTION_SIZE + INI_KEY_SIZE], size_t &length) {
    size_t s = strlen(section), k = strlen(key);
    if (s >= INI_SECTION_SIZE || k >= INI_KEY_SIZE) return false;
    memcpy(out, section, s);
    out[s] = 0;
    memcpy(out + s + 1, key, k);
    length = s + 1 + k;
    return true;
}

} // namespace

struct ini_index {
    std::unordered_map<std::string, int32_t, name_hash, std::equal_to<>> at;
};

namespace {

// The pair's place in the index, or null.
std::pair<const std::string, int32_t> *index_place(const ini_store *store, const char *section, const char *key) {
    char name[INI_SECTION_SIZE + INI_KEY_SIZE];
    size_t length = 0;
    if (!store->index || !pair_name(section, key, name, length)) return nullptr;
    auto it = store->index->at.find(std::string_view(name, length));
    return it == store->index->at.end() ? nullptr : &*it;
}

ini_entry *find(const ini_store *store, const char *section, const char *key) {
    const auto *place = index_place(store, section, key);
    return place ? &store->entries[place->second] : nullptr;
}

// Stores a pair given as counted texts (names cut to the field sizes first,
// so a long key from a file matches the key it reads back as; the value
// whole, so a save gives back what the user wrote).
bool set_counted(ini_store *store, const char *section, size_t section_len, const char *key, size_t key_len,
                 const char *value, size_t value_len) {
    // A text that would read back as another one is refused.
    const std::pair<const char *, size_t> texts[] = {{section, section_len}, {key, key_len}, {value, value_len}};
    for (auto [text, len] : texts)
        if (memchr(text, '\n', len) || ini_foreign_byte(text, len) < len) return false;
    char sec[INI_SECTION_SIZE], k[INI_KEY_SIZE];
    copy_cut(sec, sizeof sec, section, section_len);
    copy_cut(k, sizeof k, key, key_len);
    char *text = static_cast<char *>(malloc(value_len + 1));
    if (!text) return false;
    copy_cut(text, value_len + 1, value, value_len);
    ini_entry *e = find(store, sec, k);
    if (e) {
        free(e->value);
        e->value = text;
        return true;
    }
    bool room = store->count < INT32_MAX;
    if (room && store->count == store->capacity) {
        int32_t cap = store->capacity > INT32_MAX / 2 ? INT32_MAX : store->capacity ? store->capacity * 2 : 16;
        void *grown = realloc(store->entries, static_cast<size_t>(cap) * sizeof(ini_entry));
        room = grown != nullptr;
        if (room) {
            store->entries = static_cast<ini_entry *>(grown);
            store->capacity = cap;
        }
    }
    try {
        if (room && !store->index) store->index = new ini_index;
        char name[INI_SECTION_SIZE + INI_KEY_SIZE];
        size_t length = 0;
        if (room && pair_name(sec, k, name, length)) store->index->at.emplace(std::string(name, length), store->count);
    } catch (const std::bad_alloc &) {
        room = false;
    }
    if (!room) {
        free(text);
        return false;
    }
    e = &store->entries[store->count++];
    memcpy(e->section, sec, sizeof sec);
    memcpy(e->key, k, sizeof k);
    e->value = text;
    return true;
}

} // namespace

void ini_clear(ini_store *store) {
    delete store->index;
    store->index = nullptr;
    for (int32_t i = 0; i < store->count; i++) free(store->entries[i].value);
    free(store->entries);
    store->entries = nullptr;
    store->count = 0;
    store->capacity = 0;
}

size_t ini_foreign_byte(const char *text, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (is_foreign(static_cast<unsigned char>(text[i]))) return i;
    return length;
}

bool ini_load_text(ini_store *store, const char *text, size_t length, std::string *why) {
    size_t at = ini_foreign_byte(text, length);
    if (at < length) {
        if (why) {
            char note[96];
            snprintf(note, sizeof note, "not a text file: byte 0x%02X at offset %zu", static_cast<unsigned char>(text[at]),
                     at);
            *why = note;
        }
        return false;
    }
    const char *end = text + length;
    char section[INI_SECTION_SIZE] = "";
    const char *line = text;
    while (line < end) {
        const char *lf = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
        const char *line_end = lf ? lf : end;
        const char *b = line, *e = line_end;
        line = lf ? lf + 1 : end;
        trim(&b, &e);
        if (b == e || *b == '#' || *b == ';') continue;
        if (*b == '[') {
            const char *close = static_cast<const char *>(memchr(b, ']', static_cast<size_t>(e - b)));
            if (close) copy_cut(section, sizeof section, b + 1, static_cast<size_t>(close - b - 1));
            continue;
        }
        const char *eq = static_cast<const char *>(memchr(b, '=', static_cast<size_t>(e - b)));
        if (!eq) continue;
        // The key is cut before it is trimmed, as the file's own reader does.
        const char *kb = b, *ke = eq;
        if (ke - kb > INI_KEY_SIZE - 1) ke = kb + (INI_KEY_SIZE - 1);
        trim(&kb, &ke);
        const char *vb = eq + 1, *ve = e;
        trim(&vb, &ve);
        set_counted(store, section, strlen(section), kb, static_cast<size_t>(ke - kb), vb,
                    static_cast<size_t>(ve - vb));
    }
    return true;
}

bool ini_load(ini_store *store, const char *path, std::string *why) {
    std::vector<uint8_t> data;
    std::string reason;
    if (!sf_read_file(path, data, INI_MAX_FILE, reason)) {
        if (why) *why = sf_file_kind(path) == file_kind::missing ? std::string() : reason;
        return false;
    }
    return ini_load_text(store, reinterpret_cast<const char *>(data.data()), data.size(), why);
}

const char *ini_get(const ini_store *store, const char *section, const char *key) {
    const ini_entry *e = find(store, section, key);
    return e ? e->value : nullptr;
}

bool ini_set(ini_store *store, const char *section, const char *key, const char *value) {
    return set_counted(store, section, strlen(section), key, strlen(key), value, strlen(value));
}

void ini_remove(ini_store *store, const char *section, const char *key) {
    const auto *place = index_place(store, section, key);
    if (!place) return;
    const int32_t at = place->second;
    const std::string name = place->first; // not the key of the node it erases
    store->index->at.erase(name);
    free(store->entries[at].value);
    memmove(&store->entries[at], &store->entries[at + 1], static_cast<size_t>(store->count - at - 1) * sizeof(ini_entry));
    store->count--;
    for (auto &[pair, i] : store->index->at)
        if (i > at) i--;
}

int32_t ini_get_int(const ini_store *store, const char *section, const char *key, int32_t fallback) {
    const char *v = ini_get(store, section, key);
    if (!v || !*v) return fallback;
    char *end = nullptr;
    long long n = strtoll(v, &end, 0);
    if (end == v) return fallback;
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

void ini_set_int(ini_store *store, const char *section, const char *key, int32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    ini_set(store, section, key, text);
}

bool ini_render_text(const ini_store *store, std::string &text) {
    text.clear();
    try {
        const size_t n = static_cast<size_t>(store->count);
        text.reserve(n * 160 + 4096);
        text += "# Settings written by the frontend. Safe to edit while the game is closed.\n";
        // Each section once, where it first occurs, with all its keys in
        // entry order: sections numbered by first occurrence, the entries
        // sorted stably by that number.
        std::unordered_map<std::string_view, int32_t> section_number;
        std::vector<int32_t> number_of(n);
        for (size_t i = 0; i < n; i++) {
            auto ins = section_number.try_emplace(store->entries[i].section, int32_t(section_number.size()));
            number_of[i] = ins.first->second;
        }
        std::vector<int32_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return number_of[a] < number_of[b]; });
        int32_t section = -1;
        for (int32_t i : order) {
            const ini_entry &e = store->entries[i];
            if (number_of[i] != section) {
                section = number_of[i];
                text += "\n[";
                text += e.section;
                text += "]\n";
            }
            text += e.key;
            text += " = ";
            text += e.value;
            text += '\n';
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool ini_save(const ini_store *store, const char *path, std::string &reason) {
    std::string text;
    if (!ini_render_text(store, text)) {
        reason = "out of memory";
        return false;
    }
    return sf_write_atomic(path, text.data(), text.size(), reason);
}

bool ini_save(const ini_store *store, const char *path) {
    std::string reason;
    return ini_save(store, path, reason);
}
