/*
 * Builds shell command lines that give one command its folder or environment.
 */
#include "tests/tools/tool_run.h"

#include <filesystem>

std::string in_folder(const std::string &folder, const std::string &cmd) {
    // exec puts the command in the shell's place, so a signal to that process reaches the command
    // itself.
    return "sh -c " + quote("cd " + quote(folder) + " && exec " + cmd);
}

program_run program_in(const std::string &home, const std::string &data_base) {
    return {"env HOME=" + quote(home) + " XDG_DATA_HOME=" + quote(data_base) +
                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + quote(TB77_BINARY_DIR "/game/vantrelle"),
            data_base + "/Harrowmist/Vantrelle Recomp/"};
}

bool program_made_nothing(const std::string &home) { return !std::filesystem::exists(home); }
