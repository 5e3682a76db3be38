/*
 * Sends a command's standard error to a scratch file, so that one bounded run yields its status
 * and both outputs apart.
 */
#include "tests/tools/tool_run.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

int run_both(const std::string &cmd, std::string &out, std::string &err, int seconds) {
    const std::string scratch = test_temp_dir("tb77-tool-stderr-"), err_path = test_join(scratch, "stderr");
    std::string bytes;
    const int status = test_run(cmd + " 2>" + quote(err_path), bytes, seconds);
    out = test_text(bytes);
    {
        // The block closes the stream before remove_all, since Windows may refuse to remove an
        // open file.
        std::ifstream in(test_fs_path(err_path), std::ios::binary);
        err = test_text(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::error_code ec;
    std::filesystem::remove_all(test_fs_path(scratch), ec);
    return status;
}

int run(const std::string &cmd, std::string &err, int seconds) {
    std::string out;
    return run_both(cmd, out, err, seconds);
}
