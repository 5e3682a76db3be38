#pragma once
// The fake game loaded from a throw-away data folder, and a frame step as
// the frontend's does it: input from a playing movie or a script, appended
// to a recording, then one frame and its picture.
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/fe_adapter.h"
#include "tests/support/test_host.h"

struct fake_session {
    std::string dir;
    std::vector<uint32_t> frame;
    std::vector<uint32_t> upload;
    std::vector<int16_t> audio;

    // Zeroes the frontend context and loads the fake game (adapter form of
    // rewind unless the caller clears those operations in g_fe.adapter_copy
    // before calling load()).
    void open(const fe_adapter *adapter = nullptr);
    void close();
    // The input word used and the CRC-32 of the frame that followed.
    uint32_t step(uint32_t scripted, uint32_t *used = nullptr);
    uint32_t frame_hash() const;
    // A path in the data folder, spelt with '/'.
    std::string path(const std::string &name) const { return test_join(dir, test_native(name)); }
};

std::string last_toast();
std::string last_error_title();
std::string last_error_text();
void clear_messages();
std::vector<uint8_t> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<uint8_t> &data);
