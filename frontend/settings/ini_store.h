#pragma once
// The settings document: section/key/value texts in the order they were
// first stored.  Keys the program does not know are carried along, so a
// save never loses what a user or a later version put in the file.
#include <cstddef>
#include <cstdint>
#include <string>

enum { INI_SECTION_SIZE = 48, INI_KEY_SIZE = 64 };

// Values are held whole, at their own size: a value cut to a size would
// be another value (a path would name another file), and a fixed 2 KB each
// would make a store of 100,000 entries touch 200 MB.
struct ini_entry {
    char section[INI_SECTION_SIZE];
    char key[INI_KEY_SIZE];
    char *value; // malloc'd, owned by the store
};

// Where each (section, key) pair sits in `entries`; kept by the functions
// below, so that loading, lookups and saving stay linear in the file's size.
struct ini_index;

struct ini_store {
    ini_entry *entries; // malloc'd, insertion order
    int32_t count;
    int32_t capacity;
    ini_index *index; // owned; null until a pair is first stored
};

void ini_clear(ini_store *store);
// Merges the file's pairs into the store (which is not cleared first).
// False, with the store unchanged, when the file cannot be read or taken
// whole (see ini_load_text); then *why (when given) says why, and is empty
// when there is no file at all.
bool ini_load(ini_store *store, const char *path, std::string *why = nullptr);
// The same over `length` bytes of text in memory.  A text holding a byte no
// settings file holds (see ini_foreign_byte) is refused whole: false, the
// store unchanged, *why naming the byte.
bool ini_load_text(ini_store *store, const char *text, size_t length, std::string *why = nullptr);
// The offset of the first byte a settings file never holds (NUL, DEL and
// control bytes other than tab, LF, VT, FF and CR), or `length` for none.
// Such bytes are refused by ini_set as well, so every saved file loads.
size_t ini_foreign_byte(const char *text, size_t length);
const char *ini_get(const ini_store *store, const char *section, const char *key);
// Replaces a value in place or appends the pair.  A text holding a line feed
// would turn into further lines of the file, and one holding a foreign byte
// would make the file unreadable, so either is refused (false).
bool ini_set(ini_store *store, const char *section, const char *key, const char *value);
// Takes the pair out of the store (nothing when it is not there); the
// others keep their order.
void ini_remove(ini_store *store, const char *section, const char *key);
int32_t ini_get_int(const ini_store *store, const char *section, const char *key, int32_t fallback);
void ini_set_int(ini_store *store, const char *section, const char *key, int32_t value);
// The text a save writes; false when memory runs out.
bool ini_render_text(const ini_store *store, std::string &text);
// Writes the whole store, replacing the file atomically; the store itself
// is not changed.  False with why not in `reason`.
bool ini_save(const ini_store *store, const char *path, std::string &reason);
bool ini_save(const ini_store *store, const char *path);
