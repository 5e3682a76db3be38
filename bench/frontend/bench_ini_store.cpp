// settings.ini far past any real one: 100,000 key lines in 100 sections,
// and 100,000 sections of one key each.  Times the load, a lookup and a set
// of every pair, and the save.  Prints key=value lines (milliseconds).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/safe_file.h"
#include "frontend/settings/ini_store.h"

namespace {

using clock_type = std::chrono::steady_clock;
double ms_since(clock_type::time_point t) { return std::chrono::duration<double, std::milli>(clock_type::now() - t).count(); }

struct shape {
    const char *name;
    int sections;
    int keys_per_section;
};

std::string section_name(int s) { return "section_" + std::to_string(s); }
std::string key_name(int k) { return "key_" + std::to_string(k); }

// Returns true when the load and save report success and each pair was found. A failed write of
// the input file returns early, before any timing line is printed.
bool run(const shape &sh, const std::string &folder) {
    // Built piece by piece: GCC 12 warns falsely on operator+ chains.
    std::string text = "# a settings file far past any real one\n";
    for (int s = 0; s < sh.sections; s++) {
        text.append("[").append(section_name(s)).append("]\n");
        for (int k = 0; k < sh.keys_per_section; k++)
            text.append(key_name(k)).append(" = value ").append(std::to_string(k)).append("\n");
    }
    std::string path = folder;
    path.append("/").append(sh.name).append(".ini");
    std::string reason;
    if (!sf_write_atomic(path, text.data(), text.size(), reason)) {
        fprintf(stderr, "cannot write %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }

    ini_store store{};
    auto t = clock_type::now();
    bool loaded = ini_load(&store, path.c_str());
    double load_ms = ms_since(t);

    t = clock_type::now();
    // Counts the non-null lookups. Key names repeat in each section, so a pair is identified by
    // section and key together. Building each key string falls inside the timed span, here and in
    // the set loop.
    int found = 0;
    for (int s = 0; s < sh.sections; s++) {
        std::string sec = section_name(s);
        for (int k = 0; k < sh.keys_per_section; k++) found += ini_get(&store, sec.c_str(), key_name(k).c_str()) != nullptr;
    }
    double get_ms = ms_since(t);

    t = clock_type::now();
    for (int s = 0; s < sh.sections; s++) {
        std::string sec = section_name(s);
        // The new value is the bare number k, where the loaded text was "value k", so the save
        // that follows writes changed values.
        for (int k = 0; k < sh.keys_per_section; k++) ini_set_int(&store, sec.c_str(), key_name(k).c_str(), k);
    }
    double set_ms = ms_since(t);

    t = clock_type::now();
    bool saved = ini_save(&store, path.c_str());
    double save_ms = ms_since(t);

    // Each section adds its header to its keys, and the leading comment line adds one: 100 * 1001
    // + 1 = 100101, or 100000 * 2 + 1 = 200001.
    printf("%s_lines=%d\n", sh.name, sh.sections * (sh.keys_per_section + 1) + 1);
    printf("%s_entries=%d\n", sh.name, store.count);
    printf("%s_load_ms=%.1f\n", sh.name, load_ms);
    printf("%s_get_all_ms=%.1f\n", sh.name, get_ms);
    printf("%s_set_all_ms=%.1f\n", sh.name, set_ms);
    printf("%s_save_ms=%.1f\n", sh.name, save_ms);
    bool ok = loaded && saved && found == sh.sections * sh.keys_per_section;
    if (!ok) fprintf(stderr, "%s: load %d, save %d, %d pairs found\n", sh.name, loaded, saved, found);
    ini_clear(&store);
    // The file has to go before main calls rmdir, which removes only an empty folder.
    unlink(path.c_str());
    return ok;
}

} // namespace

int main() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array; folder
    // points into it.
    char tmpl[] = "/tmp/bench_ini_XXXXXX";
    const char *folder = mkdtemp(tmpl);
    if (!folder) {
        perror("mkdtemp");
        return 1;
    }
    // The second shape runs only if the first succeeded.
    bool ok = run({"keys_100000", 100, 1000}, folder) && run({"sections_100000", 100000, 1}, folder);
    rmdir(folder);
    return ok ? 0 : 1;
}
