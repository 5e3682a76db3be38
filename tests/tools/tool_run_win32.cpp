/*
 * Builds cmd.exe command lines and gives the program a data folder of its own, by copying it there
 * beside a mark file. program_in makes both before it returns; program_made_nothing later walks
 * home and accepts nothing but them and their folders, so the two must agree on the names.
 */
#include "tests/tools/tool_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char portable_mark[] = "portable.txt";
const std::string program_file = std::string(TB77_BINARY_DIR "/game/vantrelle") + TB77_EXE_SUFFIX;

std::string folder_of_copy(const std::string &data_base) {
    return test_join(test_join(data_base, "Harrowmist"), "Vantrelle Recomp");
}

} // namespace

std::string in_folder(const std::string &folder, const std::string &cmd) {
    return "cd /d " + quote(folder) + " && " + cmd;
}

// A copy, not a second name: a file whose image a process has mapped cannot
// be removed, whichever of its names that process was started by.
program_run program_in(const std::string &home, const std::string &data_base) {
    const std::string folder = folder_of_copy(data_base), copy = test_join(folder, "vantrelle.exe");
    std::error_code ec;
    fs::create_directories(test_fs_path(folder), ec);
    // This sets ec anew, yet a folder that could not be created still fails here. A copy already
    // there is an error too, so each call needs a fresh data_base.
    fs::copy_file(test_fs_path(program_file), test_fs_path(copy), ec);
    if (ec) {
        std::fprintf(stderr, "cannot put the program in %s: %s\n", folder.c_str(), ec.message().c_str());
        std::exit(1);
    }
    std::ofstream(test_fs_path(test_join(folder, portable_mark))).close();
    // Quotes round the whole assignment keep the space before && out of the value.
    return {"set " + quote("USERPROFILE=" + home) + " && set " + quote("SDL_VIDEODRIVER=dummy") + " && set " +
                quote("SDL_AUDIODRIVER=dummy") + " && " + quote(test_join(folder, "vantrelle")),
            folder + test_separator()};
}

bool program_made_nothing(const std::string &home) {
    const std::string folder = folder_of_copy(home);
    const fs::path ours[] = {test_fs_path(test_join(home, "Harrowmist")), test_fs_path(folder),
                             test_fs_path(test_join(folder, "vantrelle.exe")),
                             test_fs_path(test_join(folder, portable_mark))};
    std::error_code ec;
    // A home that cannot be opened gives the end iterator, hence true.
    for (const auto &e : fs::recursive_directory_iterator(test_fs_path(home), ec)) {
        bool copy = false;
        for (const fs::path &p : ours) copy = copy || e.path() == p;
        if (!copy) return false;
    }
    return true;
}
