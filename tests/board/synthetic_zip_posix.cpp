// Zips made by the zip command (Info-ZIP), a writer apart from the
// program's own zip reader.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/board/synthetic_paths.h"
#include "tests/board/synthetic_set.h"

namespace fs = std::filesystem;

namespace {

// A single quote cannot stand inside a single-quoted shell word, so each one closes the word, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

} // namespace

bool zip_files(const std::string &dir, const std::vector<std::string> &names, const std::string &zip_path,
               int level, std::string &reason, const std::string &options) {
    std::error_code ec;
    // The command changes into dir before zip runs, so a relative zip_path would otherwise be
    // taken from there.
    fs::path target = fs::absolute(utf8_path(zip_path), ec);
    // zip adds to an archive that exists, which would keep its old entries.
    fs::remove(target, ec);
    std::string cmd = "cd ";
    cmd += shell_quote(dir);
    cmd += " && zip -q -X -";
    cmd += std::to_string(level);
    cmd += ' ';
    // Left unquoted so that the shell splits it into separate arguments.
    cmd += options;
    cmd += ' ';
    cmd += shell_quote(utf8_string(target));
    for (const std::string &n : names) {
        cmd += ' ';
        cmd += shell_quote(n);
    }
    if (std::system(cmd.c_str()) != 0) {
        reason = "zip failed: " + cmd;
        return false;
    }
    return true;
}

bool rename_zip_entries(const std::string &zip_path, const std::vector<std::pair<std::string, std::string>> &renames,
                        std::string &reason) {
    std::string notes;
    for (const auto &[from, to] : renames) {
        // One entry in zipnote's format: renaming a to b gives the lines "@ a" and "@=b", then the
        // separator.
        notes += "@ " + from + "\n";
        notes += "@=" + to + "\n";
        notes += "@ (comment above this line)\n";
    }
    notes += "@ (zip file comment below this line)\n";
    std::string notes_path = zip_path + ".notes";
    {
        // The inner scope closes the stream, so the notes are written out before zipnote reads
        // them.
        std::ofstream out(utf8_path(notes_path), std::ios::trunc);
        out << notes;
    }
    std::string cmd = "zipnote -w ";
    cmd += shell_quote(zip_path);
    cmd += " < ";
    cmd += shell_quote(notes_path);
    // The status is kept so that the notes file is removed after a failure too.
    int rc = std::system(cmd.c_str());
    std::error_code ec;
    fs::remove(utf8_path(notes_path), ec);
    if (rc != 0) {
        reason = "zipnote failed: " + cmd;
        return false;
    }
    return true;
}

