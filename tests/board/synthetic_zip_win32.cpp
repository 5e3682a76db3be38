// Zips made with libzip: Windows has no zip command.
#include <zip.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/board/synthetic_paths.h"
#include "tests/board/synthetic_set.h"

namespace fs = std::filesystem;

namespace {

std::string zip_error_text(zip_t *z) { return z ? zip_strerror(z) : "cannot open"; }

} // namespace

bool zip_files(const std::string &dir, const std::vector<std::string> &names, const std::string &zip_path,
               int level, std::string &reason, const std::string &options) {
    if (!options.empty()) {
        reason = "zip options need the zip command: " + options;
        return false;
    }
    std::error_code ec;
    const std::string target = utf8_string(fs::absolute(utf8_path(zip_path), ec));
    // ZIP_EXCL makes zip_open fail on an existing file, so an old archive has to go first.
    fs::remove(utf8_path(target), ec);
    int error = 0;
    zip_t *z = zip_open(target.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!z) {
        reason = "zip failed: cannot create " + target;
        return false;
    }
    for (const std::string &n : names) {
        const std::string file = dir + "/" + n;
        // The two zeros take the file from its start to its end. Its data is read only in
        // zip_close, so the files must stay in place until then.
        zip_source_t *source = zip_source_file(z, file.c_str(), 0, 0);
        zip_int64_t at = source ? zip_file_add(z, n.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // has to be freed here.
            if (source)
                zip_source_free(source);
            reason = "zip failed: " + n + ": " + zip_error_text(z);
            zip_discard(z);
            return false;
        }
        // Level 0 stores the entry; other levels deflate it, with the level passed on as given.
        zip_set_file_compression(z, zip_uint64_t(at), level ? ZIP_CM_DEFLATE : ZIP_CM_STORE, zip_uint32_t(level));
    }
    // A failed zip_close leaves z open, so it still has to be discarded.
    if (zip_close(z) != 0) {
        reason = "zip failed: " + target + ": " + zip_error_text(z);
        zip_discard(z);
        return false;
    }
    return true;
}

bool rename_zip_entries(const std::string &zip_path, const std::vector<std::pair<std::string, std::string>> &renames,
                        std::string &reason) {
    int error = 0;
    zip_t *z = zip_open(zip_path.c_str(), 0, &error);
    if (!z) {
        reason = "cannot open " + zip_path;
        return false;
    }
    for (const auto &[from, to] : renames) {
        // Pairs are applied in order and the lookup sees names already changed: {a, b} followed by
        // {b, c} turns a into c.
        zip_int64_t at = zip_name_locate(z, from.c_str(), 0);
        if (at < 0 || zip_file_rename(z, zip_uint64_t(at), to.c_str(), ZIP_FL_ENC_UTF_8) != 0) {
            reason = "cannot rename " + from + " in " + zip_path + ": " + zip_error_text(z);
            // Changes reach the archive only at zip_close, so discarding drops the earlier renames
            // as well and leaves the file as it was.
            zip_discard(z);
            return false;
        }
    }
    if (zip_close(z) != 0) {
        reason = "cannot write " + zip_path + ": " + zip_error_text(z);
        zip_discard(z);
        return false;
    }
    return true;
}
