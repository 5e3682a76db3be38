// libFuzzer target for the settings file reader.  Besides not crashing, a
// file the program wrote must read back as the same entries: one save
// settles the order (sections grouped) and the cut values, after which a
// load and a save change nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/settings/ini_store.h"

namespace {

void reload(const ini_store &from, ini_store &to) {
    std::string text;
    if (!ini_render_text(&from, text)) abort();
    ini_load_text(&to, text.data(), text.size());
}

bool same(const ini_store &a, const ini_store &b) {
    if (a.count != b.count) return false;
    for (int32_t i = 0; i < a.count; i++) {
        const ini_entry &x = a.entries[i], &y = b.entries[i];
        if (strcmp(x.section, y.section) || strcmp(x.key, y.key) || strcmp(x.value, y.value)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ini_store first{}, second{}, third{};
    ini_load_text(&first, reinterpret_cast<const char *>(data), size);
    reload(first, second);
    reload(second, third);
    if (second.count != first.count) abort();
    for (int32_t i = 0; i < first.count; i++)
        if (!ini_get(&second, first.entries[i].section, first.entries[i].key)) abort();
    if (!same(second, third)) abort();
    ini_clear(&first);
    ini_clear(&second);
    ini_clear(&third);
    return 0;
}
