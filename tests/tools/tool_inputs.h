#pragma once
// The command-line tools given what a hostile user would give them, on
// every system (test_tool_inputs.cpp), and where FIFOs, symbolic links,
// names with control bytes, modes, the zip command and a POSIX shell's
// scripts are to be had (test_tool_inputs_posix.cpp); what differs between
// the systems' files is in test_tool_inputs_posix.cpp and _win32.cpp.
// Every row must end with a clear error line and exit status, write nothing
// it was not asked to and never hang (each command runs bounded in time, a
// hang being status 124).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/tb77run/image_out.h"

namespace tool_inputs {

const std::string bin = TB77_BINARY_DIR "/tools/";
const std::string tb77run = bin + "tb77run/tb77run", mkromset = bin + "mkromset/mkromset",
                  sh3run = bin + "sh3run/sh3run", mpa_fixture = bin + "mpa_fixture/mpa_fixture",
                  vantrelle = TB77_BINARY_DIR "/game/vantrelle";
const std::string scripts = TB77_SOURCE_DIR "/tools/";
const std::string hello_image = TB77_SH3PROGS_DIR "/hello.bin";

// key=value lines as a map.
std::map<std::string, std::string> keys_of(const std::string &text);
// A file's bytes ("" when it cannot be read).
std::string get(const std::string &path);
// The SH-3 image of the hello program.
std::vector<uint8_t> hello();
// The program is built (not so without the frontend).
bool have_program();

// A command whose run is a usage error or a refusal.
struct refusal {
    const char *about;
    std::string cmd;
    int status;
    std::string error;  // a part of the error output ("" for none expected)
};
// Runs each: its status, the part of its error output, never an ESC there.
void expect_refusals(const std::vector<refusal> &rows);

// A tool and how it is started, for rows that call each tool alike.
struct tool_row {
    const char *tool;
    std::string cmd;
    const char *usage = "";  // how the usage after an unknown option begins
};
// --help and -h print the usage on standard output and succeed; nothing
// comes before the "Usage:" line.
void expect_help(const std::vector<tool_row> &rows);
// --frams is named before the usage on standard error, status 2.
void expect_unknown_option(const std::vector<tool_row> &rows);
// A usage mistake: status 2, standard error beginning with it.
void expect_usage_errors(const std::vector<refusal> &rows);

// A file of a folder set that is there but cannot be one.
struct unusable_row {
    const char *about;
    std::function<void(const std::string &)> make;  // makes u23 at the path
    const char *what;
};

// A file of the user's that looks like a temporary file of a killed write,
// in the folder a tool writes to.
struct look_alike_row {
    const char *about;
    std::string folder;  // where the tool writes, and the look-alike lies
    std::string target;  // the name of the first file the tool writes there
    std::string cmd;
};
// A name that looks like a temporary file a killed write left beside
// `target`: on POSIX systems ".NAME.tmp<pid of no process>-N", on Windows
// the writer's own first name for it, "TARGET.tmp".
std::string temporary_look_alike(const std::string &target);
// What tells this file, as it is now, from another or from itself changed:
// its identity, size and change time.
std::string file_signature(const std::string &path);

// What must stay as it is in a scene: the given small files by their
// bytes, and every entry of the given folders (a folder set's files are
// large and sparse) by its signature and name.
class scene_record {
public:
    scene_record(std::vector<std::string> files, std::vector<std::string> folders);
    // The names whose bytes or identity differ from the record, a line each.
    std::string changed() const;

private:
    std::map<std::string, std::string> snapshot() const;
    std::vector<std::string> files_, folders_;
    std::map<std::string, std::string> before_;
};

// A command whose output names one of its inputs: refused with status 2,
// standard error exactly `said` and a line end.
struct clash_row {
    const char *about;
    std::string cmd;
    std::string said;
    bool program = false;  // the program itself, skipped where it is not built
};
// Runs each, and nothing of `scene` changes.
void expect_clashes(const std::vector<clash_row> &rows, const scene_record &scene);

class ToolInputs : public ::testing::Test {
protected:
    static std::string dir, set;
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static std::string at(const std::string &name) { return test_join(dir, name); }

    // The tool and the program name u23 with what it is.
    void unusable_set_file(const unusable_row &r);
    // The tool keeps the look-alike and writes what it was asked to.
    void keeps_look_alike(const look_alike_row &r);
    // The folder mkromset --zip writes its set.zip to, holding an old
    // set.zip and a folder of the user's beside it.
    static void zip_scene(const std::string &out);
    // The names in that folder, sorted, a line each.
    static std::string zip_scene_entries(const std::string &out);
    // Each fails as the row says and leaves the old set.zip as it was.
    void expect_old_zip_kept(const std::string &target, const std::vector<refusal> &rows);
    // Streams a WAV over an old file at `path`: 500 chunks of 320 samples
    // at 16 kHz, the chunk left in `chunk`.
    void stream_wav(const std::string &path, wav_stream &wav, std::vector<float> &chunk);
};

}  // namespace tool_inputs
