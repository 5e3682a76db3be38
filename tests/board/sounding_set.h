#pragma once
// Synthetic ROM sets whose sound ROM holds a phrase that plays, for the
// pinned frames and sound, the machine benchmark and the sound sessions.
#include <cstdint>
#include <string>
#include <vector>

// write_synthetic_folder, with phrase 1 of the sound ROM made of 21 frames
// of busy noise (about 1.5 s) so that a program's sound can be heard.
bool write_sounding_folder(int game, const std::string &folder, const std::vector<uint8_t> &program,
                           std::string &reason);
