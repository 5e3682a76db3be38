/*
 * Supplies the callbacks and data of a made-up game, so that state containers can be tested
 * without running one. The callbacks are plain functions with no object argument, so they reach
 * the game through one file-wide pointer that install sets and uninstall clears. Only one game can
 * be installed at a time, and it must stay alive until then.
 */
#include "tests/frontend/state/state_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/fe_context.h"

namespace {

state_test_game *current = nullptr;

uint32_t stored_fingerprint() { return current ? current->fingerprint : 0; }

bool check(const void *payload, size_t size, char *err, size_t cap) {
    if (size >= 4 && std::memcmp(payload, "PAYL", 4) == 0) return true;
    std::snprintf(err, cap, "%s", "This state belongs to another version, ROM revision or build of the runtime.");
    return false;
}

void *save(size_t *size) {
    *size = current->payload.size();
    // An empty payload still gets one byte, because malloc(0) may return null and look like a
    // failure.
    void *p = std::malloc(*size ? *size : 1);
    if (*size) std::memcpy(p, current->payload.data(), *size);
    return p;
}

} // namespace

void state_test_game::install() {
    frame.resize(320 * 240);
    // Gives neighbouring pixels different colours, with the low three bits of each channel clear:
    // pixel 1 is 0x9E3779B1, masked to 0x003078B0.
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint32_t(i * 2654435761u) & 0x00F8F8F8;
    payload = {'P', 'A', 'Y', 'L'};
    for (int i = 0; i < 300; i++) payload.push_back(uint8_t(i * 7));

    adapter.id = "vtest";
    adapter.title = "Test Game";
    adapter.width = 320;
    adapter.height = 240;
    adapter.fps = 60.0;
    adapter.build_version = "build-7";
    adapter.rom_fingerprint = stored_fingerprint;
    adapter.check_state = check;
    adapter.save_state = save;
    // Copied only once the adapter is filled in, so both versions share its callbacks and size;
    // the second differs in id and title.
    versions[0] = adapter;
    versions[1] = adapter;
    versions[1].id = "vother";
    versions[1].title = "Other Test Game";
    app.id = "testapp";
    app.title = "Test App";
    app.adapters = versions;
    app.count = 2;

    current = this;
    g_fe.adapter_copy = adapter;
    g_fe.adapter = &adapter;
    g_fe.app = &app;
    g_fe.frame_xrgb = frame.data();
}

void state_test_game::uninstall() {
    current = nullptr;
    g_fe.adapter = nullptr;
    g_fe.app = nullptr;
    g_fe.frame_xrgb = nullptr;
}
