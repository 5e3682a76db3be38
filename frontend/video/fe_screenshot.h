#pragma once
// Screenshots: the current frame, turned like the display, as a PNG in the
// screenshots folder.
#include <cstdint>
#include <string>
#include <vector>

void fe_screenshot();
// The longest name a screenshot of a version of this id takes in its
// folder (a later one in the same second takes the next free name, which
// is only ever shown).
std::string fe_screenshot_widest_name(const char *id);

// The w x h frame of 0x00RRGGBB pixels turned by `rotation` quarter turns
// clockwise, as RGB24 (h x w for odd turns).  False when memory runs out.
bool fe_turn_frame_rgb24(std::vector<uint8_t> &out, const uint32_t *frame, int32_t w, int32_t h, int32_t rotation);
