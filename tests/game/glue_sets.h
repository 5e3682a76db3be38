#pragma once
// Synthetic ROM sets for the three games, holding the board test program
// moved to each game's idle-loop addresses (so the idle skip works as on
// the real sets).  Written once per build.
#include <string>

const std::string &glue_set_path(int game);
